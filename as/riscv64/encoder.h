// RISC-V 64 instruction encoder: one parsed instruction to its 32-bit words
// (RV64IMFD, no compressed forms), the relocations the linker applies to
// them, and the local labels those relocations name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "as/name_index.h"
#include "as/riscv64/types.h"
#include "common/result.h"

namespace as::riscv64::encoder {

template <typename T>
using Res = common::Result<T, std::string>;
using Status = common::Result<void, std::string>;

// Relocation kinds; the driver maps them to ELF relocation types.
enum class RelocKind : uint8_t { CallPlt = 0, PcrelHi20 = 1, PcrelLo12I = 2, Branch = 3, Jal = 4 };

struct PendingRelocation {
  std::string_view symbol;  // empty when `internal`: the result's internal label
  bool internal = false;
  uint8_t offset = 0;  // byte offset of the patched word in the instruction
  int64_t addend = 0;
  RelocKind kind = RelocKind::CallPlt;
};

// "li" takes at most eight words.
constexpr size_t kMaxWords = 8;

// The product of one instruction. Fixed-size: encoding allocates nothing.
struct EncodeResult {
  uint32_t words[kMaxWords];
  uint8_t count = 0;
  PendingRelocation relocs[2];
  uint8_t reloc_count = 0;
  // ".Lpcrel_hi{N}" at the first word, made by "la".
  bool has_label = false;
  char label[32];
  uint8_t label_len = 0;

  size_t size() const { return 4u * count; }
  std::string_view label_name() const { return std::string_view(label, label_len); }
  std::string_view symbol_of(const PendingRelocation& r) const { return r.internal ? label_name() : r.symbol; }
  // The little-endian bytes of the words.
  void write_bytes(uint8_t* out) const;
  std::vector<uint8_t> bytes() const;
};

// Where each label stands, from pass 1.
struct LabelPlace {
  size_t section = 0;
  uint64_t offset = 0;
};
class LabelMap {
 public:
  explicit LabelMap(size_t expected = 0) : names_(expected) {}
  // A later definition of a name replaces the earlier one.
  void set(std::string_view name, LabelPlace place);
  const LabelPlace* find(std::string_view name) const;

 private:
  name_index::NameIndex names_;
  std::vector<LabelPlace> places_;
};

// The mnemonic's number for the calls below, or kUnknown.
constexpr uint16_t kUnknown = 0xFFFF;
uint16_t lookup(std::string_view mnemonic);
// The mnemonic of a number that `lookup` gave.
std::string_view mnemonic_of(uint16_t op);

// The words and relocations of an instruction at `offset` of `section`.
// Branches to a label of the same section are resolved from `labels`;
// without labels every branch and jump comes back with a BRANCH or JAL
// relocation and a zero offset field, for the caller to settle with
// `branch_field`. "la" takes its label's number from `pcrel_counter` and
// advances it.
Status encode(uint16_t op, std::string_view mnemonic, const types::Operand* ops, size_t n, const LabelMap* labels,
              uint64_t offset, size_t section, uint64_t& pcrel_counter, EncodeResult& out);
// The offset field of a branch (`kind` Branch) or jump (Jal) that goes
// `delta` bytes, or a message naming the mnemonic when it does not fit.
Status branch_field(RelocKind kind, std::string_view mnemonic, int64_t delta, uint32_t& field);

// The same by mnemonic (unknown mnemonics: "unsupported mnemonic: {mn}").
Res<EncodeResult> encode(std::string_view mnemonic, const std::vector<types::Operand>& ops, const LabelMap& labels,
                         uint64_t offset, size_t section, uint64_t& pcrel_counter);

// The words that load `value` into register `rd` ("li"); returns their number.
size_t li_words(types::IntReg rd, int64_t value, uint32_t* words);

}  // namespace as::riscv64::encoder
