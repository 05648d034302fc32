// C's conversions: integer promotions, the usual arithmetic conversions,
// value conversion between any two types, and truth values.
#include <limits>

#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using ast::types::TypeKind;

static bool is_aggregate(const IrType& t) {
  return t.is<IrType::Struct>() || t.is<IrType::Union>() || t.is<IrType::Array>() || t.is<IrType::Function>();
}

int64_t wrap_int(int64_t x, unsigned bits, bool is_unsigned) {
  if (bits >= 64 || bits == 0) return x;
  uint64_t mask = (uint64_t{1} << bits) - 1;
  uint64_t u = static_cast<uint64_t>(x) & mask;
  if (!is_unsigned && (u >> (bits - 1)) & 1) u |= ~mask;
  return static_cast<int64_t>(u);
}

// Values of 2^63 and more fit only an unsigned 64-bit target; narrower
// targets take the low bits of the 64-bit conversion, as the generated code
// does.
int64_t float_to_int(double f, unsigned bits, bool is_unsigned) {
  const double two63 = 9223372036854775808.0;
  if (is_unsigned && bits == 64 && f >= two63 && f < 2 * two63) {
    return static_cast<int64_t>(static_cast<uint64_t>(f));
  }
  const int64_t wide = f >= -two63 && f < two63 ? static_cast<int64_t>(f) : std::numeric_limits<int64_t>::min();
  return wrap_int(wide, bits, is_unsigned);
}

// An unsigned 64-bit value above INT64_MAX converts as half its value (with
// the lowest bit kept sticky for rounding), doubled. Chosen without branches:
// n is 1 exactly for those values. A float target is rounded once, straight
// from the integer: going through double first could round twice.
static Operand u64_to_floating(IrBuilder& b, const Operand& v, const IrType& to) {
  auto bin = [&](BinOpKind k, const IrType& t, Operand l, Operand r) {
    return Operand(b.emit_value(InstructionKind::BinOp{k, t, std::move(l), std::move(r)}));
  };
  IrType i64 = IrType::I64{}, f64 = IrType::F64{};
  Operand n = bin(BinOpKind::LShr, i64, v, Operand::int_(63));
  Operand half = bin(BinOpKind::Or, i64, bin(BinOpKind::LShr, i64, v, Operand::int_(1)),
                     bin(BinOpKind::And, i64, v, Operand::int_(1)));
  Operand mask = bin(BinOpKind::Sub, i64, Operand::int_(0), n);
  Operand x = bin(BinOpKind::Xor, i64, v, bin(BinOpKind::And, i64, bin(BinOpKind::Xor, i64, v, half), mask));
  Operand d = Operand(b.emit_value(InstructionKind::SIToFP{to, x}));
  if (to.is<IrType::F32>()) d = Operand(b.emit_value(InstructionKind::SExt{f64, d}));
  Operand scale = bin(BinOpKind::Add, f64, Operand(b.emit_value(InstructionKind::SIToFP{f64, n})), Operand::float_(1.0));
  Operand r = bin(BinOpKind::Mul, f64, d, scale);
  // Doubling a float is exact, so this narrowing does not round.
  if (to.is<IrType::F32>()) r = Operand(b.emit_value(InstructionKind::Trunc{to, r}));
  return r;
}

// A value of 2^63 or more is reduced by 2^63 before the signed conversion
// and the top bit set again afterwards.
static Operand double_to_u64(IrBuilder& b, const Operand& v) {
  IrType i64 = IrType::I64{}, f64 = IrType::F64{};
  const double two63 = 9223372036854775808.0;
  Operand big = Operand(b.emit_value(InstructionKind::ICmp{CmpPredicate::Sge, f64, v, Operand::float_(two63)}));
  Operand big64 = Operand(b.emit_value(InstructionKind::ZExt{i64, big}));
  Operand bigf = Operand(b.emit_value(InstructionKind::SIToFP{f64, big64}));
  Operand off = Operand(b.emit_value(InstructionKind::BinOp{BinOpKind::Mul, f64, bigf, Operand::float_(two63)}));
  Operand adj = Operand(b.emit_value(InstructionKind::BinOp{BinOpKind::Sub, f64, v, off}));
  Operand i = Operand(b.emit_value(InstructionKind::FPToSI{i64, adj}));
  Operand top = Operand(b.emit_value(InstructionKind::BinOp{BinOpKind::Shl, i64, big64, Operand::int_(63)}));
  return Operand(b.emit_value(InstructionKind::BinOp{BinOpKind::Xor, i64, i, top}));
}

bool IrBuilder::is_unsigned_c_type(const ast::types::Type* ty) {
  if (!ty) return false;
  const ast::types::Type& t = resolve_typedef(*ty);
  const auto* i = t.kind.as<TypeKind::Int>();
  if (!i) return false;
  return i->kind == ast::types::IntKind::Bool || i->signedness == ast::types::Signedness::Unsigned;
}

IrBuilder::TypedValue IrBuilder::promote_value(const TypedValue& v) {
  if (!v.ty->is_integer() || v.ty->int_bits() >= 32) return v;
  return TypedValue{convert_value(v, IrType::I32{}, false), IrType::I32{}, false};
}

std::pair<TyRef, bool> IrBuilder::usual_arithmetic(const TypedValue& a, const TypedValue& b) {
  // float unless a double takes part (`apply_binary` says how float
  // arithmetic is carried out).
  if (a.ty->is_float() || b.ty->is_float()) {
    if (a.ty->is<IrType::F64>() || b.ty->is<IrType::F64>()) return {IrType::F64{}, false};
    return {IrType::F32{}, false};
  }
  auto rank = [](const TypedValue& v) -> std::pair<unsigned, bool> {
    if (!v.ty->is_integer()) return {v.ty->is_pointer() ? 64u : 32u, v.ty->is_pointer()};
    unsigned bits = v.ty->int_bits();
    if (bits < 32) return {32, false};  // every narrower value fits in int
    return {bits, v.is_unsigned};
  };
  auto [abits, auns] = rank(a);
  auto [bbits, buns] = rank(b);
  if (abits == bbits) return {abits == 64 ? TyRef(IrType::I64{}) : TyRef(IrType::I32{}), auns || buns};
  // Different widths: the 64-bit side wins; a signed 64-bit type holds every
  // unsigned 32-bit value.
  bool uns = abits > bbits ? auns : buns;
  return {IrType::I64{}, uns};
}

Operand IrBuilder::convert_value_general(const TypedValue& v, const IrType& to, bool to_unsigned) {
  const IrType& from = *v.ty;
  std::optional<int64_t> k = v.op.as_int();
  // An integer constant is held as its value in its own type, so it is
  // wrapped into the target's range also between types of one width:
  // (int)0xffffffffu is -1, and widens and converts to floating as -1.
  if (k && from.is_integer() && to.is_integer() && !to.is<IrType::I1>()) {
    return Operand::int_(wrap_int(*k, to.int_bits(), to_unsigned));
  }
  if (from.eq(to) || to.is<IrType::Void>() || is_aggregate(to) || is_aggregate(from) ||
      from.is<IrType::Void>()) {
    return v.op;
  }

  if (to.is<IrType::I1>()) return truth_value(v);

  if (to.is_integer()) {
    unsigned tb = to.int_bits();
    if (from.is_integer()) {
      unsigned fb = from.int_bits();
      if (tb < fb) return Operand(emit_value(InstructionKind::Trunc{to, v.op}));
      if (tb == fb) return v.op;
      if (v.is_unsigned || from.is<IrType::I1>()) return Operand(emit_value(InstructionKind::ZExt{to, v.op}));
      return Operand(emit_value(InstructionKind::SExt{to, v.op}));
    }
    if (from.is_float()) {
      if (auto* f = v.op.as<Constant>() ? v.op.as<Constant>()->as<Constant::Float>() : nullptr) {
        return Operand::int_(float_to_int(f->value, tb, to_unsigned));
      }
      if (to_unsigned && tb == 64) {
        return double_to_u64(*this, from.is<IrType::F32>() ? convert_value(v, IrType::F64{}, false) : v.op);
      }
      // An unsigned 32-bit target needs the 64-bit conversion for values
      // above INT_MAX.
      if (to_unsigned && tb == 32) {
        Value wide = emit_value(InstructionKind::FPToSI{IrType::I64{}, v.op});
        return Operand(emit_value(InstructionKind::Trunc{to, Operand(wide)}));
      }
      return Operand(emit_value(InstructionKind::FPToSI{to, v.op}));
    }
    if (from.is_pointer()) {
      if (k) return Operand::int_(wrap_int(*k, tb, to_unsigned));
      return Operand(emit_value(InstructionKind::PtrToInt{to, v.op}));
    }
    return v.op;
  }

  if (to.is_float()) {
    if (from.is_float()) {
      if (v.op.as<Constant>()) return v.op;
      // float <-> double keep their extension and truncation forms.
      if (to.size() > from.size()) return Operand(emit_value(InstructionKind::SExt{to, v.op}));
      return Operand(emit_value(InstructionKind::Trunc{to, v.op}));
    }
    if (from.is_integer() || from.is_pointer()) {
      if (k) {
        // Rounded once, to the target's own precision.
        if (to.is<IrType::F32>()) {
          float f = v.is_unsigned ? static_cast<float>(static_cast<uint64_t>(*k)) : static_cast<float>(*k);
          return Operand::float_(f);
        }
        double d = v.is_unsigned ? static_cast<double>(static_cast<uint64_t>(*k)) : static_cast<double>(*k);
        return Operand::float_(d);
      }
      // Narrow values are promoted first; an unsigned 32-bit value is
      // zero-extended so that it converts as the non-negative number it is.
      TypedValue src = promote_value(v);
      if (src.is_unsigned && src.ty->int_bits() == 64) {
        return u64_to_floating(*this, src.op, to);
      }
      if (src.is_unsigned && src.ty->int_bits() == 32) {
        src = TypedValue{Operand(emit_value(InstructionKind::ZExt{IrType::I64{}, src.op})), IrType::I64{}, false};
      }
      return Operand(emit_value(InstructionKind::SIToFP{to, src.op}));
    }
    return v.op;
  }

  if (to.is_pointer()) {
    if (from.is_pointer()) return v.op;
    if (from.is_integer()) {
      if (k) return v.op;
      Operand wide = convert_value(v, IrType::I64{}, false);
      return Operand(emit_value(InstructionKind::IntToPtr{to, wide}));
    }
    return v.op;
  }
  return v.op;
}

IrBuilder::TypedValue IrBuilder::convert_typed(const TypedValue& v, TyRef to, bool to_unsigned) {
  if (is_aggregate(*to) || to->is<IrType::Void>()) return v;
  return TypedValue{convert_value(v, to, to_unsigned), to, to_unsigned};
}

Operand IrBuilder::truth_value(const TypedValue& v) {
  if (std::optional<int64_t> k = v.op.as_int(); k && (v.ty->is_integer() || v.ty->is_pointer())) {
    return Operand::int_(*k != 0 ? 1 : 0);
  }
  if (v.ty->is<IrType::I1>()) return v.op;
  Operand zero = v.ty->is_float() ? Operand::float_(0.0) : Operand::int_(0);
  return Operand(emit_value(InstructionKind::ICmp{CmpPredicate::Ne, *v.ty, v.op, zero}));
}

common::Res<Operand> IrBuilder::lower_condition(const ast::expr::Expr& expr) {
  auto v = lower_typed(expr);
  if (!v) return common::err(std::move(v).error());
  // Narrow integers and comparison results branch on their value as it is;
  // wider and floating values are compared with zero in their own type.
  if (v->ty->is_integer() && v->ty->int_bits() <= 32) return v->op;
  return truth_value(*v);
}

common::Res<Operand> IrBuilder::lower_expr_as(const ast::expr::Expr& expr, const IrType& to, bool to_unsigned) {
  auto v = lower_typed(expr);
  if (!v) return common::err(std::move(v).error());
  return convert_value(*v, to, to_unsigned);
}

common::Res<Operand> IrBuilder::lower_expr_to(const ast::expr::Expr& expr, const ast::types::Type& to) {
  IrType ir = lower_type(to);
  return lower_expr_as(expr, ir, is_unsigned_c_type(to));
}

}  // namespace ir::builder
