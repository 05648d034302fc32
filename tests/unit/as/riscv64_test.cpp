// The RISC-V 64 assembler: "li" by value, field range errors, and the
// object it writes (the other instruction forms against GNU as:
// encoder_table_test.cpp).
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include <unistd.h>

#include "as/riscv64/assemble.h"
#include "as/riscv64/encoder.h"
#include "as/riscv64/parser.h"
#include "read_object.h"

namespace {

using namespace as::riscv64;

using as_test::Object;
using as_test::Rel;
using as_test::Sym;
using as_test::rd;
using as_test::read_object;

// Drives the RISC-V assembler with source text and checks the result at several levels: the words
// li expands to, the operands the parser sees, error texts, and the finished object. Most tests go
// through assemble_ok, which reads the object back with read_object, or through error_of, which
// keeps only the message; relocs_of then flattens relocations into one string to compare. The li
// words are also executed by run_li, a small model of the instructions, so values are checked
// apart from encodings. The last two tests pass fixture files to the cross tools and are skipped
// where those are not installed.
Object assemble_ok(const std::string& text) {
  auto r = assemble::assemble(text);
  EXPECT_TRUE(r.ok()) << text << "\n" << (r.ok() ? "" : r.error());
  return r.ok() ? read_object(*r) : Object{};
}

// An accepted text yields "(no error)", so a case that should have failed shows up as an ordinary
// string mismatch.
std::string error_of(const std::string& text) {
  auto r = assemble::assemble(text);
  return r.ok() ? "(no error)" : r.error();
}

// Writes each relocation as offset:type:symbol:addend, parted by spaces and in file order. Labels
// starting with .Lpcrel_hi become <pcrel>, so expected strings do not depend on how these are
// numbered: "la t0, g" at offset 0 gives "0:23:g:0 4:24:<pcrel>:0".
std::string relocs_of(const Object& o) {
  std::string s;
  for (const Rel& r : o.relocs) {
    const bool pcrel = r.symbol.rfind(".Lpcrel_hi", 0) == 0;
    if (!s.empty()) s += " ";
    s += std::to_string(r.offset) + ":" + std::to_string(r.type) + ":" + (pcrel ? "<pcrel>" : r.symbol) + ":" +
         std::to_string(r.addend);
  }
  return s;
}

// Runs a "li" sequence on a model of the few instructions it uses.
int64_t run_li(const uint32_t* words, size_t n, uint32_t reg) {
  // All registers start at zero, so a sequence that reads a register before setting it computes
  // with 0, as it may for x0.
  int64_t x[32] = {};
  for (size_t i = 0; i < n; ++i) {
    const uint32_t w = words[i];
    const uint32_t opcode = w & 0x7f, d = (w >> 7) & 31, s1 = (w >> 15) & 31, f3 = (w >> 12) & 7;
    // The immediate fills the top 12 bits, and shifting the word as a signed number extends its
    // sign: 0xfff50513 gives -1.
    const int64_t imm = static_cast<int32_t>(w) >> 20;
    int64_t v = 0;
    // lui extends bit 31 into the upper half, so 0x80000537 loads -2147483648. The additions below
    // run on unsigned numbers because they may wrap, which signed arithmetic must not. addiw keeps
    // the low 32 bits and extends their sign, so -2147483648 plus -1 becomes 2147483647.
    if (opcode == 0x37) v = static_cast<int32_t>(w & 0xfffff000);
    else if (opcode == 0x13 && f3 == 0) v = static_cast<int64_t>(static_cast<uint64_t>(x[s1]) + static_cast<uint64_t>(imm));
    else if (opcode == 0x1b && f3 == 0) v = static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(x[s1]) + static_cast<uint64_t>(imm)));
    else if (opcode == 0x13 && f3 == 1) v = static_cast<int64_t>(static_cast<uint64_t>(x[s1]) << ((w >> 20) & 63));
    else ADD_FAILURE() << "unexpected word " << std::hex << w;
    // Writes to x0 are dropped, which keeps it zero for later words that use it as a source.
    if (d != 0) x[d] = v;
  }
  return x[reg];
}

TEST(Riscv64Li, LoadsEveryValue) {
  // The fixed values sit on the edges where the sequence changes. 2047 and -2048 are the last to
  // fit one 12-bit immediate. At 0x7ffff800 the low part turns into -2048, so the upper part
  // rounds up to 0x80000, which lui loads as a negative number.
  std::vector<int64_t> values = {0, 1, -1, 2047, -2048, 2048, -2049, 4096, 0x7ffff7ff, 0x7ffff800, 0x7fffffff,
                                 INT32_MIN, int64_t{1} << 31, 0xffffffff, INT64_MIN, INT64_MAX,
                                 0x123456789abcdef0, -4294967296, 0x7ffffffffffff800, 0x0000080000000000};
  // The fixed seed gives the same values on every run, so a failure can be repeated.
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; ++i) {
    const uint64_t r = rng();
    // Shifting right gives values of every length, shifting left gives trailing zeros, which li
    // can leave to a slli. The count stays within 0 to 63, as a 64-bit shift requires.
    values.push_back(static_cast<int64_t>(r >> (rng() % 64)));
    values.push_back(static_cast<int64_t>(r << (rng() % 64)));
  }
  for (int64_t v : values) {
    uint32_t words[encoder::kMaxWords];
    const size_t n = encoder::li_words(29, v, words);
    // Checked before run_li, which would otherwise read past the end of the array.
    ASSERT_LE(n, encoder::kMaxWords);
    ASSERT_EQ(run_li(words, n, 29), v) << v;
  }
}

TEST(Riscv64Li, ShortFormsAndSizes) {
  struct Case {
    const char* value;
    std::vector<uint32_t> words;
  };
  // The words all target a0, which is x10. For 2048, lui loads 1 << 12 = 4096 and addiw adds
  // -2048, since 2048 itself does not fit a signed 12-bit immediate. For 2147483648, addiw sets 1
  // and slli moves it up by 31.
  const Case cases[] = {
      {"2047", {0x7ff00513}},
      {"-2048", {0x80000513}},
      {"0", {0x00000513}},
      {"4096", {0x00001537}},
      {"2048", {0x00001537, 0x8005051b}},
      {"-2049", {0xfffff537, 0x7ff5051b}},
      {"2147483647", {0x80000537, 0xfff5051b}},
      {"-2147483648", {0x80000537}},
      // Wider values, word for word as GNU as expands them: addiw from x0
      // where no lui comes first, and the upper part shifted down past all
      // its trailing zeros.
      {"2147483648", {0x0010051b, 0x01f51513}},
      {"4294967295", {0x0010051b, 0x02051513, 0xfff50513}},
      {"-4294967296", {0xfff0051b, 0x02051513}},
      {"0x123456789", {0x00092537, 0xa2b5051b, 0x00d51513, 0x78950513}},
      {"0x7fffffffffffffff", {0xfff0051b, 0x03f51513, 0xfff50513}},
      {"0x1234500000000", {0x00012537, 0x3455051b, 0x02051513}},
  };
  for (const Case& c : cases) {
    const Object o = assemble_ok(std::string("li a0, ") + c.value);
    std::vector<uint32_t> got;
    for (size_t i = 0; i + 4 <= o.text.size(); i += 4) got.push_back(rd<uint32_t>(o.text, i));
    EXPECT_EQ(got, c.words) << c.value;
  }
  // Beyond 32 bits: more words, and exactly as many as pass 1 counted
  // (the label after it lands where pass 2 puts it).
  for (const char* v : {"4294967295", "-9223372036854775808", "0x123456789abcdef0"}) {
    const Object o = assemble_ok(std::string("li t0, ") + v + "\nj .Lend\n.Lend:\nret");
    ASSERT_GE(o.text.size(), 12u);
    // The text ends with j and ret, one word each, so j starts 8 bytes before the end and
    // everything in front of it belongs to li.
    const size_t j = o.text.size() - 8;
    // This is a jump by +4, to the ret right behind it. Had the label been placed with a different
    // word count for li than was written, the distance would be off by 4 for each word.
    EXPECT_EQ(rd<uint32_t>(o.text, j), 0x0040006fu) << v;
    uint32_t words[encoder::kMaxWords];
    for (size_t i = 0; i < j / 4; ++i) words[i] = rd<uint32_t>(o.text, 4 * i);
    int64_t want = 0;
    if (std::string(v) == "4294967295") want = 0xffffffff;
    else if (std::string(v)[0] == '-') want = INT64_MIN;
    else want = 0x123456789abcdef0;
    EXPECT_EQ(run_li(words, j / 4, 5), want) << v;
  }
}

TEST(Riscv64Encoder, DefaultRoundingModes) {
  for (const char* m : {"fcvt.d.l ft0, t0", "fcvt.w.d t0, ft0", "fcvt.l.d t0, ft0", "fcvt.s.d ft0, ft1",
                        "fadd.d ft0, ft1, ft2"}) {
    // Leaving out the mode must give the same bytes as writing dyn. The mode sits in bits 12 to
    // 14, where 7 means dyn, and 0 means rne in the checks further down.
    const Object plain = assemble_ok(m);
    const Object dyn = assemble_ok(std::string(m) + ", dyn");
    EXPECT_EQ(plain.text, dyn.text) << m;
    EXPECT_EQ((rd<uint32_t>(plain.text, 0) >> 12) & 7, 7u) << m;
  }
  // The conversions that never round get rne, the only mode disassemblers
  // decode for them; a written mode is kept.
  for (const char* m : {"fcvt.d.w ft0, t0", "fcvt.d.wu ft0, t0", "fcvt.d.s ft0, ft1"})
    EXPECT_EQ((rd<uint32_t>(assemble_ok(m).text, 0) >> 12) & 7, 0u) << m;
  // The two words differ in bit 12 alone: no written mode gives rne, 0, and rtz gives 1.
  EXPECT_EQ(rd<uint32_t>(assemble_ok("fcvt.d.w ft0, t0").text, 0), 0xd2028053u);
  EXPECT_EQ(rd<uint32_t>(assemble_ok("fcvt.d.w ft0, t0, rtz").text, 0), 0xd2029053u);
  EXPECT_EQ(rd<uint32_t>(assemble_ok("fcvt.l.d t0, ft0, rtz").text, 0), 0xc22012d3u);
}

TEST(Riscv64Encoder, BranchesOutsideTheSectionAreRelocated) {
  // A conditional branch to a name the text does not define, or to a label
  // of another section, keeps its one word and gets an R_RISCV_BRANCH.
  Object o = assemble_ok("bnez t0, ext\n.data\n.Ld:\n.text\nbeqz a0, .Ld\nj ext\nj .Ld");
  ASSERT_EQ(o.text.size(), 16u);
  // The distance bits stay zero in the word, since the relocation carries the target. bnez and
  // beqz get type 16, the plain jumps type 17, R_RISCV_JAL, also for .Ld, which is defined but
  // stands in .data.
  EXPECT_EQ(rd<uint32_t>(o.text, 0), 0x00029063u);
  EXPECT_EQ(rd<uint32_t>(o.text, 4), 0x00050063u);
  EXPECT_EQ(relocs_of(o), "0:16:ext:0 4:16:.Ld:0 8:17:ext:0 12:17:.Ld:0");
}

TEST(Riscv64Errors, ExactTexts) {
  struct Case {
    const char* text;
    const char* error;
  };
  // Ranges are tested just outside their ends, and branch distances count from the branch itself.
  // With "bnez t0, .Lx" at 0 and 4092 zero bytes behind its 4-byte word, .Lx lies at 4096, past
  // the limit of 4094. One byte instead of the zeros puts it at 5, which is odd. Messages about
  // branch distances, unknown mnemonics and section contents are expected without a line number,
  // the others mostly with one, so the prefix is part of what is checked.
  const Case cases[] = {
      {"ld t0, -2056(s0)", "line 1: ld: offset -2056 out of range [-2048, 2047]"},
      {"sd t0, 2048(sp)", "line 1: sd: offset 2048 out of range [-2048, 2047]"},
      {"fld ft0, -2049(s0)", "line 1: fld: offset -2049 out of range [-2048, 2047]"},
      {"fsd ft0, 4096(s0)", "line 1: fsd: offset 4096 out of range [-2048, 2047]"},
      {"addi sp, sp, -2049", "line 1: addi: immediate -2049 out of range [-2048, 2047]"},
      {"andi t0, t0, 4095", "line 1: andi: immediate 4095 out of range [-2048, 2047]"},
      {"xori t0, t0, 2048", "line 1: xori: immediate 2048 out of range [-2048, 2047]"},
      {"jalr ra, t0, 2048", "line 1: jalr: immediate 2048 out of range [-2048, 2047]"},
      {"slli t0, t0, 64", "line 1: slli: shift amount 64 out of range [0, 63]"},
      {"srai t0, t0, -1", "line 1: srai: shift amount -1 out of range [0, 63]"},
      {"slliw t0, t0, 32", "line 1: slliw: shift amount 32 out of range [0, 31]"},
      {"lui a0, 1048576", "line 1: lui: immediate 1048576 out of range [0, 1048575]"},
      {"auipc a0, -1", "line 1: auipc: immediate -1 out of range [0, 1048575]"},
      {".Lx:\n.zero 4100\nbeq t0, t1, .Lx", "beq: branch offset -4100 out of range [-4096, 4094]"},
      {"bnez t0, .Lx\n.zero 4092\n.Lx:", "bnez: branch offset 4096 out of range [-4096, 4094]"},
      {"bnez t0, .Lx\n.byte 1\n.Lx:", "bnez: branch offset 5 is not a multiple of 2"},
      {".Lx:\n.zero 1048580\nj .Lx", "j: jump offset -1048580 out of range [-1048576, 1048574]"},
      {"jal ra, .Lx\n.zero 1048576\n.Lx:", "jal: jump offset 1048580 out of range [-1048576, 1048574]"},
      {"add a0, a1, 5", "line 1: add: expected register at operand 2, got Imm(5)"},
      {"add a0, a1", "line 1: add: missing operand 2"},
      {"ld a0, a1", "line 1: ld: expected memory operand at operand 1, got Reg(A1)"},
      {"fld a0, 0(t0)", "line 1: fld: expected FP register at operand 0, got Reg(A0)"},
      {"fcvt.w.d t0, ft0, 5", "line 1: fcvt.w.d: expected rounding mode at operand 2, got Imm(5)"},
      {"j 16", "line 1: j: expected symbol at operand 0, got Imm(16)"},
      {"la t0, 8(sp)", "line 1: la: expected symbol at operand 1, got Mem(8, Sp)"},
      {"call", "line 1: call: missing operand 0"},
      {"nop\nADD a0, a1, a2", "unsupported mnemonic: ADD"},
      {"li a0", "line 1: li requires an immediate operand"},
      {"li a0, sym", "line 1: li requires an immediate operand"},
      {"\n\naddi a0, a0, +1", "line 3: expected operand, got: '+1'"},
      {"addi a0, a0, -", "line 1: expected integer, got: '-'"},
      {"li a0, 0x", "line 1: invalid hex integer: '0x'"},
      {"li a0, 99999999999999999999", "line 1: invalid integer: '99999999999999999999'"},
      {"ld a0, 8(ft0)", "line 1: expected register in memory operand, got: 'ft0'"},
      {"ld a0, ( a1)", "line 1: expected register in memory operand, got: ''"},
      {"ld a0, 8(a1", "line 1: expected ')' in memory operand, got: ''"},
      {"lw a0, sym(a1)", "line 1: expected ',' or end of operands, got: '(a1)'"},
      {"add a0,, a1", "line 1: expected operand, got: ', a1'"},
      {".balign 0x8", "line 1: invalid .balign value: '0x8'"},
      {".align -1", "line 1: invalid .align value: '-1'"},
      {".zero x", "line 1: invalid .zero value: 'x'"},
      {".hword 1", "line 1: unknown directive: .hword"},
      {".dword sym*2", "line 1: invalid .dword value: 'sym*2'"},
      {".align 64", "invalid .align value: '64'"},
      {".bss\n.byte 1", "non-zero data in section without contents: .bss"},
      {".bss\nnop", "instruction in section without contents: .bss"},
      {"nop\n.bss\nnop", "instruction in section without contents: .bss"},
      {".bss\n.dword f", "relocation in section without contents: .bss"},
      {".data\n.zero 3000000000", "section .data is too large"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(c.text), c.error) << c.text;
}

TEST(Riscv64Parser, OperandsInDebugForm) {
  struct Case {
    const char* line;
    std::vector<std::string> ops;
  };
  // Operands are classified by spelling alone, without regard to the mnemonic: "call dyn" gives a
  // rounding mode, and add accepts an FP register here. Register names are case-sensitive, so A0
  // is a symbol, while x8 and fp both come out as S0. A trailing comma adds no operand. An
  // unsigned 64-bit number keeps its bits, so 18446744073709551615 becomes -1.
  const Case cases[] = {
      {"ld ra, 24(sp)", {"Reg(Ra)", "Mem(24, Sp)"}},
      {"ld a0, (a1)", {"Reg(A0)", "Mem(0, A1)"}},
      {"ld a0, 8 (a1)", {"Reg(A0)", "Mem(8, A1)"}},
      {"fcvt.l.d t0, ft0, rtz", {"Reg(T0)", "FReg(Ft0)", "Rm(Rtz)"}},
      {"andi t0, t0, 0xff", {"Reg(T0)", "Reg(T0)", "Imm(255)"}},
      {"li a0, 0X10", {"Reg(A0)", "Imm(16)"}},
      {"li a0, 18446744073709551615", {"Reg(A0)", "Imm(-1)"}},
      {"mv fp, x8", {"Reg(S0)", "Reg(S0)"}},
      {"add A0, a1, a2,", {"Symbol(\"A0\")", "Reg(A1)", "Reg(A2)"}},
      {"call dyn", {"Rm(Dyn)"}},
      {"fmv.d fs11, f28", {"FReg(Fs11)", "FReg(Ft8)"}},
      // White space around operands, Unicode included, as the trimming rules read it.
      {"sd\tra ,\t-8 (s0 )", {"Reg(Ra)", "Mem(-8, S0)"}},
      {"add a0,\u00a0a1, \u2003a2", {"Reg(A0)", "Reg(A1)", "Reg(A2)"}},
      {"add x10, x31, fs10", {"Reg(A0)", "Reg(T6)", "FReg(Fs10)"}},
      {"call a0x, zero, s12, ft12", {"Symbol(\"a0x\")", "Reg(Zero)", "Symbol(\"s12\")", "Symbol(\"ft12\")"}},
  };
  for (const Case& c : cases) {
    auto p = parser::parse(c.line);
    ASSERT_TRUE(p.ok()) << c.line << ": " << p.error();
    const types::ParsedLine& l = p->lines.at(0);
    std::vector<std::string> got;
    for (const types::Operand& op : l.operands) got.push_back(types::to_debug(op));
    EXPECT_EQ(got, c.ops) << c.line;
  }
  auto p = parser::parse("foo:   # done\n  .L1:\n.text:\n# only\n\n.dword 13830554455654793216\r\nx: nop");
  ASSERT_TRUE(p.ok()) << p.error();
  // Comment lines and blank lines keep an entry of their own, so an index in `lines` matches the
  // line of the source.
  ASSERT_EQ(p->lines.size(), 7u);
  EXPECT_EQ(p->lines[0].name, "foo");
  EXPECT_EQ(p->lines[1].name, ".L1");
  EXPECT_EQ(p->lines[2].kind, types::ParsedLine::Kind::Label);
  EXPECT_EQ(p->lines[3].kind, types::ParsedLine::Kind::Empty);
  // The value is above INT64_MAX and is kept as the signed number with the same bits; the carriage
  // return before the line end is not part of it.
  EXPECT_EQ(p->lines[5].directive.value, static_cast<int64_t>(13830554455654793216ull));
  // A label with an instruction behind it on one line is not split: "x:", colon included, is taken
  // as the name.
  EXPECT_EQ(p->lines[6].name, "x:");
}

TEST(Riscv64Assembler, NamesSpelledLikeRegistersAreSymbols) {
  // The parser gives register or rounding mode operands for these names, yet where an instruction
  // wants a symbol the spelling has to survive into the relocation. la and call take two words
  // each, which puts the second la at 16 and j at 32. call has one relocation for its pair of
  // words. The last entry starts at 0 again because it belongs to .data.
  const Object o = assemble_ok("la t0, a0\ncall t0\nla t1, rtz\ncall sp\nj zero\n.data\n.dword fp+8");
  EXPECT_EQ(relocs_of(o), "0:23:a0:0 4:24:<pcrel>:0 8:19:t0:0 16:23:rtz:0 20:24:<pcrel>:0 24:19:sp:0 32:17:zero:0 "
                          "0:2:fp:8");
}

TEST(Riscv64Assembler, RepeatedLinesEncodeAlike) {
  // The same text gives the same words wherever it stands; lines that name
  // a label are settled where they stand.
  const Object o = assemble_ok(
      "ld t0, -24(s0)\nli t6, 4096\n.Lx:\nbnez t0, .Lx\nld t0, -24(s0)\nli t6, 4096\nbnez t0, .Lx\n"
      ".data\n.byte 1\n.text\nld t0, -24(s0)\nli t6, 4096\nbnez t0, .Lx\n");
  ASSERT_EQ(o.text.size(), 36u);
  // Each group is 12 bytes: ld, a one-word li and bnez. The third follows a detour through .data,
  // which must not disturb the position in .text.
  for (size_t at : {0u, 12u, 24u}) {
    EXPECT_EQ(rd<uint32_t>(o.text, at), 0xfe843283u);
    EXPECT_EQ(rd<uint32_t>(o.text, at + 4), 0x00001fb7u);
  }
  // .Lx stands at 8, the place of the first bnez, so the same line needs the distances 0, -12 and
  // -24 at 8, 20 and 32.
  EXPECT_EQ(rd<uint32_t>(o.text, 8), 0x00029063u);   // bnez t0, +0
  EXPECT_EQ(rd<uint32_t>(o.text, 20), 0xfe029ae3u);  // bnez t0, -12
  EXPECT_EQ(rd<uint32_t>(o.text, 32), 0xfe0294e3u);  // bnez t0, -24
}

TEST(Riscv64Assembler, DataDirectives) {
  const Object o = assemble_ok(
      ".data\n.byte 300\n.half -1\n.value 5\n.word 7\n.long -2\n.balign 8\n.dword 1\n.quad g-16\n.string \"a#b\"\n"
      ".align 3\n.zero 2\n.balign 1\n.align 0");
  // Values are cut to their size, so 300 becomes 0x2c, and nothing is aligned unless asked: .half
  // starts at offset 1. The items before .balign 8 end at 13, so three zeros bring .dword to 16.
  // The word for g-16 at 24 stays zero, with -16 in the relocation. The # inside the string does
  // not start a comment. .align 3 means 2^3 = 8 and pads from 36 to 40, while .balign 1 and .align
  // 0 add nothing.
  const std::vector<uint8_t> want = {0x2c, 0xff, 0xff, 5,    0,    7, 0, 0, 0, 0xfe, 0xff, 0xff, 0xff, 0, 0, 0,
                                     1,    0,    0,    0,    0,    0, 0, 0, 0, 0,    0,    0,    0,    0, 0, 0,
                                     'a',  '#',  'b',  0,    0,    0, 0, 0, 0, 0};
  EXPECT_EQ(o.data, want);
  EXPECT_EQ(relocs_of(o), "24:2:g:-16");
}

TEST(Riscv64Assembler, ObjectShape) {
  const std::string text =
      "\t.section .rodata\n.LC0:\n\t.string \"hi %d\\n\"\n\t.data\n\t.globl g\n\t.balign 4\ng:\n\t.word 5\n\n"
      "\t.text\n\t.globl main\nmain:\n\taddi sp, sp, -32\n\tsd ra, 24(sp)\n\tsd s0, 16(sp)\n\taddi s0, sp, 32\n"
      "\tla t0, g\n\tlw a1, 0(t0)\n\tla a0, .LC0\n\tcall printf\n\tli t0, 0\n\tbnez t0, .Lmain_1\n"
      "\tj .Lmain_2\n.Lmain_1:\n\tunimp\n.Lmain_2:\n\tli a0, 0\n\tld ra, 24(sp)\n\tld s0, 16(sp)\n"
      "\taddi sp, sp, 32\n\tret\n\n";
  auto bytes = assemble::assemble(text);
  ASSERT_TRUE(bytes.ok()) << bytes.error();
  const Object o = read_object(*bytes);
  // 243 is the ELF machine number of RISC-V, and flag value 4 marks the double-precision
  // floating-point calling convention.
  EXPECT_EQ(o.machine, 243);
  EXPECT_EQ(o.flags, 4u);
  EXPECT_EQ(relocs_of(o), "16:23:g:0 20:24:<pcrel>:0 28:23:.LC0:0 32:24:<pcrel>:0 36:19:printf:0");
  std::vector<std::string> rel_syms;
  // relocs_of hides the numbers of the .Lpcrel_hi labels, so the real names are compared here:
  // each la must get a label of its own.
  for (const Rel& r : o.relocs) rel_syms.push_back(r.symbol);
  EXPECT_EQ(rel_syms, (std::vector<std::string>{"g", ".Lpcrel_hi0", ".LC0", ".Lpcrel_hi1", "printf"}));
  for (const Rel& r : o.relocs) EXPECT_NE(r.type, 51u);  // no R_RISCV_RELAX
  bool note = false;
  for (const std::string& s : o.sections) note |= s == ".note.GNU-stack";
  EXPECT_TRUE(note);
  // The pc-relative labels stand at their auipc words; block labels that
  // only branches use are not written.
  for (const Sym& s : o.symbols) {
    if (s.name == ".Lpcrel_hi0") {
      EXPECT_EQ(s.value, 16u);
    } else if (s.name == ".Lpcrel_hi1") {
      EXPECT_EQ(s.value, 28u);
    } else if (s.name == "main") {
      // The upper four bits are the binding, 1 for global, the lower four the type: 2 for a
      // function, 0 for none. main is a function although the text has no .type line.
      EXPECT_EQ(s.info, 0x12);
    } else if (s.name == "g") {
      EXPECT_EQ(s.info, 0x10);
    }
    EXPECT_NE(s.name, ".Lmain_1");
  }
  // The branch and jump were resolved in place.
  EXPECT_EQ(rd<uint32_t>(o.text, 48), 0x00029463u);  // bnez t0, +8
  // bnez at 48 skips the j to reach unimp at 56, and j at 52 skips unimp to reach 60, so both
  // distances are +8.
  EXPECT_EQ(rd<uint32_t>(o.text, 52), 0x0080006fu);  // j +8
  // A second run names its labels from 0 again.
  EXPECT_EQ(*assemble::assemble(text), *bytes);
}

}  // namespace

namespace {

// Finds the fixtures beside this source through __FILE__, so the source tree has to be present at
// run time. A file that cannot be opened gives an empty string.
std::string fixture(const char* name) {
  const std::string dir = std::string(__FILE__).substr(0, std::string(__FILE__).rfind('/'));
  std::ifstream in(dir + "/fixtures/" + name);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Every word of the fixtures decodes with GNU objdump, and no relocation
// of the RELAX kind is written.
TEST(Riscv64Run, ObjdumpDecodesEveryWord) {
  if (std::system("command -v riscv64-linux-gnu-objdump >/dev/null") != 0)
    GTEST_SKIP() << "riscv64-linux-gnu-objdump is missing";
  for (const char* name : {"riscv64_run.s", "riscv64_backend_forms.s"}) {
    SCOPED_TRACE(name);
    auto obj = assemble::assemble(fixture(name));
    ASSERT_TRUE(obj.ok()) << obj.error();
    for (const Rel& r : read_object(*obj).relocs) EXPECT_NE(r.type, 51u);
    // mkstemp writes the chosen name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char path[] = "/tmp/vorn_rv64_XXXXXX";
    const int fd = mkstemp(path);
    ASSERT_GE(fd, 0);
    close(fd);
    // The stream is a temporary that is flushed and closed at the end of the statement, before
    // objdump opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(obj->data()), obj->size());
    FILE* p = popen(("riscv64-linux-gnu-objdump -d -M no-aliases " + std::string(path)).c_str(), "r");
    ASSERT_NE(p, nullptr);
    std::string out;
    char buf[4096];
    while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
    // The loop has read to the end of the output by now, so objdump was not cut off by a closed
    // pipe; 0 means it exited without an error.
    EXPECT_EQ(pclose(p), 0);
    std::remove(path);
    EXPECT_NE(out.find("Disassembly of section .text"), std::string::npos);
    // objdump prints a word it cannot decode as raw data or as unknown, so either text in the
    // listing means a bad encoding.
    EXPECT_EQ(out.find(".4byte"), std::string::npos) << out;
    EXPECT_EQ(out.find("unknown"), std::string::npos) << out;
  }
}

// fixtures/riscv64_run.s assembled, linked statically with the cross linker
// and run under qemu-riscv64.
TEST(Riscv64Run, LinkedProgramRunsUnderQemu) {
  const std::string lib = "/usr/riscv64-linux-gnu/lib";
  const std::string gcc = "/usr/lib/gcc-cross/riscv64-linux-gnu/12";
  if (std::system("command -v riscv64-linux-gnu-ld >/dev/null && command -v qemu-riscv64 >/dev/null") != 0 ||
      std::system(("test -f " + lib + "/crt1.o && test -f " + gcc + "/libgcc.a").c_str()) != 0)
    GTEST_SKIP() << "riscv64-linux-gnu-ld, qemu-riscv64 or the riscv64 C library is missing";
  auto obj = assemble::assemble(fixture("riscv64_run.s"));
  ASSERT_TRUE(obj.ok()) << obj.error();
  char tmpl[] = "/tmp/vorn_rv64_XXXXXX";
  ASSERT_NE(mkdtemp(tmpl), nullptr);
  const std::string tmp = tmpl;
  std::ofstream(tmp + "/t.o", std::ios::binary).write(reinterpret_cast<const char*>(obj->data()), obj->size());
  // Order matters to the linker: crt1.o and crti.o come first and crtn.o last. The group makes it
  // search the libraries repeatedly, since they can need symbols from each other.
  const std::string link = "riscv64-linux-gnu-ld -static -o " + tmp + "/t " + lib + "/crt1.o " + lib + "/crti.o " +
                           tmp + "/t.o -L" + lib + " -L" + gcc + " --start-group -lc -lgcc -lgcc_eh --end-group " +
                           lib + "/crtn.o";
  ASSERT_EQ(std::system(link.c_str()), 0) << link;
  FILE* p = popen(("qemu-riscv64 " + tmp + "/t").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[256];
  while (size_t n = std::fread(buf, 1, sizeof buf, p)) out.append(buf, n);
  // The status is that of the emulated program as qemu passes it on, so the program must return 0
  // as well as print the right lines.
  EXPECT_EQ(pclose(p), 0);
  std::system(("rm -rf " + tmp).c_str());
  EXPECT_EQ(out,
            "sum 5050 prod -21 quo -3 rem -1\n"
            "big 123456789abcdef0 8000000000000000 ffffffff 7fffffff -2064\n"
            "fp 4 -1 1\n"
            "ptr 33 world\n");
}

}  // namespace
