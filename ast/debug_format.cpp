/*
 * Forwards quoting and float formatting to the lexer's formatter, so tree text and lexer text
 * spell values alike.
 */
#include "ast/debug_format.h"

#include "lexer/format.h"

namespace ast::debug_format {

std::string quote_str(std::string_view utf8) { return lexer::format::string_debug(utf8); }

std::string quote_char(char32_t c) { return lexer::format::char_debug(c); }

std::string float_text(double v) { return lexer::format::float_debug(v); }

}  // namespace ast::debug_format
