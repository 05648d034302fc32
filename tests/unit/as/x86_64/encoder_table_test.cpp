// Every instruction form against the bytes GNU as gives for it
// (encoder_table.inc, written by gen_encoder_table.py).
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "as/x86_64/encoder.h"
#include "as/x86_64/parser.h"

namespace {

struct Row {
  const char* line;
  const char* bytes;
  bool has_reloc;
  uint64_t offset;
  const char* symbol;
  int64_t addend;
  int kind;
};

const Row kRows[] = {
#include "encoder_table.inc"
};

std::string hex(const std::vector<uint8_t>& b) {
  std::string s;
  char buf[4];
  for (size_t i = 0; i < b.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", b[i]);
    s += buf;
  }
  return s;
}

TEST(EncoderTable, MatchesGnuAsAndPassOneSize) {
  for (const Row& row : kRows) {
    SCOPED_TRACE(row.line);
    auto parsed = as::x86_64::parser::parse(row.line);
    ASSERT_TRUE(parsed.ok()) << parsed.error();
    ASSERT_EQ(parsed->size(), 1u);
    const auto& line = (*parsed)[0];
    ASSERT_EQ(line.kind, as::x86_64::types::ParsedLine::Kind::Instruction);
    // Placed at offset 0x40 of section 0 with no labels: branch targets stay
    // unresolved, as the external name of the table is.
    auto enc = as::x86_64::encoder::encode(line.mnemonic, line.operands, {}, 0x40, 0);
    ASSERT_TRUE(enc.ok()) << enc.error();
    EXPECT_EQ(hex(enc->bytes), row.bytes);
    auto size = as::x86_64::encoder::instruction_size(line.mnemonic, line.operands);
    ASSERT_TRUE(size.ok());
    EXPECT_EQ(*size, enc->bytes.size());
    if (row.has_reloc) {
      ASSERT_EQ(enc->relocations.size(), 1u);
      const auto& r = enc->relocations[0];
      EXPECT_EQ(r.symbol, row.symbol);
      EXPECT_EQ(r.offset, row.offset);
      EXPECT_EQ(r.addend, row.addend);
      EXPECT_EQ(r.kind, row.kind);
    } else {
      EXPECT_TRUE(enc->relocations.empty());
    }
  }
}

}  // namespace
