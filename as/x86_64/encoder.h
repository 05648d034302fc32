// x86-64 instruction encoder: one mnemonic with its operands to bytes and
// pending relocations. Every form has a fixed length, so the size of an
// instruction never depends on where its labels are.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "as/x86_64/types.h"
#include "common/result.h"

namespace as::x86_64::encoder {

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

// Where a label stands: section index and offset in that section.
struct LabelPlace {
  size_t section = 0;
  uint64_t offset = 0;
};

// One encoded instruction, held without allocation (the longest is 15
// bytes, and no form needs more than one relocation). The symbol of the
// relocation is a view into the operand it came from.
struct Encoded {
  uint8_t bytes[16] = {};
  uint8_t size = 0;
  bool has_relocation = false;
  std::string_view symbol;
  uint64_t reloc_offset = 0;  // from the instruction's first byte
  int64_t addend = 0;
  uint8_t kind = 0;
};

// Condition names and the low nibble of their condition code: set names
// take second opcode byte 0x90 + cc, jump names 0x80 + cc.
struct CondName {
  const char* name;
  uint8_t cc;
};
inline constexpr CondName kSetNames[] = {
    {"sete", 0x4},  {"setz", 0x4},   {"setne", 0x5}, {"setnz", 0x5},  {"setl", 0xC},  {"setnge", 0xC},
    {"setle", 0xE}, {"setng", 0xE},  {"setg", 0xF},  {"setnle", 0xF}, {"setge", 0xD}, {"setnl", 0xD},
    {"setb", 0x2},  {"setc", 0x2},   {"setnae", 0x2}, {"setbe", 0x6}, {"setna", 0x6}, {"seta", 0x7},
    {"setnbe", 0x7}, {"setae", 0x3}, {"setnb", 0x3}, {"setnc", 0x3},  {"setp", 0xA},  {"setnp", 0xB},
};
inline constexpr CondName kJumpNames[] = {
    {"je", 0x4},  {"jz", 0x4},   {"jne", 0x5}, {"jnz", 0x5},  {"jl", 0xC}, {"jnge", 0xC},
    {"jle", 0xE}, {"jng", 0xE},  {"jg", 0xF},  {"jnle", 0xF}, {"jge", 0xD}, {"jnl", 0xD},
    {"jb", 0x2},  {"jnae", 0x2}, {"ja", 0x7},  {"jnbe", 0x7}, {"jp", 0xA},  {"jnp", 0xB},
};

// Whether `mnemonic` is one the encoder knows.
bool knows(std::string_view mnemonic);

// The encoder behind `encode`, on operands that are
// views. `target` is where the label named by operand 0 stands, when the
// caller knows it: a jmp/jcc/call to a label of `section` is then resolved
// here; with no target it gets a kind-1 relocation and a zero field.
common::Result<void, std::string> encode_into(std::string_view mnemonic, std::span<const types::OperandView> operands,
                                              const LabelPlace* target, uint64_t offset, size_t section,
                                              Encoded& out);

}  // namespace as::x86_64::encoder
