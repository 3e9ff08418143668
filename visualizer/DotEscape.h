// Model text inside DOT double quotes: a quote or a backslash in it would end
// the quoted string or start an escape of the layout tool's own, so both are
// escaped. Everything else, line breaks included, is legal inside the quotes
// and stays as it is.
#pragma once

#include <string>
#include <string_view>

void AppendDotEscaped(std::wstring& out, std::wstring_view text);

// A node name as a quoted DOT ID, without the quotes. The layout tool takes
// an ID that begins with '%' for one of its own anonymous names and writes
// the node back (and labels it) as "%5" or the like; so a leading '%' is
// written as "\%", which the tool keeps as the name, draws as '%', and the
// layout reader reads back as '%'.
void AppendDotNodeName(std::wstring& out, std::wstring_view name);

// Model text inside a DOT HTML-like label: & < > and the double quote as
// character references, everything else as it is.
void AppendHtmlEscaped(std::wstring& out, std::wstring_view text);
