// What the GNU assembly dialects of the three targets share: lines, white
// space, words, labels, comments, integers and string literals.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

#include "common/result.h"

namespace as::line {

template <typename T>
using Res = common::Result<T, std::string>;

// Character classes of the ASCII set, one table load per test.
enum : uint8_t {
  kSpace = 1, kAlpha = 2, kDigit = 4, kHexLetter = 8, kLabelPunct = 16, kAt = 32, kLower = 64,
  kCommentOrQuote = 128,  // may open a comment or a string literal: '"', '/', '#'
};
inline constexpr std::array<uint8_t, 256> kClass = [] {
  std::array<uint8_t, 256> t{};
  for (unsigned char c : {' ', '\t', '\n', '\f', '\r'}) t[c] |= kSpace;  // no '\v': words split without it
  for (int c = 'a'; c <= 'z'; ++c) t[c] |= kAlpha | kLower;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] |= kAlpha;
  for (int c = '0'; c <= '9'; ++c) t[c] |= kDigit;
  for (int c = 'a'; c <= 'f'; ++c) t[c] |= kHexLetter;
  for (int c = 'A'; c <= 'F'; ++c) t[c] |= kHexLetter;
  t['_'] |= kLabelPunct;
  t['.'] |= kLabelPunct;
  t['@'] |= kAt;
  for (unsigned char c : {'"', '/', '#'}) t[c] |= kCommentOrQuote;
  return t;
}();
inline bool in_class(char c, uint8_t bits) { return (kClass[static_cast<unsigned char>(c)] & bits) != 0; }

inline bool is_ascii_space(char c) { return in_class(c, kSpace); }
inline bool is_alpha(char c) { return in_class(c, kAlpha); }
inline bool is_digit(char c) { return c >= '0' && c <= '9'; }
inline bool is_alnum(char c) { return in_class(c, kAlpha | kDigit); }
inline bool is_hex(char c) { return in_class(c, kDigit | kHexLetter); }
inline bool is_label_char(char c) { return in_class(c, kAlpha | kDigit | kLabelPunct); }
inline bool is_symbol_char(char c) { return in_class(c, kAlpha | kDigit | kLabelPunct | kAt); }

template <typename T>
common::Err<std::string> fail(T&& msg) {
  return common::err(std::string(std::forward<T>(msg)));
}
// A message around a piece of the text, built out of line: the readers it
// serves stay small on their common path.
common::Err<std::string> fail_around(const char* before, std::string_view text, const char* after);

// Walks the text line by line as the parsers number it ("\n" ends a line, a
// trailing "\r" is dropped), so a caller can parse one line at a time
// without holding every parsed record.
struct LineReader {
  std::string_view text;
  size_t pos = 0;
  size_t number = 0;  // 1-based number of the line last returned
  bool terminated = false;  // that line was followed by "\n" (or "\r\n")

  explicit LineReader(std::string_view t) : text(t) {}
  // Inline: the assembler calls it once per line.
  bool next(std::string_view& line) {
    if (pos >= text.size()) return false;
    const char* start = text.data() + pos;
    const size_t left = text.size() - pos;
    const void* nl = std::memchr(start, '\n', left);
    ++number;
    if (!nl) {
      line = std::string_view(start, left);
      pos = text.size();
      terminated = false;
      return true;
    }
    terminated = true;
    size_t len = static_cast<size_t>(static_cast<const char*>(nl) - start);
    pos += len + 1;
    if (len > 0 && start[len - 1] == '\r') --len;
    line = std::string_view(start, len);
    return true;
  }
};

// Signed 64-bit integer with optional sign and "0x"/"0X" prefix; values
// above INT64_MAX wrap.
Res<int64_t> parse_integer(std::string_view text);
// First word (ended by ASCII white space) and the untrimmed rest.
std::pair<std::string_view, std::string_view> split_first_word(std::string_view text);
// The bytes of a double-quoted literal with its escapes decoded.
Res<std::string> parse_string_literal(std::string_view text);

// Drops a '#' comment, but not a '#' inside a double-quoted string.
std::string_view strip_comment(std::string_view line);
// A label definition: a name of letters, digits, '_' and '.' that does not
// start with a digit, then ':'. Gives the name without the colon.
// Inline: every line the memo does not know is tried.
inline bool try_parse_label(std::string_view line, std::string_view& name) {
  if (line.size() <= 1 || line.back() != ':') return false;
  if (!in_class(line[0], kAlpha | kLabelPunct)) return false;
  // The ':' at the end is no label character: it stops the scan.
  const char* p = line.data() + 1;
  while (is_label_char(*p)) ++p;
  const size_t n = static_cast<size_t>(p - line.data());
  if (n != line.size() - 1) return false;
  name = line.substr(0, n);
  return true;
}

// What a line holds once its comment is dropped.
enum class Shape : uint8_t { Empty, Label, Directive, Instruction };

// The shape of line `raw`, whose comment `strip` drops; `text` is the
// label's name, or the trimmed line of a directive or an instruction.
template <typename Strip>
Shape shape(std::string_view raw, Strip strip, std::string_view& text);

// Unsigned number in the radix (10 or 16) after one optional '+'; false when
// empty, not all digits, or above 2^64 - 1.
bool read_unsigned(std::string_view s, unsigned radix, uint64_t& out);

// Unicode White_Space trimming of UTF-8 text.
std::string_view trim_start_slow(std::string_view s);
std::string_view trim_end_slow(std::string_view s);
// ASCII white space is skipped here; the first non-ASCII character hands
// over to the full Unicode reading.
inline bool ascii_space(unsigned char c) { return c == ' ' || (c >= 0x09 && c <= 0x0D); }
inline std::string_view trim_start(std::string_view s) {
  size_t i = 0;
  for (; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x80) return trim_start_slow(s.substr(i));
    if (!ascii_space(c)) break;
  }
  return s.substr(i);
}
inline std::string_view trim_end(std::string_view s) {
  size_t n = s.size();
  for (; n > 0; --n) {
    const unsigned char c = static_cast<unsigned char>(s[n - 1]);
    if (c >= 0x80) return trim_end_slow(s.substr(0, n));
    if (!ascii_space(c)) break;
  }
  return s.substr(0, n);
}
inline std::string_view trim(std::string_view s) { return trim_end(trim_start(s)); }

template <typename Strip>
inline Shape shape(std::string_view raw, Strip strip, std::string_view& text) {
  // A label alone on its line, as the code generator writes it, holds no
  // comment or space to strip.
  if (try_parse_label(raw, text)) return Shape::Label;
  text = trim(strip(raw));
  if (text.empty()) return Shape::Empty;
  if (try_parse_label(text, text)) return Shape::Label;
  return text[0] == '.' ? Shape::Directive : Shape::Instruction;
}

}  // namespace as::line
