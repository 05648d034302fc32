// Compound statements with block-level recovery, and every statement form.
#include <iterator>

#include "parser/internal.h"

namespace parser::parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;
using ast::stmt::Stmt;
using ast::stmt::StmtKind;
using ast::Box;

common::Res<Stmt> Parser::parse_compound_stmt() {
  PARSER_TRY(open, expect_span(Tag::LBrace));
  if (open_blocks_ == item_lists_.size()) item_lists_.emplace_back();
  struct Open {
    Parser& p;
    std::vector<ast::stmt::BlockItem>& list;
    ~Open() {
      list.clear();
      --p.open_blocks_;
    }
  } block{*this, item_lists_[open_blocks_++]};
  while (!at(Tag::RBrace) && !at(Tag::Eof)) {
    auto r = parse_block_item(block.list);
    if (!r) return common::err(std::move(r).error());
  }
  PARSER_TRY(close, expect_span(Tag::RBrace));
  std::vector<ast::stmt::BlockItem> items(std::make_move_iterator(block.list.begin()),
                                          std::make_move_iterator(block.list.end()));
  return Stmt{StmtKind::Compound{std::move(items)}, open.merge(close)};
}

// One block item; a syntax error in it is recorded and skipped. Only running
// too deep is handed back: it ends the parse.
common::Res<void> Parser::parse_block_item(std::vector<ast::stmt::BlockItem>& items) {
  if (is_declaration_start()) {
    auto d = parse_declaration();
    if (d) {
      items.emplace_back(std::move(d).value());
      return {};
    }
    if (aborted_) return common::err(std::move(d).error());
    record(d.error());
    return {};
  }
  auto s = parse_stmt();
  if (s) {
    items.emplace_back(std::move(s).value());
    return {};
  }
  if (aborted_) return common::err(std::move(s).error());
  record(s.error());
  return {};
}

common::Res<Stmt> Parser::parse_stmt() {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  switch (current.kind.tag) {
    case Tag::If: return parse_if_stmt();
    case Tag::Switch: return parse_switch_stmt();
    case Tag::While: return parse_while_stmt();
    case Tag::Do: return parse_do_while_stmt();
    case Tag::For: return parse_for_stmt();
    case Tag::LBrace: return parse_compound_stmt();
    case Tag::Return: return parse_return_stmt();
    case Tag::Semicolon: return Stmt{StmtKind::Empty{}, advance().span};
    case Tag::Case: return parse_case_stmt();
    case Tag::Default: return parse_default_stmt();
    case Tag::Break:
    case Tag::Continue: return parse_jump_stmt();
    case Tag::Goto: return parse_goto_stmt();
    default: return parse_labelled_or_expr_stmt();
  }
}

common::Res<Box<Stmt>> Parser::parse_boxed_stmt() {
  auto s = parse_stmt();
  if (!s) return common::err(std::move(s).error());
  return Box<Stmt>(std::move(s).value());
}

common::Res<Stmt> Parser::parse_case_stmt() {
  const common::span::Span kw = advance().span;
  PARSER_TRY_REF(value, parse_expr());
  PARSER_EXPECT(Tag::Colon);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return Stmt{StmtKind::Case{std::move(value), std::move(body)}, span};
}

common::Res<Stmt> Parser::parse_default_stmt() {
  const common::span::Span kw = advance().span;
  PARSER_EXPECT(Tag::Colon);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return Stmt{StmtKind::Default{std::move(body)}, span};
}

common::Res<Stmt> Parser::parse_jump_stmt() {
  const bool is_break = at(Tag::Break);
  const common::span::Span kw = advance().span;
  PARSER_TRY(semi, expect_span(Tag::Semicolon));
  const auto span = kw.merge(semi);
  if (is_break) return Stmt{StmtKind::Break{}, span};
  return Stmt{StmtKind::Continue{}, span};
}

common::Res<Stmt> Parser::parse_goto_stmt() {
  const common::span::Span kw = advance().span;
  if (!at(Tag::Ident)) return common::err(syntax_error("expected label name after 'goto'", current.span));
  std::string label = std::move(advance().kind.text);
  PARSER_TRY(semi, expect_span(Tag::Semicolon));
  return Stmt{StmtKind::Goto{std::move(label)}, kw.merge(semi)};
}

// A labelled statement is recognised only once its identifier has been
// parsed as an expression.
common::Res<Stmt> Parser::parse_labelled_or_expr_stmt() {
  const common::span::Span first = current.span;
  PARSER_TRY_REF(e, parse_expr());
  if (auto* id = e.kind.as<ast::expr::ExprKind::Ident>(); id && at(Tag::Colon)) {
    std::string name = std::move(id->name);
    advance();
    PARSER_TRY_REF(body, parse_boxed_stmt());
    const auto span = first.merge(body->span);
    return Stmt{StmtKind::Label{std::move(name), std::move(body)}, span};
  }
  PARSER_TRY(semi, expect_span(Tag::Semicolon));
  return Stmt{StmtKind::Expr{std::move(e)}, first.merge(semi)};
}

common::Res<Stmt> Parser::parse_if_stmt() {
  PARSER_TRY(kw, expect_span(Tag::If));
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(cond, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(then_branch, parse_boxed_stmt());
  std::optional<Box<Stmt>> else_branch;
  common::span::Span span = kw.merge(then_branch->span);
  if (at(Tag::Else)) {
    advance();
    PARSER_TRY_REF(e, parse_boxed_stmt());
    span = kw.merge(e->span);
    else_branch = std::move(e);
  }
  return Stmt{StmtKind::If{std::move(cond), std::move(then_branch), std::move(else_branch)}, span};
}

common::Res<Stmt> Parser::parse_while_stmt() {
  PARSER_TRY(kw, expect_span(Tag::While));
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(cond, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return Stmt{StmtKind::While{std::move(cond), std::move(body)}, span};
}

common::Res<Stmt> Parser::parse_do_while_stmt() {
  PARSER_TRY(kw, expect_span(Tag::Do));
  PARSER_TRY_REF(body, parse_boxed_stmt());
  PARSER_EXPECT(Tag::While);
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(cond, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY(semi, expect_span(Tag::Semicolon));
  return Stmt{StmtKind::DoWhile{std::move(body), std::move(cond)}, kw.merge(semi)};
}

common::Res<Stmt> Parser::parse_for_stmt() {
  PARSER_TRY(kw, expect_span(Tag::For));
  PARSER_EXPECT(Tag::LParen);
  if (at(Tag::Semicolon)) {
    advance();
    return parse_for_rest(kw, std::nullopt);
  }
  if (is_declaration_start()) {
    PARSER_TRY_REF(d, parse_declaration());
    return parse_for_rest(kw, ast::stmt::ForInit(std::move(d)));
  }
  PARSER_TRY_REF(e, parse_expr());
  PARSER_EXPECT(Tag::Semicolon);
  return parse_for_rest(kw, ast::stmt::ForInit(std::move(e)));
}

// The rest of a for header after its first clause, and the body.
common::Res<Stmt> Parser::parse_for_rest(common::span::Span for_span, std::optional<ast::Box<ast::stmt::ForInit>> init) {
  std::optional<ast::Box<ast::expr::Expr>> cond;
  if (!at(Tag::Semicolon)) {
    PARSER_TRY_REF(c, parse_expr());
    cond = std::move(c);
  }
  PARSER_EXPECT(Tag::Semicolon);
  std::optional<ast::Box<ast::expr::Expr>> step;
  if (!at(Tag::RParen)) {
    PARSER_TRY_REF(s, parse_expr());
    step = std::move(s);
  }
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = for_span.merge(body->span);
  return Stmt{StmtKind::For{std::move(init), std::move(cond), std::move(step), std::move(body)}, span};
}

common::Res<Stmt> Parser::parse_switch_stmt() {
  PARSER_TRY(kw, expect_span(Tag::Switch));
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(e, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return Stmt{StmtKind::Switch{std::move(e), std::move(body)}, span};
}

common::Res<Stmt> Parser::parse_return_stmt() {
  PARSER_TRY(kw, expect_span(Tag::Return));
  std::optional<ast::expr::Expr> value;
  if (!at(Tag::Semicolon)) {
    PARSER_TRY_REF(e, parse_expr());
    value = std::move(e);
  }
  PARSER_TRY(semi, expect_span(Tag::Semicolon));
  return Stmt{StmtKind::Return{std::move(value)}, kw.merge(semi)};
}

}  // namespace parser::parser
