/*
 * Looks up the function step of a definition's declarator and writes declarations as debug text.
 * The parameter accessors rest on that one lookup. The debug functions call each other downwards
 * and can recurse, since a function step lists parameters, which may hold declarators with
 * function steps of their own.
 */
#include "ast/decl.h"

#include "ast/debug_format.h"
#include "ast/stmt.h"

namespace ast::decl {

namespace df = ast::debug_format;

const DerivedDeclarator::Function* FunctionDef::function_step() const {
  return first_step<DerivedDeclarator::Function>(declarator.derived);
}

DerivedDeclarator::Function* FunctionDef::function_step_mut() {
  // Casting const away is allowed because this method is non-const, and it keeps a single lookup
  // for both forms.
  return const_cast<DerivedDeclarator::Function*>(function_step());
}

const std::vector<ParamDecl>* FunctionDef::params() const {
  const auto* f = function_step();
  // Null means there is no function step; a function with no parameters gives a pointer to an
  // empty list instead.
  return f ? &f->params : nullptr;
}

std::vector<ParamDecl>* FunctionDef::params_mut() {
  auto* f = function_step_mut();
  return f ? &f->params : nullptr;
}

namespace {

const char* boolean(bool b) { return b ? "true" : "false"; }

// The text starts with a comma because callers append it straight after the span field.
std::string storage(bool is_typedef, bool is_extern, bool is_static, bool is_auto, bool is_register) {
  return std::string(", is_typedef: ") + boolean(is_typedef) + ", is_extern: " + boolean(is_extern) +
         ", is_static: " + boolean(is_static) + ", is_auto: " + boolean(is_auto) +
         ", is_register: " + boolean(is_register);
}

}  // namespace

std::string debug(const DerivedDeclarator& d) {
  if (auto* p = d.as<DerivedDeclarator::Pointer>()) return "Pointer(" + types::debug(p->qualifiers) + ")";
  // An array without a size, as in int a[], prints as "Array(None)".
  if (auto* a = d.as<DerivedDeclarator::Array>())
    return "Array(" + df::optional(a->size, [](const expr::Expr& e) { return expr::debug(e); }) + ")";
  // Pointer and Array have returned by now, so this dereference relies on Function being the only
  // alternative left; a new kind of step needs its own branch above.
  const auto& f = *d.as<DerivedDeclarator::Function>();
  return "Function(" + df::list(f.params, [](const ParamDecl& p) { return debug(p); }) + ", " +
         boolean(f.is_variadic) + ")";
}

std::string debug(const Declarator& d) {
  return "Declarator { derived: " + df::list(d.derived, [](const DerivedDeclarator& s) { return debug(s); }) +
         ", name: " + df::optional(d.name, [](const std::string& n) { return df::quote_str(n); }) +
         ", span: " + d.span.debug() + " }";
}

std::string debug(const ParamDecl& p) {
  return "ParamDecl { declarator: " + df::optional(p.declarator, [](const Declarator& d) { return debug(d); }) +
         ", ty: " + types::debug(p.ty) + ", span: " + p.span.debug() + " }";
}

std::string debug(const InitDeclarator& d) {
  return "InitDeclarator { declarator: " + debug(d.declarator) +
         ", init: " + df::optional(d.init, [](const expr::InitializerValue& v) { return expr::debug(v); }) + " }";
}

std::string debug(const Declaration& d) {
  return "Declaration { init_declarators: " +
         df::list(d.init_declarators, [](const InitDeclarator& i) { return debug(i); }) + ", ty: " + types::debug(d.ty) +
         ", span: " + d.span.debug() + storage(d.is_typedef, d.is_extern, d.is_static, d.is_auto, d.is_register) +
         " }";
}

std::string debug(const FunctionDef& f) {
  // The body is dereferenced unconditionally, so it must be set before a definition is printed.
  return "FunctionDef { declarator: " + debug(f.declarator) + ", body: " + stmt::debug(*f.body) +
         ", ty: " + types::debug(f.ty) + ", span: " + f.span.debug() +
         storage(f.is_typedef, f.is_extern, f.is_static, f.is_auto, f.is_register) + " }";
}

}  // namespace ast::decl
