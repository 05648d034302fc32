#include "codegen/asm.h"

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

void AsmPrinter::directive(std::string_view name) {
  out_ += "\t.";
  out_ += name;
  out_ += '\n';
}

void AsmPrinter::directive_with_arg(std::string_view name, std::string_view arg) {
  out_ += "\t.";
  out_ += name;
  out_ += '\t';
  out_ += arg;
  out_ += '\n';
}

void AsmPrinter::label(std::string_view name) {
  out_ += name;
  out_ += ":\n";
}

void AsmPrinter::global_label(std::string_view name) {
  out_ += "\t.globl\t";
  out_ += name;
  out_ += '\n';
  label(name);
}

void AsmPrinter::inst(std::string_view mn) {
  out_ += '\t';
  out_ += mn;
  out_ += '\n';
}

void AsmPrinter::inst_operands(std::string_view mn, std::initializer_list<std::string_view> operands) {
  out_ += '\t';
  out_ += mn;
  char sep = '\t';
  for (std::string_view op : operands) {
    out_ += sep;
    if (sep == ',') out_ += ' ';
    out_ += op;
    sep = ',';
  }
  out_ += '\n';
}

void AsmPrinter::inst1(std::string_view mn, std::string_view a) {
  out_ += '\t';
  out_ += mn;
  out_ += '\t';
  out_ += a;
  out_ += '\n';
}

void AsmPrinter::inst2(std::string_view mn, std::string_view a, std::string_view b) {
  out_ += '\t';
  out_ += mn;
  out_ += '\t';
  out_ += a;
  out_ += std::string_view(", ");
  out_ += b;
  out_ += '\n';
}

void AsmPrinter::inst3(std::string_view mn, std::string_view a, std::string_view b, std::string_view c) {
  inst_operands(mn, {a, b, c});
}

void AsmPrinter::inst4(std::string_view mn, std::string_view a, std::string_view b, std::string_view c,
                       std::string_view d) {
  inst_operands(mn, {a, b, c, d});
}

void AsmPrinter::comment(std::string_view text) {
  out_ += "\t# ";
  out_ += text;
  out_ += '\n';
}

void AsmPrinter::newline() { out_ += '\n'; }

void AsmPrinter::raw(std::string_view text) {
  out_ += text;
  out_ += '\n';
}

void AsmPrinter::string_literal(std::string_view lbl, std::string_view text) {
  label(lbl);
  out_ += "\t.string\t\"";
  out_ += escape_string_for_asm(text);
  out_ += "\"\n";
}

}  // namespace codegen::asm_
