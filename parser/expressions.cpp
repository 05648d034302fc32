// Expressions: comma, assignment, conditional, the binary operator levels,
// casts, prefix and postfix operators and primary expressions.
//
// Every level writes its node into an expression the caller provides: an
// operand is parsed straight into the box that will hold it in its parent,
// and an operator node is built in place over its first operand, so a node
// is moved at most once (when it becomes the first operand of a larger one).
#include <array>

#include "common/heap.h"
#include "parser/internal.h"

namespace parser::parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;
using ast::Box;
using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;

namespace {

// The `links` links of a chain that nests to the right from `top` (through
// the member `next` of each link: a ?:'s else operand, an assignment's
// value) each span from their first operand, `first`, to the chain's end,
// `last`: the span a link gets from its operands, whose text lies in order
// between the two.
template <typename Link>
void set_chain_spans(Expr& top, size_t links, common::span::Span last, Box<Expr> Link::*first,
                     Box<Expr> Link::*next) {
  Expr* cur = &top;
  for (size_t i = 0; i < links; ++i) {
    auto& l = *cur->kind.as<Link>();
    cur->span = (l.*first)->span.merge(last);
    cur = (l.*next).get();
  }
}

// Makes `e` the node Alt built from `args`, which may hold `e`'s old value
// already moved into a box: the new kind is built in place over the old one.
template <typename Alt, typename... Args>
Alt& replace(Expr& e, common::span::Span span, Args&&... args) {
  e.span = span;
  return e.kind.v.template emplace<Alt>(std::forward<Args>(args)...);
}

// Binding level of a binary operator token (0 = "||" ... 9 = "*" "/" "%"),
// or -1, and its operator, from one table look-up.
struct BinaryInfo {
  int8_t level;
  BinaryOp op;
};

constexpr std::array<BinaryInfo, TokenKind::kCount> kBinary = [] {
  std::array<BinaryInfo, TokenKind::kCount> t{};
  for (auto& i : t) i = {-1, BinaryOp::Add};
  t[Tag::Or] = {0, BinaryOp::LogicalOr};
  t[Tag::And] = {1, BinaryOp::LogicalAnd};
  t[Tag::Pipe] = {2, BinaryOp::BitOr};
  t[Tag::Caret] = {3, BinaryOp::BitXor};
  t[Tag::Amp] = {4, BinaryOp::BitAnd};
  t[Tag::EqEq] = {5, BinaryOp::Eq};
  t[Tag::Ne] = {5, BinaryOp::Ne};
  t[Tag::Lt] = {6, BinaryOp::Lt};
  t[Tag::Gt] = {6, BinaryOp::Gt};
  t[Tag::Le] = {6, BinaryOp::Le};
  t[Tag::Ge] = {6, BinaryOp::Ge};
  t[Tag::LtLt] = {7, BinaryOp::Shl};
  t[Tag::GtGt] = {7, BinaryOp::Shr};
  t[Tag::Plus] = {8, BinaryOp::Add};
  t[Tag::Minus] = {8, BinaryOp::Sub};
  t[Tag::Star] = {9, BinaryOp::Mul};
  t[Tag::Slash] = {9, BinaryOp::Div};
  t[Tag::Percent] = {9, BinaryOp::Mod};
  return t;
}();

// The assignment operators: "=" (no operator) and the compound ones.
struct AssignInfo {
  bool is_assign;
  std::optional<BinaryOp> op;
};

constexpr std::array<AssignInfo, TokenKind::kCount> kAssign = [] {
  std::array<AssignInfo, TokenKind::kCount> t{};
  for (auto& i : t) i = {false, std::nullopt};
  t[Tag::Eq] = {true, std::nullopt};
  t[Tag::PlusEq] = {true, BinaryOp::Add};
  t[Tag::MinusEq] = {true, BinaryOp::Sub};
  t[Tag::StarEq] = {true, BinaryOp::Mul};
  t[Tag::SlashEq] = {true, BinaryOp::Div};
  t[Tag::PercentEq] = {true, BinaryOp::Mod};
  t[Tag::AmpEq] = {true, BinaryOp::BitAnd};
  t[Tag::PipeEq] = {true, BinaryOp::BitOr};
  t[Tag::CaretEq] = {true, BinaryOp::BitXor};
  t[Tag::LtLtEq] = {true, BinaryOp::Shl};
  t[Tag::GtGtEq] = {true, BinaryOp::Shr};
  return t;
}();

bool is_postfix(Tag t) {
  return t == Tag::LBracket || t == Tag::LParen || t == Tag::Dot || t == Tag::Arrow || t == Tag::PlusPlus ||
         t == Tag::MinusMinus;
}

}  // namespace

common::Res<Expr> Parser::parse_expr() { PARSER_VALUE(Expr, e, expr_into(e)); }
common::Res<Expr> Parser::parse_assignment_expr() { PARSER_VALUE(Expr, e, assignment_into(e)); }
common::Res<Expr> Parser::parse_conditional_expr() { PARSER_VALUE(Expr, e, conditional_into(e)); }
common::Res<Expr> Parser::parse_logical_or_expr() { PARSER_VALUE(Expr, e, binary_into(0, e)); }
common::Res<Expr> Parser::parse_logical_and_expr() { PARSER_VALUE(Expr, e, binary_into(1, e)); }
common::Res<Expr> Parser::parse_bitwise_or_expr() { PARSER_VALUE(Expr, e, binary_into(2, e)); }
common::Res<Expr> Parser::parse_bitwise_xor_expr() { PARSER_VALUE(Expr, e, binary_into(3, e)); }
common::Res<Expr> Parser::parse_bitwise_and_expr() { PARSER_VALUE(Expr, e, binary_into(4, e)); }
common::Res<Expr> Parser::parse_equality_expr() { PARSER_VALUE(Expr, e, binary_into(5, e)); }
common::Res<Expr> Parser::parse_relational_expr() { PARSER_VALUE(Expr, e, binary_into(6, e)); }
common::Res<Expr> Parser::parse_shift_expr() { PARSER_VALUE(Expr, e, binary_into(7, e)); }
common::Res<Expr> Parser::parse_additive_expr() { PARSER_VALUE(Expr, e, binary_into(8, e)); }
common::Res<Expr> Parser::parse_multiplicative_expr() { PARSER_VALUE(Expr, e, binary_into(9, e)); }
common::Res<Expr> Parser::parse_cast_expr() { PARSER_VALUE(Expr, e, cast_into(e)); }
common::Res<Expr> Parser::parse_unary_expr() { PARSER_VALUE(Expr, e, unary_into(e)); }
common::Res<Expr> Parser::parse_postfix_expr() { PARSER_VALUE(Expr, e, postfix_into(e)); }
common::Res<Expr> Parser::parse_primary_expr() { PARSER_VALUE(Expr, e, primary_into(e)); }

// One named result on every path, so it is returned without a move.
common::Res<void> Parser::expr_into(Expr& out) {
  auto r = assignment_into(out);
  if (r && at(Tag::Comma)) r = comma_rest(out);
  return r;
}

common::Res<void> Parser::comma_rest(Expr& first) {
  std::vector<Expr> list;
  list.push_back(std::move(first));
  while (at(Tag::Comma)) {
    skip();
    // The list does not change while its last element is parsed.
    if (auto r = assignment_into(list.emplace_back()); !r) return r;
  }
  const auto span = list.front().span.merge(list.back().span);
  replace<ExprKind::Comma>(first, span, std::move(list));
  return {};
}

common::Res<void> Parser::assignment_into(Expr& out) {
  // The conditional level, written out: most operands have neither "?" nor
  // an assignment after them.
  auto r = binary_into(0, out);
  if (r && at(Tag::Question)) r = conditional_rest(out);
  if (r && kAssign[current.kind.tag].is_assign) r = assignment_rest(out);
  return r;
}

common::Res<void> Parser::assignment_rest(Expr& target) {
  // A chain a = b = ... = v nests to the right. This loop reads it,
  // building each link in the value of the one before, so the chain's
  // length is not nesting; the later stages walk it with loops too.
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  Expr* link = &target;
  size_t links = 0;
  do {
    const std::optional<BinaryOp> op = kAssign[current.kind.tag].op;
    skip();
    Box<Expr> value;
    if (auto r = conditional_into(*value); !r) return r;
    auto& a = replace<ExprKind::Assign>(*link, link->span, op, Box<Expr>(std::move(*link)), std::move(value));
    ++links;
    link = a.value.get();
  } while (kAssign[current.kind.tag].is_assign);
  set_chain_spans(target, links, link->span, &ExprKind::Assign::target, &ExprKind::Assign::value);
  return {};
}

common::Res<void> Parser::conditional_into(Expr& out) {
  auto r = binary_into(0, out);
  if (r && at(Tag::Question)) r = conditional_rest(out);
  return r;
}

common::Res<void> Parser::conditional_rest(Expr& cond) {
  // A chain c1 ? a : c2 ? b : ... : z nests to the right. This loop reads
  // it, building each link in the else operand of the one before, so the
  // chain's length is not nesting (its then operands nest as usual); the
  // later stages walk it with loops too.
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  Expr* link = &cond;
  size_t links = 0;
  do {
    skip();
    Box<Expr> then_expr;
    if (auto r = expr_into(*then_expr); !r) return r;
    PARSER_EXPECT(Tag::Colon);
    Box<Expr> else_expr;
    if (auto r = binary_into(0, *else_expr); !r) return r;
    auto& c = replace<ExprKind::Conditional>(*link, link->span, Box<Expr>(std::move(*link)), std::move(then_expr),
                                             std::move(else_expr));
    ++links;
    link = c.else_expr.get();
  } while (at(Tag::Question));
  set_chain_spans(cond, links, link->span, &ExprKind::Conditional::condition, &ExprKind::Conditional::else_expr);
  return {};
}

// One loop for the ten left-grouping binary levels: an operator of level L
// takes as right operand everything that binds tighter than L.
common::Res<void> Parser::binary_into(int min_level, Expr& out) {
  auto r = cast_into(out);
  if (r && kBinary[current.kind.tag].level >= min_level) r = binary_rest(min_level, out);
  return r;
}

common::Res<void> Parser::binary_rest(int min_level, Expr& left) {
  // A chain such as a+b+c is read by this loop and walked the same way by
  // the later stages, so its length is not nesting.
  for (size_t links = 0;; ++links) {
    const BinaryInfo info = kBinary[current.kind.tag];
    if (info.level < min_level) return {};
    // The heap is told early, while most of the tree is still to come.
    if (links == kLongChainLinks) [[unlikely]] common::heap::large_ahead(common::heap::Large::Returned);
    skip();
    Box<Expr> right;
    if (auto r = binary_into(info.level + 1, *right); !r) return r;
    const auto span = left.span.merge(right->span);
    replace<ExprKind::Binary>(left, span, info.op, Box<Expr>(std::move(left)), std::move(right));
  }
}

common::Res<void> Parser::cast_into(Expr& out) {
  if (at(Tag::LParen) && starts_type_name(peek_next())) return cast_rest(out);
  return unary_into(out);
}

common::Res<void> Parser::cast_rest(Expr& out) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  const common::span::Span open = skip_span();
  PARSER_TRY(ty, parse_type_name());
  PARSER_EXPECT(Tag::RParen);
  Box<Expr> operand;
  if (auto r = cast_into(*operand); !r) return r;
  const auto span = open.merge(operand->span);
  replace<ExprKind::Cast>(out, span, Box<ast::types::Type>(std::move(ty)), std::move(operand));
  return {};
}

common::Res<void> Parser::unary_into(Expr& out) {
  switch (current.kind.tag) {
    case Tag::Ident: {
      // The commonest operand, built here from the current token.
      replace<ExprKind::Ident>(out, current.span, common::ShortText(name()));
      skip();
      if (is_postfix(current.kind.tag)) return postfix_rest(out);
      return {};
    }
    case Tag::Minus:
    case Tag::Not:
    case Tag::Tilde:
    case Tag::Amp:
    case Tag::Star:
    case Tag::PlusPlus:
    case Tag::MinusMinus:
    case Tag::Sizeof:
      return prefix_rest(out);
    default:
      return postfix_into(out);
  }
}

common::Res<void> Parser::prefix_rest(Expr& out) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  const Tag tag = current.kind.tag;
  const common::span::Span op_span = skip_span();
  switch (tag) {
    case Tag::Minus: return unary_operand(ast::expr::UnaryOp::Neg, op_span, out);
    case Tag::Not: return unary_operand(ast::expr::UnaryOp::Not, op_span, out);
    case Tag::Tilde: return unary_operand(ast::expr::UnaryOp::BitNot, op_span, out);
    case Tag::Amp: return unary_operand(ast::expr::UnaryOp::AddrOf, op_span, out);
    case Tag::Star: return unary_operand(ast::expr::UnaryOp::Deref, op_span, out);
    default: break;
  }
  if (tag == Tag::Sizeof && at(Tag::LParen) && starts_type_name(peek_next())) return sizeof_type(op_span, out);
  Box<Expr> operand;
  if (auto r = unary_into(*operand); !r) return r;
  const auto span = op_span.merge(operand->span);
  if (tag == Tag::Sizeof) replace<ExprKind::SizeofExpr>(out, span, std::move(operand));
  else if (tag == Tag::PlusPlus) replace<ExprKind::PreIncrement>(out, span, std::move(operand));
  else replace<ExprKind::PreDecrement>(out, span, std::move(operand));
  return {};
}

common::Res<void> Parser::unary_operand(ast::expr::UnaryOp op, common::span::Span op_span, Expr& out) {
  Box<Expr> operand;
  if (auto r = cast_into(*operand); !r) return r;
  const auto span = op_span.merge(operand->span);
  replace<ExprKind::Unary>(out, span, op, std::move(operand));
  return {};
}

common::Res<void> Parser::sizeof_type(common::span::Span sizeof_span, Expr& out) {
  skip();
  PARSER_TRY(ty, parse_type_name());
  PARSER_EXPECT_SPAN(close, Tag::RParen);
  replace<ExprKind::SizeofType>(out, sizeof_span.merge(close), Box<ast::types::Type>(std::move(ty)));
  return {};
}

common::Res<void> Parser::postfix_into(Expr& out) {
  auto r = primary_into(out);
  if (r && is_postfix(current.kind.tag)) r = postfix_rest(out);
  return r;
}

common::Res<void> Parser::postfix_rest(Expr& e) {
  while (is_postfix(current.kind.tag)) {
    auto r = at(Tag::LBracket) ? index_suffix(e)
             : at(Tag::LParen) ? call_suffix(e)
                               : member_or_step_suffix(e);
    if (!r) return r;
  }
  return {};
}

common::Res<void> Parser::member_or_step_suffix(Expr& e) {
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
  if (t == Tag::Dot) replace<ExprKind::Member>(e, span, Box<Expr>(std::move(e)), shared_name(name()));
  else replace<ExprKind::PtrMember>(e, span, Box<Expr>(std::move(e)), shared_name(name()));
  skip();
  return {};
}

common::Res<void> Parser::index_suffix(Expr& e) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  Box<Expr> index;
  if (auto r = expr_into(*index); !r) return r;
  PARSER_EXPECT_SPAN(close, Tag::RBracket);
  const auto span = e.span.merge(close);
  replace<ExprKind::Index>(e, span, Box<Expr>(std::move(e)), std::move(index));
  return {};
}

common::Res<void> Parser::call_suffix(Expr& e) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  // The arguments gather in a list reused from call to call (one per open
  // call), and the node gets exactly as many.
  if (open_calls_ == arg_lists_.size()) arg_lists_.emplace_back();
  struct Open {
    Parser& p;
    std::vector<Expr>& list;
    ~Open() {
      // A very long list's room is given back rather than kept for the file.
      if (list.capacity() > 1024) [[unlikely]] std::vector<Expr>().swap(list);
      else list.clear();
      --p.open_calls_;
    }
  } args{*this, arg_lists_[open_calls_++]};
  if (!at(Tag::RParen)) {
    for (;;) {
      // The list does not change while its last element is parsed.
      if (auto r = assignment_into(args.list.emplace_back()); !r) return r;
      if (!at(Tag::Comma)) break;
      skip();
    }
  }
  PARSER_EXPECT_SPAN(close, Tag::RParen);
  const auto span = e.span.merge(close);
  replace<ExprKind::Call>(e, span, Box<Expr>(std::move(e)), ast::expr::ExprList(std::move(args.list)));
  return {};
}

common::Res<void> Parser::primary_into(Expr& out) {
  if (at(Tag::LParen)) return paren_into(skip_span(), out);
  return literal_or_name(out);
}

// The node is built from the current token, which is then skipped: its
// text is copied once, straight into the node.
common::Res<void> Parser::literal_or_name(Expr& out) {
  const auto& k = current.kind;
  const common::span::Span span = current.span;
  // A number or character literal with a text, and a string literal
  // without its closing quote, are ones C gives no value (see the lexer).
  if ((k.tag == Tag::IntLiteral || k.tag == Tag::FloatLiteral || k.tag == Tag::CharLiteral) && !k.text.empty()) {
    return common::err(common::Error::lexer(k.text, span));
  }
  if (k.tag == Tag::StringLiteral && k.string_unclosed) {
    return common::err(common::Error::lexer("missing terminating \" character", span));
  }
  switch (k.tag) {
    case Tag::Ident: replace<ExprKind::Ident>(out, span, common::ShortText(name())); break;
    case Tag::IntLiteral:
      replace<ExprKind::IntLiteral>(
          out, span, k.int_value,
          ast::expr::int_literal_type(static_cast<uint64_t>(k.int_value), k.int_decimal, k.int_unsigned, k.int_long));
      break;
    case Tag::FloatLiteral: replace<ExprKind::FloatLiteral>(out, span, k.float_value, k.float_single); break;
    case Tag::CharLiteral: replace<ExprKind::CharLiteral>(out, span, k.code_point, k.char_byte); break;
    case Tag::StringLiteral: replace<ExprKind::StringLiteral>(out, span, k.text); break;
    default: {
      common::Error error = syntax_error("unexpected token: " + k.debug(), span);
      skip();
      return common::err(std::move(error));
    }
  }
  skip();
  return {};
}

common::Res<void> Parser::paren_into(common::span::Span open, Expr& out) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  if (auto r = expr_into(out); !r) return r;
  PARSER_EXPECT_SPAN(close, Tag::RParen);
  out.span = open.merge(close);
  return {};
}

}  // namespace parser::parser
