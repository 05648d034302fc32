#include "codegen/asm.h"

#include <string.h>

namespace codegen::asm_ {

std::string escape_string_for_asm(std::string_view text) {
  std::string r;
  r.reserve(text.size() + 8);
  // Escaping per byte is the same as per character: every byte of a
  // multi-byte UTF-8 sequence is above 0x7F and gets its octal escape.
  for (unsigned char c : text) {
    switch (c) {
      case '\t': r += "\\t"; break;
      case '\n': r += "\\n"; break;
      case '\r': r += "\\r"; break;
      case '"': r += "\\\""; break;
      case '\\': r += "\\\\"; break;
      default:
        if (c >= 0x20 && c <= 0x7E) {
          r += static_cast<char>(c);
        } else {
          r += '\\';
          r += static_cast<char>('0' + ((c >> 6) & 7));
          r += static_cast<char>('0' + ((c >> 3) & 7));
          r += static_cast<char>('0' + (c & 7));
        }
    }
  }
  return r;
}

void AsmPrinter::grow(std::size_t n) {
  // Room is made a small block at a time, zeroed just before it is written;
  // the capacity reserved up front usually holds the whole text.
  constexpr std::size_t kBlock = 1024;
  if (sink_ && len_ >= spill_at_) spill();
  out_.resize(len_ + (n > kBlock ? n : kBlock));
}

void AsmPrinter::spill() {
  // Only whole lines go: a reader takes the end of a piece as the end of a line.
  const void* nl = ::memrchr(out_.data(), '\n', len_);
  if (nl == nullptr) return;
  const std::size_t cut = static_cast<std::size_t>(static_cast<const char*>(nl) - out_.data()) + 1;
  std::string rest;
  rest.reserve(spill_at_ + 1024);
  rest.assign(out_.data() + cut, len_ - cut);
  out_.resize(cut);
  sink_(std::move(out_));
  out_ = std::move(rest);
  len_ = out_.size();
}

void AsmPrinter::inst_operands(std::string_view mn, std::initializer_list<std::string_view> operands) {
  put(std::string_view("\t"), mn);
  std::string_view sep = "\t";
  for (std::string_view op : operands) {
    put(sep, op);
    sep = ", ";
  }
  put(std::string_view("\n"));
}

void AsmPrinter::inst3(std::string_view mn, std::string_view a, std::string_view b, std::string_view c) {
  inst_operands(mn, {a, b, c});
}

void AsmPrinter::inst4(std::string_view mn, std::string_view a, std::string_view b, std::string_view c,
                       std::string_view d) {
  inst_operands(mn, {a, b, c, d});
}

void AsmPrinter::string_literal(std::string_view lbl, std::string_view text) {
  label(lbl);
  put(std::string_view("\t.string\t\""), std::string_view(escape_string_for_asm(text)), std::string_view("\"\n"));
}

}  // namespace codegen::asm_
