# Writes OUTPUT, a C++ source holding the bytes of each file in FILES (names
# relative to SOURCE_DIR, separated by commas) as an array, and the function
# that finds them by name.
string(REPLACE "," ";" files "${FILES}")
set(arrays "")
set(entries "")
set(index 0)
foreach(name IN LISTS files)
  file(READ "${SOURCE_DIR}/${name}" hex HEX)
  string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," hex "${hex}")
  string(APPEND arrays "const unsigned char kFile${index}[] = {${hex}};\n")
  string(APPEND entries "        {\"${name}\", {reinterpret_cast<const char*>(kFile${index}), sizeof kFile${index}}},\n")
  math(EXPR index "${index} + 1")
endforeach()
file(WRITE "${OUTPUT}.new" "// Generated from the page's files; do not edit.
#include <map>
#include <string>
#include <string_view>

namespace NPageAssets {
namespace {

${arrays}
}  // namespace

const std::map<std::string, std::string_view>& Files() {
    static const std::map<std::string, std::string_view> files{
${entries}    };
    return files;
}

}  // namespace NPageAssets
")
file(COPY_FILE "${OUTPUT}.new" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.new")
