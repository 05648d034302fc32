/*
 * Turns doubles, characters and UTF-8 text into readable debug strings. The float path takes
 * shortest round-trip digits from to_chars and lays them out again as plain or scientific text.
 * The character and string paths both send each code point through append_escaped, which falls
 * back to append_utf8 for printable characters, so they differ only in the quote they escape.
 */
#include "lexer/format.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "common/unicode.h"

namespace lexer::format {

std::string float_debug(double v) {
  if (std::isnan(v)) return "NaN";
  // signbit also catches negative zero, which v < 0 would miss, so -0.0 prints as "-0.0".
  std::string out = std::signbit(v) ? "-" : "";
  double m = std::fabs(v);
  if (std::isinf(m)) return out + "inf";
  if (m == 0.0) return out + "0.0";

  // Shortest round-trip digits and decimal exponent: "d.ddde±x".
  char buf[64];
  auto res = std::to_chars(buf, buf + sizeof buf, m, std::chars_format::scientific);
  std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  size_t e = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, e))
    if (c != '.') digits += c;
  // The copy gives atoi a terminated string; it accepts the sign, so "+16" reads as 16.
  int exp = std::atoi(std::string(sci.substr(e + 1)).c_str());

  if (m >= 1e-4 && m < 1e16) {
    if (exp >= 0) {
      size_t int_len = static_cast<size_t>(exp) + 1;
      // 1500.0 has digits "15" and exp 3, so int_len is 4 and two zeros are added: "1500.0".
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
        out += ".0";
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    } else {
      out += "0.";
      // For 0.00015, exp is -4, so three zeros precede "15".
      out.append(static_cast<size_t>(-exp - 1), '0');
      out += digits;
    }
    return out;
  }
  out += digits[0];
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += 'e';
  // to_string drops to_chars's plus sign and zero padding: "e-05" becomes "e-5".
  out += std::to_string(exp);
  return out;
}

void append_utf8(std::string& out, char32_t c) {
  if (c < 0x80) {
    out += static_cast<char>(c);
  } else if (c < 0x800) {
    out += static_cast<char>(0xC0 | (c >> 6));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    // U+20AC takes this branch and becomes E2 82 AC.
    out += static_cast<char>(0xE0 | (c >> 12));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (c >> 18));
    out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (c & 0x3F));
  }
}

void append_escaped(std::string& out, char32_t c, char quote) {
  switch (c) {
    case '\t': out += "\\t"; return;
    case '\r': out += "\\r"; return;
    case '\n': out += "\\n"; return;
    case '\\': out += "\\\\"; return;
    case 0: out += "\\0"; return;
    default: break;
  }
  // Only the enclosing quote is escaped; an apostrophe inside a string stays bare.
  if (c == static_cast<char32_t>(quote)) {
    out += '\\';
    out += quote;
    return;
  }
  if (!common::unicode::is_printable(c)) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "\\u{%x}", static_cast<unsigned>(c));
    out += buf;
    return;
  }
  append_utf8(out, c);
}

std::string char_debug(char32_t c) {
  std::string out = "'";
  append_escaped(out, c, '\'');
  out += '\'';
  return out;
}

std::string string_debug(std::string_view s) {
  std::string out = "\"";
  for (size_t i = 0; i < s.size();) {
    char32_t c;
    // The decoder's returned byte count drives the loop, so it must be nonzero.
    i += common::unicode::decode_utf8(s, i, c);
    append_escaped(out, c, '"');
  }
  out += '"';
  return out;
}

}  // namespace lexer::format
