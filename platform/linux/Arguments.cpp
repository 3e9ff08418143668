// Program arguments of the Linux platform layer: main's argv is the text.
#include "platform/Arguments.h"

namespace NPlatform {

std::vector<std::string> ProgramArguments(int argc, const char* const* argv) {
    return std::vector<std::string>(argv, argv + argc);
}

}  // namespace NPlatform
