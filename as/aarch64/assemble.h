// AArch64 assembler entry: assembly text to an ELF64 relocatable object
// for EM_AARCH64.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "as/aarch64/encoder.h"
#include "as/aarch64/parser.h"
#include "as/aarch64/types.h"
#include "as/stream.h"
#include "as/target.h"
#include "common/result.h"

namespace as::aarch64::assemble {

// The object bytes, or a one-line message naming the first problem: a bad
// line ("line {n}: ...") before any problem of encoding, and among those
// the one of the earliest line.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// The ELF header fields of its objects.
inline constexpr elf::ElfTarget kElf{183, 0};  // EM_AARCH64

// Reads one AArch64 line for the shared stream (`stream::Stream`).
struct Lines {
  static const stream::Isa kIsa;
  static std::string_view strip_comment(std::string_view raw) { return parser::strip_comment(raw); }
  common::Result<void, std::string> read(std::string_view text, bool terminated);
  void place(stream::Core& core);

  types::ParsedLine parsed;
  encoder::EncodeResult enc;
};

// Assembles AArch64 text handed over in pieces, as if the pieces were one
// text, with the precedence of problems of `assemble`.
using Stream = stream::Stream<Lines>;

// A new stream behind the driver's interface.
std::unique_ptr<target::Stream> make_stream();

}  // namespace as::aarch64::assemble
