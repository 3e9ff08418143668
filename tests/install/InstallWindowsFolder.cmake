# Run by CTest in script mode: cmake -DBUILD_DIR=... -P InstallWindowsFolder.cmake
#
# Installs the Windows build into a fresh prefix and runs the installed
# lumivar.exe from there under Wine, with no search path of the build's: the
# Windows search path holds the layout tool's directory alone, so every DLL
# the program needs must come from the installed folder.

function(run what)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${what} failed (${status}):\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

set(prefix ${SCRATCH_DIR}/prefix)
set(temp ${SCRATCH_DIR}/tmp)
file(REMOVE_RECURSE ${SCRATCH_DIR})
file(MAKE_DIRECTORY ${temp})

run("Installing" ${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

foreach(file
    bin/lumivar.exe
    bin/liblumivar.dll
    bin/libstdc++-6.dll
    bin/libgcc_s_seh-1.dll
    bin/libwinpthread-1.dll
    share/lumivar/examples/body-controller.json)
  if(NOT EXISTS ${prefix}/${file})
    file(GLOB_RECURSE installed RELATIVE ${prefix} ${prefix}/*)
    message(FATAL_ERROR "${file} was not installed; installed are:\n${installed}")
  endif()
endforeach()

run("Running the installed lumivar.exe"
  ${CMAKE_COMMAND} -E env LUMIVAR_WINE_PATH=${BRIDGE_DIR} TMP=${temp} TEMP=${temp}
  ${WINE_RUN} ${prefix}/bin/lumivar.exe render ${prefix}/share/lumivar/examples/body-controller.json
  --state-group Session -o ${SCRATCH_DIR}/cli.png --at 261,29)
string(FIND "${run_output}" "261,29\tDefault" at)
if(at EQUAL -1)
  message(FATAL_ERROR "the installed lumivar.exe gave no hit answer:\n${run_output}")
endif()
file(READ ${SCRATCH_DIR}/cli.png signature LIMIT 4 HEX)
if(NOT signature STREQUAL "89504e47")
  message(FATAL_ERROR "the installed lumivar.exe wrote no PNG image")
endif()
