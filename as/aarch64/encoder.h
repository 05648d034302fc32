// A64 instruction encoder: one parsed instruction to 32-bit words and at
// most one pending relocation. Encodings come from one table of mnemonics
// (form, base word, field details); every instruction is one word except
// "mov" of an immediate, which may take up to four.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>

#include "as/aarch64/types.h"
#include "common/result.h"

namespace as::aarch64::encoder {

// Relocation kinds; only the driver knows their ELF numbers.
enum RelocKind : uint8_t {
  kCall26 = 0,        // bl
  kJump26 = 1,        // b
  kAdrPage = 2,       // adrp
  kAddLo12 = 3,       // add/sub :lo12:
  kLdSt64Lo12 = 4,    // 8-byte load/store [x, :lo12:sym]
  kCondBr19 = 5,      // b.cond, cbz, cbnz
  kTstBr14 = 6,       // tbz, tbnz
  kLdSt8Lo12 = 7,
  kLdSt16Lo12 = 8,
  kLdSt32Lo12 = 9,
};

struct PendingRelocation {
  std::string_view symbol;  // a view into the operand's text
  uint64_t offset = 0;      // of the relocated word from the instruction's start
  int64_t addend = 0;
  uint8_t kind = 0;
};

struct EncodeResult {
  uint32_t words[4] = {};
  uint8_t count = 0;  // words written
  bool has_relocation = false;
  // A branch to a name that the label map did not settle: the word's
  // field is zero, and the driver either fills it (a label of the same
  // section, found later) or keeps the relocation.
  bool branch = false;
  PendingRelocation relocation;

  size_t size() const { return 4u * count; }
};

struct LabelPlace {
  size_t section = 0;
  uint64_t offset = 0;
};
using LabelMap = std::unordered_map<std::string_view, LabelPlace>;

// Bytes the instruction takes: 4, or 4 per word of a "mov" immediate. For
// every instruction that `encode` accepts it equals the encoded size.
size_t instruction_size(std::string_view mnemonic, const types::Operand* ops, size_t n);

// Whether `mnemonic` is one the encoder knows.
bool knows(std::string_view mnemonic);

// Encodes one instruction starting at `offset` of section `section`.
// Branches to names of that section found in `labels` are settled here;
// with `labels` null every branch to a name is left pending.
common::Result<void, std::string> encode(std::string_view mnemonic, const types::Operand* ops, size_t n,
                                         const LabelMap* labels, uint64_t offset, size_t section, EncodeResult& out);

// The branch word `word` (field zero) with its field set for a distance of
// `distance` bytes; an error names the mnemonic and the distance when the
// field cannot hold it.
common::Result<uint32_t, std::string> patch_branch(uint32_t word, int64_t distance);

// The bitmask-immediate fields of `value` for a 64-bit (sf 1) or 32-bit
// operation: N << 12 | immr << 6 | imms, or nothing when it has none.
std::optional<uint32_t> encode_logical_imm(uint64_t value, bool sf);

// The words that load `value` into register `rd` (MOVZ, MOVN, ORR of a
// bitmask, or MOVZ then MOVKs); returns their count.
size_t encode_mov_imm(uint64_t value, bool sf, uint32_t rd, uint32_t* words);

// One move-wide instruction of a "mov" that takes more than one word.
struct MoveWide {
  bool keep;       // movk; the first is a movz
  uint16_t imm;
  uint8_t shift;   // lsl #0, #16, #32 or #48
};
// The MOVZ and MOVKs that `encode_mov_imm` makes of `value` (the non-zero
// 16-bit chunks, lowest first); 0 when one instruction moves it, as GNU
// as's "mov" alias does. The code generator writes these, since GNU as
// takes "mov" only for a value one instruction moves.
size_t split_mov_imm(uint64_t value, bool sf, MoveWide* parts);

}  // namespace as::aarch64::encoder
