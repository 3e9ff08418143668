# Loading the component does no work: none of the objects of the libraries
# it loads may carry code the loader runs at load (.init_array on ELF,
# .ctors on PE), such as a namespace-scope object with a constructor.
# -DOBJDUMP=... -DOBJECTS=a.o|b.o|...
string(REPLACE "|" ";" objects "${OBJECTS}")
set(offenders "")
foreach(object IN LISTS objects)
  execute_process(COMMAND "${OBJDUMP}" -h "${object}" OUTPUT_VARIABLE sections RESULT_VARIABLE status)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${OBJDUMP} could not read ${object}")
  endif()
  if(sections MATCHES "[ \t]\\.(init_array|ctors)")
    get_filename_component(name "${object}" NAME)
    list(APPEND offenders "${name}")
  endif()
endforeach()
list(LENGTH objects count)
if(count EQUAL 0)
  message(FATAL_ERROR "no objects given")
endif()
if(offenders)
  message(FATAL_ERROR "objects with initialisers run at load: ${offenders}")
endif()
message(STATUS "${count} objects, none with initialisers run at load")
