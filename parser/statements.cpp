// Compound statements with block-level recovery, and every statement form.
//
// As with expressions, each form writes its node into a statement the
// caller provides (a block's item list or the box that holds a substatement),
// so a statement is built where it stays.
#include <optional>

#include "common/heap.h"
#include "common/undo.h"
#include "parser/internal.h"

namespace parser::parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;
using ast::stmt::Stmt;
using ast::stmt::StmtKind;
using ast::Box;

namespace {

// Makes `s` a statement of kind Alt with every member empty, to be filled in.
template <typename Alt>
Alt& make(Stmt& s) {
  return s.kind.v.template emplace<Alt>();
}

}  // namespace

common::Res<Stmt> Parser::parse_compound_stmt() { PARSER_VALUE(Stmt, s, compound_into(s)); }
common::Res<Stmt> Parser::parse_stmt() { PARSER_VALUE(Stmt, s, stmt_into(s)); }
common::Res<Stmt> Parser::parse_if_stmt() { PARSER_VALUE(Stmt, s, if_into(s)); }
common::Res<Stmt> Parser::parse_while_stmt() { PARSER_VALUE(Stmt, s, while_into(s)); }
common::Res<Stmt> Parser::parse_do_while_stmt() { PARSER_VALUE(Stmt, s, do_while_into(s)); }
common::Res<Stmt> Parser::parse_for_stmt() { PARSER_VALUE(Stmt, s, for_into(s)); }
common::Res<Stmt> Parser::parse_switch_stmt() { PARSER_VALUE(Stmt, s, switch_into(s)); }
common::Res<Stmt> Parser::parse_return_stmt() { PARSER_VALUE(Stmt, s, return_into(s)); }

common::Res<void> Parser::compound_into(Stmt& out) {
  PARSER_EXPECT_SPAN(open, Tag::LBrace);
  if (open_blocks_ == item_lists_.size()) item_lists_.emplace_back();
  // The names the block binds end with it.
  NameScope names(*this);
  struct Open {
    Parser& p;
    std::vector<ast::stmt::BlockItem>& list;
    size_t enum_mark;
    ~Open() {
      list.clear();
      --p.open_blocks_;
      common::undo::restore_to(p.enum_values_, p.enum_undo_, enum_mark);
    }
  } block{*this, item_lists_[open_blocks_++], enum_undo_.size()};
  // Items gather in the reused list and move on to the block a chunk at a
  // time, so neither list is ever regrown past a chunk.
  ast::stmt::BlockItems items;
  size_t chunks = 0;
  while (!at(Tag::RBrace) && !at(Tag::Eof)) {
    if (block.list.size() == kBlockChunk) [[unlikely]] {
      items.append(block.list);
      // The heap is told early, while most of the tree is still to come.
      if (++chunks == kLongBlockChunks) common::heap::large_ahead(common::heap::Large::Function);
    }
    auto r = parse_block_item(block.list);
    if (!r) return r;
  }
  PARSER_EXPECT_SPAN(close, Tag::RBrace);
  items.append(block.list);
  make<StmtKind::Compound>(out).items = std::move(items);
  out.span = open.merge(close);
  return {};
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
  // Built in place at the end of the list: a nested block collects its
  // items in a list of its own, so this one does not change meanwhile.
  auto r = stmt_into(std::get<Stmt>(items.emplace_back(std::in_place_index<1>)));
  if (r) return {};
  items.pop_back();
  if (aborted_) return r;
  record(r.error());
  return {};
}

common::Res<void> Parser::stmt_into(Stmt& out) {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  switch (current.kind.tag) {
    case Tag::If: return if_into(out);
    case Tag::Switch: return switch_into(out);
    case Tag::While: return while_into(out);
    case Tag::Do: return do_while_into(out);
    case Tag::For: return for_into(out);
    case Tag::LBrace: return compound_into(out);
    case Tag::Return: return return_into(out);
    case Tag::Semicolon:
      make<StmtKind::Empty>(out);
      out.span = skip_span();
      return {};
    case Tag::Break:
    case Tag::Continue: return jump_into(out);
    case Tag::Goto: return goto_into(out);
    default: return labelled_into(out);
  }
}

common::Res<void> Parser::jump_into(Stmt& out) {
  const bool is_break = at(Tag::Break);
  const common::span::Span kw = skip_span();
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  if (is_break) make<StmtKind::Break>(out);
  else make<StmtKind::Continue>(out);
  out.span = kw.merge(semi);
  return {};
}

common::Res<void> Parser::goto_into(Stmt& out) {
  const common::span::Span kw = skip_span();
  if (!at(Tag::Ident)) return common::err(syntax_error("expected label name after 'goto'", current.span));
  std::string label = take_text();
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  make<StmtKind::Goto>(out).label = std::move(label);
  out.span = kw.merge(semi);
  return {};
}

// A run of labels in front of one statement (case, default and named ones,
// in any mix) is read by this loop: the labels are a chain, not nesting, and
// the statement after them counts one level, as after a single label. A
// named label is recognised only once its identifier has been parsed as an
// expression.
common::Res<void> Parser::labelled_into(Stmt& out) {
  Stmt* slot = &out;
  for (;;) {
    if (at(Tag::Case) || at(Tag::Default)) {
      const bool is_case = at(Tag::Case);
      const common::span::Span kw = skip_span();
      Stmt* body;
      if (is_case) {
        auto& n = make<StmtKind::Case>(*slot);
        if (auto r = expr_into(n.expr); !r) return r;
        PARSER_EXPECT(Tag::Colon);
        body = n.body.get();
      } else {
        PARSER_EXPECT(Tag::Colon);
        body = make<StmtKind::Default>(*slot).body.get();
      }
      slot->span = kw;
      slot = body;
      continue;
    }
    // After a label, only an identifier may start another one; any other
    // statement is read as such.
    if (slot != &out && !at(Tag::Ident)) {
      if (auto r = stmt_into(*slot); !r) return r;
      break;
    }
    // The statement after a label is one level deeper, as stmt_into would
    // make it.
    std::optional<Nest> nest;
    if (slot != &out) {
      nest.emplace(*this);
      if (nest->too_deep()) return common::err(too_deep());
    }
    const common::span::Span first = current.span;
    auto& e = make<StmtKind::Expr>(*slot).expr;
    if (auto r = expr_into(e); !r) return r;
    if (auto* id = e.kind.as<ast::expr::ExprKind::Ident>(); id && at(Tag::Colon)) {
      std::string name = id->name.str();
      skip();
      auto& label = make<StmtKind::Label>(*slot);
      label.name = std::move(name);
      slot->span = first;
      slot = label.body.get();
      continue;
    }
    PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
    slot->span = first.merge(semi);
    break;
  }
  // Each label's span runs to the end of the statement they share.
  for (Stmt* s = &out; s != slot; s = ast::stmt::chain_link(*s)->get()) s->span = s->span.merge(slot->span);
  return {};
}

// An else-if chain is read by a loop: each `else if` is a link, not nesting.
common::Res<void> Parser::if_into(Stmt& out) {
  Stmt* slot = &out;
  Stmt* last = nullptr;  // the statement that ends the chain
  for (;;) {
    PARSER_EXPECT_SPAN(kw, Tag::If);
    PARSER_EXPECT(Tag::LParen);
    auto& n = make<StmtKind::If>(*slot);
    if (auto r = expr_into(n.cond); !r) return r;
    PARSER_EXPECT(Tag::RParen);
    if (auto r = stmt_into(*n.then_branch); !r) return r;
    slot->span = kw;
    last = n.then_branch.get();
    if (!at(Tag::Else)) break;
    skip();
    Stmt& else_branch = n.else_branch.emplace();
    if (at(Tag::If)) {
      slot = &else_branch;
      continue;
    }
    if (auto r = stmt_into(else_branch); !r) return r;
    last = &else_branch;
    break;
  }
  for (Stmt* s = &out;;) {
    s->span = s->span.merge(last->span);
    auto& n = *s->kind.as<StmtKind::If>();
    if (!n.else_branch || !n.else_branch->kind.is<StmtKind::If>() || n.else_branch.get() == last) break;
    s = n.else_branch.get();
  }
  return {};
}

common::Res<void> Parser::while_into(Stmt& out) {
  PARSER_EXPECT_SPAN(kw, Tag::While);
  PARSER_EXPECT(Tag::LParen);
  auto& n = make<StmtKind::While>(out);
  if (auto r = expr_into(n.cond); !r) return r;
  PARSER_EXPECT(Tag::RParen);
  if (auto r = stmt_into(*n.body); !r) return r;
  out.span = kw.merge(n.body->span);
  return {};
}

common::Res<void> Parser::do_while_into(Stmt& out) {
  PARSER_EXPECT_SPAN(kw, Tag::Do);
  auto& n = make<StmtKind::DoWhile>(out);
  if (auto r = stmt_into(*n.body); !r) return r;
  PARSER_EXPECT(Tag::While);
  PARSER_EXPECT(Tag::LParen);
  if (auto r = expr_into(n.cond); !r) return r;
  PARSER_EXPECT(Tag::RParen);
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  out.span = kw.merge(semi);
  return {};
}

common::Res<void> Parser::for_into(Stmt& out) {
  PARSER_EXPECT_SPAN(kw, Tag::For);
  PARSER_EXPECT(Tag::LParen);
  // A name declared in the first clause is in scope to the end of the loop.
  NameScope names(*this);
  auto& n = make<StmtKind::For>(out);
  if (at(Tag::Semicolon)) {
    skip();
  } else if (is_declaration_start()) {
    PARSER_TRY_REF(d, parse_declaration());
    n.init = Box<ast::stmt::ForInit>(ast::stmt::ForInit(std::move(d)));
  } else {
    auto& init = n.init.emplace();
    if (auto r = expr_into(init->emplace<ast::expr::Expr>()); !r) return r;
    PARSER_EXPECT(Tag::Semicolon);
  }
  if (!at(Tag::Semicolon))
    if (auto r = expr_into(*n.cond.emplace()); !r) return r;
  PARSER_EXPECT(Tag::Semicolon);
  if (!at(Tag::RParen))
    if (auto r = expr_into(*n.step.emplace()); !r) return r;
  PARSER_EXPECT(Tag::RParen);
  if (auto r = stmt_into(*n.body); !r) return r;
  out.span = kw.merge(n.body->span);
  return {};
}

common::Res<void> Parser::switch_into(Stmt& out) {
  PARSER_EXPECT_SPAN(kw, Tag::Switch);
  PARSER_EXPECT(Tag::LParen);
  auto& n = make<StmtKind::Switch>(out);
  if (auto r = expr_into(n.expr); !r) return r;
  PARSER_EXPECT(Tag::RParen);
  if (auto r = stmt_into(*n.body); !r) return r;
  out.span = kw.merge(n.body->span);
  return {};
}

common::Res<void> Parser::return_into(Stmt& out) {
  PARSER_EXPECT_SPAN(kw, Tag::Return);
  auto& n = make<StmtKind::Return>(out);
  if (!at(Tag::Semicolon))
    if (auto r = expr_into(n.value.emplace()); !r) return r;
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  out.span = kw.merge(semi);
  return {};
}

}  // namespace parser::parser
