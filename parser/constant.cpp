// Integer constant expressions of enumerator values and member array sizes.
#include "parser/internal.h"

namespace parser::parser {

namespace {

using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;
using Values = std::unordered_map<std::string, int64_t>;

// 64-bit arithmetic that wraps instead of overflowing.
int64_t wrap(uint64_t v) { return static_cast<int64_t>(v); }

std::optional<int64_t> eval(const Expr& e, const Values& values);

std::optional<int64_t> eval_binary(BinaryOp op, const Expr& l, const Expr& r, const Values& values) {
  auto a = eval(l, values);
  if (!a) return std::nullopt;
  // && and || decide on their left operand alone when they can.
  if (op == BinaryOp::LogicalAnd && *a == 0) return 0;
  if (op == BinaryOp::LogicalOr && *a != 0) return 1;
  auto b = eval(r, values);
  if (!b) return std::nullopt;
  const int64_t x = *a, y = *b;
  const uint64_t ux = static_cast<uint64_t>(x), uy = static_cast<uint64_t>(y);
  switch (op) {
    case BinaryOp::Add: return wrap(ux + uy);
    case BinaryOp::Sub: return wrap(ux - uy);
    case BinaryOp::Mul: return wrap(ux * uy);
    case BinaryOp::Div:
    case BinaryOp::Mod:
      // Division by zero and INT64_MIN / -1 have no value.
      if (y == 0 || (x == INT64_MIN && y == -1)) return std::nullopt;
      return op == BinaryOp::Div ? x / y : x % y;
    case BinaryOp::Eq: return x == y;
    case BinaryOp::Ne: return x != y;
    case BinaryOp::Lt: return x < y;
    case BinaryOp::Gt: return x > y;
    case BinaryOp::Le: return x <= y;
    case BinaryOp::Ge: return x >= y;
    case BinaryOp::LogicalAnd: return y != 0;
    case BinaryOp::LogicalOr: return y != 0;
    case BinaryOp::BitAnd: return x & y;
    case BinaryOp::BitOr: return x | y;
    case BinaryOp::BitXor: return x ^ y;
    case BinaryOp::Shl:
      if (y < 0 || y > 63) return std::nullopt;
      return wrap(ux << y);
    case BinaryOp::Shr:
      if (y < 0 || y > 63) return std::nullopt;
      return x >> y;
  }
  return std::nullopt;
}

std::optional<int64_t> eval(const Expr& e, const Values& values) {
  using K = ExprKind;
  if (auto* x = e.kind.as<K::IntLiteral>()) return x->value;
  if (auto* x = e.kind.as<K::CharLiteral>()) return ast::expr::char_literal_value(x->value);
  if (auto* x = e.kind.as<K::Ident>()) {
    auto it = values.find(x->name);
    if (it == values.end()) return std::nullopt;
    return it->second;
  }
  if (auto* x = e.kind.as<K::Unary>()) {
    auto v = eval(*x->operand, values);
    if (!v) return std::nullopt;
    switch (x->op) {
      case ast::expr::UnaryOp::Neg: return wrap(0 - static_cast<uint64_t>(*v));
      case ast::expr::UnaryOp::BitNot: return ~*v;
      case ast::expr::UnaryOp::Not: return *v == 0;
      default: return std::nullopt;
    }
  }
  if (auto* x = e.kind.as<K::Binary>()) return eval_binary(x->op, *x->left, *x->right, values);
  if (auto* x = e.kind.as<K::Conditional>()) {
    auto c = eval(*x->condition, values);
    if (!c) return std::nullopt;
    return eval(*c ? *x->then_expr : *x->else_expr, values);
  }
  return std::nullopt;
}

}  // namespace

std::optional<int64_t> Parser::fold(const ast::expr::Expr& e) const { return eval(e, enum_values_); }

}  // namespace parser::parser
