#include "ast/constant.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ast::constant {

namespace {

using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;

enum class IntType { Int, UInt, Long, ULong };

struct Ctx {
  const NameValue& name_value;
  const CastTarget& cast_target;
};

struct Value {
  uint64_t bits = 0;  // normalized for `type`: 32-bit types sign- or zero-extended
  IntType type = IntType::Int;

  bool is_unsigned() const { return type == IntType::UInt || type == IntType::ULong; }
  bool is_32() const { return type == IntType::Int || type == IntType::UInt; }
  int64_t as_signed() const { return static_cast<int64_t>(bits); }
};

Value make(uint64_t bits, IntType type) {
  switch (type) {
    case IntType::Int: bits = static_cast<uint64_t>(static_cast<int64_t>(static_cast<int32_t>(bits))); break;
    case IntType::UInt: bits = static_cast<uint32_t>(bits); break;
    default: break;
  }
  return Value{bits, type};
}

// A signed value gets the first of int and long that holds it.
Value of_signed(int64_t v) { return make(static_cast<uint64_t>(v), v >= INT32_MIN && v <= INT32_MAX ? IntType::Int : IntType::Long); }

IntType common_type(IntType a, IntType b) {
  if (a == IntType::ULong || b == IntType::ULong) return IntType::ULong;
  if (a == IntType::Long || b == IntType::Long) return IntType::Long;  // long holds every unsigned int
  if (a == IntType::UInt || b == IntType::UInt) return IntType::UInt;
  return IntType::Int;
}

std::optional<Value> eval(const Expr& e, const Ctx& ctx);
std::optional<Value> eval_conditional(const Expr& e, const Ctx& ctx);

Value truth(bool b) { return make(b ? 1 : 0, IntType::Int); }

// A floating constant, perhaps negated: C lets a cast make an integer
// constant of one (`(int)3.7`).
std::optional<double> floating_constant(const Expr& e) {
  if (const auto* f = e.kind.as<ExprKind::FloatLiteral>())
    return f->single ? static_cast<double>(static_cast<float>(f->value)) : f->value;
  if (const auto* u = e.kind.as<ExprKind::Unary>(); u && u->op == ast::expr::UnaryOp::Neg)
    if (auto v = floating_constant(*u->operand)) return -*v;
  return std::nullopt;
}

// The value of `d` converted to the integer type `t`, truncated toward
// zero; nothing when it does not fit, as the conversion is then undefined.
std::optional<Value> from_floating(double d, const IntTarget& t) {
  if (t.bits == 1) return truth(d != 0);
  const double limit = std::ldexp(1.0, static_cast<int>(t.bits) - (t.is_unsigned ? 0 : 1));
  const double whole = std::trunc(d);
  if (!(whole >= (t.is_unsigned ? 0.0 : -limit) && whole < limit)) return std::nullopt;  // NaN too
  const uint64_t bits =
      t.is_unsigned ? static_cast<uint64_t>(whole) : static_cast<uint64_t>(static_cast<int64_t>(whole));
  if (t.bits == 64) return make(bits, t.is_unsigned ? IntType::ULong : IntType::Long);
  if (t.bits == 32) return make(bits, t.is_unsigned ? IntType::UInt : IntType::Int);
  return make(bits, IntType::Int);  // char and short promote to int
}

// `a` is the left operand's value, when it has one.
std::optional<Value> eval_binary(BinaryOp op, std::optional<Value> a, const Expr& r, const Ctx& ctx) {
  if (!a) return std::nullopt;
  // && and || decide on their left operand alone when they can.
  if (op == BinaryOp::LogicalAnd && a->bits == 0) return truth(false);
  if (op == BinaryOp::LogicalOr && a->bits != 0) return truth(true);
  auto b = eval(r, ctx);
  if (!b) return std::nullopt;
  if (op == BinaryOp::LogicalAnd || op == BinaryOp::LogicalOr) return truth(b->bits != 0);

  if (op == BinaryOp::Shl || op == BinaryOp::Shr) {
    // The shift takes the left operand's type; the count must fit its width.
    const int64_t n = b->is_unsigned() ? static_cast<int64_t>(std::min<uint64_t>(b->bits, 64)) : b->as_signed();
    if (n < 0 || n >= (a->is_32() ? 32 : 64)) return std::nullopt;
    if (op == BinaryOp::Shl) return make(a->bits << n, a->type);
    if (a->is_unsigned()) return make(a->bits >> n, a->type);
    return make(static_cast<uint64_t>(a->as_signed() >> n), a->type);
  }

  const IntType t = common_type(a->type, b->type);
  const Value x = make(a->bits, t), y = make(b->bits, t);
  const bool uns = x.is_unsigned();
  switch (op) {
    case BinaryOp::Add: return make(x.bits + y.bits, t);
    case BinaryOp::Sub: return make(x.bits - y.bits, t);
    case BinaryOp::Mul: return make(x.bits * y.bits, t);
    case BinaryOp::Div:
    case BinaryOp::Mod: {
      if (y.bits == 0) return std::nullopt;
      if (uns) return make(op == BinaryOp::Div ? x.bits / y.bits : x.bits % y.bits, t);
      const int64_t p = x.as_signed(), q = y.as_signed();
      const int64_t min = t == IntType::Int ? INT32_MIN : INT64_MIN;
      if (p == min && q == -1) return std::nullopt;  // the quotient overflows
      return make(static_cast<uint64_t>(op == BinaryOp::Div ? p / q : p % q), t);
    }
    case BinaryOp::BitAnd: return make(x.bits & y.bits, t);
    case BinaryOp::BitOr: return make(x.bits | y.bits, t);
    case BinaryOp::BitXor: return make(x.bits ^ y.bits, t);
    case BinaryOp::Eq: return truth(x.bits == y.bits);
    case BinaryOp::Ne: return truth(x.bits != y.bits);
    case BinaryOp::Lt: return truth(uns ? x.bits < y.bits : x.as_signed() < y.as_signed());
    case BinaryOp::Gt: return truth(uns ? x.bits > y.bits : x.as_signed() > y.as_signed());
    case BinaryOp::Le: return truth(uns ? x.bits <= y.bits : x.as_signed() <= y.as_signed());
    case BinaryOp::Ge: return truth(uns ? x.bits >= y.bits : x.as_signed() >= y.as_signed());
    default: return std::nullopt;
  }
}

std::optional<Value> eval(const Expr& e, const Ctx& ctx) {
  using K = ExprKind;
  if (auto* x = e.kind.as<K::IntLiteral>()) {
    const uint64_t bits = static_cast<uint64_t>(x->value);
    switch (ast::expr::literal_type(*x)) {
      case ast::expr::IntLiteralType::Int: return make(bits, IntType::Int);
      case ast::expr::IntLiteralType::UnsignedInt: return make(bits, IntType::UInt);
      case ast::expr::IntLiteralType::Long: return make(bits, IntType::Long);
      case ast::expr::IntLiteralType::UnsignedLong: return make(bits, IntType::ULong);
    }
  }
  if (auto* x = e.kind.as<K::CharLiteral>()) return of_signed(ast::expr::char_literal_value(*x));
  if (auto* x = e.kind.as<K::Ident>()) {
    auto v = ctx.name_value(x->name);
    if (!v) return std::nullopt;
    if (unsigned_enumerator(*v)) return make(static_cast<uint64_t>(*v), IntType::UInt);
    return of_signed(*v);
  }
  if (auto* x = e.kind.as<K::Unary>()) {
    auto v = eval(*x->operand, ctx);
    if (!v) return std::nullopt;
    switch (x->op) {
      case ast::expr::UnaryOp::Neg: return make(0 - v->bits, v->type);
      case ast::expr::UnaryOp::BitNot: return make(~v->bits, v->type);
      case ast::expr::UnaryOp::Not: return truth(v->bits == 0);
      default: return std::nullopt;
    }
  }
  if (e.kind.is<K::Binary>()) {
    // A chain a + b + c nests to the left: fold it innermost first with a
    // loop, so that its length is not bounded by the stack.
    std::vector<const K::Binary*> spine;
    const Expr* cur = &e;
    while (auto* x = cur->kind.as<K::Binary>()) {
      spine.push_back(x);
      cur = x->left.get();
    }
    std::optional<Value> v = eval(*cur, ctx);
    for (size_t i = spine.size(); i-- > 0;) v = eval_binary(spine[i]->op, v, *spine[i]->right, ctx);
    return v;
  }
  if (auto* x = e.kind.as<K::Cast>()) {
    if (!ctx.cast_target) return std::nullopt;
    auto target = ctx.cast_target(*x->ty);
    if (!target) return std::nullopt;
    if (auto f = floating_constant(*x->expr)) return from_floating(*f, *target);
    auto v = eval(*x->expr, ctx);
    if (!v) return std::nullopt;
    if (target->bits == 1) return truth(v->bits != 0);
    if (target->bits == 64) return make(v->bits, target->is_unsigned ? IntType::ULong : IntType::Long);
    if (target->bits == 32) return make(v->bits, target->is_unsigned ? IntType::UInt : IntType::Int);
    // char and short: convert to the narrow type, then promote to int.
    const uint64_t mask = (uint64_t{1} << target->bits) - 1;
    uint64_t bits = v->bits & mask;
    if (!target->is_unsigned && (bits >> (target->bits - 1)) & 1) bits |= ~mask;
    return make(bits, IntType::Int);
  }
  if (e.kind.is<K::Conditional>()) return eval_conditional(e, ctx);
  return std::nullopt;
}

// A link takes the value of its chosen operand, with the common type of
// both operands when the other one has a value too.
std::optional<Value> join(std::optional<Value> chosen, const std::optional<Value>& other) {
  if (chosen && other) return make(chosen->bits, common_type(chosen->type, other->type));
  return chosen;
}

// A chain c1 ? a : c2 ? b : ... : z nests to the right: a loop goes down
// its else operands and the links are finished from the innermost out,
// each operand evaluated when, and only if, a recursion would: the chosen
// one first, the other one only when the chosen one has a value.
std::optional<Value> eval_conditional(const Expr& e, const Ctx& ctx) {
  struct Link {
    const ExprKind::Conditional* c;
    bool cond;                    // the condition's value
    std::optional<Value> chosen;  // the then operand's, when the condition holds
  };
  std::vector<Link> links;
  std::optional<Value> v;  // of the link (or last else operand) below
  for (const Expr* cur = &e;;) {
    const auto* x = cur->kind.as<ExprKind::Conditional>();
    if (!x) {
      v = eval(*cur, ctx);
      break;
    }
    auto c = eval(*x->condition, ctx);
    if (!c) break;  // no value
    if (c->bits) {
      auto chosen = eval(*x->then_expr, ctx);
      if (!chosen) break;
      links.push_back({x, true, chosen});
    } else {
      links.push_back({x, false, std::nullopt});
    }
    cur = x->else_expr.get();
  }
  for (size_t i = links.size(); i-- > 0;) {
    const Link& l = links[i];
    if (l.cond) v = join(l.chosen, v);
    else if (v) v = join(v, eval(*l.c->then_expr, ctx));
  }
  return v;
}

}  // namespace

std::optional<IntTarget> int_target(const types::Type& ty) {
  const auto* i = ty.kind.as<types::TypeKind::Int>();
  if (!i) return std::nullopt;
  const bool uns = i->signedness == types::Signedness::Unsigned;
  switch (i->kind) {
    case types::IntKind::Bool: return IntTarget{1, true};
    case types::IntKind::Char: return IntTarget{8, uns};
    case types::IntKind::Short: return IntTarget{16, uns};
    case types::IntKind::Int: return IntTarget{32, uns};
    default: return IntTarget{64, uns};
  }
}

std::optional<int64_t> fold_int(const expr::Expr& e, const NameValue& name_value, const CastTarget& cast_target) {
  auto v = eval(e, Ctx{name_value, cast_target});
  if (!v) return std::nullopt;
  return v->as_signed();
}

}  // namespace ast::constant
