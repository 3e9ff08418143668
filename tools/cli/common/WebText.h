// Text put into web pages and URLs that lumivar writes.
#pragma once

#include <string>

namespace NWebText {

// The text with & < > " ' written as character references, for HTML
// element content and attribute values alike.
std::string Html(const std::string& text);

// The text as Markdown shows it literally, in a table cell too: | \ * _ `
// each behind a backslash.
std::string Markdown(const std::string& text);

// The text as a relative URL path: letters, digits, "-", "_", ".", "~" and
// "/" as they are, every other byte percent-encoded.
std::string UrlPath(const std::string& text);

// The text as a value in a URL's query: the same with "/" encoded too.
std::string UrlQueryValue(const std::string& text);

}  // namespace NWebText
