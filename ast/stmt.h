// Statement nodes of the syntax tree.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/decl.h"
#include "ast/expr.h"
#include "ast/tagged.h"
#include "common/span.h"

namespace ast::stmt {

struct Stmt;

using BlockItem = std::variant<decl::Declaration, Stmt>;
using ForInit = std::variant<decl::Declaration, expr::Expr>;

struct StmtKind {
  struct Expr { expr::Expr expr; };
  struct Compound { std::vector<BlockItem> items; };
  struct If { expr::Expr cond; Box<Stmt> then_branch; std::optional<Box<Stmt>> else_branch; };
  struct While { expr::Expr cond; Box<Stmt> body; };
  struct DoWhile { Box<Stmt> body; expr::Expr cond; };
  // The header's parts are boxed: most statements are not loops, and every
  // statement is as large as the largest alternative.
  struct For {
    std::optional<Box<ForInit>> init;
    std::optional<Box<expr::Expr>> cond;
    std::optional<Box<expr::Expr>> step;
    Box<Stmt> body;
  };
  struct Switch { expr::Expr expr; Box<Stmt> body; };
  struct Case { expr::Expr expr; Box<Stmt> body; };
  struct Default { Box<Stmt> body; };
  struct Break {};
  struct Continue {};
  struct Return { std::optional<expr::Expr> value; };
  struct Goto { std::string label; };
  struct Label { std::string name; Box<Stmt> body; };
  struct Empty {};

  std::variant<Expr, Compound, If, While, DoWhile, For, Switch, Case, Default, Break, Continue, Return, Goto, Label,
               Empty>
      v;

  VORN_AST_TAGGED_UNION(StmtKind)
};

struct Stmt {
  StmtKind kind;
  common::span::Span span;
};

// The substatement through which a statement heads a flat chain (the else
// branch of an else-if chain, the statement after a case or default label).
// Inline: every statement freed asks.
inline Box<Stmt>* chain_link(Stmt& s) {
  using K = StmtKind;
  auto& v = s.kind.v;
  switch (v.index()) {
    case common::VariantIndex<K::If, decltype(K::v)>::value: {
      auto& x = *std::get_if<K::If>(&v);
      return x.else_branch ? &*x.else_branch : nullptr;
    }
    case common::VariantIndex<K::Case, decltype(K::v)>::value: return &std::get_if<K::Case>(&v)->body;
    case common::VariantIndex<K::Default, decltype(K::v)>::value: return &std::get_if<K::Default>(&v)->body;
    case common::VariantIndex<K::Label, decltype(K::v)>::value: return &std::get_if<K::Label>(&v)->body;
    default: return nullptr;
  }
}

std::string debug(const StmtKind& k);
std::string debug(const Stmt& s);
std::string debug(const BlockItem& item);
std::string debug(const ForInit& init);

}  // namespace ast::stmt
