/*
 * Collects lines from the end of the text backwards, then joins them in their original order and
 * converts the result to wide text once.
 */
#include "platform/common/CommandOutput.h"

#include <vector>

#include "platform/Unicode.h"

namespace NPlatformCommon {

std::wstring LastLines(std::string_view utf8, std::size_t maxLines) {
    std::vector<std::string_view> lines;
    while (!utf8.empty() && lines.size() < maxLines) {
        // For "a\nb\n" the first pass finds the feed at 3 and yields an empty, skipped line; the
        // next yields "b".
        const std::size_t feed = utf8.find_last_of('\n', utf8.size() - 1);
        std::string_view line = feed == std::string_view::npos ? utf8 : utf8.substr(feed + 1);
        utf8 = feed == std::string_view::npos ? std::string_view() : utf8.substr(0, feed);
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        if (!line.empty()) {
            lines.push_back(line);
        }
    }
    std::string joined;
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
        if (!joined.empty()) {
            joined += '\n';
        }
        joined += *it;
    }
    return NPlatform::WideFromUtf8(joined);
}

}  // namespace NPlatformCommon
