// Expression lowering: literals, names, operators, calls, element and member
// reads, casts, sizeof and comma lists. Every value carries its C type
// (IR type and signedness) so that each operation is done in the type that
// C's promotions and usual arithmetic conversions give it.
#include <limits>

#include "ast/constant.h"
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

bool is_struct_or_union(const IrType& t) { return t.is<IrType::Struct>() || t.is<IrType::Union>(); }

// Arrays name their first element's address when used as a value.
IrType decay(const IrType& t) {
  if (const auto* a = t.as<IrType::Array>()) return IrType::ptr(*a->element);
  return t;
}

bool fits_int32(int64_t v) {
  return v >= std::numeric_limits<int32_t>::min() && v <= std::numeric_limits<int32_t>::max();
}

// Size of a pointer's target for scaling; void and unknown step by one byte.
uint64_t pointee_size(const IrType& ptr) {
  const auto* p = ptr.as<IrType::Ptr>();
  if (!p) return 1;
  uint64_t s = p->pointee->size();
  return s == 0 ? 1 : s;
}

common::Error sem(std::string msg, common::span::Span span) {
  return common::Error::semantic(std::move(msg), span);
}

}  // namespace

common::Res<Operand> IrBuilder::lower_expr(const Expr& expr) {
  auto v = lower_typed(expr);
  if (!v) return common::err(std::move(v).error());
  return std::move(v->op);
}

// ---------------------------------------------------------------- binary

common::Res<TV> IrBuilder::apply_binary(BinaryOp op, TV l, TV r) {
  bool lp = l.ty->is_pointer(), rp = r.ty->is_pointer();
  // An operand in the common type `ty`. Floating values are held and
  // computed as doubles, so a float operation takes its operands converted
  // to float and widened, and its result is rounded back to float: for +, -,
  // * and / that rounding gives exactly the float operation's result, as
  // double has more than twice float's precision.
  auto operand = [&](const TV& v, const IrType& ty, bool uns) {
    Operand o = convert_value(v, ty, uns);
    if (!ty.is<IrType::F32>()) return o;
    return convert_value(TV{std::move(o), IrType::F32{}, false}, IrType::F64{}, false);
  };

  // Pointer arithmetic: the integer side widens to 64 bits by its own
  // signedness and is scaled by the element size.
  if ((op == BinaryOp::Add || op == BinaryOp::Sub) && lp != rp && (lp || op == BinaryOp::Add)) {
    TV& ptr = lp ? l : r;
    TV& idx = lp ? r : l;
    uint64_t size = pointee_size(*ptr.ty);
    Operand n = convert_value(idx, IrType::I64{}, idx.is_unsigned);
    if (size > 1) n = Operand(emit_value(InstructionKind::BinOp{BinOpKind::Mul, IrType::I64{}, n, Operand::int_(int64_t(size))}));
    BinOpKind k = op == BinaryOp::Add ? BinOpKind::Add : BinOpKind::Sub;
    Operand lhs = lp ? ptr.op : n;
    Operand rhs = lp ? n : ptr.op;
    Value sum = emit_value(InstructionKind::BinOp{k, IrType::I64{}, lhs, rhs});
    return TV{Operand(sum), ptr.ty, false};
  }
  if (op == BinaryOp::Sub && lp && rp) {
    uint64_t size = pointee_size(*l.ty);
    Operand d = Operand(emit_value(InstructionKind::BinOp{BinOpKind::Sub, IrType::I64{}, l.op, r.op}));
    if (size > 1) d = Operand(emit_value(InstructionKind::BinOp{BinOpKind::SDiv, IrType::I64{}, d, Operand::int_(int64_t(size))}));
    return TV{d, IrType::I64{}, false};
  }

  bool is_cmp = op == BinaryOp::Eq || op == BinaryOp::Ne || op == BinaryOp::Lt || op == BinaryOp::Gt ||
                op == BinaryOp::Le || op == BinaryOp::Ge;
  if (is_cmp) {
    TyRef ty;
    bool uns = false;
    Operand a = l.op, b = r.op;
    if (lp || rp) {
      // Addresses compare as unsigned 64-bit numbers.
      ty = lp ? l.ty : r.ty;
      uns = true;
      a = convert_value(l, ty, false);
      b = convert_value(r, ty, false);
    } else {
      auto [t, u] = usual_arithmetic(l, r);
      ty = t;
      uns = u && !t->is_float();
      a = operand(l, *ty, u);
      b = operand(r, *ty, u);
      if (ty->is<IrType::F32>()) ty = IrType::F64{};
    }
    CmpPredicate p = CmpPredicate::Eq;
    switch (op) {
      case BinaryOp::Eq: p = CmpPredicate::Eq; break;
      case BinaryOp::Ne: p = CmpPredicate::Ne; break;
      case BinaryOp::Lt: p = uns ? CmpPredicate::Ult : CmpPredicate::Slt; break;
      case BinaryOp::Gt: p = uns ? CmpPredicate::Ugt : CmpPredicate::Sgt; break;
      case BinaryOp::Le: p = uns ? CmpPredicate::Ule : CmpPredicate::Sle; break;
      default: p = uns ? CmpPredicate::Uge : CmpPredicate::Sge; break;
    }
    return TV{Operand(emit_value(InstructionKind::ICmp{p, *ty, a, b})), IrType::I32{}, false};
  }

  if (op == BinaryOp::Shl || op == BinaryOp::Shr) {
    TV pl = promote_value(l);
    if (pl.ty->is_integer()) {
      Operand count = convert_value(r, pl.ty, r.is_unsigned);
      BinOpKind k = op == BinaryOp::Shl ? BinOpKind::Shl : pl.is_unsigned ? BinOpKind::LShr : BinOpKind::AShr;
      return TV{Operand(emit_value(InstructionKind::BinOp{k, *pl.ty, pl.op, count})), pl.ty, pl.is_unsigned};
    }
  }

  auto [ty, uns] = usual_arithmetic(l, r);
  Operand a = operand(l, *ty, uns);
  Operand b = operand(r, *ty, uns);
  bool fl = ty->is_float();
  BinOpKind k = BinOpKind::Add;
  switch (op) {
    case BinaryOp::Add: k = BinOpKind::Add; break;
    case BinaryOp::Sub: k = BinOpKind::Sub; break;
    case BinaryOp::Mul: k = BinOpKind::Mul; break;
    case BinaryOp::Div: k = (uns && !fl) ? BinOpKind::UDiv : BinOpKind::SDiv; break;
    case BinaryOp::Mod: k = (uns && !fl) ? BinOpKind::URem : BinOpKind::SRem; break;
    case BinaryOp::BitAnd: k = BinOpKind::And; break;
    case BinaryOp::BitOr: k = BinOpKind::Or; break;
    case BinaryOp::BitXor: k = BinOpKind::Xor; break;
    case BinaryOp::Shl: k = BinOpKind::Shl; break;
    case BinaryOp::Shr: k = uns ? BinOpKind::LShr : BinOpKind::AShr; break;
    default: break;
  }
  if (ty->is<IrType::F32>()) {
    Value wide = emit_value(InstructionKind::BinOp{k, IrType::F64{}, a, b});
    return TV{Operand(emit_value(InstructionKind::Trunc{IrType::F32{}, Operand(wide)})), ty, false};
  }
  return TV{Operand(emit_value(InstructionKind::BinOp{k, *ty, a, b})), ty, uns && !fl};
}

// ---------------------------------------------------------------- members

TV IrBuilder::read_bitfield(Operand unit_addr, const FieldInfo& field) {
  unsigned b = field.bitfield->first, w = field.bitfield->second;
  Value unit = emit_value(InstructionKind::Load{IrType::I32{}, unit_addr});
  if (field.is_signed && w < 32) {
    // Move the field to the top of the unit, then shift it back down
    // arithmetically so that its sign fills the upper bits.
    Operand top = Operand(unit);
    if (32 - b - w > 0) {
      top = Operand(emit_value(InstructionKind::BinOp{BinOpKind::Shl, IrType::I32{}, top, Operand::int_(32 - b - w)}));
    }
    Value v = emit_value(InstructionKind::BinOp{BinOpKind::AShr, IrType::I32{}, top, Operand::int_(32 - w)});
    return TV{Operand(v), IrType::I32{}, false};
  }
  int64_t mask = w >= 64 ? -1 : static_cast<int64_t>((uint64_t{1} << w) - 1);
  Value x = emit_value(InstructionKind::BinOp{BinOpKind::LShr, IrType::I32{}, Operand(unit), Operand::int_(b)});
  Value v = emit_value(InstructionKind::BinOp{BinOpKind::And, IrType::I32{}, Operand(x), Operand::int_(mask)});
  // Narrower unsigned fields promote to int; a full 32-bit one stays unsigned.
  return TV{Operand(v), IrType::I32{}, !field.is_signed && w >= 32};
}

TV IrBuilder::read_member(Operand addr, const FieldInfo& field, const Expr& member_expr) {
  if (field.bitfield) return read_bitfield(addr, field);
  // An array member names its storage.
  if (field.ty.is<IrType::Array>()) return TV{addr, keep(decay(field.ty)), false};
  if (is_struct_or_union(field.ty)) return TV{addr, keep(field.ty), false};
  Value v = emit_value(InstructionKind::Load{field.ty, addr});
  return TV{Operand(v), keep(field.ty), is_unsigned_c_type(member_expr.ty)};
}

// ---------------------------------------------------------------- calls

static const ast::types::FunctionType* function_type(IrBuilder& b, const Expr& callee) {
  if (!callee.ty) return nullptr;
  const auto* f = b.resolve_typedef(*callee.ty).kind.as<TypeKind::Function>();
  return f ? &*f->func : nullptr;
}

common::Error IrBuilder::unknown_name(const Expr& e, const std::string& name, std::string_view context) {
  if (function_type(*this, e))
    return sem("function '" + name + "' used as a value (function pointers are not supported)", e.span);
  return sem("undeclared identifier '" + name + "'" + std::string(context), e.span);
}


ir::Operand IrBuilder::widen_across_call(const Operand& v, const IrType& ty, bool is_unsigned) {
  if (!ty.is_integer() || ty.int_bits() > 32) return v;
  Operand w = ty.int_bits() == 32 ? v : promote_value(TypedValue{v, keep(ty), is_unsigned}).op;
  // A 32-bit constant is written sign-extended, as some targets' 64-bit
  // registers carry 32-bit values that way; only its low half counts on
  // the others.
  if (std::optional<int64_t> k = w.as_int()) return Operand::int_(static_cast<int32_t>(*k));
  return w;
}

static common::Res<TV> lower_call(IrBuilder& b, const Expr& e, const ExprKind::Call& call) {
  const auto* name = call.callee->kind.as<ExprKind::Ident>();
  // Only named functions can be called; a variable holding a function's
  // address is outside the accepted language.
  const ast::types::FunctionType* ft = name ? function_type(b, *call.callee) : nullptr;
  if (!ft) {
    return common::err(sem("called object is not a function", call.callee->span));
  }
  IrType ret = b.lower_type(ft->return_type);
  if (is_struct_or_union(ret)) return common::err(sem("passing a struct or union by value is not supported", e.span));

  // A lone `void` means no parameters.
  size_t nparams = ft->params.size();
  if (nparams == 1 && b.lower_type(ft->params[0]).is<IrType::Void>()) nparams = 0;

  std::vector<Operand> args;
  args.reserve(call.args.size());
  for (size_t i = 0; i < call.args.size(); ++i) {
    auto v = b.lower_typed(call.args[i]);
    if (!v) return common::err(std::move(v).error());
    if (is_struct_or_union(*v->ty)) {
      return common::err(sem("passing a struct or union by value is not supported", call.args[i].span));
    }
    if (i < nparams) {
      const ast::types::Type& pt = b.resolve_typedef(ft->params[i]);
      IrType pir = b.lower_type(pt);
      if (const auto* arr = pt.kind.as<TypeKind::Array>()) pir = IrType::ptr(b.lower_type(*arr->element));
      if (is_struct_or_union(pir)) {
        return common::err(sem("passing a struct or union by value is not supported", call.args[i].span));
      }
      const bool uns = b.is_unsigned_c_type(pt);
      Operand a = b.convert_value(*v, pir, uns);
      // A float parameter takes its argument in single precision, which the
      // back ends read from the argument's type; a bare constant has none.
      if (pir.is<IrType::F32>() && a.as<Constant>()) a = Operand(b.emit_value(InstructionKind::Trunc{pir, a}));
      a = b.widen_across_call(a, pir, uns);
      args.push_back(std::move(a));
    } else {
      // Default argument promotions: small integers to int, float to double.
      IrBuilder::TypedValue p = b.promote_value(*v);
      if (p.ty->is<IrType::F32>()) p = b.convert_typed(p, IrType::F64{}, false);
      args.push_back(p.op);
    }
  }
  TyRef ret_ref = b.keep(ret);
  Value r = b.emit_value(InstructionKind::Call{std::move(ret), name->name.str(), std::move(args), ft->is_variadic,
                                                        static_cast<uint32_t>(nparams)});
  return TV{Operand(r), ret_ref, b.is_unsigned_c_type(ft->return_type)};
}

// ---------------------------------------------------------------- casts

// An explicit cast keeps one conversion instruction per cast, also for
// constants, choosing the instruction that gives C's result.
static TV cast_value(IrBuilder& b, const TV& v, TyRef to_ref, bool to_uns) {
  const IrType& from = *v.ty;
  const IrType& to = *to_ref;
  auto conv = [&](auto kind) { return Operand(b.emit_value(InstructionKind(kind))); };
  if (to.is<IrType::I1>() && !from.is<IrType::Void>()) {
    return TV{b.truth_value(v), to_ref, true};
  }
  if (to.is_float() && (from.is_integer() || from.is_pointer())) {
    // A signed conversion reads an unsigned 64-bit constant of 2^63 or more
    // as negative; that one is folded to its value instead.
    if (auto k = v.op.as_int(); k && !(v.is_unsigned && from.is_integer() && from.int_bits() == 64 && *k < 0)) {
      return TV{conv(InstructionKind::SIToFP{to, v.op}), to_ref, false};
    }
    return TV{b.convert_value(v, to, to_uns), to_ref, false};
  }
  if (from.is_float() && to.is_integer()) return TV{b.convert_value(v, to, to_uns), to_ref, to_uns};
  if (to.is_pointer() && from.is_integer()) {
    Operand x = v.op.as_int() ? v.op : b.convert_value(v, IrType::I64{}, v.is_unsigned);
    return TV{conv(InstructionKind::IntToPtr{to, x}), to_ref, false};
  }
  if (from.is_pointer() && to.is_integer()) return TV{conv(InstructionKind::PtrToInt{to, v.op}), to_ref, to_uns};
  uint64_t ts = to.size(), fs = from.size();
  if (ts > fs) {
    if (from.is_integer() && (v.is_unsigned || from.is<IrType::I1>())) {
      return TV{conv(InstructionKind::ZExt{to, v.op}), to_ref, to_uns};
    }
    return TV{conv(InstructionKind::SExt{to, v.op}), to_ref, to_uns};
  }
  if (ts < fs) return TV{conv(InstructionKind::Trunc{to, v.op}), to_ref, to_uns};
  return TV{conv(InstructionKind::Bitcast{to, v.op}), to_ref, to_uns};
}

// ---------------------------------------------------------------- dispatch

bool IrBuilder::lowers_link_first(const Expr& e) {
  const ExprKind& k = e.kind;
  if (const auto* b = k.as<ExprKind::Binary>()) return b->op != BinaryOp::LogicalAnd && b->op != BinaryOp::LogicalOr;
  if (k.is<ExprKind::Member>() || k.is<ExprKind::PtrMember>()) return true;
  // i[p] lowers the pointer, its index operand, first.
  if (const auto* ix = k.as<ExprKind::Index>()) return !index_operands_swapped(*ix);
  return false;
}

common::Res<TV> IrBuilder::lower_typed(const Expr& e) {
  if (!lowered_links_.empty() && lowered_links_.back().first == &e) {
    TV v = std::move(lowered_links_.back().second);
    lowered_links_.pop_back();
    return v;
  }
  // A flat chain (a + b + c, p->a->b, a[1][2]) nests to the left: lower its
  // links innermost first with a loop, each handing its value to the next,
  // so that the chain's length is not bounded by the stack. The code comes
  // out in the same order as from the recursion.
  const Expr* link = lowers_link_first(e) ? ast::expr::chain_link(e)->get() : nullptr;
  if (!link || !lowers_link_first(*link)) return lower_node(e);
  const size_t spine_base = link_spine_.size(), links_base = lowered_links_.size();
  for (const Expr* cur = link; lowers_link_first(*cur); cur = ast::expr::chain_link(*cur)->get())
    link_spine_.push_back(cur);
  // A long chain of a function whose tree is freed once lowered goes as it
  // is lowered (see release_operands).
  const bool release = release_statements_ && link_spine_.size() - spine_base >= kReleasedChainLinks;
  while (link_spine_.size() > spine_base) {
    const Expr* cur = link_spine_.back();
    link_spine_.pop_back();
    auto v = lower_node(*cur);
    if (!v) {
      link_spine_.resize(spine_base);
      lowered_links_.erase(lowered_links_.begin() + static_cast<std::ptrdiff_t>(links_base), lowered_links_.end());
      return v;
    }
    lowered_links_.emplace_back(cur, std::move(*v));
    if (release) release_operands(*cur, link_spine_.size() > spine_base ? *link_spine_.back() : e);
  }
  return lower_node(e);
}

common::Res<TV> IrBuilder::lower_node(const Expr& e) {
  const ExprKind& kind = e.kind;

  if (const auto* lit = kind.as<ExprKind::IntLiteral>()) {
    auto t = ast::expr::literal_type(*lit);
    return TV{Operand::int_(lit->value), ast::expr::is_long(t) ? TyRef(IrType::I64{}) : TyRef(IrType::I32{}),
              ast::expr::is_unsigned(t)};
  }
  if (const auto* lit = kind.as<ExprKind::FloatLiteral>()) {
    return TV{Operand::float_(lit->value), lit->single ? TyRef(IrType::F32{}) : TyRef(IrType::F64{}), false};
  }
  if (const auto* lit = kind.as<ExprKind::CharLiteral>()) {
    return TV{Operand::int_(ast::expr::char_literal_value(*lit)), IrType::I32{}, false};
  }
  if (const auto* lit = kind.as<ExprKind::StringLiteral>()) {
    uint64_t id = string_counter++;
    module.string_constants.push_back(StringConstant{lit->value, id});
    return TV{Operand(emit_value(InstructionKind::StringAddr{id})), keep(IrType::ptr(IrType::I8{})), false};
  }
  if (const auto* id = kind.as<ExprKind::Ident>()) {
    if (auto it = locals.find(id->name); it != locals.end()) {
      const LocalVar& lv = it->second;
      if (lv.ty->is<IrType::Array>()) return TV{Operand(lv.slot), keep(decay(*lv.ty)), false};
      // A struct or union value is always the address of its object.
      if (is_struct_or_union(*lv.ty)) return TV{Operand(lv.slot), lv.ty, false};
      Value v = emit_value(InstructionKind::Load{*lv.ty, Operand(lv.slot)});
      // Each holder is asked in place: a conditional between the two would
      // copy the declared type into a new holder. No binding changes inside
      // an expression, so the local's own type is referred to.
      return TV{Operand(v), lv.ty, lv.c_ty ? is_unsigned_c_type(lv.c_ty) : is_unsigned_c_type(e.ty)};
    }
    if (auto it = enum_constants.find(id->name); it != enum_constants.end()) {
      const int64_t v = it->second;
      const bool as_unsigned = ast::constant::unsigned_enumerator(v);
      return TV{Operand::int_(v), fits_int32(v) || as_unsigned ? TyRef(IrType::I32{}) : TyRef(IrType::I64{}),
                as_unsigned};
    }
    if (auto it = globals.find(id->name); it != globals.end()) {
      const IrType& ty = it->second.ty;
      Value addr = emit_value(InstructionKind::GlobalAddr{id->name.str()});
      if (ty.is<IrType::Array>()) return TV{Operand(addr), keep(decay(ty)), false};
      if (is_struct_or_union(ty)) return TV{Operand(addr), keep(ty), false};
      Value v = emit_value(InstructionKind::Load{ty, Operand(addr)});
      return TV{Operand(v), keep(ty), is_unsigned_c_type(it->second.c_type)};
    }
    return common::err(unknown_name(e, id->name.str(), ""));
  }
  if (const auto* bin = kind.as<ExprKind::Binary>()) {
    if (bin->op == BinaryOp::LogicalAnd || bin->op == BinaryOp::LogicalOr) {
      auto r = lower_logical(e);
      if (!r) return common::err(std::move(r).error());
      return TV{std::move(*r), IrType::I32{}, false};
    }
    auto l = lower_typed(*bin->left);
    if (!l) return common::err(std::move(l).error());
    auto r = lower_typed(*bin->right);
    if (!r) return common::err(std::move(r).error());
    // An int literal shifted by 32 or more has no value in C; it is done in
    // long, giving the value the source spells out (`1 << 40`).
    if (const auto* lit = bin->left->kind.as<ExprKind::IntLiteral>();
        lit && bin->op == BinaryOp::Shl && ast::expr::literal_type(*lit) == ast::expr::IntLiteralType::Int) {
      std::optional<int64_t> count = r->op.as_int();
      if (count && *count >= 32 && *count < 63 && lit->value >= 0) l->ty = IrType::I64{};
    }
    return apply_binary(bin->op, std::move(*l), std::move(*r));
  }
  if (const auto* un = kind.as<ExprKind::Unary>()) {
    const Expr& x = *un->operand;
    switch (un->op) {
      case UnaryOp::AddrOf: {
        auto a = get_lvalue_addr(x);
        if (!a) return common::err(std::move(a).error());
        IrType ty = IrType::ptr(get_lvalue_type(x));
        if (e.ty) {
          IrType rec = lower_type(*e.ty);
          if (rec.is_pointer()) ty = std::move(rec);
        }
        return TV{std::move(*a), keep(std::move(ty)), false};
      }
      case UnaryOp::Deref: {
        auto p = lower_typed(x);
        if (!p) return common::err(std::move(p).error());
        TyRef elem = p->ty->is_pointer() ? keep(*p->ty->as<IrType::Ptr>()->pointee) : keep(get_deref_element_type(x));
        if (elem->is<IrType::Array>()) return TV{p->op, keep(decay(*elem)), false};
        if (elem->is<IrType::Void>() || is_struct_or_union(*elem)) return TV{p->op, elem, false};
        Value v = emit_value(InstructionKind::Load{*elem, p->op});
        return TV{Operand(v), elem, is_unsigned_c_type(e.ty)};
      }
      default: break;
    }
    auto v = lower_typed(x);
    if (!v) return common::err(std::move(v).error());
    if (un->op == UnaryOp::Neg) {
      if (v->ty->is_float()) {
        // A float stays float: negation is exact, so the double that the
        // back ends compute is the float's negation.
        const bool single = v->ty->is<IrType::F32>();
        Operand d = single ? v->op : convert_value(*v, IrType::F64{}, false);
        // 0.0 - x turns +0.0 into +0.0; -0.0 - x negates every value. A
        // non-zero constant keeps the plain form, which is exact for it.
        double zero = -0.0;
        if (const auto* c = d.as<Operand::Constant>()) {
          if (const auto* f = c->as<Constant::Float>(); f && f->value != 0.0) zero = 0.0;
          if (const auto* i = c->as<Constant::Int>(); i && i->value != 0) zero = 0.0;
        }
        TyRef t = single ? TyRef(IrType::F32{}) : TyRef(IrType::F64{});
        Value r = emit_value(InstructionKind::BinOp{BinOpKind::Sub, *t, Operand::float_(zero), d});
        return TV{Operand(r), t, false};
      }
      TV p = promote_value(*v);
      Value r = emit_value(InstructionKind::BinOp{BinOpKind::Sub, *p.ty, Operand::int_(0), p.op});
      return TV{Operand(r), p.ty, p.is_unsigned};
    }
    if (un->op == UnaryOp::Not) {
      Operand zero = v->ty->is_float() ? Operand::float_(0.0) : Operand::int_(0);
      TyRef ty = v->ty->is_float() || v->ty->is_integer() || v->ty->is_pointer() ? v->ty : TyRef(IrType::I32{});
      Value r = emit_value(InstructionKind::ICmp{CmpPredicate::Eq, *ty, v->op, zero});
      return TV{Operand(r), IrType::I32{}, false};
    }
    TV p = promote_value(*v);  // BitNot
    Value r = emit_value(InstructionKind::BinOp{BinOpKind::Xor, *p.ty, p.op, Operand::int_(-1)});
    return TV{Operand(r), p.ty, p.is_unsigned};
  }
  if (const auto* call = kind.as<ExprKind::Call>()) return lower_call(*this, e, *call);
  if (kind.is<ExprKind::Index>()) {
    auto a = element_address(e);
    if (!a) return common::err(std::move(a).error());
    auto& [addr, elem] = *a;
    if (elem.is<IrType::Array>()) return TV{addr, keep(decay(elem)), false};
    if (is_struct_or_union(elem)) return TV{addr, keep(std::move(elem)), false};
    TyRef ty = keep(std::move(elem));
    Value v = emit_value(InstructionKind::Load{*ty, addr});
    return TV{Operand(v), ty, is_unsigned_c_type(e.ty)};
  }
  if (kind.is<ExprKind::Member>() || kind.is<ExprKind::PtrMember>()) {
    auto a = member_address(e);
    if (!a) return common::err(std::move(a).error());
    return read_member(a->first, *a->second, e);
  }
  if (kind.is<ExprKind::PostIncrement>()) return lower_incdec(*kind.as<ExprKind::PostIncrement>()->operand, true, true);
  if (kind.is<ExprKind::PostDecrement>()) return lower_incdec(*kind.as<ExprKind::PostDecrement>()->operand, false, true);
  if (kind.is<ExprKind::PreIncrement>()) return lower_incdec(*kind.as<ExprKind::PreIncrement>()->operand, true, false);
  if (kind.is<ExprKind::PreDecrement>()) return lower_incdec(*kind.as<ExprKind::PreDecrement>()->operand, false, false);
  if (const auto* cast = kind.as<ExprKind::Cast>()) {
    auto v = lower_typed(*cast->expr);
    if (!v) return common::err(std::move(v).error());
    auto written = lower_written_type(*cast->ty, e.span);
    if (!written) return common::err(std::move(written).error());
    TyRef to = keep(std::move(*written));
    bool to_uns = is_unsigned_c_type(*cast->ty);
    if (v->ty->eq(*to)) return TV{convert_value(*v, *to, to_uns), to, to_uns};
    return cast_value(*this, *v, to, to_uns);
  }
  if (const auto* so = kind.as<ExprKind::SizeofType>()) {
    auto t = lower_written_type(*so->ty, e.span);
    if (!t) return common::err(std::move(t).error());
    return TV{Operand::int_(int64_t(t->size())), IrType::I64{}, true};
  }
  if (const auto* so = kind.as<ExprKind::SizeofExpr>()) {
    return TV{Operand::int_(int64_t(sizeof_operand(*so->operand))), IrType::I64{}, true};
  }
  if (kind.is<ExprKind::Conditional>()) return lower_conditional(e);
  if (const auto* comma = kind.as<ExprKind::Comma>()) {
    TV last{Operand::int_(0), IrType::I32{}, false};
    for (const Expr& x : comma->exprs) {
      auto v = lower_typed(x);
      if (!v) return common::err(std::move(v).error());
      last = std::move(*v);
    }
    return last;
  }
  if (kind.is<ExprKind::Assign>()) return lower_assign(e);
  return common::err(sem("unsupported expression in IR lowering: " + ast::expr::debug(kind), e.span));
}

}  // namespace ir::builder
