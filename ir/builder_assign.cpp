// Assignment, compound assignment and the increments: one address, one load
// where the old value is needed, the arithmetic of the binary operator, the
// conversion back to the target's type, one store.
#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;
using ast::expr::UnaryOp;
using ast::types::TypeKind;
using TV = IrBuilder::TypedValue;

namespace {

// Where a store goes and in what type.
struct Target {
  Operand addr;
  TyRef ty;
  bool is_unsigned = false;
  const FieldInfo* bitfield = nullptr;
};

int64_t low_bits(unsigned w) { return w >= 64 ? -1 : static_cast<int64_t>((uint64_t{1} << w) - 1); }

}  // namespace

const FieldInfo* IrBuilder::member_field(const Expr& e) {
  if (const auto* m = e.kind.as<ExprKind::Member>()) {
    if (!m->object->ty) return nullptr;
    return find_field(*m->object->ty, m->field);
  }
  if (const auto* m = e.kind.as<ExprKind::PtrMember>()) {
    if (!m->object->ty) return nullptr;
    const auto* p = resolve_typedef(*m->object->ty).kind.as<TypeKind::Pointer>();
    if (!p) return nullptr;
    return find_field(*p->pointee, m->field);
  }
  return nullptr;
}

// The address and store type of an assignment target; nothing when the
// target is not assignable.
static common::Res<std::optional<Target>> assign_target(IrBuilder& b, const Expr& x) {
  using R = std::optional<Target>;
  bool uns = b.is_unsigned_c_type(x.ty);
  if (x.kind.is<ExprKind::Index>()) {
    auto a = b.get_lvalue_addr(x);
    if (!a) return common::err(std::move(a).error());
    return R(Target{*a, b.keep(b.get_lvalue_type(x)), uns, nullptr});
  }
  if (const auto* un = x.kind.as<ExprKind::Unary>()) {
    if (un->op != UnaryOp::Deref) return R();
    TyRef ty = b.keep(b.get_lvalue_type(x));
    auto p = b.lower_expr(*un->operand);
    if (!p) return common::err(std::move(p).error());
    return R(Target{*p, ty, uns, nullptr});
  }
  if (const auto* id = x.kind.as<ExprKind::Ident>()) {
    if (auto it = b.locals.find(id->name); it != b.locals.end()) {
      bool u = it->second.c_ty ? b.is_unsigned_c_type(it->second.c_ty) : b.is_unsigned_c_type(x.ty);
      return R(Target{Operand(it->second.slot), it->second.ty, u, nullptr});
    }
    if (auto it = b.globals.find(id->name); it != b.globals.end()) {
      TyRef ty = b.keep(it->second.ty);
      Value a = b.emit_value(InstructionKind::GlobalAddr{id->name.str()});
      return R(Target{Operand(a), ty, uns, nullptr});
    }
    return R();
  }
  if (x.kind.is<ExprKind::Member>() || x.kind.is<ExprKind::PtrMember>()) {
    const FieldInfo* f = b.member_field(x);
    if (f && f->bitfield) {
      auto a = b.get_lvalue_addr(x);
      if (!a) return common::err(std::move(a).error());
      return R(Target{*a, IrType::I32{}, uns, f});
    }
    auto a = b.get_lvalue_addr(x);
    if (!a) return R();
    TyRef ty = x.ty ? b.keep(b.lower_type(*x.ty)) : TyRef(IrType::I32{});
    return R(Target{*a, ty, uns, nullptr});
  }
  return R();
}

// The current value of the target, as C reads it.
static TV load_target(IrBuilder& b, const Target& t) {
  if (t.bitfield) return b.read_bitfield(t.addr, *t.bitfield);
  Value v = b.emit_value(InstructionKind::Load{*t.ty, t.addr});
  return TV{Operand(v), t.ty, t.is_unsigned};
}

// Stores `v` (already of the target's type) and gives the value the
// assignment expression has.
static TV store_target(IrBuilder& b, const Target& t, TV v) {
  if (!t.bitfield) {
    b.emit(InstructionKind::Store{*t.ty, v.op, t.addr});
    return v;
  }
  unsigned bit = t.bitfield->bitfield->first, w = t.bitfield->bitfield->second;
  int64_t m = low_bits(w);
  int64_t keep = ~static_cast<int64_t>(static_cast<uint64_t>(m) << bit);
  Value unit = b.emit_value(InstructionKind::Load{IrType::I32{}, t.addr});
  Value kept = b.emit_value(InstructionKind::BinOp{BinOpKind::And, IrType::I32{}, Operand(unit), Operand::int_(keep)});
  Value field = b.emit_value(InstructionKind::BinOp{BinOpKind::And, IrType::I32{}, v.op, Operand::int_(m)});
  Value placed = b.emit_value(InstructionKind::BinOp{BinOpKind::Shl, IrType::I32{}, Operand(field), Operand::int_(bit)});
  Value merged = b.emit_value(InstructionKind::BinOp{BinOpKind::Or, IrType::I32{}, Operand(kept), Operand(placed)});
  b.emit(InstructionKind::Store{IrType::I32{}, Operand(merged), t.addr});
  // The expression's value is the field's new value: the stored bits, sign
  // extended for a signed field. A constant that fits is that constant. A
  // field narrower than an int is read as an int, unsigned ones too.
  bool is_signed = t.bitfield->is_signed;
  if (std::optional<int64_t> k = v.op.as_int()) {
    int64_t lo = is_signed ? -(int64_t{1} << (w - 1)) : 0;
    int64_t hi = is_signed ? (int64_t{1} << (w - 1)) - 1 : m;
    if (w >= 32 || (*k >= lo && *k <= hi)) return TV{v.op, IrType::I32{}, !is_signed && w >= 32};
  }
  if (!is_signed || w >= 32) return TV{Operand(field), IrType::I32{}, !is_signed && w >= 32};
  Value up = b.emit_value(InstructionKind::BinOp{BinOpKind::Shl, IrType::I32{}, Operand(field), Operand::int_(32 - w)});
  Value down = b.emit_value(InstructionKind::BinOp{BinOpKind::AShr, IrType::I32{}, Operand(up), Operand::int_(32 - w)});
  return TV{Operand(down), IrType::I32{}, false};
}

// A chain a = b = ... = v nests to the right, and each link lowers its
// value first: the last value is lowered, then the links are finished from
// the innermost out by a loop, so the chain's length is not bounded by the
// stack. The code comes out as from the recursion.
common::Res<TV> IrBuilder::lower_assign(const Expr& e) {
  const auto value_of = [](const Expr* link) { return link->kind.as<ExprKind::Assign>()->value.get(); };
  std::vector<const Expr*> inner;  // the links under `e`, outermost first
  const Expr* cur = value_of(&e);
  for (; cur->kind.is<ExprKind::Assign>(); cur = value_of(cur)) inner.push_back(cur);
  auto v = lower_typed(*cur);
  for (size_t i = inner.size(); i-- > 0 && v;) v = assign_value(*inner[i], std::move(*v));
  if (!v) return v;
  return assign_value(e, std::move(*v));
}

// The rest of an assignment once its value is lowered.
common::Res<TV> IrBuilder::assign_value(const Expr& e, TV&& lowered) {
  const auto& as = *e.kind.as<ExprKind::Assign>();
  if (!as.op && as.target->ty) {
    // Every struct or union value is lowered to the address of an object
    // holding it: the target gets a copy of its bytes, and the assignment's
    // own value is the target object.
    IrType ty = lower_type(*as.target->ty);
    if (ty.is<IrType::Struct>() || ty.is<IrType::Union>()) {
      const Operand src = std::move(lowered.op);
      auto target = assign_target(*this, *as.target);
      if (!target) return common::err(std::move(target).error());
      if (!*target) return TV{src, keep(std::move(ty)), false};
      copy_bytes((*target)->addr, src, (*target)->ty->size());
      return TV{(*target)->addr, (*target)->ty, false};
    }
  }
  auto target = assign_target(*this, *as.target);
  if (!target) return common::err(std::move(target).error());
  // A target that cannot be stored to leaves the value as it is.
  if (!*target) return std::move(lowered);
  const Target& t = **target;

  TV value = std::move(lowered);
  if (as.op) {
    TV old = load_target(*this, t);
    auto n = apply_binary(*as.op, std::move(old), std::move(value));
    if (!n) return common::err(std::move(n).error());
    value = std::move(*n);
  }
  // A _Bool bit-field takes 0 or 1, as a _Bool does.
  if (t.bitfield && t.bitfield->is_bool) value = convert_typed(value, IrType::I1{}, true);
  TV r = store_target(*this, t, convert_typed(value, t.ty, t.is_unsigned));
  // A double constant stored to a float is rounded by the store; the
  // assignment's own value is that float too.
  if (const Constant* c = r.op.as<Constant>(); c && c->is<Constant::Float>() && r.ty->is<IrType::F32>()) {
    r.op = Operand::float_(static_cast<float>(c->as<Constant::Float>()->value));
  }
  return r;
}

common::Res<TV> IrBuilder::lower_incdec(const Expr& x, bool increment, bool post) {
  const FieldInfo* field = member_field(x);
  if (field && field->bitfield) {
    // A bit-field goes through the read-modify-write of its unit.
    auto target = assign_target(*this, x);
    if (!target) return common::err(std::move(target).error());
    const Target& t = **target;
    TV old = load_target(*this, t);
    auto n = apply_binary(increment ? BinaryOp::Add : BinaryOp::Sub, old, TV{Operand::int_(1), IrType::I32{}, false});
    if (!n) return common::err(std::move(n).error());
    TV next = t.bitfield->is_bool ? convert_typed(*n, IrType::I1{}, true) : *n;
    TV stored = store_target(*this, t, convert_typed(next, IrType::I32{}, false));
    return post ? old : stored;
  }

  auto a = get_lvalue_addr(x);
  if (!a) return common::err(std::move(a).error());
  TyRef ty = keep(get_lvalue_type(x));
  bool uns = is_unsigned_c_type(x.ty);
  if (const auto* id = x.kind.as<ExprKind::Ident>()) {
    if (auto it = locals.find(id->name); it != locals.end() && it->second.c_ty) uns = is_unsigned_c_type(it->second.c_ty);
  }
  Value old = emit_value(InstructionKind::Load{*ty, *a});
  if (ty->is<IrType::I1>()) {
    // _Bool: the sum converts back by comparison with zero.
    auto n = apply_binary(increment ? BinaryOp::Add : BinaryOp::Sub, TV{Operand(old), ty, true},
                          TV{Operand::int_(1), IrType::I32{}, false});
    if (!n) return common::err(std::move(n).error());
    Operand nb = convert_value(*n, ty, true);
    emit(InstructionKind::Store{*ty, nb, *a});
    return TV{post ? Operand(old) : nb, ty, true};
  }
  // Pointers step by their element size, floating values by 1.0.
  Operand step = Operand::int_(1);
  if (ty->is_float()) {
    step = Operand::float_(1.0);
  } else if (const auto* p = ty->as<IrType::Ptr>()) {
    uint64_t s = p->pointee->size();
    step = Operand::int_(int64_t(s == 0 ? 1 : s));
  }
  BinOpKind k = increment ? BinOpKind::Add : BinOpKind::Sub;
  if (!post && ty->is<IrType::F32>()) {
    // The new value is the expression's value: the float sum, computed in
    // double and rounded like every float operation.
    auto n = apply_binary(increment ? BinaryOp::Add : BinaryOp::Sub, TV{Operand(old), ty, false},
                          TV{step, IrType::F32{}, false});
    if (!n) return common::err(std::move(n).error());
    emit(InstructionKind::Store{*ty, n->op, *a});
    return std::move(*n);
  }
  Value n = emit_value(InstructionKind::BinOp{k, *ty, Operand(old), step});
  emit(InstructionKind::Store{*ty, Operand(n), *a});
  return TV{Operand(post ? old : n), ty, uns};
}

}  // namespace ir::builder
