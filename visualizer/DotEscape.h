// Model text inside DOT double quotes: a quote or a backslash in it would end
// the quoted string or start an escape of the layout tool's own, so both are
// escaped. Everything else, line breaks included, is legal inside the quotes
// and stays as it is.
#pragma once

#include <string>
#include <string_view>

void AppendDotEscaped(std::wstring& out, std::wstring_view text);
