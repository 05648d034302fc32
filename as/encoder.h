// x86-64 instruction encoder: one mnemonic with its operands to bytes and
// pending relocations. Every form has a fixed length, so the size of an
// instruction never depends on where its labels are.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "as/types.h"
#include "common/result.h"

namespace as::encoder {

// kind 0: RIP-relative memory reference (R_X86_64_PC32);
// kind 1: jmp/jcc/call target not resolved here (R_X86_64_PLT32).
struct PendingRelocation {
  std::string symbol;
  uint64_t offset = 0;  // from the instruction's first byte
  int64_t addend = 0;
  uint8_t kind = 0;
};

struct EncodeResult {
  std::vector<uint8_t> bytes;
  std::vector<PendingRelocation> relocations;
};

// Label name -> (section index, offset in that section).
using LabelMap = std::unordered_map<std::string, std::pair<size_t, uint64_t>>;

common::Result<EncodeResult, std::string> encode(std::string_view mnemonic, const std::vector<types::Operand>& operands,
                                                 const LabelMap& labels, uint64_t offset, size_t section);

// The encoded length, with the same errors as `encode`.
common::Result<size_t, std::string> instruction_size(std::string_view mnemonic,
                                                     const std::vector<types::Operand>& operands);

}  // namespace as::encoder
