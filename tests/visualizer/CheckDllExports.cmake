# The Windows DLL's export table holds the visualizer interface and its
# factory, the function that sets a visualizer's drawing style, the three
# that tell what its last rendering drew, and nothing else. Run by CTest on the build machine:
#   cmake -DDLL=... -DOBJDUMP=... -DCXXFILT=... -P CheckDllExports.cmake
cmake_minimum_required(VERSION 3.25)
execute_process(COMMAND ${OBJDUMP} -p ${DLL} RESULT_VARIABLE status OUTPUT_VARIABLE table)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${OBJDUMP} could not read ${DLL}")
endif()
string(REGEX MATCH "\\[Ordinal/Name Pointer\\] Table\n([^\n]+\n)+" names "${table}")
string(FIND "${names}" "\n" header_end)
math(EXPR header_end "${header_end} + 1")
string(SUBSTRING "${names}" ${header_end} -1 names)
string(REGEX REPLACE "[^\n]*\\] ([^\n]+)\n" "\\1;" mangled_names "${names}")
set(exported)
foreach(mangled IN LISTS mangled_names)
  if(mangled STREQUAL "")
    continue()
  endif()
  execute_process(COMMAND ${CXXFILT} "${mangled}" OUTPUT_VARIABLE name OUTPUT_STRIP_TRAILING_WHITESPACE)
  list(APPEND exported "${name}")
endforeach()
list(REMOVE_DUPLICATES exported)
list(SORT exported)
set(expected
  "CreateLumivar(wchar_t const*, Kelmar::VVariant&, Kelmar::VStateGroup&)"
  "SetLumivarStyle(VLumivar&, VLumivarStyle)"
  "GetLumivarStateBox(VLumivar&, Kelmar::VState const&, double&, double&, double&, double&)"
  "GetLumivarImageSize(VLumivar&, double&, double&)"
  "GetLumivarServiceColor(VLumivar&, wchar_t const*, wchar_t const**)"
  "VLumivar::VLumivar()"
  "VLumivar::VLumivar(VLumivar const&)"
  "VLumivar::operator=(VLumivar const&)"
  "VLumivar::~VLumivar()"
  "typeinfo for VLumivar"
  "vtable for VLumivar")
list(SORT expected)
if(NOT exported STREQUAL expected)
  string(REPLACE ";" "\n  " got "${exported}")
  message(FATAL_ERROR "${DLL} exports:\n  ${got}")
endif()
message(STATUS "${DLL} exports the interface and the factory only")
