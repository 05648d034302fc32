// Assembler entry: assembly text to an ELF64 relocatable object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "as/riscv64/encoder.h"
#include "as/riscv64/types.h"
#include "as/stream.h"
#include "as/target.h"
#include "common/result.h"

namespace as::riscv64::assemble {

// The object bytes, or a one-line message naming the first problem.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// The ELF header fields of its objects.
inline constexpr elf::ElfTarget kElf{243, 4};  // EM_RISCV, EF_RISCV_FLOAT_ABI_DOUBLE

// Reads one RISC-V 64 line for the shared stream (`stream::Stream`).
struct Lines {
  static const stream::Isa kIsa;
  static std::string_view strip_comment(std::string_view raw) { return line::strip_comment(raw); }
  common::Result<void, std::string> read(std::string_view text, bool terminated);
  void place(stream::Core& core);

  types::ParsedLine parsed;
  encoder::EncodeResult enc;
  // The number of the next ".Lpcrel_hi" label, counted in the order fed.
  uint64_t pcrel_counter = 0;
};

// Assembles RISC-V 64 text handed over in pieces, as if the pieces were
// one text.
using Stream = stream::Stream<Lines>;

// A new stream behind the driver's interface.
std::unique_ptr<target::Stream> make_stream();

}  // namespace as::riscv64::assemble
