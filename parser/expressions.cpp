// Expressions: comma, assignment, conditional, the binary operator levels,
// casts, prefix and postfix operators and primary expressions.
#include "parser/internal.h"

namespace parser::parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;
using ast::Box;
using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;

namespace {

// An untyped expression node, its kind built in place from the members of
// alternative Alt.
template <typename Alt, typename... Args>
Expr node(common::span::Span span, Args&&... args) {
  return Expr{ExprKind(std::in_place_type<Alt>, std::forward<Args>(args)...), span, std::nullopt};
}

// Makes `e` the node Alt built from `args`, which hold `e`'s old value
// already moved into a box: the new kind is built in place over the old one.
template <typename Alt, typename... Args>
void replace(Expr& e, common::span::Span span, Args&&... args) {
  e.kind.v.template emplace<Alt>(std::forward<Args>(args)...);
  e.span = span;
}

std::optional<BinaryOp> assignment_op(Tag t, bool& is_assign) {
  is_assign = true;
  switch (t) {
    case Tag::Eq: return std::nullopt;
    case Tag::PlusEq: return BinaryOp::Add;
    case Tag::MinusEq: return BinaryOp::Sub;
    case Tag::StarEq: return BinaryOp::Mul;
    case Tag::SlashEq: return BinaryOp::Div;
    case Tag::PercentEq: return BinaryOp::Mod;
    case Tag::AmpEq: return BinaryOp::BitAnd;
    case Tag::PipeEq: return BinaryOp::BitOr;
    case Tag::CaretEq: return BinaryOp::BitXor;
    case Tag::LtLtEq: return BinaryOp::Shl;
    case Tag::GtGtEq: return BinaryOp::Shr;
    default: is_assign = false; return std::nullopt;
  }
}

// Binding level of a binary operator token (0 = "||" ... 9 = "*" "/" "%"), or -1.
int binary_level(Tag t, BinaryOp& op) {
  switch (t) {
    case Tag::Or: op = BinaryOp::LogicalOr; return 0;
    case Tag::And: op = BinaryOp::LogicalAnd; return 1;
    case Tag::Pipe: op = BinaryOp::BitOr; return 2;
    case Tag::Caret: op = BinaryOp::BitXor; return 3;
    case Tag::Amp: op = BinaryOp::BitAnd; return 4;
    case Tag::EqEq: op = BinaryOp::Eq; return 5;
    case Tag::Ne: op = BinaryOp::Ne; return 5;
    case Tag::Lt: op = BinaryOp::Lt; return 6;
    case Tag::Gt: op = BinaryOp::Gt; return 6;
    case Tag::Le: op = BinaryOp::Le; return 6;
    case Tag::Ge: op = BinaryOp::Ge; return 6;
    case Tag::LtLt: op = BinaryOp::Shl; return 7;
    case Tag::GtGt: op = BinaryOp::Shr; return 7;
    case Tag::Plus: op = BinaryOp::Add; return 8;
    case Tag::Minus: op = BinaryOp::Sub; return 8;
    case Tag::Star: op = BinaryOp::Mul; return 9;
    case Tag::Slash: op = BinaryOp::Div; return 9;
    case Tag::Percent: op = BinaryOp::Mod; return 9;
    default: return -1;
  }
}

}  // namespace

common::Res<Expr> Parser::parse_expr() {
  // One named result on every path, so it is returned without a move.
  auto first = parse_assignment_expr();
  if (first && at(Tag::Comma)) first = parse_comma_rest(std::move(first).value());
  return first;
}

common::Res<Expr> Parser::parse_comma_rest(Expr first) {
  std::vector<Expr> list;
  list.push_back(std::move(first));
  while (at(Tag::Comma)) {
    skip();
    PARSER_TRY(next, parse_assignment_expr());
    list.push_back(std::move(next));
  }
  const auto span = list.front().span.merge(list.back().span);
  return node<ExprKind::Comma>(span, std::move(list));
}

common::Res<Expr> Parser::parse_assignment_expr() {
  auto target = parse_conditional_expr();
  bool is_assign = false;
  if (target) assignment_op(current.kind.tag, is_assign);
  if (is_assign)
    if (auto r = parse_assignment_rest(*target); !r) target = common::err(std::move(r).error());
  return target;
}

common::Res<void> Parser::parse_assignment_rest(Expr& target) {
  bool is_assign = false;
  const std::optional<BinaryOp> op = assignment_op(current.kind.tag, is_assign);
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  auto value = parse_boxed_assignment_expr();
  if (!value) return common::err(std::move(value).error());
  const auto span = target.span.merge((*value)->span);
  replace<ExprKind::Assign>(target, span, op, Box<Expr>(std::move(target)), std::move(*value));
  return {};
}

common::Res<Box<Expr>> Parser::parse_boxed_assignment_expr() {
  auto e = parse_assignment_expr();
  if (!e) return common::err(std::move(e).error());
  return Box<Expr>(std::move(e).value());
}

common::Res<Expr> Parser::parse_conditional_expr() {
  auto cond = parse_logical_or_expr();
  if (cond && at(Tag::Question))
    if (auto r = parse_conditional_rest(*cond); !r) cond = common::err(std::move(r).error());
  return cond;
}

common::Res<void> Parser::parse_conditional_rest(Expr& cond) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  PARSER_TRY(then_expr, parse_expr());
  PARSER_EXPECT(Tag::Colon);
  PARSER_TRY(else_expr, parse_conditional_expr());
  const auto span = cond.span.merge(else_expr.span);
  replace<ExprKind::Conditional>(cond, span, Box<Expr>(std::move(cond)), Box<Expr>(std::move(then_expr)),
                                     Box<Expr>(std::move(else_expr)));
  return {};
}

// One loop for the ten left-grouping binary levels: an operator of level L
// takes as right operand everything that binds tighter than L.
common::Res<Expr> Parser::parse_binary(int min_level) {
  auto left = parse_cast_expr();
  BinaryOp op{};
  if (left && binary_level(current.kind.tag, op) >= min_level)
    if (auto r = parse_binary_rest(min_level, *left); !r) left = common::err(std::move(r).error());
  return left;
}

common::Res<void> Parser::parse_binary_rest(int min_level, Expr& left) {
  Chain chain(height_);
  for (;;) {
    BinaryOp op{};
    const int level = binary_level(current.kind.tag, op);
    if (level < min_level) return {};
    chain.link();
    if (height_ > kMaxHeight) return common::err(too_deep());
    skip();
    auto right = parse_binary(level + 1);
    if (!right) return common::err(std::move(right).error());
    const auto span = left.span.merge(right->span);
    replace<ExprKind::Binary>(left, span, op, Box<Expr>(std::move(left)), Box<Expr>(std::move(*right)));
  }
}

common::Res<Expr> Parser::parse_logical_or_expr() { return parse_binary(0); }
common::Res<Expr> Parser::parse_logical_and_expr() { return parse_binary(1); }
common::Res<Expr> Parser::parse_bitwise_or_expr() { return parse_binary(2); }
common::Res<Expr> Parser::parse_bitwise_xor_expr() { return parse_binary(3); }
common::Res<Expr> Parser::parse_bitwise_and_expr() { return parse_binary(4); }
common::Res<Expr> Parser::parse_equality_expr() { return parse_binary(5); }
common::Res<Expr> Parser::parse_relational_expr() { return parse_binary(6); }
common::Res<Expr> Parser::parse_shift_expr() { return parse_binary(7); }
common::Res<Expr> Parser::parse_additive_expr() { return parse_binary(8); }
common::Res<Expr> Parser::parse_multiplicative_expr() { return parse_binary(9); }

common::Res<Expr> Parser::parse_cast_expr() {
  if (at(Tag::LParen) && starts_type_name(peek_next())) return parse_cast_rest();
  return parse_unary_expr();
}

common::Res<Expr> Parser::parse_cast_rest() {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  const common::span::Span open = skip_span();
  PARSER_TRY(ty, parse_type_name());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY(operand, parse_boxed_cast_expr());
  const auto span = open.merge(operand->span);
  return node<ExprKind::Cast>(span, std::move(ty), std::move(operand));
}

common::Res<Box<Expr>> Parser::parse_boxed_cast_expr() {
  auto e = parse_cast_expr();
  if (!e) return common::err(std::move(e).error());
  return Box<Expr>(std::move(e).value());
}

common::Res<Expr> Parser::parse_unary_expr() {
  switch (current.kind.tag) {
    case Tag::Minus:
    case Tag::Not:
    case Tag::Tilde:
    case Tag::Amp:
    case Tag::Star:
    case Tag::PlusPlus:
    case Tag::MinusMinus:
    case Tag::Sizeof:
      return parse_prefix_rest();
    default:
      return parse_postfix_expr();
  }
}

common::Res<Expr> Parser::parse_prefix_rest() {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  const Tag tag = current.kind.tag;
  const common::span::Span op_span = skip_span();
  switch (tag) {
    case Tag::Minus: return parse_unary_operand(ast::expr::UnaryOp::Neg, op_span);
    case Tag::Not: return parse_unary_operand(ast::expr::UnaryOp::Not, op_span);
    case Tag::Tilde: return parse_unary_operand(ast::expr::UnaryOp::BitNot, op_span);
    case Tag::Amp: return parse_unary_operand(ast::expr::UnaryOp::AddrOf, op_span);
    case Tag::Star: return parse_unary_operand(ast::expr::UnaryOp::Deref, op_span);
    default: break;
  }
  if (tag == Tag::Sizeof && at(Tag::LParen) && starts_type_name(peek_next())) return parse_sizeof_type(op_span);
  auto operand = parse_unary_expr();
  if (!operand) return operand;
  Box<Expr> boxed(std::move(operand).value());
  const auto span = op_span.merge(boxed->span);
  if (tag == Tag::Sizeof) return node<ExprKind::SizeofExpr>(span, std::move(boxed));
  if (tag == Tag::PlusPlus) return node<ExprKind::PreIncrement>(span, std::move(boxed));
  return node<ExprKind::PreDecrement>(span, std::move(boxed));
}

common::Res<Expr> Parser::parse_unary_operand(ast::expr::UnaryOp op, common::span::Span op_span) {
  PARSER_TRY(operand, parse_boxed_cast_expr());
  const auto span = op_span.merge(operand->span);
  return node<ExprKind::Unary>(span, op, std::move(operand));
}

common::Res<Expr> Parser::parse_sizeof_type(common::span::Span sizeof_span) {
  skip();
  PARSER_TRY(ty, parse_type_name());
  PARSER_EXPECT_SPAN(close, Tag::RParen);
  return node<ExprKind::SizeofType>(sizeof_span.merge(close), Box<ast::types::Type>(std::move(ty)));
}

namespace {

bool is_postfix(Tag t) {
  return t == Tag::LBracket || t == Tag::LParen || t == Tag::Dot || t == Tag::Arrow || t == Tag::PlusPlus ||
         t == Tag::MinusMinus;
}

}  // namespace

common::Res<Expr> Parser::parse_postfix_expr() {
  auto e = parse_primary_expr();
  if (e && is_postfix(current.kind.tag))
    if (auto r = parse_postfix_rest(*e); !r) e = common::err(std::move(r).error());
  return e;
}

common::Res<void> Parser::parse_postfix_rest(Expr& e) {
  Chain chain(height_);
  while (is_postfix(current.kind.tag)) {
    chain.link();
    if (height_ > kMaxHeight) return common::err(too_deep());
    auto r = at(Tag::LBracket) ? parse_index_suffix(e)
             : at(Tag::LParen) ? parse_call_suffix(e)
                               : parse_member_or_step_suffix(e);
    if (!r) return r;
  }
  return {};
}

common::Res<void> Parser::parse_member_or_step_suffix(Expr& e) {
  const Tag t = current.kind.tag;
  const common::span::Span op_span = skip_span();
  if (t == Tag::PlusPlus || t == Tag::MinusMinus) {
    const auto span = e.span.merge(op_span);
    if (t == Tag::PlusPlus) replace<ExprKind::PostIncrement>(e, span, Box<Expr>(std::move(e)));
    else replace<ExprKind::PostDecrement>(e, span, Box<Expr>(std::move(e)));
    return {};
  }
  if (!at(Tag::Ident))
    return common::err(syntax_error(t == Tag::Dot ? "expected identifier after '.'" : "expected identifier after '->'",
                                    current.span));
  const auto span = e.span.merge(current.span);
  if (t == Tag::Dot) replace<ExprKind::Member>(e, span, Box<Expr>(std::move(e)), current.kind.text);
  else replace<ExprKind::PtrMember>(e, span, Box<Expr>(std::move(e)), current.kind.text);
  skip();
  return {};
}

common::Res<void> Parser::parse_index_suffix(Expr& e) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  auto index = parse_expr();
  if (!index) return common::err(std::move(index).error());
  PARSER_EXPECT_SPAN(close, Tag::RBracket);
  const auto span = e.span.merge(close);
  replace<ExprKind::Index>(e, span, Box<Expr>(std::move(e)), Box<Expr>(std::move(*index)));
  return {};
}

common::Res<void> Parser::parse_call_suffix(Expr& e) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  std::vector<Expr> args;
  if (!at(Tag::RParen)) {
    for (;;) {
      auto arg = parse_assignment_expr();
      if (!arg) return common::err(std::move(arg).error());
      args.push_back(std::move(*arg));
      if (!at(Tag::Comma)) break;
      skip();
    }
  }
  PARSER_EXPECT_SPAN(close, Tag::RParen);
  const auto span = e.span.merge(close);
  replace<ExprKind::Call>(e, span, Box<Expr>(std::move(e)), std::move(args));
  return {};
}

common::Res<Expr> Parser::parse_primary_expr() {
  if (at(Tag::LParen)) return parse_paren_expr(skip_span());
  return parse_literal_or_name();
}

// The node is built from the current token, which is then skipped: its
// text is copied once, straight into the node.
common::Res<Expr> Parser::parse_literal_or_name() {
  const auto& k = current.kind;
  const common::span::Span span = current.span;
  if (k.tag == Tag::Ident) {
    common::Res<Expr> e(node<ExprKind::Ident>(span, k.text));
    skip();
    return e;
  }
  return parse_literal();
}

common::Res<Expr> Parser::parse_literal() {
  const auto& k = current.kind;
  const common::span::Span span = current.span;
  const auto skipped = [this](Expr e) -> common::Res<Expr> {
    skip();
    return e;
  };
  switch (k.tag) {
    case Tag::IntLiteral: {
      auto ty = ast::expr::int_literal_type(static_cast<uint64_t>(k.int_value), k.int_decimal, k.int_unsigned,
                                            k.int_long);
      return skipped(node<ExprKind::IntLiteral>(span, k.int_value, ty));
    }
    case Tag::FloatLiteral: return skipped(node<ExprKind::FloatLiteral>(span, k.float_value));
    case Tag::CharLiteral: return skipped(node<ExprKind::CharLiteral>(span, k.code_point));
    case Tag::StringLiteral: return skipped(node<ExprKind::StringLiteral>(span, k.text));
    default: {
      common::Error error = syntax_error("unexpected token: " + k.debug(), span);
      skip();
      return common::err(std::move(error));
    }
  }
}

common::Res<Expr> Parser::parse_paren_expr(common::span::Span open) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  auto inner = parse_expr();
  if (!inner) return inner;
  auto close = expect_span(Tag::RParen);
  if (!close) return common::err(std::move(close).error());
  inner->span = open.merge(*close);
  return inner;
}

}  // namespace parser::parser
