/*
 * Assembles short texts and compares the resulting ELF objects with values worked out by hand. Obj
 * reads an object's bytes back: the file header leads to the section headers, and these lead to
 * contents, symbols and relocations, whose symbol numbers are looked up in the symbol list.
 * Further tests drive the section manager, the symbol table and the string table directly, without
 * any assembly text. The last test links an object with gcc, runs the program and checks what it
 * prints. Most of the texts are x86-64; one test puts the same checks to all three targets.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"
#include "as/x86_64/assemble.h"
#include "as/elf.h"
#include "as/section.h"
#include "as/symbol.h"

namespace {

// A minimal reader of the objects under test.
struct Obj {
  std::vector<uint8_t> b;
  // Copies the bytes out because an offset in the file need not be aligned for T. The value is
  // taken in the byte order of the host, so the little-endian objects read correctly on a
  // little-endian machine.
  template <typename T>
  T at(uint64_t off) const {
    T v;
    std::memcpy(&v, b.data() + off, sizeof v);
    return v;
  }
  uint16_t shnum() const { return at<uint16_t>(60); }
  uint64_t shoff() const { return at<uint64_t>(40); }
  // A section header has 64 bytes. The field offsets used in these tests are 0 name, 4 type, 8
  // flags, 24 file offset, 32 size, 40 link, 44 info and 48 alignment.
  uint64_t sh(int i, int field_off) const { return shoff() + 64 * i + field_off; }
  std::string cstr(uint64_t off) const { return std::string(reinterpret_cast<const char*>(b.data() + off)); }
  std::string section_name(int i) const {
    // The header field at 62 is the index of the section that holds the section names; the name
    // field of each header is an offset into it.
    uint64_t shstr = at<uint64_t>(sh(at<uint16_t>(62), 24));
    return cstr(shstr + at<uint32_t>(sh(i, 0)));
  }
  // Gives the first section of that name, or -1. The readers below use the index directly, so they
  // must be asked only for sections that exist.
  int find(const std::string& name) const {
    for (int i = 0; i < shnum(); ++i)
      if (section_name(i) == name) return i;
    return -1;
  }
  // Meant for sections with bytes in the file. A zero-filled section such as .bss has a size but
  // nothing stored at its offset.
  std::vector<uint8_t> contents(const std::string& name) const {
    int i = find(name);
    uint64_t off = at<uint64_t>(sh(i, 24)), size = at<uint64_t>(sh(i, 32));
    return {b.begin() + off, b.begin() + off + size};
  }
  struct Sym {
    std::string name;
    uint8_t info;
    uint16_t shndx;
    uint64_t value;
  };
  // Keeps the null symbol and the order of the table, so a position in the result is also the
  // symbol's number; relocs depends on that.
  std::vector<Sym> symbols() const {
    int s = find(".symtab");
    uint64_t off = at<uint64_t>(sh(s, 24)), size = at<uint64_t>(sh(s, 32));
    // The link field of the symbol table names its string table.
    uint64_t str = at<uint64_t>(sh(at<uint32_t>(sh(s, 40)), 24));
    std::vector<Sym> out;
    // An entry takes 24 bytes, with the name offset at 0, the info byte at 4, the section index at
    // 6 and the value at 8.
    for (uint64_t p = off; p < off + size; p += 24)
      out.push_back({cstr(str + at<uint32_t>(p)), at<uint8_t>(p + 4), at<uint16_t>(p + 6), at<uint64_t>(p + 8)});
    return out;
  }
  struct Rel {
    uint64_t offset;
    std::string symbol;
    uint32_t type;
    int64_t addend;
  };
  // Takes the name of the relocation section itself, such as ".rela.text", not that of the section
  // it patches.
  std::vector<Rel> relocs(const std::string& name) const {
    int s = find(name);
    auto syms = symbols();
    uint64_t off = at<uint64_t>(sh(s, 24)), size = at<uint64_t>(sh(s, 32));
    std::vector<Rel> out;
    for (uint64_t p = off; p < off + size; p += 24) {
      uint64_t info = at<uint64_t>(p + 8);
      // The upper half of info is the symbol number and the lower half the type:
      // 0x0000000B00000004 is symbol 11 with type 4.
      out.push_back({at<uint64_t>(p), syms[info >> 32].name, static_cast<uint32_t>(info), at<int64_t>(p + 16)});
    }
    return out;
  }
};

Obj assemble_ok(std::string_view text) {
  auto r = as::x86_64::assemble::assemble(text);
  // error() and the value are each read only in the state that has them. On failure the test is
  // marked as failed and the object comes back empty.
  EXPECT_TRUE(r.ok()) << (r.ok() ? "" : r.error());
  return Obj{r.ok() ? *r : std::vector<uint8_t>{}};
}

TEST(AsObject, EmptyTextGivesTheMinimalObject) {
  Obj o = assemble_ok("");
  // The file ends with the section headers: 168 + 6 * 64 = 552. The parts before them follow one
  // another: the symbol table at 64 takes 48 bytes, .strtab at 112 takes 6, the section names at
  // 118 take 48 and end at 166, and the headers start at the next multiple of 8.
  ASSERT_EQ(o.b.size(), 552u);
  EXPECT_EQ(std::memcmp(o.b.data(), "\x7f" "ELF\x02\x01\x01\x00", 8), 0);
  EXPECT_EQ(o.at<uint16_t>(16), 1);   // ET_REL
  EXPECT_EQ(o.at<uint16_t>(18), 62);  // EM_X86_64
  EXPECT_EQ(o.shoff(), 168u);
  EXPECT_EQ(o.shnum(), 6);
  EXPECT_EQ(o.at<uint16_t>(62), 5);
  // Empty .text, .data and .rodata are left out, while .bss and the stack note are there even for
  // an empty text.
  const char* names[] = {"", ".bss", ".note.GNU-stack", ".symtab", ".strtab", ".shstrtab"};
  for (int i = 0; i < 6; ++i) EXPECT_EQ(o.section_name(i), names[i]);
  EXPECT_EQ(o.at<uint32_t>(o.sh(1, 4)), 8u);    // NOBITS
  EXPECT_EQ(o.at<uint64_t>(o.sh(1, 8)), 3u);    // WA
  EXPECT_EQ(o.at<uint64_t>(o.sh(1, 24)), 0u);
  EXPECT_EQ(o.at<uint64_t>(o.sh(2, 8)), 0u);    // the stack note: no flags, empty
  EXPECT_EQ(o.at<uint64_t>(o.sh(2, 32)), 0u);
  EXPECT_EQ(o.at<uint64_t>(o.sh(3, 24)), 64u);  // .symtab: null + .bss section symbol
  EXPECT_EQ(o.at<uint64_t>(o.sh(3, 32)), 48u);
  // The link is the index of .strtab. The info field below is one more than the last local symbol,
  // which is 2 here since both entries are local.
  EXPECT_EQ(o.at<uint32_t>(o.sh(3, 40)), 4u);
  EXPECT_EQ(o.at<uint32_t>(o.sh(3, 44)), 2u);
  EXPECT_EQ(o.at<uint64_t>(o.sh(4, 24)), 112u);
  EXPECT_EQ(o.contents(".strtab"), (std::vector<uint8_t>{0, '.', 'b', 's', 's', 0}));
  EXPECT_EQ(o.at<uint64_t>(o.sh(5, 24)), 118u);
  EXPECT_EQ(o.at<uint64_t>(o.sh(5, 32)), 48u);
}

TEST(AsObject, SymbolsRelocationsAndData) {
  Obj o = assemble_ok(
      "\t.section .rodata\n"
      ".LC0:\n"
      "\t.string \"ab\"\n"
      ".LCf_0:\n"
      "\t.quad 1\n"
      "\t.data\n"
      "\t.globl g\n"
      "\t.byte 300\n"
      "\t.align 8\n"
      "g:\n"
      "\t.long -2\n"
      "\t.value -1\n"
      "\t.align 1\n"
      "\t.zero 0\n"
      "\t.text\n"
      "\t.globl main\n"
      "\t.global main\n"
      "\t.globl undef\n"
      "main:\n"
      "\tcall later\n"
      "\tcall printf\n"
      "\tleaq .LC0(%rip), %rdi\n"
      "\tjmp .Lmain_1\n"
      "foo:\n"
      ".Lmain_1:\n"
      "\tmovsd .LCf_0(%rip), %xmm0\n"
      "later:\n"
      "\tret\n");
  // The quad starts at offset 3, right after the terminator of the string, because data directives
  // do not align by themselves.
  EXPECT_EQ(o.contents(".rodata"), (std::vector<uint8_t>{'a', 'b', 0, 1, 0, 0, 0, 0, 0, 0, 0}));
  // 300 does not fit a byte and keeps its low eight bits, 0x2C. The align pads up to offset 8,
  // where g starts; the long and the value follow with 4 and 2 bytes.
  EXPECT_EQ(o.contents(".data"),
            (std::vector<uint8_t>{0x2C, 0, 0, 0, 0, 0, 0, 0, 0xFE, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}));
  auto text = o.contents(".text");
  // Two calls, the leaq, the jmp in its 5-byte form, the movsd and the ret. The sum also gives the
  // label offsets: foo is at 5 + 5 + 7 + 5 = 22 and later at 30.
  ASSERT_EQ(text.size(), 5u + 5 + 7 + 5 + 8 + 1);
  // "call later" resolved in place: later is at 30, the call ends at 5.
  EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.begin() + 5), (std::vector<uint8_t>{0xE8, 25, 0, 0, 0}));
  // The order is collected apart from the map, which sorts by name. ELF wants local symbols before
  // global ones. "undef" comes after "printf" although its .globl line is earlier in the text, and
  // "main" appears once despite two such lines.
  std::vector<std::string> order;
  std::map<std::string, Obj::Sym> by_name;
  for (const auto& s : o.symbols()) {
    order.push_back(s.name);
    by_name[s.name] = s;
  }
  // Section symbols, locals (.Lmain_1 is dropped: only a branch uses it),
  // globals, undefined.
  EXPECT_EQ(order, (std::vector<std::string>{"", ".text", ".data", ".rodata", ".bss", ".LC0", ".LCf_0", "foo",
                                             "later", "g", "main", "printf", "undef"}));
  EXPECT_EQ(by_name["foo"].value, 22u);
  // The upper four bits are the binding and the lower four the type: 0x12 is a global function,
  // 0x10 a global without a type.
  EXPECT_EQ(by_name["main"].info, 0x12);
  EXPECT_EQ(by_name["g"].info, 0x10);
  EXPECT_EQ(by_name["g"].shndx, 2);
  EXPECT_EQ(by_name["g"].value, 8u);
  EXPECT_EQ(by_name["undef"].shndx, 0);
  EXPECT_EQ(by_name["undef"].info, 0x10);
  auto rel = o.relocs(".rela.text");
  // Only three remain. The call to later and the jump are resolved in place, since their targets
  // are in the same section.
  ASSERT_EQ(rel.size(), 3u);
  EXPECT_EQ(rel[0].symbol, "printf");
  // Type 4 is R_X86_64_PLT32, used for the call; type 2 below is R_X86_64_PC32, used for the data
  // address.
  EXPECT_EQ(rel[0].type, 4u);
  EXPECT_EQ(rel[0].offset, 6u);
  EXPECT_EQ(rel[1].symbol, ".LC0");
  EXPECT_EQ(rel[1].type, 2u);
  EXPECT_EQ(rel[1].offset, 13u);
  // The processor counts from the end of the instruction, but the relocation is at the field, four
  // bytes earlier, so the addend makes up the difference.
  EXPECT_EQ(rel[1].addend, -4);
  EXPECT_EQ(rel[2].symbol, ".LCf_0");
  EXPECT_EQ(rel[2].offset, 26u);
  int rela = o.find(".rela.text");
  // The link field leads to the symbol table and the info field to the patched section, which is
  // .text at index 1.
  EXPECT_EQ(o.at<uint32_t>(o.sh(rela, 40)), static_cast<uint32_t>(o.find(".symtab")));
  EXPECT_EQ(o.at<uint32_t>(o.sh(rela, 44)), 1u);
}

// A section is placed by its alignment: it takes the strictest one asked
// for in it, and never a lower one.
TEST(AsObject, SectionsTakeTheStrictestAlignmentAskedFor) {
  // .data asks for 16 and then 4, and must stay at 16. .text asks for nothing and still gets 16,
  // and .rodata asks for 2 but gets 8, so sections also have a starting alignment that a smaller
  // request does not lower.
  Obj o = assemble_ok("\t.data\n\t.byte 1\n\t.align 16\n\t.quad 2\n\t.align 4\n\t.bss\n\t.align 32\n\t.zero 8\n"
                      "\t.section .rodata\n\t.align 2\n\t.byte 3\n\t.text\n\tret\n");
  const struct {
    const char* name;
    uint64_t align;
  } want[] = {{".text", 16}, {".data", 16}, {".bss", 32}, {".rodata", 8}};
  for (const auto& w : want) {
    const int i = o.find(w.name);
    ASSERT_GE(i, 0) << w.name;
    EXPECT_EQ(o.at<uint64_t>(o.sh(i, 48)), w.align) << w.name;
    // The bytes themselves must start at a multiple of the alignment in the file; .bss is left out
    // as it has none there.
    if (std::string(w.name) != ".bss") EXPECT_EQ(o.at<uint64_t>(o.sh(i, 24)) % w.align, 0u) << w.name;
  }
  // One byte, padding up to 16, then the quad, which makes 24 bytes. The later align to 4 adds
  // nothing, as 24 is already a multiple of 4.
  std::vector<uint8_t> data(24, 0);
  data[0] = 1;
  data[16] = 2;
  EXPECT_EQ(o.contents(".data"), data);
}

TEST(AsObject, ZeroFilledSectionsKeepOnlyTheirSize) {
  // 16 GiB of zeros: a size, never bytes.
  Obj o = assemble_ok("\t.bss\n\t.globl big\n\t.align 8\nbig:\n\t.zero 17179869184\n\t.byte 0\n\t.align 16\n");
  EXPECT_LT(o.b.size(), 1024u);
  int bss = o.find(".bss");
  // The extra byte makes the size 17179869185, and the align to 16 rounds it up to 17179869184 +
  // 16. The zero byte is accepted because it needs no contents.
  EXPECT_EQ(o.at<uint64_t>(o.sh(bss, 32)), 17179869184u + 16);
  // Only zeros may go into .bss, so a byte of 1 and the opcode of ret are refused. In the last
  // case the first size is the largest 64-bit number, and one byte more must be reported and not
  // wrap round to 0.
  struct Case {
    const char* text;
    const char* message;
  } cases[] = {
      {"\t.bss\n\t.byte 1\n", "non-zero data in section without contents: .bss"},
      {"\t.bss\n\tret\n", "non-zero data in section without contents: .bss"},
      {"\t.data\n\t.zero 2147483648\n", "section .data is too large"},
      {"\t.bss\n\t.zero 18446744073709551615\n\t.zero 1\n", "section .bss is too large"},
  };
  for (const Case& c : cases) {
    auto r = as::x86_64::assemble::assemble(c.text);
    ASSERT_FALSE(r.ok()) << c.text;
    EXPECT_EQ(r.error(), c.message);
  }
}

TEST(AsObject, RelocationsAndLabelsStayWithTheirSection) {
  // Code outside .text gets its own relocation section; a label in an
  // otherwise empty section keeps that section, so it does not read as
  // undefined.
  Obj o = assemble_ok("\t.data\nempty:\n\t.text\n\tnop\n\t.section .init_code\n\tnop\n\tcall f\n");
  // The empty .rodata is missing, but .data stays because a label is defined in it.
  const char* names[] = {"", ".text", ".data", ".bss", ".init_code", ".note.GNU-stack", ".rela.init_code",
                         ".symtab", ".strtab", ".shstrtab"};
  ASSERT_EQ(o.shnum(), 10);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(o.section_name(i), names[i]);
  EXPECT_EQ(o.at<uint32_t>(o.sh(6, 44)), 4u);  // sh_info: the patched section
  auto rel = o.relocs(".rela.init_code");
  ASSERT_EQ(rel.size(), 1u);
  // The nop takes offset 0 and the call opcode offset 1, so the field to patch starts at 2.
  EXPECT_EQ(rel[0].offset, 2u);
  EXPECT_EQ(rel[0].symbol, "f");
  for (const auto& s : o.symbols()) {
    if (s.name == "empty") {
      // Index 2 is .data. An index of 0 would mark the symbol as undefined.
      EXPECT_EQ(s.shndx, 2);
    }
  }
}

TEST(AsObject, SectionFlagsAndTypeAreReadPast) {
  // The code generator ends every text with GNU's stack note line; each
  // assembler reads the section name before the comma, and gives the object
  // the note it gives every object, once.
  using Assemble = common::Result<std::vector<uint8_t>, std::string> (*)(std::string_view);
  // The entry points share one signature, and "ret" is an instruction on each target, so a single
  // loop covers them.
  const std::pair<Assemble, const char*> targets[] = {{as::x86_64::assemble::assemble, "\tret\n"},
                                                      {as::aarch64::assemble::assemble, "\tret\n"},
                                                      {as::riscv64::assemble::assemble, "\tret\n"}};
  for (const auto& [assemble, ret] : targets) {
    const std::string text = std::string("\t.text\nf:\n") + ret + "\t.section .rodata\n\t.byte 7\n";
    auto plain = assemble(text);
    auto noted = assemble(text + "\t.section .note.GNU-stack,\"\",@progbits\n");
    // Here the flags belong to a section with contents, and there is a blank before the comma,
    // which must not become part of the name.
    auto flagged = assemble(std::string("\t.text\nf:\n") + ret + "\t.section .rodata , \"a\",@progbits\n\t.byte 7\n");
    ASSERT_TRUE(plain.ok() && noted.ok() && flagged.ok()) << (noted.ok() ? "" : noted.error());
    // The whole object is compared, so even a second note section or a shifted offset would show.
    EXPECT_EQ(*noted, *plain);
    EXPECT_EQ(*flagged, *plain);
    Obj o{*noted};
    int notes = 0;
    for (int i = 0; i < o.shnum(); ++i) notes += o.section_name(i) == ".note.GNU-stack";
    EXPECT_EQ(notes, 1);
    EXPECT_EQ(o.contents(".rodata"), std::vector<uint8_t>{7});
  }
}

TEST(AsObject, QuadOfASymbolIsAnAbsoluteRelocation) {
  // Addresses in data: the bytes stay zero and the addend travels in an
  // R_X86_64_64 relocation, against defined, local and undefined names.
  Obj o = assemble_ok(
      "\t.section .rodata\n"
      ".LC0:\n"
      "\t.string \"hi\"\n"
      "\t.data\n"
      "t:\n"
      "\t.long 7\n"
      "\t.long 8\n"
      "p:\n"
      "\t.quad t+4\n"
      "\t.quad .LC0\n"
      "\t.quad t - 8\n"
      "\t.quad ext+0x10\n"
      "\t.quad -3\n");
  auto data = o.contents(".data");
  // t takes two longs, so p starts at 8 and its five quads end at 48.
  ASSERT_EQ(data.size(), 48u);
  // Only the four quads with a symbol are left as zeros; the -3 after them is a plain number and
  // is stored, with 0xFD as its lowest byte.
  EXPECT_EQ(std::vector<uint8_t>(data.begin() + 8, data.begin() + 40), std::vector<uint8_t>(32, 0));
  EXPECT_EQ(data[40], 0xFD);
  auto rel = o.relocs(".rela.data");
  ASSERT_EQ(rel.size(), 4u);
  const struct {
    uint64_t offset;
    const char* symbol;
    int64_t addend;
  } want[] = {{8, "t", 4}, {16, ".LC0", 0}, {24, "t", -8}, {32, "ext", 16}};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(rel[i].offset, want[i].offset) << i;
    EXPECT_EQ(rel[i].symbol, want[i].symbol) << i;
    EXPECT_EQ(rel[i].type, 1u) << i;
    EXPECT_EQ(rel[i].addend, want[i].addend) << i;
  }
  // A product is not a form the directive reads, so this is a bad line with a number. The .bss
  // case after it is found only when the relocation is stored, and its message names the section
  // instead.
  EXPECT_EQ(as::x86_64::assemble::assemble(".data\n.quad t*2\n").error(), "line 2: invalid .quad value: 't*2'");
  EXPECT_EQ(as::x86_64::assemble::assemble(".bss\n.quad t\n").error(), "relocation in section without contents: .bss");
}

TEST(AsObject, ErrorsStopTheRun) {
  // Six blank lines show that the line number counts them, while a message about an unknown
  // mnemonic carries no number at all.
  std::string six = "\n\n\n\n\n\n";
  EXPECT_EQ(as::x86_64::assemble::assemble(six + ".foo\n").error(), "line 7: unknown directive: .foo");
  EXPECT_EQ(as::x86_64::assemble::assemble(six + "foo %rax\n").error(), "unsupported mnemonic: foo");
  // Lines are read once per pass; a bad line still wins over an earlier
  // sizing problem, and the first sizing problem over later ones.
  EXPECT_EQ(as::x86_64::assemble::assemble("foo %rax\nbar %rax\n.foo\n").error(), "line 3: unknown directive: .foo");
  EXPECT_EQ(as::x86_64::assemble::assemble("foo %rax\nbar %rax\n").error(), "unsupported mnemonic: foo");
}

TEST(AsSections, SwitchAlignReset) {
  as::section::SectionManager m;
  ASSERT_EQ(m.sections.size(), 4u);
  EXPECT_EQ(m.sections[0].align, 16u);
  const char* initial[][2] = {{".text", "text"}, {".data", "data"}, {".rodata", "rodata"}, {".bss", "bss"}};
  // The four standard sections exist from the start and are found with or without the dot.
  for (size_t i = 0; i < 4; ++i) {
    for (const char* n : initial[i]) {
      m.switch_to(n);
      EXPECT_EQ(m.current, i) << n;
    }
  }
  m.switch_to(".note");
  EXPECT_EQ(m.current, 4u);
  // A name without a dot finds an existing section that has one. It does not work the other way
  // round: below, "foo" is created first and ".foo" does not find it.
  m.switch_to("note");
  EXPECT_EQ(m.current, 4u);
  m.switch_to("foo");
  m.switch_to(".foo");
  EXPECT_EQ(m.sections.size(), 7u);  // "foo" and ".foo" are two sections
  EXPECT_EQ(m.sections[5].name, "foo");

  as::section::Section s = as::section::Section::make("x");
  // Pads to the next multiple of 8 and leaves a length that is already one as it is, 0 included.
  for (auto [len, want] : {std::pair{0, 0}, {1, 8}, {8, 8}, {9, 16}}) {
    s.data.assign(len, 1);
    s.align_to(8);
    EXPECT_EQ(s.data.size(), static_cast<size_t>(want));
  }
  s.data.assign(3, 1);
  // An alignment of 0 or 1 must change nothing; 0 in particular must not be used as a divisor.
  s.align_to(0);
  s.align_to(1);
  EXPECT_EQ(s.data.size(), 3u);
  s.align_to(16);
  EXPECT_EQ(s.data.size(), 16u);
  // align_to only pads. It leaves the section's own alignment at the initial 8 although 16 was
  // asked for.
  EXPECT_EQ(s.align, 8u);

  m.switch_to(".data");
  m.advance(3);
  // Clears the sizes and goes back to the first section but keeps the list of sections, so their
  // indexes stay valid for another pass.
  m.reset_data();
  EXPECT_EQ(m.sections.size(), 7u);
  EXPECT_EQ(m.current, 0u);
  for (const auto& sec : m.sections) EXPECT_EQ(sec.size(), 0u);
}

TEST(AsSymbols, TableKeepsCreationOrder) {
  as::symbol::SymbolTable t;
  // A relocation creates its symbol when the name is new, so "g" gets number 0 and "f" the next
  // one.
  t.add_relocation(0, 4, "g", -4, 4);
  EXPECT_EQ(t.get_or_create("f"), 1u);
  EXPECT_EQ(t.get_or_create("F"), 2u);
  EXPECT_EQ(t.get_or_create("f"), 1u);
  t.define("f", 0, 16);
  // A second definition replaces the first, both section and offset.
  t.define("f", 1, 4);
  EXPECT_EQ(*t.symbols[1].section, 1u);
  EXPECT_EQ(t.symbols[1].value, 4u);
  // Defining the name later fills in the same entry, so the number held by the relocation stays
  // right.
  t.define("g", 0, 8);
  EXPECT_EQ(t.relocations[0].symbol, 0u);
  t.add_global("main");
  t.add_global("main");
  // A global name that nothing defined or used gets its entry only now, after the others: global,
  // but without a section, which means undefined.
  t.finalize();
  EXPECT_EQ(t.globals.size(), 1u);
  ASSERT_EQ(t.symbols.size(), 4u);
  EXPECT_EQ(t.symbols[3].name, "main");
  EXPECT_TRUE(t.symbols[3].global);
  EXPECT_FALSE(t.symbols[3].section);
}

// ".globl" names are kept once each, in the order first given, however
// many come (the table of them grows) and however often each is named.
TEST(AsSymbols, GlobalNamesOnceInOrder) {
  as::symbol::SymbolTable t;
  // 7919 shares no factor with 1000, so the 300 numbers are all different and come in scattered
  // order: g0, g919, g838. The largest possible is g999, which is why "g1000" must not be found
  // below.
  auto name = [](int i) { return "g" + std::to_string(i * 7919 % 1000); };
  // The second round gives every name again, after the table has grown, and must add none.
  for (int round = 0; round < 2; ++round)
    for (int i = 0; i < 300; ++i) t.add_global(name(i));
  ASSERT_EQ(t.globals.size(), 300u);
  for (int i = 0; i < 300; ++i) {
    EXPECT_EQ(t.globals[i], name(i));
    EXPECT_TRUE(t.is_global_name(name(i)));
  }
  EXPECT_FALSE(t.is_global_name("g1000"));
  EXPECT_FALSE(t.is_global_name("g"));
  // The lookup must also work on a table that has never held a name.
  EXPECT_FALSE(as::symbol::SymbolTable().is_global_name("g0"));
}

// Told the names first or not, and with room made for them or not, a name
// takes the first place holding it.
TEST(AsStringTable, SharesTailsLikeAScan) {
  // A name can share bytes only with the end of a stored one, up to its terminator. ".text" at 1
  // therefore also serves "text" at 2 and "t" at 5, the last letter. "tex" is not an ending and
  // gets its own bytes at 7, which then serve "ex" and "x". With the final terminator that makes
  // 11 bytes.
  const std::vector<std::pair<std::string_view, uint32_t>> adds = {
      {"", 0}, {".text", 1}, {"text", 2}, {"t", 5}, {"tex", 7}, {"ex", 8}, {".text", 1}, {"x", 9}, {"tex", 7}};
  // 0 adds without telling, 1 tells the names first, 2 also makes room before telling; the places
  // must not depend on it.
  for (const int told : {0, 1, 2}) {
    as::elf::StringTable t;
    if (told == 2) t.reserve(adds.size());
    if (told != 0)
      for (const auto& [name, at] : adds) t.expect(name);
    for (const auto& [name, at] : adds) EXPECT_EQ(t.add(name), at) << name << " told " << told;
    EXPECT_EQ(t.data.size(), 11u);
  }
  // Many names, told with too little room made (the table grows while
  // told) and with room for all: the same bytes as told with none made.
  std::vector<std::string> names;
  // The numbers are all different, as 7919 has no factor in common with 100000. Two of three names
  // get the prefix, so short numbers are often the ending of longer names and sharing has work to
  // do.
  for (int i = 0; i < 3000; ++i) names.push_back((i % 3 ? ".L" : "") + std::to_string(i * 7919 % 100000));
  std::vector<uint8_t> want;
  // Room 0 has to come first, as its bytes are what the other two are compared with.
  for (const size_t room : {size_t{0}, size_t{10}, names.size()}) {
    as::elf::StringTable t;
    if (room != 0) t.reserve(room);
    for (const std::string& n : names) t.expect(n);
    for (const std::string& n : names) t.add(n);
    if (room == 0) want = t.data;
    else EXPECT_EQ(t.data, want) << "room " << room;
  }
  // A name expected but never added is no place of its own, and one added
  // before the name it is a tail of gets its own bytes.
  as::elf::StringTable t;
  for (std::string_view n : {"b", "ab", "unused", "xab"}) t.expect(n);
  EXPECT_EQ(t.add("b"), 1u);
  // "b" with its terminator fills 1 and 2, so "xab" starts at 3. "ab" was told but is added only
  // now and shares the end of "xab" at 4. "unused" takes no bytes, which leaves 7 in all.
  EXPECT_EQ(t.add("xab"), 3u);
  EXPECT_EQ(t.add("ab"), 4u);
  EXPECT_EQ(t.data.size(), 7u);
}

// The objects link with the system toolchain and run.
TEST(AsObject, LinksAndRuns) {
  if (std::system("gcc --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "no gcc";
  // Each part of the printed line rests on something the object must get right. The -7 is written
  // to and read from the last eight bytes of the 16 GiB in .bss, at 17179869176; 42 is the counter
  // in .data after adding 1; 2.5 is a constant in .rodata. The jump to .Lmain_end passes over a
  // ud2, which would end the program if the branch were wrong.
  auto r = as::x86_64::assemble::assemble(
      "\t.section .rodata\n"
      ".LC0:\n"
      "\t.string \"%ld %d %.1f\\n\"\n"
      ".LCf_0:\n"
      "\t.quad 4612811918334230528\n"  // 2.5
      "\t.data\n"
      "\t.globl counter\n"
      "\t.align 4\n"
      "counter:\n"
      "\t.long 41\n"
      "\t.bss\n"
      "\t.align 8\n"
      "big:\n"
      "\t.zero 17179869184\n"
      "\t.text\n"
      "\t.globl main\n"
      "main:\n"
      "\tpushq %rbp\n"
      "\tmovq %rsp, %rbp\n"
      "\tsubq $16, %rsp\n"
      "\taddl $1, counter(%rip)\n"
      "\tleaq big(%rip), %rcx\n"
      "\tmovq $17179869176, %rax\n"
      "\taddq %rax, %rcx\n"
      "\tmovq $-7, (%rcx)\n"
      "\tmovq (%rcx), %rsi\n"
      "\tmovl counter(%rip), %edx\n"
      "\tmovsd .LCf_0(%rip), %xmm0\n"
      "\tleaq .LC0(%rip), %rdi\n"
      "\tmovl $1, %eax\n"
      "\tcall printf\n"
      "\tmovl $0, %eax\n"
      "\tjmp .Lmain_end\n"
      "\tud2\n"
      ".Lmain_end:\n"
      "\tmovq %rbp, %rsp\n"
      "\tpopq %rbp\n"
      "\tret\n");
  ASSERT_TRUE(r.ok()) << r.error();
  std::string dir = ::testing::TempDir();
  std::string obj = dir + "vorn_as_link.o", exe = dir + "vorn_as_link", out = dir + "vorn_as_link.txt";
  {
    // The block closes the file, so all bytes are written before readelf and gcc open it.
    std::ofstream f(obj, std::ios::binary);
    f.write(reinterpret_cast<const char*>(r->data()), static_cast<std::streamsize>(r->size()));
  }
  // The order of the redirections matters: errors go into the pipe and the normal output is thrown
  // away. A single line of warning makes grep succeed and the command return 1.
  std::string readelf = "readelf -a -W " + obj + " 2>&1 >/dev/null | grep -q . && exit 1 || exit 0";
  EXPECT_EQ(std::system(readelf.c_str()), 0) << "readelf warns";
  ASSERT_EQ(std::system(("gcc -o " + exe + " " + obj).c_str()), 0);
  // main returns 0, so any other status means the program failed or was stopped by a signal.
  ASSERT_EQ(std::system((exe + " > " + out).c_str()), 0);
  std::ifstream f(out);
  std::string line;
  std::getline(f, line);
  EXPECT_EQ(line, "-7 42 2.5");
}

}  // namespace
