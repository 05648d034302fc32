// The AArch64 encoder: the bitmask immediates against an independent
// decoding, the values that "mov" immediates load, branches and messages
// (every instruction form against GNU as: encoder_table_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <set>
#include <string>

#include "as/aarch64/encoder.h"
#include "as/aarch64/parser.h"

namespace {

using as::aarch64::encoder::EncodeResult;
namespace enc = as::aarch64::encoder;
namespace par = as::aarch64::parser;

// Words are compared as text so that a failed EXPECT_EQ prints both sides in hexadecimal. Ten
// characters and the terminator fit the buffer.
std::string hex32(uint32_t w) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", w);
  return buf;
}

// Encodes one line; fails the test when it does not parse or encode.
EncodeResult encode_line(std::string_view line, size_t* size = nullptr, const enc::LabelMap* labels = nullptr,
                         uint64_t offset = 0) {
  as::aarch64::types::ParsedLine p;
  std::string scratch;
  EncodeResult r;
  auto st = par::parse_line(line, p, scratch);
  EXPECT_TRUE(st) << line << ": " << (st ? "" : st.error());
  // EXPECT_TRUE only records a failure and carries on, so a line that did not parse has to leave
  // here, before its operands reach the encoder. The caller then gets a default EncodeResult.
  if (!st) return r;
  // The 0 after the offset is the section the instruction sits in. Labels carry a section too, and
  // only a label of the same section can be resolved in place, as BranchesToLabels checks.
  auto e = enc::encode(p.name, p.operands, p.count, labels, offset, 0, r);
  EXPECT_TRUE(e) << line << ": " << (e ? "" : e.error());
  // The size comes from the mnemonic and operands alone, without labels or the encoded words, so a
  // caller can hold it against r.size().
  if (size) *size = enc::instruction_size(p.name, p.operands, p.count);
  return r;
}

// The message of a line that must not encode.
std::string encode_error(std::string_view line) {
  as::aarch64::types::ParsedLine p;
  std::string scratch;
  EncodeResult r;
  auto st = par::parse_line(line, p, scratch);
  // The prefix keeps a line that fails in the parser from matching the encoder message a test
  // expects.
  if (!st) return "parse: " + st.error();
  auto e = enc::encode(p.name, p.operands, p.count, nullptr, 0, 0, r);
  // A line that encodes after all gives a text that no expected message equals, so the comparison
  // in the test fails and shows what happened.
  return e ? "encoded" : e.error();
}

// DecodeBitMasks of the architecture: the value of (N, immr, imms), or
// nothing for a reserved combination.
std::optional<uint64_t> decode_bitmask(unsigned n, unsigned immr, unsigned imms, bool sf) {
  // Joins N and the inverted imms into seven bits, whose highest set bit gives the element size.
  // With n = 0 and imms = 0x27 the low bits are 011000, so len is 4 and an element has 16 bits; s
  // is then 7, which means eight ones, and with immr = 0 the value repeats 0x00FF. With n = 1 the
  // highest bit is bit 6 and the element has 64 bits.
  const unsigned combined = (n << 6) | (~imms & 0x3F);
  // Without a set bit the loop below would count past zero and shift by a negative amount.
  if (combined == 0) return std::nullopt;
  int len = 6;
  while (!((combined >> len) & 1)) --len;
  // A len of 0 would be an element of one bit, which the architecture reserves.
  if (len < 1) return std::nullopt;
  const unsigned esize = 1u << len;
  const unsigned levels = esize - 1;
  // Only the low len bits of immr count, so several field combinations decode to one value. Tests
  // must compare values, not fields.
  const unsigned s = imms & levels, r = immr & levels;
  // An element of nothing but ones is reserved; it would repeat to a value with all bits set.
  if (s == levels) return std::nullopt;
  // N set asks for a 64-bit element, which a 32-bit register cannot hold.
  if (!sf && n) return std::nullopt;
  // Shifting a 64-bit value by 64 is undefined, so the full-width mask needs a case of its own.
  const uint64_t emask = esize == 64 ? ~uint64_t{0} : (uint64_t{1} << esize) - 1;
  // s is below levels here, so the shift is at most 63.
  uint64_t welem = (uint64_t{1} << (s + 1)) - 1;
  // Rotates right within the element. With esize 8, s = 1 and r = 1 the element 0x03 becomes 0x01
  // | 0x180, cut by the mask to 0x81. The test for r avoids a left shift by the whole element
  // size, which is undefined at 64.
  if (r) welem = ((welem >> r) | (welem << (esize - r))) & emask;
  uint64_t v = 0;
  // Fills all 64 bits with copies of the element; the 32-bit form keeps the lower half.
  for (unsigned i = 0; i < 64; i += esize) v |= welem << i;
  return sf ? v : v & 0xFFFFFFFF;
}

// Builds the full set of encodable values by decoding every field combination, then checks the
// encoder in both directions: each member must encode to fields that decode back to it, and a
// random value must encode exactly when it is a member.
TEST(Aarch64Bitmask, EveryImmediateRoundTrips) {
  for (bool sf : {true, false}) {
    std::set<uint64_t> values;
    for (unsigned n = 0; n <= 1; ++n)
      for (unsigned immr = 0; immr < 64; ++immr)
        for (unsigned imms = 0; imms < 64; ++imms) {
          if (auto v = decode_bitmask(n, immr, imms, sf)) values.insert(*v);
        }
    // An element of e bits has e rotations and e - 1 run lengths, so it adds e * (e - 1) values.
    // For e = 2, 4, 8, 16, 32 and 64 that is 2 + 12 + 56 + 240 + 992 + 4032 = 5334; without the
    // 64-bit element it is 1302.
    EXPECT_EQ(values.size(), sf ? 5334u : 1302u);
    for (uint64_t v : values) {
      auto fields = enc::encode_logical_imm(v, sf);
      ASSERT_TRUE(fields) << std::hex << v;
      // The encoder returns the fields packed as N at bit 12, immr at bits 6 to 11 and imms at
      // bits 0 to 5.
      auto back = decode_bitmask(*fields >> 12, (*fields >> 6) & 63, *fields & 63, sf);
      ASSERT_TRUE(back) << std::hex << v;
      EXPECT_EQ(*back, v) << std::hex << v;
    }
    // Anything else has no encoding.
    std::mt19937_64 rng(sf ? 1 : 2);
    // The generator is seeded with a constant, so a failing value turns up again on the next run.
    for (int i = 0; i < 200000; ++i) {
      uint64_t v = rng();
      // A full random word is hardly ever encodable. Cutting every second one to 0 to 63 low bits
      // yields short values such as 1, 3 or 6 that often are, so both answers get tested.
      if (i % 2) v &= (uint64_t{1} << (rng() % 64)) - 1;  // fewer bits set
      if (!sf) v &= 0xFFFFFFFF;
      EXPECT_EQ(enc::encode_logical_imm(v, sf).has_value(), values.count(v) == 1) << std::hex << v;
    }
    // Zero and all ones are the two values that no run of ones inside an element can express. They
    // are checked by name because random draws may miss them.
    EXPECT_FALSE(enc::encode_logical_imm(0, sf));
    EXPECT_FALSE(enc::encode_logical_imm(sf ? ~uint64_t{0} : 0xFFFFFFFF, sf));
  }
}

// The value the words leave in the register (MOVZ, MOVN, MOVK, ORR of a bitmask).
uint64_t run_moves(const EncodeResult& r) {
  // Executes the words in order on a single value, since a MOVK depends on what the words before
  // it left. The destination register is not looked at.
  uint64_t x = 0;
  for (size_t i = 0; i < r.count; ++i) {
    const uint32_t w = r.words[i];
    const bool sf = w >> 31;
    const unsigned hw = (w >> 21) & 3;
    const uint64_t imm = (w >> 5) & 0xFFFF;
    // The mask drops the sf bit, so one constant matches both the X and the W form. For the ORR it
    // also leaves out bit 22, which holds N.
    const uint32_t op = w & 0x7F800000;
    if (op == 0x52800000) x = imm << (16 * hw);
    else if (op == 0x12800000) x = ~(imm << (16 * hw));
    else if (op == 0x72800000) x = (x & ~(uint64_t{0xFFFF} << (16 * hw))) | imm << (16 * hw);
    else if ((w & 0x7F800000) == 0x32000000) x = *decode_bitmask((w >> 22) & 1, (w >> 16) & 63, (w >> 10) & 63, sf);
    else ADD_FAILURE() << "not a move: " << hex32(w);
    // Writing a W register clears the upper half. 0x12800029 is MOVN of 1, so the inverted value
    // has its upper 32 bits set until this cuts it to 0xFFFFFFFE.
    if (!sf) x &= 0xFFFFFFFF;
  }
  return x;
}

// Takes fixed corner cases and random values through three checks: the words must leave the value
// in the register, their number must agree with the computed size, and the split into movz and
// movk lines must give the same words.
TEST(Aarch64Mov, ImmediatesLoadTheirValue) {
  const uint64_t values[] = {0,
                             ~uint64_t{0},
                             65536,
                             0x12345678,
                             0xffff0000ffff,
                             uint64_t{1} << 63,
                             0xFEDCBA9876543210,
                             0x0000ffffffffffff,
                             0x5555555555555555,
                             0x8000000000000001,
                             0xffffffff00000000,
                             0x0001000000010000};
  std::mt19937_64 rng(7);
  std::vector<uint64_t> all(std::begin(values), std::end(values));
  for (int i = 0; i < 2000; ++i) {
    uint64_t v = rng();
    // Each 16-bit chunk is cleared one time in three, set to all ones one time in six and
    // otherwise left random. Such chunks decide whether MOVZ or MOVN is the shorter start and
    // which MOVKs can be left out.
    for (int k = 0; k < 4; ++k)
      if (rng() % 3 == 0) v &= ~(uint64_t{0xFFFF} << (16 * k));  // zero chunks
      else if (rng() % 4 == 0) v |= uint64_t{0xFFFF} << (16 * k);  // all-ones chunks
    all.push_back(v);
  }
  for (uint64_t v : all) {
    for (bool x : {true, false}) {
      // The value is printed as signed, so 1 << 63 appears as -9223372036854775808. The w9 line
      // gets the same 64-bit number and must load its low 32 bits.
      const std::string line = std::string("mov ") + (x ? "x9" : "w9") + ", #" + std::to_string(static_cast<int64_t>(v));
      SCOPED_TRACE(line);
      size_t size = 0;
      EncodeResult r = encode_line(line, &size);
      EXPECT_EQ(size, r.size());
      EXPECT_GE(r.count, 1);
      // One word per 16-bit chunk is the upper bound: four for an X register, two for a W
      // register.
      EXPECT_LE(r.count, x ? 4 : 2);
      EXPECT_EQ(run_moves(r), x ? v : v & 0xFFFFFFFF);
      // What the code generator writes instead of a "mov" that takes more
      // than one word (GNU as refuses those) reads back as the same words.
      enc::MoveWide parts[4];
      const size_t n = enc::split_mov_imm(v, x, parts);
      // The split returns 0 when one instruction is enough, because the plain "mov" can then stay
      // as it is.
      ASSERT_EQ(n, r.count == 1 ? 0u : r.count);
      for (size_t k = 0; k < n; ++k) {
        // A part with keep set leaves the other chunks alone and so has to be a movk; the others
        // start the value afresh with movz.
        const std::string part = std::string(parts[k].keep ? "movk " : "movz ") + (x ? "x9" : "w9") + ", #" +
                                 std::to_string(parts[k].imm) + ", lsl #" + std::to_string(parts[k].shift);
        EXPECT_EQ(encode_line(part).words[0], r.words[k]) << part;
      }
    }
  }
  // Word counts: one MOVZ or MOVN or ORR where one will do.
  size_t size = 0;
  // Two chunks are non-zero here, 0x5678 and 0x1234, so it takes a MOVZ and a MOVK. The next value
  // has four different chunks and needs four words, while 1 << 63 has a single non-zero chunk and
  // needs one.
  encode_line("mov x9, #0x12345678", &size);
  EXPECT_EQ(size, 8u);
  encode_line("mov x9, #0xFEDCBA9876543210", &size);
  EXPECT_EQ(size, 16u);
  encode_line("mov x9, #-9223372036854775808", &size);
  EXPECT_EQ(size, 4u);
  encode_line("mov w9, #0x12345678", &size);
  EXPECT_EQ(size, 8u);
  // The second word is MOVK x9, #0x1234, lsl #16: 0xF2A00000 with 0x1234 << 5 = 0x24680 and
  // register 9 added.
  EXPECT_EQ(hex32(encode_line("mov x9, #0x12345678").words[1]), "0xF2A24689");
}

// Words written out where the encoding is easy to get subtly wrong.
TEST(Aarch64Encoder, KnownWords) {
  // Several lines look alike but need different forms. "mov" with sp is an ADD of 0, while between
  // plain registers it is an ORR. Adding a register to sp takes the extended form, since number 31
  // means the zero register in the shifted one. Offsets that are negative or not a multiple of the
  // access size use the unscaled load or store. "cset" stores the inverted condition, so lt
  // appears as ge (0xA).
  const std::pair<const char*, uint32_t> cases[] = {
      {"mov x9, #-1", 0x92800009},     {"mov w9, #-2", 0x12800029},       {"mov x9, #65536", 0xD2A00029},
      {"mov x29, sp", 0x910003FD},     {"mov sp, x29", 0x910003BF},       {"mov x0, x9", 0xAA0903E0},
      {"sub sp, sp, #32", 0xD10083FF}, {"sub sp, sp, x11", 0xCB2B63FF},   {"add sp, sp, x11", 0x8B2B63FF},
      {"add x29, sp, x11", 0x8B2B63FD}, {"add x9, x10, x11", 0x8B0B0149}, {"cmp x9, #0", 0xF100013F},
      {"cmp x9, x10", 0xEB0A013F},     {"cset w9, lt", 0x1A9FA7E9},       {"cset x9, eq", 0x9A9F17E9},
      {"str x30, [sp, #24]", 0xF9000FFE}, {"ldr x9, [x29, #-8]", 0xF85F83A9}, {"str w9, [sp, #6]", 0xB80063E9},
      {"ldr d16, [x9]", 0xFD400130},   {"ldrsw x9, [x10]", 0xB9800149},   {"ldrb x9, [x10]", 0x39400149},
      {"scvtf d16, x9", 0x9E620130},   {"fcvtzs x9, d16", 0x9E780209},    {"fadd d16, d16, d17", 0x1E712A10},
      {"fcmp d16, d17", 0x1E712200},   {"mul x9, x9, x10", 0x9B0A7D29},   {"msub x9, x10, x11, x9", 0x9B0BA549},
      {"sdiv x9, x9, x10", 0x9ACA0D29}, {"lsl x9, x9, x10", 0x9ACA2129},  {"sxtw x9, w9", 0x93407D29},
      {"uxth w9, w9", 0x53003D29},     {"and x9, x9, #0xff", 0x92401D29}, {"and w9, w9, #0xff", 0x12001D29},
      {"orr x0, x1, #0x5555555555555555", 0xB200F020}, {"udf #0", 0x00000000}, {"ret", 0xD65F03C0},
      {"svc #0", 0xD4000001},          {"fcmp d0, #0", 0x1E602008},       {"b #-8", 0x17FFFFFE},
      {"add x9, x9, :lo12:.LC0", 0x91000129}, {"adrp x9, .LC0", 0x90000009},
  };
  for (const auto& [line, word] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(hex32(encode_line(line).words[0]), hex32(word));
  }
}

TEST(Aarch64Encoder, BranchesToLabels) {
  // Each label is a section and an offset. "other" lies in section 1, so a branch from section 0
  // needs a relocation even though the label is known.
  enc::LabelMap labels{{".Lmain_end", {0, 116}}, {".L1", {0, 112}}, {"other", {1, 0}}, {"far", {0, 100000000}},
                       {"mid", {0, 2000000}}};
  // The branches sit at offset 100. ".Lmain_end" at 116 is 16 bytes or 4 words ahead, giving
  // 0x14000004. ".L1" at 112 is 3 words ahead, and the conditional forms keep that at bit 5: 3 <<
  // 5 = 0x60, plus register 9 is 0x69.
  const struct {
    const char* line;
    uint32_t word;
    bool reloc;
  } cases[] = {
      {"b .Lmain_end", 0x14000004, false}, {"cbnz x9, .L1", 0xB5000069, false}, {"b other", 0x14000000, true},
      {"bl printf", 0x94000000, true},     {"b.ne .L1", 0x54000061, false},     {"tbz w9, #1, .L1", 0x36080069, false},
      {"bl far", 0x94000000 | (100000000 - 100) / 4, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    EncodeResult r = encode_line(c.line, nullptr, &labels, 100);
    EXPECT_EQ(hex32(r.words[0]), hex32(c.word));
    EXPECT_EQ(r.has_relocation, c.reloc);
  }
  // Backwards from 120 to 112 is -2 words, stored as two's complement in the 26-bit field.
  EXPECT_EQ(hex32(encode_line("b .L1", nullptr, &labels, 120).words[0]), "0x17FFFFFE");
  // Out of reach: an error naming the mnemonic and the distance.
  as::aarch64::types::ParsedLine p;
  std::string scratch;
  EncodeResult r;
  ASSERT_TRUE(par::parse_line("cbz x0, mid", p, scratch));
  auto e = enc::encode(p.name, p.operands, p.count, &labels, 0, 0, r);
  ASSERT_FALSE(e);
  EXPECT_EQ(e.error(), "cbz: branch distance 2000000 bytes out of range (+/-1 MiB)");
  ASSERT_TRUE(par::parse_line("b far", p, scratch));
  EXPECT_TRUE(enc::encode(p.name, p.operands, p.count, &labels, 0, 0, r));
  // p still holds the parsed "b far", so moving the label in the map is enough to push the same
  // branch out of reach.
  labels["far"].offset = 200000000;
  EXPECT_EQ(enc::encode(p.name, p.operands, p.count, &labels, 0, 0, r).error(),
            "b: branch distance 200000000 bytes out of range (+/-128 MiB)");
  EXPECT_EQ(enc::patch_branch(0x14000000, int64_t{1} << 27).error(),
            "b: branch distance 134217728 bytes out of range (+/-128 MiB)");
  // The signed field reaches one word further back than forward: -128 MiB fits exactly, +128 MiB
  // does not.
  EXPECT_EQ(*enc::patch_branch(0x14000000, -(int64_t{1} << 27)), 0x16000000u);
  // patch_branch gets only the word, so the mnemonic in the message comes from its bits; condition
  // 0 is eq.
  EXPECT_EQ(enc::patch_branch(0x54000000, 1 << 20).error(),
            "b.eq: branch distance 1048576 bytes out of range (+/-1 MiB)");
}

// Ruling: a name where a symbol is wanted is a symbol, however it is spelled.
TEST(Aarch64Encoder, SymbolsSpelledLikeRegistersOrConditions) {
  for (const char* name : {"lo", "hi", "eq", "ne", "sp", "x1", "d0", "s1", "xzr", "lsl", "uxtw"}) {
    for (const std::string& line : {std::string("adrp x9, ") + name, std::string("bl ") + name,
                                    std::string("b ") + name, std::string("add x9, x9, :lo12:") + name,
                                    std::string("cbz x9, ") + name}) {
      SCOPED_TRACE(line);
      // No label map is passed, so each name has to end up in a relocation. A name taken for a
      // register or a condition would fail to encode or leave has_relocation unset.
      EncodeResult r = encode_line(line);
      EXPECT_TRUE(r.has_relocation);
      EXPECT_EQ(r.relocation.symbol, name);
    }
  }
}

TEST(Aarch64Encoder, ErrorMessages) {
  // Many operands sit just past a limit. The scaled offset of an X load ends at 4095 * 8 = 32760,
  // so 32768 is the first multiple of 8 refused; unscaled offsets end at -256; the 12-bit
  // immediate of add ends at 4095; cbnz reaches back 1048576 bytes, one word less than asked. The
  // and/ands lines differ because register 31 as destination is sp for the immediate "and" but the
  // zero register for "ands".
  const std::pair<const char*, const char*> cases[] = {
      {"nop", "unsupported mnemonic: nop"},
      {"MOV x0, x1", "unsupported mnemonic: MOV"},
      {"mov sp, #16", "expected GP register, got: RegSp"},
      {"add sp, sp, #4096", "add immediate out of range: 4096"},
      {"sub x9, x9, #-1", "sub immediate out of range: -1"},
      {"cmp x9, #-1", "cmp immediate out of range: -1"},
      {"ldr x9, [sp, #32768]", "ldr: offset 32768 out of range"},
      {"ldr d16, [sp, #40000]", "FP ldr: offset 40000 out of range"},
      {"strh w9, [x10, #-257]", "strh: offset -257 out of range"},
      {"and x0, x0, #0", "cannot encode logical immediate: 0x0"},
      {"and x0, x0, #-1", "cannot encode logical immediate: 0xffffffffffffffff"},
      {"and x0, x0, #0x25", "cannot encode logical immediate: 0x25"},
      {"and w0, w0, #0xffffffff", "cannot encode logical immediate: 0xffffffff"},
      {"and x0, sp, #1", "expected GP register, got: RegSp"},
      {"and xzr, x0, #1", "expected GP register or sp, got: RegZr(X)"},
      {"ands sp, x0, #1", "expected GP register, got: RegSp"},
      {"and sp, x0, x1", "expected GP register, got: RegSp"},
      {"b #6", "branch offset not 4-byte aligned: 6"},
      {"b", "expected branch target"},
      {"b [x1]", "expected branch target"},
      {"b #134217728", "b: branch distance 134217728 bytes out of range (+/-128 MiB)"},
      {"cbnz x9, #-1048580", "cbnz: branch distance -1048580 bytes out of range (+/-1 MiB)"},
      {"udf #65536", "udf immediate out of range: 65536"},
      {"cset w9, x1", "expected condition code, got: Reg(1, X)"},
      {"adrp x9, #4", "expected symbol, got: Imm(4)"},
      {"ldr x9, x10", "expected memory operand, got: Reg(10, X)"},
      {"ldr x9, sym", "expected memory operand, got: Symbol(\"sym\")"},
      {"fadd d0, d1, x2", "expected FP register, got: Reg(2, X)"},
      {"mul x9, x9, #3", "expected GP register, got: Imm(3)"},
      {"ldrsw w9, [x10]", "expected X register, got: Reg(9, W)"},
      {"strb d0, [x10]", "expected GP register, got: FpReg(0, D)"},
      {"add x0, x1", "missing operand for add"},
      {"mov x0", "missing operand for mov"},
      {"ldr x0", "missing operand for ldr"},
      {"lsl x9, x9, #64", "lsl shift amount out of range: 64"},
      {"ldp x0, x1, [sp, #4]", "ldp: offset 4 out of range"},
      {"movz x0, #65536", "movz immediate out of range: 65536"},
      {"add xzr, x1, #1", "expected GP register or sp, got: RegZr(X)"},
      {"mov xzr, sp", "expected GP register or sp, got: RegZr(X)"},
  };
  for (const auto& [line, message] : cases) {
    SCOPED_TRACE(line);
    EXPECT_EQ(encode_error(line), message);
  }
}

}  // namespace
