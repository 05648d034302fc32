/*
 * Checks character classes over single code points, then decoding and trimming over UTF-8 strings.
 * Trimming has to work on whole characters, because some of the white space in the first test
 * takes two or three bytes in UTF-8.
 */
#include <gtest/gtest.h>

#include "common/unicode.h"

using namespace common::unicode;

TEST(Unicode, WhiteSpaceAndPrintable) {
  for (char32_t c : {U'\t', U'\n', U'\v', U'\f', U'\r', U' ', char32_t{0x85}, char32_t{0xA0}, char32_t{0x1680},
                     char32_t{0x2000}, char32_t{0x200A}, char32_t{0x2028}, char32_t{0x2029}, char32_t{0x202F},
                     char32_t{0x205F}, char32_t{0x3000}})
    EXPECT_TRUE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);
  // Zero-width characters such as U+200B and U+FEFF do not count as white space.
  for (char32_t c : {U'a', char32_t{0x08}, char32_t{0x200B}, char32_t{0xFEFF}, char32_t{0x180E}})
    EXPECT_FALSE(is_white_space(c)) << std::hex << static_cast<uint32_t>(c);

  // The plain space is printable, though the no-break space below is not.
  for (char32_t c : {U' ', U'~', U'é', U'€', U'中', char32_t{0x1F600}, char32_t{0xFFFD}})
    EXPECT_TRUE(is_printable(c)) << std::hex << static_cast<uint32_t>(c);
  // Controls, DEL, no-break space, combining marks, format, private use,
  // surrogates, unassigned and out of range.
  for (char32_t c : {char32_t{0}, char32_t{0x1F}, char32_t{0x7F}, char32_t{0x9F}, char32_t{0xA0}, char32_t{0x301},
                     char32_t{0x20DD}, char32_t{0x200D}, char32_t{0xE000}, char32_t{0xD800}, char32_t{0x0378},
                     char32_t{0x10FFFF}, char32_t{0x110000}})
    EXPECT_FALSE(is_printable(c)) << std::hex << static_cast<uint32_t>(c);
}

TEST(Unicode, DecodeAndTrim) {
  struct Dec { const char* s; char32_t c; size_t len; };
  for (const auto& d : {Dec{"a", U'a', 1}, Dec{"\xC3\xA9", U'é', 2}, Dec{"\xE2\x82\xAC", U'€', 3},
                        Dec{"\xF0\x9F\x98\x80", char32_t{0x1F600}, 4}, Dec{"\xFF", 0xFFFD, 1},
                        Dec{"\xC3", 0xFFFD, 1}, Dec{"\xE0\x80\x80", 0xFFFD, 1}, Dec{"\xED\xA0\x80", 0xFFFD, 1}}) {
    // Left unset on purpose of the check below: decode_utf8 must write it for malformed input too,
    // giving U+FFFD and length 1 so that a caller moves on by one byte.
    char32_t c;
    EXPECT_EQ(decode_utf8(d.s, 0, c), d.len) << d.s;
    EXPECT_EQ(c, d.c) << d.s;
  }
  struct Trim { const char* in; const char* both; const char* start; const char* end; };
  // The no-break space is C2 A0 and the ideographic space E3 80 80; a stray FF byte is not white
  // space and stays.
  for (const auto& t : {Trim{"", "", "", ""}, Trim{" \t\v", "", "", ""}, Trim{"\xC2\xA0x y\xE3\x80\x80", "x y", "x y\xE3\x80\x80", "\xC2\xA0x y"},
                        Trim{"é\n", "é", "é\n", "é"}, Trim{"\xFF ", "\xFF", "\xFF ", "\xFF"}})
    EXPECT_TRUE(trim(t.in) == t.both && trim_start(t.in) == t.start && trim_end(t.in) == t.end) << t.in;
}
