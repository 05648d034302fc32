/*
 * Renders an IR module as text by appending to a single string that is passed down through the
 * calls. print_module writes string constants, then globals, then functions, and print_function
 * descends through print_block to print_instruction and print_terminator. Operands in instructions
 * and terminators go through append_operand, which hands constants to format_constant, the same
 * routine that spells global initializers. Output follows the order of the containers in the
 * module, and no state survives a call except the text itself.
 */
#include "ir/printer.h"

#include <charconv>
#include <cmath>

namespace ir::printer {

using namespace ::ir::ir;

namespace {

// An operand that is not a value is taken to be a constant: the second branch dereferences without
// a check, so a third operand kind would need its own branch here.
void append_operand(std::string& out, const Operand& op) {
  if (const Value* v = op.as_value()) {
    v->fmt(out);
  } else {
    out += format_constant(*op.as<Constant>());
  }
}

void append_conversion(std::string& out, const char* mnemonic, const Operand& value, const IrType& to_ty) {
  out += mnemonic;
  out += ' ';
  append_operand(out, value);
  out += " to ";
  to_ty.fmt(out);
}

// `size` is in bytes, so 2 gives "i16". The value is printed as signed: size 1 with value -1 gives
// "i8 -1".
void append_int(std::string& out, uint8_t size, int64_t value) {
  out += 'i';
  out += std::to_string(8 * size);
  out += ' ';
  out += std::to_string(value);
}

// "i32 5", "f64 1.5", "ptr @g+4", "ptr @.str.0", "zero 8"; a run of
// integers as one "i32 5" each.
void append_piece(std::string& out, const InitPiece& p) {
  if (const auto* i = p.as<InitPiece::Int>()) {
    append_int(out, i->size, i->value);
  } else if (const auto* f = p.as<InitPiece::Float>()) {
    out += f->size == 4 ? "f32 " : "f64 ";
    // format_constant picks digits for a double whatever the piece's size, so an "f32" may show
    // more digits than a float needs.
    out += format_constant(Constant::float_(f->value));
  } else if (const auto* a = p.as<InitPiece::Address>()) {
    out += "ptr @";
    // An empty global name means the address is that of a string constant. The name built from its
    // id must match the label print_module gives that string.
    out += a->global.empty() ? ".str." + std::to_string(a->string_id) : a->global.str();
    // Only a positive addend needs an explicit sign, since to_string supplies the minus: -4 gives
    // "@g-4", and 0 adds nothing.
    if (a->addend > 0) out += '+';
    if (a->addend != 0) out += std::to_string(a->addend);
  } else if (const auto* r = p.as<InitPiece::Ints>()) {
    for (size_t k = 0; k < r->count(); ++k) {
      if (k) out += ", ";
      append_int(out, r->size, r->at(k));
    }
  } else {
    out += "zero ";
    out += std::to_string(p.as<InitPiece::Zero>()->size);
  }
}

}  // namespace

std::string escape_string(std::string_view bytes) {
  static const char hex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(bytes.size());
  for (char ch : bytes) {
    // Plain char may be signed; without the conversion a byte such as 0xE9 could be negative and
    // index outside `hex`. A newline, 0x0A, comes out as "\0A".
    auto b = static_cast<unsigned char>(ch);
    if (b >= 0x20 && b <= 0x7E && b != '"' && b != '\\') {
      out += ch;
    } else {
      out += '\\';
      out += hex[b >> 4];
      out += hex[b & 0xF];
    }
  }
  return out;
}

std::string format_constant(const Constant& constant) {
  if (const Constant::Int* i = constant.as<Constant::Int>()) return std::to_string(i->value);
  if (const Constant::Float* f = constant.as<Constant::Float>()) {
    double d = f->value;
    // NaN and the infinities are settled before to_chars so that their spelling is fixed here; the
    // sign of a NaN is dropped.
    if (std::isnan(d)) return "NaN";
    if (std::isinf(d)) return d < 0 ? "-inf" : "inf";
    // Shortest round-trip digits, never in exponent form: 1e21 needs 22
    // characters, 5e-324 about 330; 400 covers every double.
    char buf[400];
    auto res = std::to_chars(buf, buf + sizeof buf, d, std::chars_format::fixed);
    // to_chars writes no terminating NUL, so the end comes from res.ptr. A whole number has no
    // decimal point: 1.0 gives "1", the same text as the integer 1.
    return std::string(buf, res.ptr);
  }
  if (constant.is<Constant::Null>()) return "null";
  return "undef";
}

std::string format_operand(const Operand& operand) {
  std::string out;
  append_operand(out, operand);
  return out;
}

void IrPrinter::print_instruction(std::string& out, const Instruction& inst) {
  using K = InstructionKind;
  out += "    ";
  if (inst.result) {
    inst.result->fmt(out);
    out += " = ";
  }
  const K& kind = inst.kind;
  if (const K::Alloca* a = kind.as<K::Alloca>()) {
    out += "alloca ";
    a->ty.fmt(out);
  } else if (const K::Load* l = kind.as<K::Load>()) {
    out += "load ";
    l->ty.fmt(out);
    out += ", ";
    // The type appears twice, first as what is loaded and then as the pointee: a type printed as
    // i32 gives "load i32, i32* " before the address. A store writes a plain "ptr" instead.
    l->ty.fmt(out);
    out += "* ";
    append_operand(out, l->ptr);
  } else if (const K::Store* s = kind.as<K::Store>()) {
    out += "store ";
    s->ty.fmt(out);
    out += ' ';
    append_operand(out, s->value);
    out += ", ptr ";
    append_operand(out, s->ptr);
  } else if (const K::BinOp* b = kind.as<K::BinOp>()) {
    out += binop_text(b->op);
    out += ' ';
    b->ty.fmt(out);
    out += ' ';
    append_operand(out, b->lhs);
    out += ", ";
    append_operand(out, b->rhs);
  } else if (const K::ICmp* c = kind.as<K::ICmp>()) {
    out += "icmp ";
    out += predicate_text(c->pred);
    out += ' ';
    c->ty.fmt(out);
    out += ' ';
    append_operand(out, c->lhs);
    out += ", ";
    append_operand(out, c->rhs);
  } else if (const K::Call* call = kind.as<K::Call>()) {
    out += "call ";
    call->ret_ty.fmt(out);
    out += " @";
    // The callee is dereferenced unchecked, so it must be set before a call is printed.
    out += *call->callee;
    out += '(';
    for (std::size_t i = 0; i < call->args.size(); ++i) {
      if (i) out += ", ";
      append_operand(out, call->args[i]);
    }
    out += ')';
  } else if (const K::StringAddr* sa = kind.as<K::StringAddr>()) {
    out += "getelementptr @.str.";
    out += std::to_string(sa->id);
  } else if (const K::GlobalAddr* ga = kind.as<K::GlobalAddr>()) {
    out += "getglobaladdr @";
    out += ga->name;
  } else if (const K::GetElementPtr* gep = kind.as<K::GetElementPtr>()) {
    out += "getelementptr ";
    append_operand(out, gep->base);
    for (const Operand& idx : gep->indices) {
      out += ", ";
      append_operand(out, idx);
    }
  } else if (kind.is_conversion()) {
    // Conversions share one layout, and the tag picks the mnemonic. The value and target type may
    // be dereferenced because is_conversion() was tested first.
    append_conversion(out, conversion_text(kind.tag()), *kind.conversion_value(), *kind.conversion_type());
  }
  out += '\n';
}

void IrPrinter::print_terminator(std::string& out, const Terminator& term) {
  using T = Terminator;
  out += "    ";
  if (const T::Ret* r = term.as<T::Ret>()) {
    if (r->value) {
      out += "ret ";
      append_operand(out, *r->value);
    } else {
      out += "ret void";
    }
  } else if (const T::Br* b = term.as<T::Br>()) {
    out += "br label %";
    out += b->target;
  } else if (const T::CondBr* c = term.as<T::CondBr>()) {
    out += "br i1 ";
    append_operand(out, c->cond);
    out += ", label %";
    out += c->then_label;
    out += ", label %";
    out += c->else_label;
  } else {
    out += "unreachable";
  }
  out += '\n';
}

void IrPrinter::print_block(std::string& out, const BasicBlock& block) {
  out += block.label;
  out += ":\n";
  for (const Instruction& inst : block.instructions) print_instruction(out, inst);
  // The terminator is optional, so a block without one prints just its label and instructions.
  if (block.terminator) print_terminator(out, *block.terminator);
}

void IrPrinter::print_function(std::string& out, const Function& function) {
  out += function.is_declaration ? "declare " : "define ";
  function.return_type.fmt(out);
  out += " @";
  out += function.name;
  out += '(';
  for (std::size_t i = 0; i < function.params.size(); ++i) {
    if (i) out += ", ";
    function.params[i].second.fmt(out);
    out += " %";
    out += function.params[i].first;
  }
  // A declaration ends after its parameter list, with no braces, and its blocks are not looked at.
  if (function.is_declaration) {
    out += ")\n";
    return;
  }
  out += ") {\n";
  for (const BasicBlock& block : function.blocks) print_block(out, block);
  out += "}\n";
}

std::string IrPrinter::print_module(const Module& module) {
  std::string out;
  if (!module.string_constants.empty()) {
    for (const StringConstant& s : module.string_constants) {
      out += "@.str.";
      out += std::to_string(s.id);
      out += " = private constant [";
      // The length counts raw bytes, not escaped characters, plus one for the NUL written after
      // the text: "hi" gives [3 x i8] c"hi\00".
      out += std::to_string(s.value.size() + 1);
      out += " x i8] c\"";
      out += escape_string(s.value);
      out += "\\00\"\n";
    }
    out += '\n';
  }
  if (!module.globals.empty()) {
    for (const Global& g : module.globals) {
      out += '@';
      out += g.name;
      out += " = global ";
      g.ty.fmt(out);
      // An initializer takes precedence over `data`; a global with neither prints only its name
      // and type.
      if (g.initializer) {
        out += ' ';
        out += format_constant(*g.initializer);
      } else if (!g.data.empty()) {
        out += " { ";
        for (size_t i = 0; i < g.data.size(); ++i) {
          if (i) out += ", ";
          append_piece(out, g.data[i]);
        }
        out += " }";
      }
      out += '\n';
    }
    out += '\n';
  }
  for (const Function& f : module.functions) {
    print_function(out, f);
    out += '\n';
  }
  return out;
}

}  // namespace ir::printer
