// Short-circuit and conditional lowering: &&, || and ?: evaluate an operand
// only under a condition, so they make blocks and pass their result through
// a stack slot (the IR has no phi).
#include "common/undo.h"
#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;
using ast::expr::UnaryOp;
using ast::types::TypeKind;
using TV = IrBuilder::TypedValue;

// && starts from 0 and goes on to its right operand when the left holds;
// || starts from 1 and goes on when the left fails. A chain a && b && c
// nests to the left: each link's slot is made on the way down, then the
// links are finished innermost first, each branching on the value of the
// one inside it, in the order the recursion would give.
common::Res<Operand> IrBuilder::lower_logical(const Expr& e) {
  const common::undo::SizeGuard restore(logical_spine_);
  const size_t base = restore.size();
  const Expr* cur = &e;
  for (;;) {
    const auto* bin = cur->kind.as<ExprKind::Binary>();
    if (!bin || (bin->op != BinaryOp::LogicalAnd && bin->op != BinaryOp::LogicalOr)) break;
    const bool is_and = bin->op == BinaryOp::LogicalAnd;
    Value slot = emit_value(InstructionKind::Alloca{IrType::I32{}});
    emit(InstructionKind::Store{IrType::I32{}, Operand::int_(is_and ? 0 : 1), Operand(slot)});
    logical_spine_.push_back(LogicalLink{cur, slot});
    cur = bin->left.get();
  }
  auto l = lower_condition(*cur);
  if (!l) return l;
  while (logical_spine_.size() > base) {
    const LogicalLink link = logical_spine_.back();
    logical_spine_.pop_back();
    const auto& bin = *link.expr->kind.as<ExprKind::Binary>();
    const bool is_and = bin.op == BinaryOp::LogicalAnd;
    std::string rhs_label = new_label(is_and ? "and_rhs" : "or_rhs");
    std::string end_label = new_label(is_and ? "and_end" : "or_end");
    if (is_and) {
      branch_on(*l, rhs_label, end_label);
    } else {
      branch_on(*l, end_label, rhs_label);
    }
    open_block(std::move(rhs_label));
    auto r = lower_typed(*bin.right);
    if (!r) return common::err(std::move(r).error());
    // The right operand is compared with zero in its own type.
    TyRef ty = r->ty->is_integer() || r->ty->is_float() || r->ty->is_pointer() ? r->ty : TyRef(IrType::I32{});
    Operand zero = ty->is_float() ? Operand::float_(0.0) : Operand::int_(0);
    Value c = emit_value(InstructionKind::ICmp{CmpPredicate::Ne, *ty, r->op, zero});
    emit(InstructionKind::Store{IrType::I32{}, Operand(c), Operand(link.slot)});
    jump_to(end_label);
    open_block(std::move(end_label));
    l = Operand(emit_value(InstructionKind::Load{IrType::I32{}, Operand(link.slot)}));
  }
  return l;
}

// The C type of an expression, found without emitting anything. Leaves take
// their recorded types; operators follow the same rules as their lowering.
// Memoized, so asking for nested conditionals stays linear.
std::pair<IrType, bool> IrBuilder::static_type(const Expr& e) {
  if (auto it = static_type_memo.find(&e); it != static_type_memo.end()) return it->second;
  // A long chain (a + b + c nests to the left, c1 ? a : c2 ? b : ... to the
  // right): find its links' types innermost first, so that each asks only
  // for a memoized operand.
  const auto next_link = [&e](const Expr& x) -> const Expr* {
    if (x.kind.v.index() != e.kind.v.index()) return nullptr;
    if (const auto* b = x.kind.as<ExprKind::Binary>()) return b->left.get();
    if (const auto* c = x.kind.as<ExprKind::Conditional>()) return c->else_expr.get();
    return nullptr;
  };
  if (const Expr* first = next_link(e)) {
    std::vector<const Expr*> spine;
    for (const Expr* cur = first; next_link(*cur) && !static_type_memo.count(cur); cur = next_link(*cur))
      spine.push_back(cur);
    for (size_t i = spine.size(); i-- > 0;) static_type(*spine[i]);
  }
  auto recorded = [&]() -> std::pair<IrType, bool> {
    if (!e.ty) return {IrType::I32{}, false};
    IrType t = lower_type(*e.ty);
    if (const auto* a = t.as<IrType::Array>()) t = IrType::ptr(*a->element);
    return {t, is_unsigned_c_type(e.ty)};
  };
  auto promoted = [](std::pair<IrType, bool> t) -> std::pair<IrType, bool> {
    if (t.first.is_integer() && t.first.int_bits() < 32) return {IrType::I32{}, false};
    return t;
  };
  std::pair<IrType, bool> r;
  const ExprKind& k = e.kind;
  if (const auto* lit = k.as<ExprKind::IntLiteral>()) {
    auto t = ast::expr::literal_type(*lit);
    r = {ast::expr::is_long(t) ? IrType(IrType::I64{}) : IrType(IrType::I32{}), ast::expr::is_unsigned(t)};
  } else if (const auto* fl = k.as<ExprKind::FloatLiteral>()) {
    r = {fl->single ? IrType(IrType::F32{}) : IrType(IrType::F64{}), false};
  } else if (k.is<ExprKind::CharLiteral>()) {
    r = {IrType::I32{}, false};
  } else if (k.is<ExprKind::StringLiteral>()) {
    r = {IrType::ptr(IrType::I8{}), false};
  } else if (k.is<ExprKind::SizeofExpr>() || k.is<ExprKind::SizeofType>()) {
    r = {IrType::I64{}, true};
  } else if (const FieldInfo* f = member_field(e); f && f->bitfield) {
    // A bit-field narrower than int is read as an int, like read_bitfield.
    r = {IrType::I32{}, !f->is_signed && f->bitfield->second >= 32};
  } else if (const auto* bin = k.as<ExprKind::Binary>()) {
    auto l = static_type(*bin->left);
    auto rt = static_type(*bin->right);
    switch (bin->op) {
      case BinaryOp::Eq: case BinaryOp::Ne: case BinaryOp::Lt: case BinaryOp::Gt: case BinaryOp::Le:
      case BinaryOp::Ge: case BinaryOp::LogicalAnd: case BinaryOp::LogicalOr:
        r = {IrType::I32{}, false};
        break;
      case BinaryOp::Shl: case BinaryOp::Shr:
        r = promoted(l);
        break;
      default:
        if (l.first.is_pointer() && rt.first.is_pointer()) {
          r = {IrType::I64{}, false};
        } else if (l.first.is_pointer()) {
          r = l;
        } else if (rt.first.is_pointer()) {
          r = rt;
        } else {
          auto [t, u] = usual_arithmetic(TV{Operand::int_(0), TyRef::of(l.first), l.second},
                                         TV{Operand::int_(0), TyRef::of(rt.first), rt.second});
          r = {*t, u};
        }
    }
  } else if (const auto* un = k.as<ExprKind::Unary>()) {
    if (un->op == UnaryOp::Not) {
      r = {IrType::I32{}, false};
    } else if (un->op == UnaryOp::Neg || un->op == UnaryOp::BitNot) {
      auto t = static_type(*un->operand);
      r = t.first.is_float() ? std::pair<IrType, bool>{t.first, false} : promoted(t);
    } else {
      r = recorded();
    }
  } else if (const auto* c = k.as<ExprKind::Conditional>()) {
    auto a = static_type(*c->then_expr);
    auto b = static_type(*c->else_expr);
    if (a.first.is_pointer()) {
      r = a;
    } else if (b.first.is_pointer()) {
      r = b;
    } else if ((a.first.is_integer() || a.first.is_float()) && (b.first.is_integer() || b.first.is_float())) {
      auto [t, u] = usual_arithmetic(TV{Operand::int_(0), TyRef::of(a.first), a.second},
                                     TV{Operand::int_(0), TyRef::of(b.first), b.second});
      r = {*t, u};
    } else {
      r = a;
    }
  } else if (const auto* comma = k.as<ExprKind::Comma>()) {
    r = comma->exprs.empty() ? std::pair<IrType, bool>{IrType::I32{}, false} : static_type(comma->exprs.back());
  } else {
    r = recorded();
  }
  static_type_memo.emplace(&e, r);
  return r;
}

// A chain c1 ? a : c2 ? b : ... : z nests to the right: a loop lowers its
// links from the outermost in, up to each link's else block, then finishes
// them (the store of the else value, the end block and its load) from the
// innermost out. The code comes out as from a recursion through the else
// operands.
common::Res<TV> IrBuilder::lower_conditional(const Expr& e) {
  // The links of this chain lie on conditional_links_ from `base` up; the
  // then operands' own chains come and go above them.
  const common::undo::SizeGuard restore(conditional_links_);
  const size_t base = restore.size();
  const Expr* cur = &e;
  common::Res<TV> v = common::err(common::Error{});
  for (;;) {
    const auto& c = *cur->kind.as<ExprKind::Conditional>();
    // The result slot has the arms' common type, so a double or pointer
    // result passes through whole.
    auto [ty, uns] = static_type(*cur);
    // A struct or union value is the address of its object: the slot holds
    // the address of the chosen arm's object.
    const bool aggregate = ty.is<IrType::Struct>() || ty.is<IrType::Union>();
    const bool is_void = ty.is<IrType::Void>();
    IrType slot_ty = is_void ? IrType(IrType::I32{}) : aggregate ? IrType::ptr(ty) : ty;
    Value slot = emit_value(InstructionKind::Alloca{slot_ty});
    auto cond = lower_condition(*c.condition);
    if (!cond) return common::err(std::move(cond).error());
    std::string then_label = new_label("tern_then");
    std::string else_label = new_label("tern_else");
    std::string end_label = new_label("tern_end");
    branch_on(*cond, then_label, else_label);
    const size_t at = conditional_links_.size();
    conditional_links_.push_back(
        ConditionalLink{std::move(ty), uns, aggregate, is_void, std::move(slot_ty), slot, std::move(end_label)});
    open_block(std::move(then_label));
    auto then_value = lower_typed(*c.then_expr);
    if (!then_value) return common::err(std::move(then_value).error());
    store_arm(*then_value, conditional_links_[at]);
    jump_to(conditional_links_[at].end_label);
    open_block(std::move(else_label));
    if (!c.else_expr->kind.is<ExprKind::Conditional>()) {
      v = lower_typed(*c.else_expr);
      break;
    }
    cur = c.else_expr.get();
  }
  if (!v) return v;
  for (size_t i = conditional_links_.size(); i-- > base;) {
    ConditionalLink& link = conditional_links_[i];
    store_arm(*v, link);
    jump_to(link.end_label);
    open_block(std::move(link.end_label));
    Value r = emit_value(InstructionKind::Load{link.slot_ty, Operand(link.slot)});
    if (link.aggregate) v = TV{Operand(r), keep(std::move(link.ty)), false};
    else v = TV{Operand(r), link.is_void ? TyRef(IrType::Void{}) : keep(std::move(link.slot_ty)), link.uns};
  }
  return v;
}

// Stores the value of a ?: operand in its link's result slot.
void IrBuilder::store_arm(const TV& v, const ConditionalLink& link) {
  if (link.aggregate) emit(InstructionKind::Store{link.slot_ty, v.op, Operand(link.slot)});
  else if (!link.is_void)
    emit(InstructionKind::Store{link.slot_ty, convert_value(v, link.slot_ty, link.uns), Operand(link.slot)});
}

}  // namespace ir::builder
