// Expression nodes of the syntax tree and braced initializers.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/tagged.h"
#include "ast/types.h"
#include "common/span.h"

namespace ast::expr {

enum class BinaryOp : uint8_t {
  Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Gt, Le, Ge, LogicalAnd, LogicalOr, BitAnd, BitOr, BitXor, Shl, Shr
};

enum class UnaryOp : uint8_t { Neg, Not, BitNot, AddrOf, Deref };

struct Expr;
struct Initializer;

struct ExprKind {
  struct IntLiteral { int64_t value = 0; };
  struct FloatLiteral { double value = 0; };
  struct CharLiteral { char32_t value = 0; };
  struct StringLiteral { std::string value; };
  struct Ident { std::string name; };
  struct Binary { BinaryOp op; Box<Expr> left; Box<Expr> right; };
  struct Unary { UnaryOp op; Box<Expr> operand; };
  struct Call { Box<Expr> callee; std::vector<Expr> args; };
  struct Index { Box<Expr> array; Box<Expr> index; };
  struct Member { Box<Expr> object; std::string field; };     // "."
  struct PtrMember { Box<Expr> object; std::string field; };  // "->"
  struct PostIncrement { Box<Expr> operand; };
  struct PostDecrement { Box<Expr> operand; };
  struct PreIncrement { Box<Expr> operand; };
  struct PreDecrement { Box<Expr> operand; };
  struct Cast { types::Type ty; Box<Expr> expr; };
  struct SizeofExpr { Box<Expr> operand; };
  struct SizeofType { Box<types::Type> ty; };
  struct Conditional { Box<Expr> condition; Box<Expr> then_expr; Box<Expr> else_expr; };
  struct Comma { std::vector<Expr> exprs; };
  // `op` is absent for "=", else the operator of the compound assignment.
  struct Assign { std::optional<BinaryOp> op; Box<Expr> target; Box<Expr> value; };
  // Never built by the parser.
  struct CompoundLiteral { types::Type ty; std::vector<Initializer> init; };

  std::variant<IntLiteral, FloatLiteral, CharLiteral, StringLiteral, Ident, Binary, Unary, Call, Index, Member,
               PtrMember, PostIncrement, PostDecrement, PreIncrement, PreDecrement, Cast, SizeofExpr, SizeofType,
               Conditional, Comma, Assign, CompoundLiteral>
      v;

  VORN_AST_TAGGED_UNION(ExprKind)
};

struct Expr {
  ExprKind kind;
  common::span::Span span;
  // Empty from the parser; recorded by the semantic checker.
  std::optional<types::Type> ty;
};

struct Designator {
  struct Index { int64_t value = 0; };
  struct Field { std::string name; };
  std::variant<Index, Field> v;

  VORN_AST_TAGGED_UNION(Designator)
};

struct InitializerValue {
  struct Expr { Box<expr::Expr> expr; };
  struct List { std::vector<Initializer> items; };
  std::variant<Expr, List> v;

  VORN_AST_TAGGED_UNION(InitializerValue)
};

struct Initializer {
  std::vector<Designator> designators;
  InitializerValue value;
};

// Convenience: an untyped expression node.
inline Expr make_expr(ExprKind kind, common::span::Span span) { return Expr{std::move(kind), span, std::nullopt}; }

std::string debug(BinaryOp op);
std::string debug(UnaryOp op);
std::string debug(const ExprKind& k);
std::string debug(const Expr& e);
std::string debug(const Designator& d);
std::string debug(const InitializerValue& v);
std::string debug(const Initializer& i);

}  // namespace ast::expr
