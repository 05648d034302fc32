#include "parser/parser.h"

#include <utility>

#include "parser/internal.h"

namespace parser {

common::Res<ast::TranslationUnit> parse(std::string_view text, common::span::FileId file_id,
                                        common::diagnostic::DiagnosticEmitter& diag) {
  parser::Parser p(lexer::lexer::Lexer(text, file_id), diag);
  return p.parse_translation_unit();
}

namespace parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;

Parser::Parser(lexer::lexer::Lexer lex, common::diagnostic::DiagnosticEmitter& diag)
    : lexer(std::move(lex)), emitter(diag) {
  lexer.ident_text = false;
  lexer.next_into(current);
}

namespace {

// Moves the token `from` into `to`, leaving `from` to be overwritten.
void hand_over(Parser::Token& to, Parser::Token& from) {
  to.kind.take(from.kind);
  to.span = from.span;
}

}  // namespace

// An identifier token from the lexer holds no text: its name comes from the source.
void Parser::fill_text(Token& t) const {
  if (t.kind.tag == Tag::Ident) t.kind.text.assign(lexer.text_of(t.span));
}

std::string Parser::describe(const Token& found) const {
  return found.kind.tag == Tag::Ident ? TokenKind::ident(std::string(lexer.text_of(found.span))).debug()
                                      : found.kind.debug();
}

common::Error Parser::unexpected(Tag kind, const Token& found) const {
  return syntax_error("expected " + TokenKind(kind).debug() + ", found " + describe(found), found.span);
}

Parser::Token& Parser::advance() {
  hand_over(previous_, current);
  if (peeked) {
    hand_over(current, *peeked);
    peeked.reset();
  } else {
    lexer.next_into(current);
  }
  ++consumed_;
  fill_text(previous_);
  return previous_;
}

void Parser::take_peeked() {
  hand_over(current, *peeked);
  peeked.reset();
}

TokenKind Parser::peek_next_kind() { return peek_next(); }

const TokenKind& Parser::peek_next() {
  if (!peeked) {
    lexer.next_into(peeked.emplace());
    fill_text(*peeked);
  }
  return peeked->kind;
}

common::Res<Parser::Token> Parser::expect(Tag kind) {
  if (current.kind.tag == kind) return std::move(advance());
  return common::err(unexpected(kind, current));
}

common::Res<common::span::Span> Parser::expect_span(Tag kind) {
  if (current.kind.tag == kind) return skip_span();
  return common::err(unexpected(kind, current));
}

common::Error Parser::expected_error(Tag kind) const { return unexpected(kind, current); }

ast::Text Parser::shared_name(std::string_view name) {
  // A repeated name is shared through a small table keyed by its length and
  // end characters; a name that misses takes its slot over. Cheaper than an
  // exact table, and the names used often are few.
  const size_t key = (name.size() * 61 + static_cast<unsigned char>(name.front()) * 7 +
                      static_cast<unsigned char>(name.back())) & (kNameSlots - 1);
  ast::Text& slot = names_[key];
  if (slot.view() != name) [[unlikely]] slot = ast::Text(name);
  return slot;
}

void Parser::synchronize() {
  for (;;) {
    switch (current.kind.tag) {
      case Tag::Void:
      case Tag::Char:
      case Tag::Int:
      case Tag::Struct:
      case Tag::Union:
      case Tag::If:
      case Tag::While:
      case Tag::For:
      case Tag::Return:
      case Tag::Eof:
        return;
      case Tag::Semicolon:
        skip();
        return;
      default:
        skip();
    }
  }
}

void Parser::record(const common::Error& error) {
  emitter.emit(common::diagnostic::Diagnostic::error(error.to_string(), current.span));
  synchronize();
}

common::Error Parser::too_deep() {
  if (!aborted_) {
    aborted_ = true;
    emitter.emit(common::diagnostic::Diagnostic::error("nesting too deep", current.span));
  }
  return syntax_error("nesting too deep", current.span);
}

ast::TranslationUnit Parser::parse_translation_unit() {
  ast::TranslationUnit unit;
  const common::span::Span first = current.span;
  while (auto decl = next_external_decl()) unit.decls.push_back(std::move(*decl));
  unit.span = first.merge(current.span);
  return unit;
}

std::optional<ast::ExternalDecl> Parser::next_external_decl() {
  // Past the error limit nothing more would be shown: stop reading.
  while (!at(Tag::Eof) && !aborted_ && !emitter.full()) {
    const uint64_t before = consumed_;
    auto decl = parse_external_decl();
    if (decl) return std::move(decl).value();
    if (aborted_) break;
    if (std::exchange(stray_body_, false)) {
      // Reported at its brace and read past whole, so that its statements
      // are not taken for declarations.
      emitter.emit(common::diagnostic::Diagnostic::error(decl.error().to_string(), current.span));
      ast::Box<ast::stmt::Stmt> skipped;
      if (auto r = compound_into(*skipped); !r) record(r.error());
      continue;
    }
    record(decl.error());
    // A statement keyword at file scope fails without consuming anything and
    // synchronize stops before it again: step over it so the loop ends.
    if (consumed_ == before) skip();
  }
  if (emitter.full() && !at(Tag::Eof)) emitter.stopped = true;
  // A comment the text ended in may have swallowed declarations.
  if (at(Tag::Eof) && lexer.unclosed_comment && !emitter.full()) {
    const auto from = static_cast<uint32_t>(*lexer.unclosed_comment);
    lexer.unclosed_comment.reset();
    const common::span::Span span(from, from + 2, lexer.file_id);
    const std::string message = common::Error::lexer("unterminated comment", span).to_string();
    emitter.emit(common::diagnostic::Diagnostic::error(message, span));
  }
  return std::nullopt;
}

common::Res<ast::ExternalDecl> Parser::parse_external_decl() {
  PARSER_TRY_REF(specs, parse_declaration_specifiers());
  auto make_decl = [&specs](std::vector<ast::decl::InitDeclarator> inits, common::span::Span span) {
    return ast::decl::Declaration{std::move(inits), std::move(specs.ty), span,  specs.is_typedef,
                                  specs.is_extern,  specs.is_static,     specs.is_auto, specs.is_register};
  };

  const auto* st = specs.ty.kind.as<ast::types::TypeKind::Struct>();
  const auto* un = specs.ty.kind.as<ast::types::TypeKind::Union>();
  if (((st && st->fields) || (un && un->fields)) && at(Tag::Semicolon)) {
    PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
    return ast::ExternalDecl(make_decl({}, semi));
  }

  PARSER_TRY(declarator, parse_declarator());
  if (at(Tag::LBrace)) {
    // A body needs a named function to belong to: a stray block at file
    // scope, or one after `int x`, would otherwise become a function.
    if (!declarator.name || !ast::decl::first_step<ast::decl::DerivedDeclarator::Function>(declarator.derived)) {
      stray_body_ = true;
      return common::err(syntax_error(
          declarator.name ? "expected Semicolon, found LBrace" : "expected a declared name, found LBrace", current.span));
    }
    // A definition makes a function: `typedef` would make it a type name
    // in the same breath, and `register` or `auto` give it no storage.
    if (specs.is_typedef || specs.is_register || specs.is_auto) {
      stray_body_ = true;
      return common::err(syntax_error(
          std::string("function definition declared '") + specs.storage_class() + "'", current.span));
    }
    // The parameters are in scope in the body, where they hide typedef
    // names of their spelling.
    NameScope params(*this);
    if (const auto* fn = ast::decl::first_step<ast::decl::DerivedDeclarator::Function>(declarator.derived))
      for (const auto& p : fn->params)
        if (p.declarator && p.declarator->name) bind_name(*p.declarator->name, false);
    ast::Box<ast::stmt::Stmt> body;
    if (auto r = compound_into(*body); !r) return common::err(std::move(r).error());
    const common::span::Span span = body->span;
    return ast::ExternalDecl(ast::decl::FunctionDef{std::move(declarator), std::move(body), std::move(specs.ty), span,
                                                    specs.is_typedef, specs.is_extern, specs.is_static, specs.is_auto,
                                                    specs.is_register});
  }

  PARSER_TRY(inits, parse_init_declarators(std::move(declarator)));
  // Storage at file scope is static: `register` and `auto` ask for what
  // only a block has.
  if (specs.is_register || specs.is_auto) {
    const std::string who = inits[0].declarator.name ? " of '" + *inits[0].declarator.name + "'" : "";
    return common::err(
        syntax_error("file-scope declaration" + who + " specifies '" + specs.storage_class() + "'", current.span));
  }
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  if (specs.is_typedef)
    for (const auto& id : inits)
      if (id.declarator.name) typedef_names.insert(*id.declarator.name);
  return ast::ExternalDecl(make_decl(std::move(inits), semi));
}

}  // namespace parser
}  // namespace parser
