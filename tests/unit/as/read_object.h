// Just enough of an ELF64 reader to look at what an assembler wrote.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace as_test {

// Picks an ELF64 image held in memory apart into plain values that tests can compare: header
// fields, section names, the bytes of .text and .data, symbols and relocations. read_object walks
// the section headers first, then the symbol table, then the relocation sections, because a
// relocation copies its name out of the symbols already read. Offsets are taken from the image as
// they stand, so the input has to be a complete object with a symbol table.
struct Sym {
  std::string name;
  uint8_t info;
  uint16_t shndx;
  uint64_t value;
};
struct Rel {
  uint64_t offset;
  uint32_t type;
  std::string symbol;
  int64_t addend;
  uint32_t sym;  // index into `symbols`
};
struct Object {
  uint16_t machine = 0;
  uint32_t flags = 0;
  std::vector<std::string> sections;
  std::vector<uint8_t> text, data;
  std::vector<Rel> relocs;  // of every ".rela" section, in order
  std::vector<Sym> symbols;
};

// Copies instead of casting the pointer, since `at` need not be aligned for T. Bytes are taken in
// host order, and b must hold sizeof(T) bytes from `at` on.
template <typename T>
T rd(const std::vector<uint8_t>& b, size_t at) {
  T v;
  std::memcpy(&v, b.data() + at, sizeof v);
  return v;
}

inline Object read_object(const std::vector<uint8_t>& b) {
  Object o;
  o.machine = rd<uint16_t>(b, 18);
  o.flags = rd<uint32_t>(b, 48);
  const uint64_t shoff = rd<uint64_t>(b, 40);
  const uint16_t shnum = rd<uint16_t>(b, 60), shstrndx = rd<uint16_t>(b, 62);
  auto sh = [&](size_t i, size_t field) { return shoff + 64 * i + field; };
  auto str = [&](uint64_t table_off, uint32_t off) {
    return std::string(reinterpret_cast<const char*>(b.data() + table_off + off));
  };
  const uint64_t shstr = rd<uint64_t>(b, sh(shstrndx, 24));
  size_t symtab = 0;
  for (size_t i = 0; i < shnum; ++i) {
    o.sections.push_back(str(shstr, rd<uint32_t>(b, sh(i, 0))));
    if (rd<uint32_t>(b, sh(i, 4)) == 2) symtab = i;
  }
  const uint64_t sym_off = rd<uint64_t>(b, sh(symtab, 24)), sym_size = rd<uint64_t>(b, sh(symtab, 32));
  // The link field at 40 of the symbol table's header is the index of the section holding its
  // names.
  const uint64_t strtab = rd<uint64_t>(b, sh(rd<uint32_t>(b, sh(symtab, 40)), 24));
  for (uint64_t k = 0; k < sym_size / 24; ++k) {
    const uint64_t at = sym_off + 24 * k;
    o.symbols.push_back({str(strtab, rd<uint32_t>(b, at)), b[at + 4], rd<uint16_t>(b, at + 6), rd<uint64_t>(b, at + 8)});
  }
  for (size_t i = 0; i < shnum; ++i) {
    const uint64_t off = rd<uint64_t>(b, sh(i, 24)), size = rd<uint64_t>(b, sh(i, 32));
    if (o.sections[i] == ".text") o.text.assign(b.begin() + off, b.begin() + off + size);
    if (o.sections[i] == ".data") o.data.assign(b.begin() + off, b.begin() + off + size);
    if (rd<uint32_t>(b, sh(i, 4)) == 4) {
      for (uint64_t k = 0; k < size / 24; ++k) {
        const uint64_t info = rd<uint64_t>(b, off + 24 * k + 8);
        // The upper half of the info word is the symbol index, the lower half the relocation type.
        const auto sym = static_cast<uint32_t>(info >> 32);
        o.relocs.push_back({rd<uint64_t>(b, off + 24 * k), static_cast<uint32_t>(info), o.symbols[sym].name,
                            rd<int64_t>(b, off + 24 * k + 16), sym});
      }
    }
  }
  return o;
}

}  // namespace as_test
