// Declaration nodes: declarations, declarators and function definitions.
#pragma once

#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/expr.h"
#include "ast/tagged.h"
#include "ast/types.h"
#include "common/span.h"

namespace ast::stmt {
struct Stmt;
}

namespace ast::decl {

struct ParamDecl;

// One step of a declarator. The parser stores a declarator's pointer steps
// first, then its array and function steps in source order.
struct DerivedDeclarator {
  struct Pointer { types::TypeQualifiers qualifiers; };
  struct Array { std::optional<expr::Expr> size; };
  struct Function { std::vector<ParamDecl> params; bool is_variadic = false; };
  std::variant<Pointer, Array, Function> v;

  VORN_AST_TAGGED_UNION(DerivedDeclarator)
};

// The first of `steps` of kind `Step`, or null.
template <typename Step>
const Step* first_step(const std::vector<DerivedDeclarator>& steps) {
  for (const auto& s : steps)
    if (const auto* found = s.template as<Step>()) return found;
  return nullptr;
}

struct Declarator {
  std::vector<DerivedDeclarator> derived;
  std::optional<std::string> name;  // absent for an abstract declarator
  common::span::Span span;
};

struct ParamDecl {
  std::optional<Declarator> declarator;  // absent when given by its type alone
  types::Type ty;
  common::span::Span span;
};

struct InitDeclarator {
  Declarator declarator;
  std::optional<expr::InitializerValue> init;
};

struct Declaration {
  std::vector<InitDeclarator> init_declarators;
  types::Type ty;  // the specifiers' type, shared by all declarators
  common::span::Span span;
  bool is_typedef = false;
  bool is_extern = false;
  bool is_static = false;
  bool is_auto = false;
  bool is_register = false;
};

struct FunctionDef {
  Declarator declarator;
  Box<stmt::Stmt> body;  // always a Compound statement
  types::Type ty;        // the specifiers' type: base of the return type
  common::span::Span span;
  bool is_typedef = false;
  bool is_extern = false;
  bool is_static = false;
  bool is_auto = false;
  bool is_register = false;

  // The first Function step of the declarator, or null.
  const DerivedDeclarator::Function* function_step() const;
  DerivedDeclarator::Function* function_step_mut();
  // Its parameters, or null when the declarator has no Function step.
  const std::vector<ParamDecl>* params() const;
  std::vector<ParamDecl>* params_mut();
};

std::string debug(const DerivedDeclarator& d);
std::string debug(const Declarator& d);
std::string debug(const ParamDecl& p);
std::string debug(const InitDeclarator& d);
std::string debug(const Declaration& d);
std::string debug(const FunctionDef& f);

}  // namespace ast::decl
