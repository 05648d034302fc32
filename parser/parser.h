// Parser entry: tokens to syntax tree, with error recovery.
#pragma once

#include <array>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

#include "ast/ast.h"
#include "common/diagnostic.h"
#include "common/error.h"
#include "common/hash.h"
#include "lexer/lexer.h"
#include "lexer/token.h"

namespace parser {

// Parses the preprocessed text; syntax errors become diagnostics in `diag`.
// Always returns the translation unit (without the declarations that failed).
common::Res<ast::TranslationUnit> parse(std::string_view text, common::span::FileId file_id,
                                        common::diagnostic::DiagnosticEmitter& diag);

namespace parser {

// What declaration specifiers give: the base type and the storage flags.
struct DeclSpecifiers {
  ast::types::Type ty;
  bool is_typedef = false;
  bool is_extern = false;
  bool is_static = false;
  bool is_auto = false;
  bool is_register = false;

  // The storage class written, or null: two in one declaration are an
  // error already, so there is at most one.
  const char* storage_class() const {
    return is_typedef ? "typedef" : is_extern ? "extern" : is_static ? "static" : is_auto ? "auto"
                                  : is_register ? "register" : nullptr;
  }
};

// Recursive descent over one token of lookahead. Every parse_* method returns
// its node or a parser error; errors are turned into diagnostics only by the
// file-scope loop and the block-item loop, which then resynchronize.
class Parser {
 public:
  using Token = lexer::token::Token;
  using TokenKind = lexer::token::TokenKind;
  template <typename T>
  using Res = common::Res<T>;

  // Nesting (parentheses, blocks, statements, declarators, initializer braces,
  // struct bodies, prefix operators) allowed before "nesting too deep". Flat
  // chains (a+b+c, p->a->b, else-if chains, runs of case labels) are read and
  // walked by loops in every stage, so they do not count.
  static constexpr int kMaxNesting = 256;

  Token current;
  std::optional<Token> peeked;
  lexer::lexer::Lexer lexer;
  common::diagnostic::DiagnosticEmitter& emitter;
  // Looked up by the names of tokens, which are views of the source.
  std::unordered_set<std::string, common::hash::Text, std::equal_to<>> typedef_names;
  // Whether `name` names a type where the parser stands: a typedef name,
  // unless an object, function, parameter or enumerator of an open block
  // hides it there.
  bool is_type_name(std::string_view name) const;

  Parser(lexer::lexer::Lexer lex, common::diagnostic::DiagnosticEmitter& diag);

  // Token movement. advance() hands back the token that was current; it
  // stays valid, and its payload may be moved out, until the next advance.
  Token& advance();
  // advance() for a caller that does not want the token: nothing is handed
  // over, the next token is written straight over the current one.
  void skip() {
    if (peeked) take_peeked();
    else lexer.next_into(current);
    ++consumed_;
  }
  // The current identifier's name. The lexer leaves identifier tokens
  // without their text: it is read from the source here. The tokens handed
  // out (advance, expect, peek_next) carry it.
  std::string_view name() const { return lexer.text_of(current.span); }
  // The current identifier's name, moving past the token.
  std::string take_text() {
    std::string text(name());
    skip();
    return text;
  }
  // skip(), giving the span of the token moved past.
  common::span::Span skip_span() {
    const common::span::Span span = current.span;
    skip();
    return span;
  }
  TokenKind peek_next_kind();
  // The same without the copy, valid until the next advance.
  const TokenKind& peek_next();
  Res<Token> expect(TokenKind::Tag kind);
  // expect() for the callers that keep only the token's span.
  Res<common::span::Span> expect_span(TokenKind::Tag kind);
  // The error of expect() when the current token is not of kind `kind`.
  common::Error expected_error(TokenKind::Tag kind) const;
  void synchronize();
  bool at(TokenKind::Tag kind) const { return current.kind.tag == kind; }

  // File scope.
  ast::TranslationUnit parse_translation_unit();
  // The next file-scope declaration, or nothing at the end of the text, for
  // a caller that takes the unit one declaration at a time. Declarations
  // that fail to parse are recorded and skipped, as in the whole unit.
  std::optional<ast::ExternalDecl> next_external_decl();
  Res<ast::ExternalDecl> parse_external_decl();

  // Declarations.
  Res<DeclSpecifiers> parse_declaration_specifiers();
  Res<ast::types::TypeKind> parse_enum_specifier();
  Res<ast::types::TypeKind> parse_struct_or_union_specifier(bool is_struct);
  // `is_struct`: the members of a struct, else of a union.
  Res<std::vector<ast::types::StructField>> parse_struct_member_list(bool is_struct);
  ast::types::Type build_type_from_declarator(ast::types::Type base, const ast::decl::Declarator& declarator);
  // The value of a bit-field width `w`; nothing (after an error at `member`)
  // when it is no constant, negative, or zero for a named member.
  std::optional<uint64_t> bit_width(const ast::expr::Expr& w, const std::optional<std::string>& name,
                                    common::span::Span member);
  Res<ast::decl::Declarator> parse_declarator();
  Res<std::pair<std::vector<ast::decl::ParamDecl>, bool>> parse_parameter_list();
  Res<ast::decl::Declaration> parse_declaration();
  // The init-declarator list after its first declarator: "= initializer"
  // and further ", declarator [= initializer]" items. With `hides_types`
  // (objects or functions declared in a block) each declared name hides a
  // typedef name of its spelling from the end of its declarator on.
  Res<std::vector<ast::decl::InitDeclarator>> parse_init_declarators(ast::decl::Declarator first,
                                                                     bool hides_types = false);
  Res<ast::expr::InitializerValue> parse_initializer();
  Res<ast::types::Type> parse_type_name();
  bool is_declaration_start() const;

  // Statements.
  Res<ast::stmt::Stmt> parse_compound_stmt();
  Res<ast::stmt::Stmt> parse_stmt();
  Res<ast::stmt::Stmt> parse_if_stmt();
  Res<ast::stmt::Stmt> parse_while_stmt();
  Res<ast::stmt::Stmt> parse_do_while_stmt();
  Res<ast::stmt::Stmt> parse_for_stmt();
  Res<ast::stmt::Stmt> parse_switch_stmt();
  Res<ast::stmt::Stmt> parse_return_stmt();

  // Expressions.
  Res<ast::expr::Expr> parse_expr();
  Res<ast::expr::Expr> parse_assignment_expr();
  Res<ast::expr::Expr> parse_conditional_expr();
  Res<ast::expr::Expr> parse_logical_or_expr();
  Res<ast::expr::Expr> parse_logical_and_expr();
  Res<ast::expr::Expr> parse_bitwise_or_expr();
  Res<ast::expr::Expr> parse_bitwise_xor_expr();
  Res<ast::expr::Expr> parse_bitwise_and_expr();
  Res<ast::expr::Expr> parse_equality_expr();
  Res<ast::expr::Expr> parse_relational_expr();
  Res<ast::expr::Expr> parse_shift_expr();
  Res<ast::expr::Expr> parse_additive_expr();
  Res<ast::expr::Expr> parse_multiplicative_expr();
  Res<ast::expr::Expr> parse_cast_expr();
  Res<ast::expr::Expr> parse_unary_expr();
  Res<ast::expr::Expr> parse_postfix_expr();
  Res<ast::expr::Expr> parse_primary_expr();

 private:
  friend struct Nest;
  friend struct Steps;

  // The expression levels write their node into `out` (any expression,
  // overwritten) and return only an error; the parse_*_expr methods above
  // are these with the node as their value. The recursive paths (nested
  // parentheses, blocks, statements) keep their frames small: each level
  // handles the common case and leaves the work with many temporaries to a
  // *_rest or *_suffix method, which replaces the expression it is given in
  // place by the larger expression that holds it.
  Res<void> expr_into(ast::expr::Expr& out);
  Res<void> assignment_into(ast::expr::Expr& out);
  Res<void> conditional_into(ast::expr::Expr& out);
  // Binary operators from `min_level` (0 = "||" ... 9 = "*") upward.
  Res<void> binary_into(int min_level, ast::expr::Expr& out);
  Res<void> cast_into(ast::expr::Expr& out);
  Res<void> unary_into(ast::expr::Expr& out);
  Res<void> postfix_into(ast::expr::Expr& out);
  Res<void> primary_into(ast::expr::Expr& out);
  Res<void> comma_rest(ast::expr::Expr& first);
  Res<void> assignment_rest(ast::expr::Expr& target);
  Res<void> conditional_rest(ast::expr::Expr& cond);
  Res<void> binary_rest(int min_level, ast::expr::Expr& left);
  Res<void> cast_rest(ast::expr::Expr& out);
  Res<void> prefix_rest(ast::expr::Expr& out);
  Res<void> postfix_rest(ast::expr::Expr& e);
  Res<void> index_suffix(ast::expr::Expr& e);
  Res<void> call_suffix(ast::expr::Expr& e);
  Res<void> member_or_step_suffix(ast::expr::Expr& e);
  Res<void> paren_into(common::span::Span open, ast::expr::Expr& out);
  Res<void> literal_or_name(ast::expr::Expr& out);
  Res<void> unary_operand(ast::expr::UnaryOp op, common::span::Span op_span, ast::expr::Expr& out);
  Res<void> sizeof_type(common::span::Span sizeof_span, ast::expr::Expr& out);
  // The statement forms, writing their node into `out` in the same way.
  Res<void> stmt_into(ast::stmt::Stmt& out);
  Res<void> compound_into(ast::stmt::Stmt& out);
  Res<void> if_into(ast::stmt::Stmt& out);
  Res<void> while_into(ast::stmt::Stmt& out);
  Res<void> do_while_into(ast::stmt::Stmt& out);
  Res<void> for_into(ast::stmt::Stmt& out);
  Res<void> switch_into(ast::stmt::Stmt& out);
  Res<void> return_into(ast::stmt::Stmt& out);
  Res<void> jump_into(ast::stmt::Stmt& out);
  Res<void> goto_into(ast::stmt::Stmt& out);
  Res<void> labelled_into(ast::stmt::Stmt& out);
  Res<ast::decl::Declarator> parse_paren_declarator(std::vector<ast::decl::DerivedDeclarator> pointers);
  Res<ast::expr::InitializerValue> parse_initializer_list();
  Res<void> parse_block_item(std::vector<ast::stmt::BlockItem>& items);
  bool starts_type_name(const TokenKind& kind) const;
  // Makes the lookahead token current.
  void take_peeked();
  void fill_text(Token& t) const;
  // A token as messages name it: an identifier with its text.
  std::string describe(const Token& found) const;
  common::Error unexpected(TokenKind::Tag kind, const Token& found) const;
  // Records a syntax error as a diagnostic at the current token, then resynchronizes.
  void record(const common::Error& error);
  // Records "nesting too deep" once and stops the parse.
  common::Error too_deep();
  // A Text of member name `name` (non-empty), shared with the nodes that
  // named it last.
  ast::Text shared_name(std::string_view name);
  // Integer constant value of an enumerator value or a member array size.
  std::optional<int64_t> fold(const ast::expr::Expr& e) const;

  // The token advance() last handed back. Each advance moves `current` here
  // and has the lexer write the next token over `current`, so both slots
  // keep their text storage from token to token.
  Token previous_;
  uint64_t consumed_ = 0;  // tokens advanced past, to detect a loop that makes no progress
  int nesting_ = 0;
  bool aborted_ = false;  // set once nesting ran too deep: the parse ends
  // The declaration just refused was a body after a declarator that names
  // no function: the caller reads past the body.
  bool stray_body_ = false;
  // Values of the enumerators seen so far, for folding later enumerator values.
  std::unordered_map<std::string, int64_t, common::hash::Text, std::equal_to<>> enum_values_;
  // What enumerators of the open blocks replaced, innermost last: a block's
  // enumerators end with it.
  std::vector<std::pair<std::string, std::optional<int64_t>>> enum_undo_;
  // Typedef names bound again in the open blocks (and in a function's
  // parameters, for its body): false where an ordinary identifier hides the
  // type, true where a typedef of the block names it again. A name with no
  // entry names a type exactly when it is in typedef_names; what the open
  // blocks replaced, innermost last, comes back as they end.
  std::unordered_map<std::string, bool, common::hash::Text, std::equal_to<>> rebound_;
  std::vector<std::pair<std::string, std::optional<bool>>> rebound_undo_;
  // Binds `name` in the innermost open scope, as a type name or not.
  void bind_name(const std::string& name, bool is_type);
  // Restores the bindings made since it was made, when the scope ends.
  struct NameScope {
    Parser& p;
    size_t mark;
    explicit NameScope(Parser& parser) : p(parser), mark(parser.rebound_undo_.size()) {}
    ~NameScope();
    NameScope(const NameScope&) = delete;
    NameScope& operator=(const NameScope&) = delete;
  };
  // A block of this many chunks makes its function long, and an operator
  // chain of this many links is work to be returned whole (see
  // common/heap.h): about 128 kB of tree either way.
  static constexpr size_t kLongBlockChunks = 2;
  static constexpr size_t kLongChainLinks = 1024;
  // One list per open block to collect its items in, reused from block to
  // block; each block then gets chunks of exactly their size. A deque, so
  // that opening a nested block leaves the outer lists in place.
  static constexpr size_t kBlockChunk = (64 * 1024 - 16) / sizeof(ast::stmt::BlockItem);
  std::deque<std::vector<ast::stmt::BlockItem>> item_lists_;
  size_t open_blocks_ = 0;
  // The same for the arguments of the calls being read.
  std::deque<std::vector<ast::expr::Expr>> arg_lists_;
  size_t open_calls_ = 0;
  // Recent member names, for shared_name().
  static constexpr size_t kNameSlots = 256;
  std::array<ast::Text, kNameSlots> names_;
};

}  // namespace parser
}  // namespace parser
