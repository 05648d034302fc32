// Every instruction form of the three assemblers against the bytes and
// relocations GNU as gives for the same text (<isa>_table.inc, written by
// gen_encoder_tables.py from encoder_cases.py), and the size the AArch64
// encoder foresees for a line (its assembler places lines by it) against
// the bytes it writes.
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "as/aarch64/assemble.h"
#include "as/aarch64/encoder.h"
#include "as/aarch64/parser.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"
#include "read_object.h"

namespace {

struct Mask {
  uint32_t type;  // ELF relocation type
  uint32_t kept;  // bits of the patched word GNU as and vorn both decide
};

struct Row {
  const char* text;
  uint64_t size;    // of ".text", or 0 when `bytes` stop short of its end
  uint64_t offset;  // of `bytes`
  const char* bytes;
  const char* relocs;
};

namespace x86_64 {
#include "x86_64_table.inc"
}  // namespace x86_64
namespace aarch64 {
#include "aarch64_table.inc"
}  // namespace aarch64
namespace riscv64 {
#include "riscv64_table.inc"
}  // namespace riscv64

// The size an encoder foresees for one instruction line, and the length it
// then writes, at offset 0 of section 0 with no label known.
struct Sizes {
  size_t foreseen = 0, written = 0;
  std::string error;
};

Sizes aarch64_sizes(std::string_view line) {
  namespace enc = as::aarch64::encoder;
  as::aarch64::types::ParsedLine p;
  std::string scratch;
  enc::EncodeResult r;
  if (auto st = as::aarch64::parser::parse_line(line, p, scratch); !st) return {.error = st.error()};
  if (auto e = enc::encode(p.name, p.operands, p.count, nullptr, 0, 0, r); !e) return {.error = e.error()};
  return {enc::instruction_size(p.name, p.operands, p.count), r.size(), ""};
}

struct Isa {
  const char* name;
  std::span<const Row> rows;
  std::span<const Mask> masks;
  common::Result<std::vector<uint8_t>, std::string> (*assemble)(std::string_view);
};

const Isa kIsas[] = {
    {"x86_64", x86_64::kRows, x86_64::kMasks, as::x86_64::assemble::assemble},
    {"aarch64", aarch64::kRows, aarch64::kMasks, as::aarch64::assemble::assemble},
    {"riscv64", riscv64::kRows, riscv64::kMasks, as::riscv64::assemble::assemble},
};

// The relocations as the table writes them: a symbol the text does not name
// (one the assembler made) as <section+value>.
std::string relocs_of(const as_test::Object& o, std::string_view text) {
  std::string s;
  for (const as_test::Rel& r : o.relocs) {
    const as_test::Sym& sym = o.symbols[r.sym];
    std::string target = r.symbol;
    const bool defined = sym.shndx != 0 && sym.shndx < o.sections.size();
    if (defined && (r.symbol.empty() || text.find(r.symbol) == std::string_view::npos))
      target = "<" + o.sections[sym.shndx] + "+" + std::to_string(sym.value) + ">";
    if (!s.empty()) s += " ";
    s += std::to_string(r.offset) + ":" + std::to_string(r.type) + ":" + target + ":" + std::to_string(r.addend);
  }
  return s;
}

// `n` bytes of ".text" from `offset`, with the fields relocations patch
// masked as the table masks them.
std::string bytes_of(const as_test::Object& o, std::span<const Mask> masks, uint64_t offset, size_t n) {
  std::vector<uint8_t> text = o.text;
  for (const as_test::Rel& r : o.relocs)
    for (const Mask& m : masks)
      if (r.type == m.type && r.offset + 4 <= text.size()) {
        const uint32_t word = as_test::rd<uint32_t>(text, r.offset) & m.kept;
        std::memcpy(text.data() + r.offset, &word, 4);
      }
  std::string s;
  char buf[4];
  for (size_t i = 0; i < n && offset + i < text.size(); ++i) {
    std::snprintf(buf, sizeof buf, i ? " %02X" : "%02X", text[offset + i]);
    s += buf;
  }
  return s;
}

void PrintTo(const Isa& isa, std::ostream* os) { *os << isa.name; }

class EncoderTable : public testing::TestWithParam<Isa> {};

TEST_P(EncoderTable, MatchesGnuAs) {
  const Isa& isa = GetParam();
  ASSERT_FALSE(isa.rows.empty());
  for (const Row& row : isa.rows) {
    SCOPED_TRACE(row.text);
    auto bytes = isa.assemble(row.text);
    ASSERT_TRUE(bytes.ok()) << bytes.error();
    const as_test::Object o = as_test::read_object(*bytes);
    if (row.size) {
      EXPECT_EQ(o.text.size(), row.size);
    }
    EXPECT_EQ(bytes_of(o, isa.masks, row.offset, (std::strlen(row.bytes) + 1) / 3), row.bytes);
    EXPECT_EQ(relocs_of(o, row.text), row.relocs);
  }
}

INSTANTIATE_TEST_SUITE_P(Isas, EncoderTable, testing::ValuesIn(kIsas),
                         [](const testing::TestParamInfo<Isa>& info) { return std::string(info.param.name); });

TEST(EncoderTableAarch64, ForeseenSizesAreWrittenLengths) {
  for (const Row& row : aarch64::kRows) {
    // The instruction lines of the text: not labels, not directives.
    std::string_view text = row.text;
    for (size_t end; !text.empty(); text.remove_prefix(end == text.size() ? end : end + 1)) {
      end = std::min(text.find('\n'), text.size());
      const std::string_view line = text.substr(0, end);
      if (line.empty() || line[0] == '.' || line.back() == ':') continue;
      SCOPED_TRACE(line);
      const Sizes s = aarch64_sizes(line);
      ASSERT_EQ(s.error, "");
      EXPECT_EQ(s.foreseen, s.written);
    }
  }
}

}  // namespace
