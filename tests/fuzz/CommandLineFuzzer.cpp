// The interpreter's command-line splitter on arbitrary bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "tools/interpreter/CommandLine.h"
#include "tools/interpreter/Invocation.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* pData, std::size_t size) {
    const std::string_view line(reinterpret_cast<const char*>(pData), size);
    const auto words = NCommandLine::Split(line);
    // Words never hold more bytes than the line, and a line of blanks and
    // tabs alone has none.
    std::size_t total = 0;
    for (const std::string& word : words) {
        total += word.size();
    }
    if (total > size || (line.find_first_not_of(" \t") == std::string_view::npos && !words.empty())) {
        std::abort();
    }
    const std::string argument = "/C " + std::string(line);
    const char* const arguments[] = {argument.c_str()};
    (void)NInvocation::ExtractCommandLine(arguments);
    return 0;
}
