// Debug formatting of float values and quoted, escaped characters and texts,
// shared by the token kinds and the syntax-tree debug text.
#pragma once

#include <string>
#include <string_view>

namespace lexer::format {

// Shortest text that reads back as the same double: plain decimal with at
// least one digit after the point for 0 and for magnitudes in [1e-4, 1e16)
// ("1.0", "0.0001"), scientific otherwise ("1e16", "1.5e-5"); "NaN", "inf".
std::string float_debug(double v);

// 'c' with quote escaping for the single-quoted form: "'a'", "'\\''", "'\\u{b}'".
std::string char_debug(char32_t c);

// "text" with escaping for the double-quoted form: "\"a\\\"b\"".
std::string string_debug(std::string_view utf8);

// Appends `c` escaped as inside quotes `quote` ('\'' or '"'), without the quotes.
void append_escaped(std::string& out, char32_t c, char quote);

// Appends the UTF-8 encoding of `c`.
void append_utf8(std::string& out, char32_t c);

}  // namespace lexer::format
