# Run by CTest in script mode: cmake -DBUILD_DIR=... -P InstallAndBuildHost.cmake

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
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
    include/lumivar/host/logging/Logging.h
    include/lumivar/host/buffers/NBuffers.h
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
