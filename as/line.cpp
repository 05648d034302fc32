/*
 * Turns pieces of one assembly line into values: numbers, words, string bytes and the text before
 * a comment. parse_integer takes off the sign and the hex prefix and leaves the digits to
 * read_unsigned, while the string reader and the comment stripper each walk the quotes themselves.
 * The readers that can fail return an error quoting the text or naming what is missing. Words and
 * stripped lines are views into the caller's text, but a decoded string literal is a copy, since
 * escapes change its bytes.
 */
#include "as/line.h"

#include <array>
#include <limits>

#include "common/unicode.h"

namespace as::line {

[[gnu::noinline]] common::Err<std::string> fail_around(const char* before, std::string_view text, const char* after) {
  std::string msg(before);
  msg.append(text);
  msg.append(after);
  return common::err(std::move(msg));
}


// Unsigned number in the given radix after one optional '+'; false when
// empty, not all digits, or above 2^64 - 1.
bool read_unsigned(std::string_view s, unsigned radix, uint64_t& out) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  if (s.empty()) return false;
  uint64_t v = 0;
  for (char c : s) {
    unsigned d;
    if (is_digit(c)) d = c - '0';
    else if (radix == 16 && c >= 'a' && c <= 'f') d = c - 'a' + 10;
    else if (radix == 16 && c >= 'A' && c <= 'F') d = c - 'A' + 10;
    else return false;
    if (d >= radix) return false;
    // Tested before multiplying, so v never wraps. In radix 10 with v = 1844674407370955161, a
    // next digit 5 gives a limit equal to v and passes, reaching 2^64 - 1; a 6 lowers the limit by
    // one and is refused.
    if (v > (std::numeric_limits<uint64_t>::max() - d) / radix) return false;
    v = v * radix + d;
  }
  out = v;
  return true;
}


std::string_view trim_start_slow(std::string_view s) { return common::unicode::trim_start(s); }

std::string_view trim_end_slow(std::string_view s) { return common::unicode::trim_end(s); }

Res<int64_t> parse_integer(std::string_view text) {
  std::string_view t = trim(text);
  if (t.empty()) return fail("empty integer");
  bool neg = false;
  if (t[0] == '-') {
    neg = true;
    t.remove_prefix(1);
  } else if (t[0] == '+') {
    t.remove_prefix(1);
  }
  uint64_t v = 0;
  if (t.size() >= 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X')) {
    if (!read_unsigned(t.substr(2), 16, v)) return fail("invalid hex integer: '" + std::string(t) + "'");
  } else if (!read_unsigned(t, 10, v)) {
    return fail("invalid integer: '" + std::string(t) + "'");
  }
  // Negated as unsigned, where wrapping is defined: "-1" becomes 2^64 - 1, which the cast turns
  // into -1, and the magnitude 2^63 gives INT64_MIN without signed overflow.
  if (neg) v = 0 - v;
  return static_cast<int64_t>(v);
}

std::pair<std::string_view, std::string_view> split_first_word(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && is_ascii_space(text[i])) ++i;
  size_t j = i;
  while (j < text.size() && !is_ascii_space(text[j])) ++j;
  // The rest keeps its leading white space: "  mov  a" gives "mov" and "  a". A blank text gives
  // two empty views.
  return {text.substr(i, j - i), text.substr(j)};
}

Res<std::string> parse_string_literal(std::string_view arg) {
  if (arg.empty() || arg[0] != '"') return fail("expected string literal, got: '" + std::string(arg) + "'");
  std::string out;
  size_t i = 1;
  while (i < arg.size()) {
    char c = arg[i];
    // The closing quote ends the reading; whatever follows it in `arg` is ignored.
    if (c == '"') return out;
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= arg.size()) return fail("unterminated escape in string");
    char e = arg[i + 1];
    i += 2;
    switch (e) {
      case 'n': out.push_back('\n'); break;
      case 'r': out.push_back('\r'); break;
      case 't': out.push_back('\t'); break;
      case '\\': out.push_back('\\'); break;
      case '"': out.push_back('"'); break;
      default:
        if (e >= '0' && e <= '7') {
          std::string digits(1, e);
          unsigned v = e - '0';
          // Takes at most three octal digits in all: "\1012" is 65 ('A') and then a plain '2'.
          while (digits.size() < 3 && i < arg.size() && arg[i] >= '0' && arg[i] <= '7') {
            v = v * 8 + (arg[i] - '0');
            digits.push_back(arg[i++]);
          }
          // Three digits reach 511, but one byte holds no more than "\377".
          if (v > 255) return fail("invalid octal escape: \\" + digits);
          out.push_back(static_cast<char>(v));
        } else {
          // An unlisted escape stands for its own character, without the backslash.
          out.push_back(e);
        }
    }
  }
  return fail("unterminated string literal");
}

std::string_view strip_comment(std::string_view line) {
  // Most lines hold no '#' at all: one fast search settles them.
  if (line.find('#') == std::string_view::npos) return line;
  bool in_string = false;
  for (size_t i = 0; i < line.size(); ++i) {
    char c = line[i];
    if (in_string) {
      // Skips the escaped character, so \" does not close the string. A backslash at the end just
      // ends the loop, and an unclosed string keeps its '#'.
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '#') {
      return line.substr(0, i);
    }
  }
  return line;
}


}  // namespace as::line
