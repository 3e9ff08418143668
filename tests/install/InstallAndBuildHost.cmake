# Run by CTest in script mode: cmake -DBUILD_DIR=... -P InstallAndBuildHost.cmake

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# expect_failure(WHAT STATUS ERROR_TEXT COMMAND...): the command ends with
# STATUS and its standard error holds ERROR_TEXT.
function(expect_failure what expected_status expected_error)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  string(FIND "${err}" "${expected_error}" at)
  if(NOT status EQUAL expected_status OR at EQUAL -1)
    message(FATAL_ERROR "${what}: expected status ${expected_status} and \"${expected_error}\", "
      "got ${status}:\n${out}\n${err}")
  endif()
endfunction()

set(prefix ${SCRATCH_DIR}/prefix)
set(host_build ${SCRATCH_DIR}/host-build)
set(temp ${SCRATCH_DIR}/tmp)
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(MAKE_DIRECTORY ${temp})

run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file
    bin/lumivar
    bin/lumivar-cmd
    include/lumivar/visualizer/VLumivar.h
    include/lumivar/visualizer/LumivarExport.h
    include/lumivar/model/Kelmar.h
    include/lumivar/model/EcuDocLoader.h
    include/lumivar/standins/logging/Logging.h
    include/lumivar/standins/buffers/NBuffers.h
    include/lumivar/platform/Unicode.h
    share/lumivar/examples/body-controller.json)
  if(NOT EXISTS ${prefix}/${file})
    message(FATAL_ERROR "${file} was not installed")
  endif()
endforeach()
file(GLOB_RECURSE package_config ${prefix}/*/LumivarConfig.cmake)
if(NOT package_config)
  message(FATAL_ERROR "LumivarConfig.cmake was not installed")
endif()

run("Configuring the host"
  ${CMAKE_COMMAND} -S ${HOST_SOURCE_DIR} -B ${host_build} -G ${GENERATOR}
  -DCMAKE_BUILD_TYPE=${BUILD_TYPE}
  -DCMAKE_PREFIX_PATH=${prefix}
  -DCMAKE_CXX_COMPILER=${CXX_COMPILER}
  "-DCMAKE_CXX_FLAGS=${CXX_FLAGS}"
  "-DCMAKE_EXE_LINKER_FLAGS=${EXE_LINKER_FLAGS}")
run("Building the host" ${CMAKE_COMMAND} --build ${host_build})

# The host renders with its own ComSpec, in a temporary directory of its own.
run("Running the host"
  ${CMAKE_COMMAND} -E env TMPDIR=${temp}
  ${host_build}/lumivar_install_host ${prefix}/share/lumivar/examples/body-controller.json ${SCRATCH_DIR}/host.png)
message(STATUS "${run_output}")

# The installed command finds the installed interpreter beside it.
run("Running the installed lumivar"
  ${CMAKE_COMMAND} -E env --unset=ComSpec TMPDIR=${temp}
  ${prefix}/bin/lumivar render ${prefix}/share/lumivar/examples/body-controller.json
  --state-group Session -o ${SCRATCH_DIR}/cli.png)
if(NOT EXISTS ${SCRATCH_DIR}/cli.png)
  message(FATAL_ERROR "the installed lumivar wrote no image")
endif()

# The installed model library loads the ODX module installed beside it, and
# says which file it lacks when the module is missing.
if(ODX_MODULE)
  set(module ${prefix}/${LIBDIR}/${ODX_MODULE})
  if(NOT EXISTS ${module})
    message(FATAL_ERROR "${LIBDIR}/${ODX_MODULE} was not installed")
  endif()
  set(odx_example ${prefix}/share/lumivar/examples/climate-control.odx-d)
  run("Listing an ODX file with the installed lumivar" ${prefix}/bin/lumivar list ${odx_example})
  file(RENAME ${module} ${module}.away)
  expect_failure("Listing an ODX file without the module" 2 "/${ODX_MODULE}: cannot open shared object file"
    ${prefix}/bin/lumivar list ${odx_example})
  expect_failure("Listing an ODX file without the module" 2 "${prefix}/"
    ${prefix}/bin/lumivar list ${odx_example})
  file(RENAME ${module}.away ${module})
endif()

# The installed lumivar hands serve over to the installed server program,
# which loads the description (and refuses a missing one); without that
# program it says which file it lacks.
if(SERVER_PROGRAM)
  set(server ${prefix}/bin/${SERVER_PROGRAM})
  if(NOT EXISTS ${server})
    message(FATAL_ERROR "bin/${SERVER_PROGRAM} was not installed")
  endif()
  set(missing ${SCRATCH_DIR}/no-such-description.json)
  expect_failure("Serving a missing file" 2 "lumivar: ${missing}: cannot read"
    ${prefix}/bin/lumivar serve ${missing} --port 0)
  file(RENAME ${server} ${server}.away)
  expect_failure("Serving without the server program" 1 "cannot start the server program ${server}: "
    ${prefix}/bin/lumivar serve ${missing} --port 0)
  file(RENAME ${server}.away ${server})
endif()
