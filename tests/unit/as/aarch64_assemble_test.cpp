// The AArch64 assembler end to end: object layout (machine, flags,
// sections, symbols, relocations) read back from the bytes, and, where the
// cross tools are installed, readelf, objdump, the linker and qemu.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "as/aarch64/assemble.h"

namespace {

// Copies the bytes out because fields in the buffer may be unaligned for T. The value is read in
// the host's byte order, and the caller must keep at + sizeof(T) within b.
template <typename T>
T get(const std::vector<uint8_t>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

// One ELF64 relocation entry with the symbol index already replaced by the symbol's name, so tests
// can compare names.
struct Reloc {
  uint64_t offset;
  std::string symbol;
  uint32_t type;
  int64_t addend;
};

// Just enough of an ELF64 reader to check what the assembler wrote.
struct Object {
  std::vector<uint8_t> bytes;
  struct Section {
    std::string name;
    uint32_t type;
    uint64_t offset, size, align;
    uint32_t link, info;
  };
  std::vector<Section> sections;

  // Reads the section header table: its file offset is at byte 40 of the ELF header, the entry
  // count at 60 and the index of the section name table at 62.
  explicit Object(std::vector<uint8_t> b) : bytes(std::move(b)) {
    const uint64_t shoff = get<uint64_t>(bytes, 40);
    const uint16_t shnum = get<uint16_t>(bytes, 60), shstrndx = get<uint16_t>(bytes, 62);
    for (uint16_t i = 0; i < shnum; ++i) {
      const size_t h = shoff + 64u * i;
      // The name table's position is not known until the headers are read, so name first holds its
      // offset in that table as decimal text; the loop below swaps in the real string.
      sections.push_back({std::to_string(get<uint32_t>(bytes, h)), get<uint32_t>(bytes, h + 4),
                          get<uint64_t>(bytes, h + 24), get<uint64_t>(bytes, h + 32), get<uint64_t>(bytes, h + 48),
                          get<uint32_t>(bytes, h + 40), get<uint32_t>(bytes, h + 44)});
    }
    const uint64_t names = sections[shstrndx].offset;
    for (Section& s : sections) s.name = reinterpret_cast<const char*>(bytes.data() + names + std::stoul(s.name));
  }
  // Returns the first section of that name, or null. The pointer refers into sections and is valid
  // as long as that vector is unchanged.
  const Section* find(const std::string& name) const {
    for (const Section& s : sections)
      if (s.name == name) return &s;
    return nullptr;
  }
  // A missing section and an empty one both give an empty vector; use find to tell them apart.
  std::vector<uint8_t> contents(const std::string& name) const {
    const Section* s = find(name);
    if (!s) return {};
    return std::vector<uint8_t>(bytes.begin() + s->offset, bytes.begin() + s->offset + s->size);
  }
  // Symbol entries are 24 bytes and begin with the name's offset in the string table, which the
  // symbol table's link field identifies. The object must have a .symtab.
  std::string symbol_name(uint32_t index) const {
    const Section* symtab = find(".symtab");
    const Section& strtab = sections[symtab->link];
    const uint32_t name = get<uint32_t>(bytes, symtab->offset + 24u * index);
    return reinterpret_cast<const char*>(bytes.data() + strtab.offset + name);
  }
  std::vector<Reloc> relocations(const std::string& section) const {
    std::vector<Reloc> out;
    const Section* s = find(".rela" + section);
    if (!s) return out;
    // An entry is 24 bytes: offset, info, addend. The upper half of info is the symbol index, the
    // lower half the relocation type.
    for (uint64_t at = s->offset; at < s->offset + s->size; at += 24) {
      const uint64_t info = get<uint64_t>(bytes, at + 8);
      out.push_back({get<uint64_t>(bytes, at), symbol_name(static_cast<uint32_t>(info >> 32)),
                     static_cast<uint32_t>(info), get<int64_t>(bytes, at + 16)});
    }
    return out;
  }
  uint32_t word(const std::string& section, size_t at) const { return get<uint32_t>(contents(section), at); }
};

// helper returns 1, so the cbz falls through and the 16-byte greeting is written (system call 64).
// The program then exits (system call 93) with counter, raised from 41 to 42, as its status.
const char* kProgram = R"(	.section .rodata.str1.1
.LC0:
	.string "hello from vorn\n"
	.data
	.globl counter
	.balign 8
counter:
	.xword 41
ptr:
	.xword counter+8
	.hword 5
	.text
	.globl _start
_start:
	sub sp, sp, #32
	str x30, [sp, #24]
	adrp x9, counter
	add x9, x9, :lo12:counter
	ldr x10, [x9]
	add x10, x10, #1
	str x10, [x9]
	bl helper            // settled here: same section
	cbz x0, .L_start_skip
	mov x0, #1
	adrp x1, .LC0
	add x1, x1, :lo12:.LC0
	mov x2, #16
	mov x8, #64
	svc #0
.L_start_skip:
	adrp x9, counter
	add x9, x9, :lo12:counter
	ldr x0, [x9]
	mov x8, #93
	svc #0
helper:
	mov x0, #1
	ret
)";

// A failed assembly is recorded with the assembler's message but does not stop the test; the
// caller gets an empty vector.
std::vector<uint8_t> assemble_ok(const std::string& text) {
  auto r = as::aarch64::assemble::assemble(text);
  EXPECT_TRUE(r) << (r ? "" : r.error());
  return r ? *r : std::vector<uint8_t>{};
}

TEST(Aarch64Assemble, ObjectLayoutAndRelocations) {
  Object o(assemble_ok(kProgram));
  ASSERT_GE(o.bytes.size(), 64u);
  EXPECT_EQ(get<uint16_t>(o.bytes, 16), 1);    // ET_REL
  EXPECT_EQ(get<uint16_t>(o.bytes, 18), 183);  // EM_AARCH64
  EXPECT_EQ(get<uint32_t>(o.bytes, 48), 0u);   // flags
  ASSERT_TRUE(o.find(".note.GNU-stack"));
  EXPECT_EQ(o.find(".note.GNU-stack")->size, 0u);
  EXPECT_EQ(o.find(".text")->align, 4u);
  // The ".rodata.str1.1" string went into ".rodata".
  EXPECT_FALSE(o.find(".rodata.str1.1"));
  std::vector<uint8_t> ro = o.contents(".rodata");
  EXPECT_EQ(std::string(ro.begin(), ro.end()), std::string("hello from vorn\n") + '\0');
  const std::vector<Reloc> text = o.relocations(".text");
  // Each address takes two relocations: 275 for the page in adrp, 277 for the low 12 bits in add.
  // The program forms three addresses, so there are six, in code order.
  const std::vector<std::pair<uint32_t, std::string>> want = {
      {275, "counter"}, {277, "counter"}, {275, ".LC0"}, {277, ".LC0"}, {275, "counter"}, {277, "counter"}};
  ASSERT_EQ(text.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    EXPECT_EQ(text[i].type, want[i].first);
    EXPECT_EQ(text[i].symbol, want[i].second);
    EXPECT_EQ(text[i].addend, 0);
  }
  const std::vector<Reloc> data = o.relocations(".data");
  ASSERT_EQ(data.size(), 1u);
  // ptr follows the 8 bytes of counter. Type 257 is a 64-bit absolute address, and the +8 of the
  // expression must show up as the addend.
  EXPECT_EQ(data[0].offset, 8u);
  EXPECT_EQ(data[0].type, 257u);
  EXPECT_EQ(data[0].symbol, "counter");
  EXPECT_EQ(data[0].addend, 8);
  // "bl helper" at 28 and "cbz x0, .L_start_skip" at 32 were settled.
  EXPECT_EQ(o.word(".text", 28), 0x94000000u | (80 - 28) / 4);
  EXPECT_EQ(o.word(".text", 32), 0xB4000000u | ((60 - 32) / 4) << 5);
}

TEST(Aarch64Assemble, RelocationTypesOfBranchesAndSymbolsNamedLikeRegisters) {
  // lo, eq, x1, sp and d0 are also condition or register names; where a symbol is expected they
  // must be taken as symbols.
  Object o(assemble_ok("\tbl printf\n\tb ext\n\tcbz x0, ext\n\tb.eq ext\n\tcbnz w1, .Ldata\n\ttbz x0, #5, ext\n"
                       "\tadrp x9, lo\n\tadd x9, x9, :lo12:lo\n\tbl eq\n\tadrp x9, x1+16\n"
                       ".data\n.Ldata:\n.xword sp\n.quad d0-8\n.dword 7\n"));
  // The branch kinds have different reach and so different types: 283 for bl, 282 for b, 280 for
  // conditional and compare branches, 279 for tbz.
  const std::vector<std::tuple<uint32_t, std::string, int64_t>> want = {
      {283, "printf", 0}, {282, "ext", 0}, {280, "ext", 0}, {280, "ext", 0}, {280, ".Ldata", 0}, {279, "ext", 0},
      {275, "lo", 0},     {277, "lo", 0},  {283, "eq", 0},  {275, "x1", 16}};
  const std::vector<Reloc> text = o.relocations(".text");
  ASSERT_EQ(text.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) {
    // Every instruction here carries exactly one relocation, so entry i belongs to the instruction
    // at 4 * i.
    EXPECT_EQ(text[i].offset, 4 * i);
    EXPECT_EQ(text[i].type, std::get<0>(want[i]));
    EXPECT_EQ(text[i].symbol, std::get<1>(want[i]));
    EXPECT_EQ(text[i].addend, std::get<2>(want[i]));
  }
  const std::vector<Reloc> data = o.relocations(".data");
  ASSERT_EQ(data.size(), 2u);
  EXPECT_EQ(data[0].symbol, "sp");
  EXPECT_EQ(data[1].symbol, "d0");
  EXPECT_EQ(data[1].addend, -8);
  EXPECT_EQ(get<uint64_t>(o.contents(".data"), 16), 7u);
}

TEST(Aarch64Assemble, DirectivesAndSections) {
  Object o(assemble_ok(".data\n.byte 1\n.align 3\n.byte 2\n.balign 8\n.hword 5\n.half 5\n.value 5\n"
                       ".word -1\n.long 2\n.align 0\n.balign 1\n.xword 1\n.dword 1\n.quad 1\n"
                       ".section .rodata\n.byte 7\n.section .rodata.cst8\n.byte 8\n.section .rodat\n.byte 9\n"
                       ".section rodata.x\n.byte 10\n.bss\n.zero 24\n.text\nret\n"));
  const std::vector<uint8_t> data = o.contents(".data");
  // .align 3 means 2^3 bytes and .balign 8 means 8 bytes, so the byte 2 lands at 8 and the first
  // halfword at 16. Data directives add no padding: .word -1 starts at 22.
  const std::vector<uint8_t> want = {1, 0, 0, 0, 0, 0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 5, 0, 5, 0, 5, 0,
                                     0xFF, 0xFF, 0xFF, 0xFF, 2, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0,
                                     1, 0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(data, want);
  // .rodata.cst8 is merged into .rodata, but names that only resemble it keep sections of their
  // own.
  EXPECT_EQ(o.contents(".rodata"), (std::vector<uint8_t>{7, 8}));
  EXPECT_EQ(o.contents(".rodat"), (std::vector<uint8_t>{9}));
  EXPECT_EQ(o.contents("rodata.x"), (std::vector<uint8_t>{10}));
  // .bss takes no bytes in the file, so its header's size is checked instead of its contents.
  EXPECT_EQ(o.find(".bss")->size, 24u);
}

// Runs a shell command; its exit status, with its output in `out`.
int run(const std::string& cmd, std::string* out = nullptr) {
  FILE* p = popen((cmd + " 2>&1").c_str(), "r");
  if (!p) return -1;
  char buf[4096];
  size_t n;
  std::string s;
  while ((n = fread(buf, 1, sizeof buf, p)) > 0) s.append(buf, n);
  const int st = pclose(p);
  if (out) *out = s;
  // -1 stands for a command that could not be started or did not exit normally, which keeps it
  // apart from real exit statuses of 0 to 255.
  return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

bool have(const char* tool) { return run(std::string("command -v ") + tool + " >/dev/null") == 0; }

TEST(Aarch64Assemble, GnuToolsReadAndRunTheObject) {
  if (!have("aarch64-linux-gnu-readelf") || !have("aarch64-linux-gnu-objdump"))
    GTEST_SKIP() << "aarch64 binutils not installed";
  const std::string dir = testing::TempDir();
  const std::string obj = dir + "/vorn_a64_prog.o", exe = dir + "/vorn_a64_prog";
  std::vector<uint8_t> bytes = assemble_ok(kProgram);
  // The temporary stream closes at the end of this statement, so the file is complete before
  // readelf opens it.
  std::ofstream(obj, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  std::string out;
  ASSERT_EQ(run("aarch64-linux-gnu-readelf -a -W " + obj, &out), 0) << out;
  EXPECT_EQ(out.find("Warning"), std::string::npos) << out;
  EXPECT_NE(out.find("Flags:                             0x0"), std::string::npos) << out;
  EXPECT_NE(out.find("AArch64"), std::string::npos) << out;
  ASSERT_EQ(run("aarch64-linux-gnu-objdump -d " + obj, &out), 0) << out;
  // objdump prints .inst for a word it cannot decode, so its absence means the encodings were
  // recognised.
  EXPECT_EQ(out.find(".inst"), std::string::npos) << out;
  EXPECT_EQ(out.find("undefined"), std::string::npos) << out;
  // Linking and running need more tools than reading, so the checks above still count where these
  // are absent.
  if (!have("aarch64-linux-gnu-ld") || !have("qemu-aarch64")) GTEST_SKIP() << "no aarch64 linker or qemu";
  ASSERT_EQ(run("aarch64-linux-gnu-ld -static -o " + exe + " " + obj, &out), 0) << out;
  EXPECT_EQ(run("qemu-aarch64 " + exe, &out), 42);
  EXPECT_EQ(out, "hello from vorn\n");
}

}  // namespace
