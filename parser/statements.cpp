// Compound statements with block-level recovery, and every statement form.
#include <iterator>

#include "parser/internal.h"

namespace parser::parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;
using ast::stmt::Stmt;
using ast::stmt::StmtKind;
using ast::Box;

namespace {

// A statement node, its kind built in place from the members of alternative Alt.
template <typename Alt, typename... Args>
Stmt stmt(common::span::Span span, Args&&... args) {
  return Stmt{StmtKind(std::in_place_type<Alt>, std::forward<Args>(args)...), span};
}

}  // namespace

common::Res<Stmt> Parser::parse_compound_stmt() {
  PARSER_EXPECT_SPAN(open, Tag::LBrace);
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
  PARSER_EXPECT_SPAN(close, Tag::RBrace);
  std::vector<ast::stmt::BlockItem> items(std::make_move_iterator(block.list.begin()),
                                          std::make_move_iterator(block.list.end()));
  return stmt<StmtKind::Compound>(open.merge(close), std::move(items));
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
    case Tag::Semicolon: return Stmt{StmtKind::Empty{}, skip_span()};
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
  const common::span::Span kw = skip_span();
  PARSER_TRY_REF(value, parse_expr());
  PARSER_EXPECT(Tag::Colon);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return stmt<StmtKind::Case>(span, std::move(value), std::move(body));
}

common::Res<Stmt> Parser::parse_default_stmt() {
  const common::span::Span kw = skip_span();
  PARSER_EXPECT(Tag::Colon);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return stmt<StmtKind::Default>(span, std::move(body));
}

common::Res<Stmt> Parser::parse_jump_stmt() {
  const bool is_break = at(Tag::Break);
  const common::span::Span kw = skip_span();
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  const auto span = kw.merge(semi);
  if (is_break) return Stmt{StmtKind::Break{}, span};
  return Stmt{StmtKind::Continue{}, span};
}

common::Res<Stmt> Parser::parse_goto_stmt() {
  const common::span::Span kw = skip_span();
  if (!at(Tag::Ident)) return common::err(syntax_error("expected label name after 'goto'", current.span));
  std::string label = take_text();
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  return stmt<StmtKind::Goto>(kw.merge(semi), std::move(label));
}

// A labelled statement is recognised only once its identifier has been
// parsed as an expression.
common::Res<Stmt> Parser::parse_labelled_or_expr_stmt() {
  const common::span::Span first = current.span;
  PARSER_TRY_REF(e, parse_expr());
  if (auto* id = e.kind.as<ast::expr::ExprKind::Ident>(); id && at(Tag::Colon)) {
    std::string name = std::move(id->name);
    skip();
    PARSER_TRY_REF(body, parse_boxed_stmt());
    const auto span = first.merge(body->span);
    return stmt<StmtKind::Label>(span, std::move(name), std::move(body));
  }
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  return stmt<StmtKind::Expr>(first.merge(semi), std::move(e));
}

common::Res<Stmt> Parser::parse_if_stmt() {
  PARSER_EXPECT_SPAN(kw, Tag::If);
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(cond, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(then_branch, parse_boxed_stmt());
  std::optional<Box<Stmt>> else_branch;
  common::span::Span span = kw.merge(then_branch->span);
  if (at(Tag::Else)) {
    skip();
    PARSER_TRY_REF(e, parse_boxed_stmt());
    span = kw.merge(e->span);
    else_branch = std::move(e);
  }
  return stmt<StmtKind::If>(span, std::move(cond), std::move(then_branch), std::move(else_branch));
}

common::Res<Stmt> Parser::parse_while_stmt() {
  PARSER_EXPECT_SPAN(kw, Tag::While);
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(cond, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return stmt<StmtKind::While>(span, std::move(cond), std::move(body));
}

common::Res<Stmt> Parser::parse_do_while_stmt() {
  PARSER_EXPECT_SPAN(kw, Tag::Do);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  PARSER_EXPECT(Tag::While);
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(cond, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  return stmt<StmtKind::DoWhile>(kw.merge(semi), std::move(body), std::move(cond));
}

common::Res<Stmt> Parser::parse_for_stmt() {
  PARSER_EXPECT_SPAN(kw, Tag::For);
  PARSER_EXPECT(Tag::LParen);
  if (at(Tag::Semicolon)) {
    skip();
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
  return stmt<StmtKind::For>(span, std::move(init), std::move(cond), std::move(step), std::move(body));
}

common::Res<Stmt> Parser::parse_switch_stmt() {
  PARSER_EXPECT_SPAN(kw, Tag::Switch);
  PARSER_EXPECT(Tag::LParen);
  PARSER_TRY_REF(e, parse_expr());
  PARSER_EXPECT(Tag::RParen);
  PARSER_TRY_REF(body, parse_boxed_stmt());
  const auto span = kw.merge(body->span);
  return stmt<StmtKind::Switch>(span, std::move(e), std::move(body));
}

common::Res<Stmt> Parser::parse_return_stmt() {
  PARSER_EXPECT_SPAN(kw, Tag::Return);
  std::optional<ast::expr::Expr> value;
  if (!at(Tag::Semicolon)) {
    PARSER_TRY_REF(e, parse_expr());
    value = std::move(e);
  }
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  return stmt<StmtKind::Return>(kw.merge(semi), std::move(value));
}

}  // namespace parser::parser
