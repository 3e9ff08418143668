/*
 * Turns a URL path into one of the page's built-in files and its content type. The name is looked
 * up whole in the generated table, so no file system is read and a name outside the table gives
 * nullopt.
 */
#include "tools/cli/server/PageAssets.h"

#include <map>

namespace NPageAssets {

// The generated table of file names and bytes.
const std::map<std::string, std::string_view>& Files();

namespace {

std::string_view ContentType(const std::string& name) {
    const std::size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? "" : name.substr(dot);
    if (extension == ".html") {
        return "text/html; charset=utf-8";
    }
    if (extension == ".css") {
        return "text/css; charset=utf-8";
    }
    if (extension == ".js") {
        return "text/javascript; charset=utf-8";
    }
    if (extension == ".svg") {
        return "image/svg+xml";
    }
    return "application/octet-stream";
}

}  // namespace

std::optional<VAsset> Find(const std::string& path) {
    const std::string name = path == "/" ? "index.html" : (path.empty() ? path : path.substr(1));
    const auto it = Files().find(name);
    // Dropping the first character would let "xindex.html" find the page too, so the leading slash
    // is tested as well.
    if (path.empty() || path.front() != '/' || it == Files().end()) {
        return std::nullopt;
    }
    return VAsset{ContentType(name), it->second};
}

}  // namespace NPageAssets
