/*
 * Maps bare names to register numbers and rounding modes, and renders operands as debug text. The
 * debug name arrays are the source of the ABI spellings: `build` lowers them into `kNames`, and
 * `kShort` is then filled from `kNames`. `lookup_name` answers two- and three-character names from
 * `kShort` and other lengths from `kNames`. Both tables are built during static initialization, so
 * another file's static initializer must not rely on them.
 */
#include "as/riscv64/types.h"

#include <cctype>
#include <string>
#include <vector>

#include "as/name_table.h"

namespace as::riscv64::types {

namespace {

// The index is the register number. Changing a string here changes the debug output and the
// accepted spelling together: entry 10, "A0", also makes "a0" parse.
constexpr const char* kIntDebug[32] = {"Zero", "Ra", "Sp", "Gp", "Tp", "T0", "T1", "T2", "S0", "S1", "A0",
                                       "A1",   "A2", "A3", "A4", "A5", "A6", "A7", "S2", "S3", "S4", "S5",
                                       "S6",   "S7", "S8", "S9", "S10", "S11", "T3", "T4", "T5", "T6"};
constexpr const char* kFpDebug[32] = {"Ft0", "Ft1", "Ft2", "Ft3", "Ft4",  "Ft5",  "Ft6", "Ft7",
                                      "Fs0", "Fs1", "Fa0", "Fa1", "Fa2",  "Fa3",  "Fa4", "Fa5",
                                      "Fa6", "Fa7", "Fs2", "Fs3", "Fs4",  "Fs5",  "Fs6", "Fs7",
                                      "Fs8", "Fs9", "Fs10", "Fs11", "Ft8", "Ft9", "Ft10", "Ft11"};
// The index is the rm field value. Null entries get no name in the tables, so 5 and 6 cannot be
// written in source.
constexpr const char* kRmNames[8] = {"rne", "rtz", "rdn", "rup", "rmm", nullptr, nullptr, "dyn"};
constexpr const char* kRmDebug[8] = {"Rne", "Rtz", "Rdn", "Rup", "Rmm", "?", "?", "Dyn"};

using Table = name_table::NameTable<NameMeaning, 512>;

Table build() {
  Table t;
  using K = NameMeaning::Kind;
  for (int i = 0; i < 32; ++i) {
    t.add("x" + std::to_string(i), {K::Reg, static_cast<uint8_t>(i)});
    t.add("f" + std::to_string(i), {K::FReg, static_cast<uint8_t>(i)});
    // The ABI names are the debug names in lower case.
    std::string abi = kIntDebug[i], fabi = kFpDebug[i];
    for (char& c : abi) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : fabi) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    t.add(abi, {K::Reg, static_cast<uint8_t>(i)});
    t.add(fabi, {K::FReg, static_cast<uint8_t>(i)});
  }
  // A second ABI name for register 8, which is also "s0" and "x8".
  t.add("fp", {K::Reg, 8});
  for (int i = 0; i < 8; ++i)
    if (kRmNames[i]) t.add(kRmNames[i], {K::Rm, static_cast<uint8_t>(i)});
  return t;
}

// Must stay above `kShort`: objects in one file are initialized in the order of their definitions,
// and `kShort` reads this one.
const Table kNames = build();

// Names of two or three characters (nearly every register name) are looked
// up directly by their characters: a letter, then two of [0-9a-z] or none.
constexpr int kChars = 37;  // none, 0-9, a-z
// 0 is kept for "no character", so digits give 1 to 10 and letters 11 to 36. Upper case and
// punctuation give -1.
int char_index(char c) {
  if (c >= '0' && c <= '9') return 1 + (c - '0');
  if (c >= 'a' && c <= 'z') return 11 + (c - 'a');
  return -1;
}
// `slot` holds one-byte indexes into `meanings`. The 130 short names fit; past 255 the index would
// wrap.
struct ShortNames {
  std::vector<NameMeaning> meanings{NameMeaning{}};  // 0: no meaning
  std::vector<uint8_t> slot = std::vector<uint8_t>(26 * kChars * kChars, 0);
};
const ShortNames kShort = [] {
  ShortNames t;
  const auto add = [&](std::string_view n) {
    if (n.size() < 2 || n.size() > 3) return;
    // Not tested for null, so each name passed in must already have been added by `build`.
    const NameMeaning* m = kNames.find(n);
    // "fa0" gives 5 * 1369 + 11 * 37 + 1 = 7253. `lookup_name` must compute the same index.
    const int i = (n[0] - 'a') * kChars * kChars + char_index(n[1]) * kChars + (n.size() == 3 ? char_index(n[2]) : 0);
    t.slot[static_cast<size_t>(i)] = static_cast<uint8_t>(t.meanings.size());
    t.meanings.push_back(*m);
  };
  // Has to cover every short name that `build` adds, because `lookup_name` does not fall back to
  // `kNames` for these lengths.
  for (int i = 0; i < 32; ++i) {
    std::string abi = kIntDebug[i], fabi = kFpDebug[i];
    for (char& c : abi) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (char& c : fabi) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    add("x" + std::to_string(i));
    add("f" + std::to_string(i));
    add(abi);
    add(fabi);
  }
  add("fp");
  for (const char* rm : kRmNames)
    if (rm) add(rm);
  return t;
}();

}  // namespace

const NameMeaning* lookup_name(std::string_view name) {
  if (name.size() == 2 || name.size() == 3) {
    const char c0 = name[0];
    const int c1 = char_index(name[1]);
    const int c2 = name.size() == 3 ? char_index(name[2]) : 0;
    // Rejects names such as "_a" or "A0" before they could form an index outside the table.
    if (c0 < 'a' || c0 > 'z' || c1 < 0 || c2 < 0) return nullptr;
    const uint8_t k = kShort.slot[static_cast<size_t>((c0 - 'a') * kChars * kChars + c1 * kChars + c2)];
    return k == 0 ? nullptr : &kShort.meanings[k];
  }
  return kNames.find(name);
}

// The masks keep the index inside the array for any byte; 32 would read as entry 0.
const char* int_reg_debug_name(IntReg r) { return kIntDebug[r & 31]; }
const char* fp_reg_debug_name(FpReg r) { return kFpDebug[r & 31]; }
const char* rm_debug_name(RoundingMode rm) { return kRmDebug[rm & 7]; }

std::string to_debug(const Operand& op) {
  switch (op.kind) {
    case Operand::Kind::Reg: return std::string("Reg(") + int_reg_debug_name(op.reg) + ")";
    case Operand::Kind::FReg: return std::string("FReg(") + fp_reg_debug_name(op.reg) + ")";
    case Operand::Kind::Imm: return "Imm(" + std::to_string(op.value) + ")";
    case Operand::Kind::Mem:
      return "Mem(" + std::to_string(op.value) + ", " + int_reg_debug_name(op.reg) + ")";
    case Operand::Kind::Symbol: return "Symbol(\"" + std::string(op.text) + "\")";
    case Operand::Kind::Rm: return std::string("Rm(") + rm_debug_name(op.reg) + ")";
  }
  // Each enumerator returns above, so this is reached only by a kind outside the enumeration.
  return {};
}

}  // namespace as::riscv64::types
