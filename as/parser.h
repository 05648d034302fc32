// Reads x86-64 assembly text into parsed lines (labels, directives,
// instructions with AT&T operands). Errors name the 1-based line.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "as/types.h"
#include "common/result.h"

namespace as::parser {

template <typename T>
using Res = common::Result<T, std::string>;

// One record per source line, or "line {n}: {message}".
Res<std::vector<types::ParsedLine>> parse(std::string_view text);

// Walks the text line by line as `parse` numbers it ("\n" ends a line, a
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

using Status = common::Result<void, std::string>;

// Line steps. The forms that fill a `ParsedLineView` keep names as views
// into the line (a decoded ".string" goes to `scratch`) and reuse the
// record's operand storage, so reading a line allocates nothing.
Res<types::ParsedLine> parse_line(std::string_view line);
// `terminated`: the byte just past `line` may be read, and it is "\n" or
// "\r" (as `LineReader::terminated` tells of the line it returned).
Status parse_line(std::string_view line, types::ParsedLineView& out, std::string& scratch, bool terminated = false);
std::string_view strip_comment(std::string_view line);
bool try_parse_label(std::string_view line, std::string_view& name);
Res<types::Directive> parse_directive(std::string_view line);
Res<types::DirectiveView> parse_directive(std::string_view line, std::string& scratch);
Status parse_instruction(std::string_view line, types::ParsedLineView& out);
Status parse_operand_list(std::string_view text, std::vector<types::OperandView>& ops);

// Operand readers: each takes the text up to the end of the line and returns
// its result with the unread rest.
Res<std::pair<types::OperandView, std::string_view>> parse_one_operand(std::string_view text);
Res<std::pair<types::OperandView, std::string_view>> parse_memory_operand(
    std::string_view text, std::optional<types::DisplacementView> disp);
Res<std::pair<types::SizedReg, std::string_view>> parse_register(std::string_view text);
std::pair<std::string_view, std::string_view> parse_symbol_name(std::string_view text);
Res<std::pair<int64_t, std::string_view>> parse_integer_prefix(std::string_view text);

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

}  // namespace as::parser
