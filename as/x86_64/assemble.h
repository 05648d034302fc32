// Assembler entry: assembly text to an ELF64 relocatable object.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "as/stream.h"
#include "as/target.h"
#include "as/x86_64/encoder.h"
#include "as/x86_64/types.h"
#include "common/result.h"

// The two-pass x86-64 driver. Both passes run in one walk over the text,
// line by line; branch fields are settled at the end, once every label is
// placed. The text may come in pieces (`Stream`).
namespace as::x86_64::assemble {

// The object bytes, or a one-line message naming the first problem.
common::Result<std::vector<uint8_t>, std::string> assemble(std::string_view text);

// The ELF header fields of its objects.
inline constexpr elf::ElfTarget kElf{62, 0};  // EM_X86_64

// Reads one x86-64 instruction line for the shared stream (`stream::Stream`).
struct Lines {
  static const stream::Isa kIsa;
  static std::string_view strip_comment(std::string_view raw) { return line::strip_comment(raw); }
  common::Result<void, std::string> read(std::string_view text, bool terminated);
  void place(stream::Core& core);

  types::ParsedLineView parsed;
  encoder::Encoded enc;
};

// Assembles x86-64 text handed over in pieces, as if the pieces were one
// text. Problems rank: a bad line first (the first one fed), then the
// first sizing problem, then the first writing problem.
using Stream = stream::Stream<Lines>;

// A new stream behind the driver's interface.
std::unique_ptr<target::Stream> make_stream();

}  // namespace as::x86_64::assemble
