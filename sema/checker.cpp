#include "sema/checker.h"

#include <algorithm>
#include <unordered_set>
#include <utility>

#include "ast/constant.h"
#include "common/undo.h"
#include "sema/internal.h"

namespace sema {

common::Res<void> analyze(ast::TranslationUnit& unit, common::diagnostic::DiagnosticEmitter& diag) {
  checker::SemanticChecker checker(diag);
  return checker.check(unit);
}

}  // namespace sema

namespace sema::checker {

SemanticChecker::SemanticChecker(common::diagnostic::DiagnosticEmitter& e) : emitter(e) {
  // Every arithmetic type is made up front, so handing one out is a read.
  for (size_t kind = 0; kind < 6; ++kind)
    for (size_t sign = 0; sign < 2; ++sign)
      arithmetic_types_[kind * 2 + sign] =
          Shared<Type>(ast::types::make_int(static_cast<IntKind>(kind), static_cast<Signedness>(sign)));
  for (size_t kind = 0; kind < 3; ++kind)
    arithmetic_types_[12 + kind] = Shared<Type>(Type{TypeKind::Float{static_cast<FloatKind>(kind)}, {}});
  add_builtins();
}

void SemanticChecker::add_builtins() {
  ast::types::FunctionType f{int_type(), {}, true};
  f.params.push_back(char_pointer());
  (void)symbols.define("printf", Symbol{Type{TypeKind::Function{Box<ast::types::FunctionType>(std::move(f))}, {}},
                                        0, SymbolKind::Function});
}

common::Res<void> SemanticChecker::check(ast::TranslationUnit& unit) {
  for (auto& d : unit.decls) {
    auto r = check_external_decl(d);
    if (!r) return r;
  }
  return {};
}

common::Res<void> SemanticChecker::check_external_decl(ast::ExternalDecl& decl) {
  if (auto* def = std::get_if<ast::decl::FunctionDef>(&decl)) return check_function_def(*def);
  return check_declaration(std::get<ast::decl::Declaration>(decl));
}

// ---------------------------------------------------------------------------
// Declarations

namespace {

// Appends the spelling of `t` when it is plain (void, arithmetic, or a
// pointer to a plain type, with qualifiers anywhere); false when it has
// another part. Each spelling ends where it shows it does, so spellings
// in a row name their types one by one.
bool spell_plain(const Type& t, std::string& out) {
  for (const Type* cur = &t;;) {
    const auto& q = cur->qualifiers;
    out += static_cast<char>(q.is_const | q.is_volatile << 1 | q.is_restrict << 2);
    if (auto* p = cur->kind.as<TypeKind::Pointer>()) {
      out += 'p';
      cur = p->pointee.get();
    } else if (auto* i = cur->kind.as<TypeKind::Int>()) {
      out += 'i';
      out += static_cast<char>(i->kind);
      out += static_cast<char>(i->signedness);
      return true;
    } else if (auto* f = cur->kind.as<TypeKind::Float>()) {
      out += 'f';
      out += static_cast<char>(f->kind);
      return true;
    } else {
      out += 'v';
      return cur->kind.is<TypeKind::Void>();
    }
  }
}

}  // namespace

void SemanticChecker::hold_function_type(Symbol& sym, Type&& fn_type) {
  auto* fn = fn_type.kind.as<TypeKind::Function>();
  std::string& key = function_type_key_;
  key.assign(1, fn && fn->func->is_variadic ? 'V' : 'F');
  bool plain = fn && fn_type.qualifiers == ast::types::TypeQualifiers{} && spell_plain(fn->func->return_type, key);
  if (plain)
    for (const Type& p : fn->func->params)
      if (!(plain = spell_plain(p, key))) break;
  if (!plain) {
    sym.ty = Shared<Type>(std::move(fn_type));
    return;
  }
  auto [it, added] = function_types_.try_emplace(key);
  if (added) it->second = Shared<Type>(std::move(fn_type));
  sym.ty = it->second;
}

namespace {

// Whether `later`, a function type without a parameter list, leaves the
// prototype of `prior` in force: it says nothing about the parameters and
// returns the same type.
bool keeps_prototype(const Type& prior, const Type& later) {
  const auto* p = prior.kind.as<TypeKind::Function>();
  const auto* l = later.kind.as<TypeKind::Function>();
  if (!p || !l || !l->func->params.empty() || l->func->is_variadic) return false;
  if (p->func->params.empty() && !p->func->is_variadic) return false;
  return ast::types::compatible(p->func->return_type, l->func->return_type);
}

}  // namespace

void SemanticChecker::define_function(const std::string& name, Type fn_type, common::span::Span span,
                                      bool is_static) {
  // The first declaration of a name in a scope wins, except that `int f();`
  // says nothing about the parameters: a later declaration that lists them
  // gives later calls their types. Likewise a declaration in a block that
  // lists no parameters takes those of the declaration in view (C's
  // composite type): after `double half(double);`, `double half();` in a
  // block still converts the arguments of its calls to double.
  ast::Shared<Type> in_view;
  if (symbols.depth() > 1)
    if (const Symbol* prior = symbols.lookup(name); prior && prior->kind == SymbolKind::Function &&
                                                    keeps_prototype(*prior->ty, fn_type))
      in_view = prior->ty;
  auto [found, added] = symbols.try_emplace(name);
  if (added) {
    check_linked(name, SymbolKind::Function, fn_type, is_static, symbols.depth() > 1, span);
    if (in_view) found->ty = std::move(in_view);
    else hold_function_type(*found, std::move(fn_type));
    found->kind = SymbolKind::Function;
    found->is_static = is_static && symbols.depth() == 1;
    return;
  }
  if (!check_redeclaration(name, *found, SymbolKind::Function, fn_type, span)) return;
  // A function declared without `static` keeps the linkage it has.
  if (symbols.depth() == 1) check_linkage(name, *found, is_static, true, span);
  // The file's first declaration of printf stands in for the predefined one.
  // A declaration without parameters (`int printf();`) keeps the predefined
  // prototype, so that its calls pass arguments as a variadic call does.
  if (name == "printf" && symbols.depth() == 1 && !std::exchange(printf_declared_, true)) {
    if (!compatible(*found->ty, fn_type) && !keeps_prototype(*found->ty, fn_type))
      hold_function_type(*found, std::move(fn_type));
    return;
  }
  auto* old_fn = found->ty->kind.as<TypeKind::Function>();
  auto* new_fn = fn_type.kind.as<TypeKind::Function>();
  if (found->kind == SymbolKind::Function && old_fn && new_fn && old_fn->func->params.empty() &&
      !old_fn->func->is_variadic && !new_fn->func->params.empty())
    hold_function_type(*found, std::move(fn_type));
}

Type SemanticChecker::prototype_parameter_type(const ast::decl::ParamDecl& p) {
  // Resolved without findings: a prototype may name a tag it never defines.
  static const std::vector<DerivedDeclarator> no_steps;
  const auto& steps = p.declarator ? p.declarator->derived : no_steps;
  return adjust_parameter(ast::declared_type(resolve_base_type(p.ty, false), steps, array_length_fn()));
}

Type SemanticChecker::build_function_type(const Type& ret_base, const std::vector<DerivedDeclarator>& steps,
                                          bool report_return) {
  ast::types::FunctionType f;
  f.return_type = report_return ? build_declarator_type(ret_base, steps) : ast::declared_type(ret_base, steps);
  if (const auto* fn = function_step(steps)) {
    f.is_variadic = fn->is_variadic;
    for (const auto& p : fn->params) f.params.push_back(prototype_parameter_type(p));
  }
  return Type{TypeKind::Function{Box<ast::types::FunctionType>(std::move(f))}, {}};
}

common::Res<void> SemanticChecker::check_function_def(ast::decl::FunctionDef& def) {
  note_tags(def.ty, def.declarator.span);
  check_written_body(def.ty);
  check_shape(base_shape(def.ty), def.declarator);
  if (!settled(def.ty)) def.ty = resolve_base_type(def.ty);
  if (auto* params = def.params_mut()) {
    in_parameters_ = true;
    for (auto& p : *params) {
      note_tags(p.ty, p.span);
      check_written_body(p.ty);
      check_parameter_shape(p, params->size() == 1);
      if (!settled(p.ty)) p.ty = resolve_base_type(p.ty);
    }
    in_parameters_ = false;
  }

  // Both the return type and the parameter types are complete here: they
  // keep their declarators' pointer and array steps.
  if (def.declarator.name) {
    note_definition(*def.declarator.name, def.declarator.span);
    Type fn = function_step(def.declarator.derived)
                  ? build_function_type(def.ty, def.declarator.derived, false)
                  : Type{TypeKind::Function{Box<ast::types::FunctionType>(ast::types::FunctionType{
                             ast::declared_type(def.ty, def.declarator.derived), {}, false})},
                         {}};
    const auto* f = fn.kind.as<TypeKind::Function>();
    returns_void_ = f && f->func->return_type.kind.is<TypeKind::Void>();
    returns_ = f ? share(f->func->return_type) : Shared<Type>();
    define_function(*def.declarator.name, std::move(fn), def.declarator.span, def.is_static);
  }

  push_scope();
  if (auto* params = def.params_mut()) {
    for (auto& p : *params) {
      if (by_value_aggregate(p)) emitter.error("passing a struct or union by value is not supported", p.span);
      check_parameter_sizes(p);
      if (!p.declarator || !p.declarator->name) continue;
      Type t = adjust_parameter(build_declarator_type(p.ty, p.declarator->derived));
      // A parameter has no linkage: an `extern` of its name in the body's
      // outermost block, its scope, cannot name it.
      Symbol param{share(std::move(t)), 0, SymbolKind::Variable};
      param.no_linkage = true;
      if (!symbols.define(*p.declarator->name, std::move(param)))
        emitter.error("redefinition of parameter '" + *p.declarator->name + "'", p.declarator->span);
    }
  }
  // The parameters and the body's outermost declarations share one scope,
  // so `int f(int x) { int x; }` is a redefinition.
  if (auto* body = def.body->kind.as<ast::stmt::StmtKind::Compound>()) walk_block_items(*body);
  else walk_stmt(*def.body);
  pop_scope();
  // The member indexes of a few lists serve the functions to come; those
  // of many go, so that the table does not grow with the file.
  if (member_index_.size() > kKeptMemberIndexes) {
    member_index_.clear();
    last_fields_ = nullptr;
    last_index_ = nullptr;
  }
  return {};
}

void SemanticChecker::push_scope() {
  symbols.push_scope();
  tag_scopes_.emplace_back();
}

void SemanticChecker::pop_scope() {
  symbols.pop_scope();
  named_expr_ = nullptr;  // its symbol may be gone
  if (tag_scopes_.size() > 1) tag_scopes_.pop_back();
}

void SemanticChecker::note_tag(const std::string& tag, TagKind kind, bool declares, bool body,
                               common::span::Span span) {
  // A body or `struct T;` declares the tag in the current scope; any other
  // use refers to the visible one, and declares it when there is none.
  auto& innermost = tag_scopes_.back();
  Tag* seen = nullptr;
  if (auto found = innermost.find(tag); found != innermost.end()) seen = &found->second;
  for (size_t i = tag_scopes_.size() - 1; !seen && !declares && i-- > 0;)
    if (auto found = tag_scopes_[i].find(tag); found != tag_scopes_[i].end()) seen = &found->second;
  if (!seen && kind == TagKind::Enum && !declares) {
    // An enum has no forward declaration: one never defined would be an
    // int without a word.
    emitter.error(incomplete_message("enum", tag), span);
  } else if (!seen) {
    innermost.emplace(tag, Tag{kind, body});
  } else if (seen->kind != kind) {
    emitter.error("use of '" + tag + "' with tag type that does not match previous declaration", span);
  } else if (body) {
    // A body is met once: parameters' tags are not kept, so theirs are let be.
    static constexpr const char* kKeyword[] = {"struct", "union", "enum"};
    if (seen->has_body && !in_parameters_)
      emitter.error(std::string("redefinition of '") + kKeyword[static_cast<int>(kind)] + " " + tag + "'", span);
    seen->has_body = true;
  }
}

void SemanticChecker::refuse_inner_body(const std::string& tag, common::span::Span span) {
  // Struct and union bodies are kept by tag for the whole file, so a body
  // that hides an outer tag of the same name would also replace it there.
  for (size_t i = 0; i + 1 < tag_scopes_.size(); ++i)
    if (tag_scopes_[i].count(tag)) {
      emitter.error("redefinition of tag '" + tag + "' in an inner scope is not supported", span);
      return;
    }
}

// Under a type's pointer and array steps.
static const Type& innermost_type(const Type& t) {
  const Type* cur = &t;
  for (;;) {
    if (auto* p = cur->kind.as<TypeKind::Pointer>()) cur = p->pointee.get();
    else if (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
    else return *cur;
  }
}

void SemanticChecker::note_tags(const Type& t, common::span::Span span, bool alone) {
  const Type* cur = &innermost_type(t);
  const Shared<FieldList>* body = nullptr;
  if (auto* st = cur->kind.as<TypeKind::Struct>()) {
    if (st->name && st->fields) refuse_inner_body(*st->name, span);
    if (st->name) note_tag(*st->name, TagKind::Struct, st->fields || alone, bool(st->fields), span);
    body = &st->fields;
  } else if (auto* u = cur->kind.as<TypeKind::Union>()) {
    if (u->name && u->fields) refuse_inner_body(*u->name, span);
    if (u->name) note_tag(*u->name, TagKind::Union, u->fields || alone, bool(u->fields), span);
    body = &u->fields;
  } else if (auto* e = cur->kind.as<TypeKind::Enum>()) {
    if (e->name) note_tag(*e->name, TagKind::Enum, e->variants.has_value(), e->variants.has_value(), span);
  } else {
    note_typedef_name(*cur, span);
  }
  // The tags of a body's members belong to the same scope as the body.
  if (body && *body)
    for (const auto& f : **body) note_tags(f.ty, f.span.has_location() ? f.span : span);
}

void SemanticChecker::note_typedef_name(const Type& t, common::span::Span span) {
  // The parser keeps a block's typedef name to the end of the file; once
  // the block has ended it names nothing here, or an object of the same
  // name (the IR builder would take the type it last had).
  if (auto* n = innermost_type(t).kind.as<TypeKind::TypedefName>()) {
    const Symbol* sym = symbols.lookup(*n->name);
    if (!sym || sym->kind != SymbolKind::Typedef) emitter.error("unknown type name '" + *n->name + "'", span);
  }
}

bool SemanticChecker::incomplete_element(BaseShape base, const std::vector<DerivedDeclarator>& steps) const {
  // Only the outermost size may be left out: rows of unknown length would
  // all start at the same place. Pointer steps bind to the base, so `R
  // *p[2]` is an array of pointers.
  if (function_step(steps)) return false;
  bool outer = true, pointer = false;
  for (const auto& step : steps) {
    pointer = pointer || step.is<DerivedDeclarator::Pointer>();
    const auto* a = step.as<DerivedDeclarator::Array>();
    if (!a) continue;
    if (!outer && !a->size) return true;
    outer = false;
  }
  return !outer && !pointer && base.unsized;
}

SemanticChecker::BaseShape SemanticChecker::base_shape(const Type& base) const {
  const Type* t = &base;
  if (const auto* n = base.kind.as<TypeKind::TypedefName>()) {
    const Symbol* sym = symbols.lookup(*n->name);
    if (!sym || sym->kind != SymbolKind::Typedef) return {};
    if (sym->function_type) return {.function = true};
    t = sym->ty.get();
    if (t->kind.is<TypeKind::Void>()) return {.void_type = true};
    if (sym->unsized_array) return {.array = true, .unsized = true};
  }
  return {.array = t->kind.is<TypeKind::Array>()};
}

void SemanticChecker::check_shape(BaseShape base, const ast::decl::Declarator& d) {
  // The parser refuses these shapes where they are written out; a typedef
  // of a function or an array can bring one in. Pointer steps bind to the
  // base, which makes any of them fine.
  if (ast::decl::first_step<DerivedDeclarator::Pointer>(d.derived)) return;
  const char* shape = nullptr;
  if (function_step(d.derived) && (base.function || base.array))
    shape = base.function ? "function returning a function" : "function returning an array";
  else if (base.function && ast::decl::first_step<DerivedDeclarator::Array>(d.derived))
    shape = "array of functions";
  if (shape) emitter.error((d.name ? "'" + *d.name + "' " : std::string()) + "declared as " + shape, d.span);
}

void SemanticChecker::check_parameter_shape(const ast::decl::ParamDecl& p, bool alone) {
  const BaseShape shape = base_shape(p.ty);
  if (p.declarator && incomplete_element(shape, p.declarator->derived))
    emitter.error("array type has incomplete element type", p.declarator->span);
  const std::optional<std::string>& name = p.declarator ? p.declarator->name : std::nullopt;
  const bool plain = !p.declarator || p.declarator->derived.empty();
  // A parameter of function type is a function pointer in C, refused as
  // when it is written out; the typedef's type here is its return type.
  if (shape.function && plain) {
    emitter.error("parameter " + (name ? "'" + *name + "' " : std::string()) +
                      "has function type (function pointers are not supported)",
                  p.span);
  } else if (shape.void_type && plain) {
    // A lone unnamed one means no parameters, as `void` does.
    if (name) emitter.error("parameter '" + *name + "' has void type", p.span);
    else if (!alone) emitter.error("'void' must be the only parameter", p.span);
  } else if (shape.void_type && !ast::decl::first_step<DerivedDeclarator::Pointer>(p.declarator->derived)) {
    emitter.error("declaration of '" + name.value_or("parameter") + "' as array of voids", p.span);
  } else if (p.declarator) {
    check_shape(shape, *p.declarator);
  }
}

void SemanticChecker::check_parameter_sizes(ast::decl::ParamDecl& p) {
  // A parameter's array sizes are expressions like any other (the earlier
  // parameters are in scope for them), and each must be an integer that is
  // not negative, also the outermost one, which the parameter's pointer
  // type drops. An inner size that is not a constant is refused where the
  // function is lowered: it would be a variable-length array.
  if (!p.declarator) return;
  for (auto& step : p.declarator->derived) {
    auto* a = step.as<DerivedDeclarator::Array>();
    if (!a || !a->size) continue;
    walk_expr(*a->size);
    const Shared<Type>& t = follow_top(symbols, a->size->ty);
    if (t && !is_integer(*t)) emitter.error("array size is not an integer constant", a->size->span);
    else if (auto v = eval_const(*a->size); v && *v < 0) emitter.error("array size is negative", a->size->span);
  }
}

void SemanticChecker::note_prototype_parameter(const Type& t, common::span::Span span) {
  // Only what a prototype's parameter can get wrong on its own: its tags
  // are not kept, as a parameter list is a scope that ends with it.
  const Type& cur = innermost_type(t);
  if (auto* e = cur.kind.as<TypeKind::Enum>(); e && e->name && !e->variants)
    note_tag(*e->name, TagKind::Enum, false, false, span);
  note_typedef_name(cur, span);
}

void SemanticChecker::note_definition(const std::string& name, common::span::Span span) {
  if (!symbols.note_definition(name)) emitter.error("redefinition of '" + name + "'", span);
}

bool SemanticChecker::designates_object(const Expr& e) const {
  const Expr* cur = &e;
  // s.a.b is an object when s is.
  while (auto* m = cur->kind.as<ExprKind::Member>()) cur = m->object.get();
  const auto& k = cur->kind;
  if (auto* id = k.as<ExprKind::Ident>()) {
    const Symbol* sym = symbol_of(*cur, id->name);
    // An undeclared name has had its diagnostic already.
    return !sym || (sym->kind == SymbolKind::Variable && !sym->is_constant);
  }
  if (auto* u = k.as<ExprKind::Unary>()) return u->op == UnaryOp::Deref;
  return k.is<ExprKind::Index>() || k.is<ExprKind::PtrMember>() || k.is<ExprKind::StringLiteral>() ||
         k.is<ExprKind::CompoundLiteral>();
}

std::pair<Symbol*, bool> SemanticChecker::define_variable(const std::string& name, Type t, common::span::Span span,
                                                          bool is_static, bool is_extern) {
  // The first declaration wins, but `extern int a[];` followed by
  // `int a[3];` gives the array its length, as C completes the type.
  auto [found, added] = symbols.try_emplace(name);
  if (added) {
    if (is_extern || symbols.depth() == 1)
      check_linked(name, SymbolKind::Variable, t, is_static, symbols.depth() > 1, span);
    found->ty = share(std::move(t));
    found->is_static = is_static && symbols.depth() == 1;
    found->no_linkage = symbols.depth() > 1 && !is_extern;
    return {found, true};
  }
  if (is_extern && found->no_linkage) {
    emitter.error("extern declaration of '" + name + "' follows declaration with no linkage", span);
    return {found, false};
  }
  if (span.has_location() && !check_redeclaration(name, *found, SymbolKind::Variable, t, span)) return {found, false};
  if (span.has_location() && symbols.depth() == 1) check_linkage(name, *found, is_static, is_extern, span);
  auto* old_arr = found->ty->kind.as<TypeKind::Array>();
  auto* new_arr = t.kind.as<TypeKind::Array>();
  if (found->kind == SymbolKind::Variable && old_arr && new_arr && !old_arr->length && new_arr->length) {
    found->ty = share(std::move(t));
  }
  return {found, false};
}

void SemanticChecker::define_enumerators(const Type& t, common::span::Span span) {
  auto* e = t.kind.as<TypeKind::Enum>();
  if (!e || !e->variants) return;
  std::vector<int64_t> values;
  values.reserve(e->variants->size());
  for (const auto& v : *e->variants) {
    const int64_t next = values.empty() ? 0 : static_cast<int64_t>(static_cast<uint64_t>(values.back()) + 1);
    values.push_back(v.value ? *v.value : next);
  }
  const bool negative = std::any_of(values.begin(), values.end(), [](int64_t v) { return v < 0; });
  bool last_unsigned = false;
  for (size_t i = 0; i < values.size(); ++i) {
    const auto& v = (*e->variants)[i];
    const int64_t value = values[i];
    // An enumerator is an int. As in gcc, one given past int in an enum
    // without negative values is an unsigned int (flags such as `1u << 31`),
    // and so is one counted on from such; any other value beyond would
    // change as it is used.
    const bool as_unsigned =
        ast::constant::unsigned_enumerator(value) && !negative && (v.value.has_value() || last_unsigned);
    last_unsigned = as_unsigned;
    if ((value < INT32_MIN || value > INT32_MAX) && !as_unsigned)
      emitter.error(v.value ? "ISO C restricts enumerator values to range of 'int'" : "overflow in enumeration values",
                    span);
    auto [found, added] = symbols.try_emplace(v.name);
    if (added)
      *found = Symbol{shared_int(IntKind::Int, as_unsigned ? Signedness::Unsigned : Signedness::Signed), value,
                      SymbolKind::Variable, true};
    else if (found->is_constant) emitter.error("redeclaration of enumerator '" + v.name + "'", span);
    else emitter.error("'" + v.name + "' redeclared as different kind of symbol", span);
  }
}

void SemanticChecker::check_linked(const std::string& name, SymbolKind kind, const Type& t, bool is_static,
                                   bool in_block, common::span::Span span) {
  // The predefined printf may be declared in any form (check_redeclaration).
  if (!span.has_location() || name == "printf" || (!in_block && block_linked_.empty())) return;
  if (!in_block) {
    const auto it = block_linked_.find(name);
    if (it == block_linked_.end()) return;
    if (is_static) emitter.error("static declaration of '" + name + "' follows non-static declaration", span);
    else check_redeclaration(name, it->second, kind, t, span);
    return;
  }
  // Typedef names and enumerators have no linkage.
  if (const Symbol* file = symbols.file_scope(name); file && file->kind != SymbolKind::Typedef && !file->is_constant) {
    check_redeclaration(name, *file, kind, t, span);
    return;
  }
  const auto [it, added] = block_linked_.try_emplace(name);
  if (added) it->second = Symbol{share(Type(t)), 0, kind};
  else check_redeclaration(name, it->second, kind, t, span);
}

void SemanticChecker::check_linkage(const std::string& name, const Symbol& old, bool is_static, bool keeps_linkage,
                                    common::span::Span span) {
  if (is_static && !old.is_static)
    emitter.error("static declaration of '" + name + "' follows non-static declaration", span);
  else if (!is_static && !keeps_linkage && old.is_static)
    emitter.error("non-static declaration of '" + name + "' follows static declaration", span);
}

bool SemanticChecker::check_redeclaration(const std::string& name, const Symbol& old, SymbolKind kind, const Type& t,
                                          common::span::Span span) {
  if (old.is_constant || old.kind != kind) {
    emitter.error("'" + name + "' redeclared as different kind of symbol", span);
    return false;
  }
  // The predefined printf may be declared again in any form, as with
  // the system's header, once.
  if (!compatible(*old.ty, t) && !(name == "printf" && symbols.depth() == 1 && !printf_declared_)) {
    emitter.error("conflicting types for '" + name + "'", span);
    return false;
  }
  return true;
}

void SemanticChecker::report_if_incomplete(const Type& t, const std::unordered_set<std::string>* also_known) {
  const Type* cur = &t;
  while (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
  auto check = [&](const Shared<std::string>& tag, const Shared<FieldList>& fields, const char* keyword) {
    if (!tag || fields || struct_defs.count(*tag) || (also_known && also_known->count(*tag))) return;
    emitter.error(incomplete_message(keyword, *tag), common::span::Span::none());
  };
  if (auto* s = cur->kind.as<TypeKind::Struct>()) check(s->name, s->fields, "struct");
  if (auto* u = cur->kind.as<TypeKind::Union>()) check(u->name, u->fields, "union");
}

void SemanticChecker::check_bit_field(const StructField& f) {
  if (!f.bit_width) return;
  const std::string who = f.name ? "bit-field '" + *f.name + "'" : "anonymous bit-field";
  const Type t = resolve_typedefs(f.ty);
  uint64_t type_bits = 0;
  if (t.kind.is<TypeKind::Enum>()) type_bits = 32;
  else if (auto* i = t.kind.as<TypeKind::Int>()) {
    switch (i->kind) {
      case IntKind::Bool: type_bits = 1; break;
      case IntKind::Char: type_bits = 8; break;
      case IntKind::Short: type_bits = 16; break;
      case IntKind::Int: type_bits = 32; break;
      case IntKind::Long:
      case IntKind::LongLong: type_bits = 64; break;
    }
  } else {
    emitter.error(who + " has non-integral type", f.span);
    return;
  }
  const uint64_t w = *f.bit_width;
  auto bits = [](uint64_t n) { return std::to_string(n) + (n == 1 ? " bit" : " bits"); };
  if (w > type_bits)
    emitter.error("width of " + who + " (" + bits(w) + ") exceeds the width of its type (" + bits(type_bits) + ")",
                  f.span);
  // Bit-fields are packed into 32-bit units.
  else if (w > 32) emitter.error("bit-fields wider than 32 bits are not supported", f.span);
}

void SemanticChecker::check_for_declaration(const ast::decl::Declaration& d) {
  // A for loop's first clause declares the loop's own objects, made anew
  // each time the loop starts: nothing static, extern, or not an object.
  const char* kind = d.is_static ? "static variable '" : d.is_extern ? "'extern' variable '"
                     : d.is_typedef                   ? "non-variable '"
                                                      : nullptr;
  if (kind)
    for (const auto& id : d.init_declarators)
      if (id.declarator.name)
        emitter.error(std::string("declaration of ") + kind + *id.declarator.name + "' in 'for' loop initial declaration",
                      id.declarator.span);
  const auto& k = d.ty.kind;
  if (const auto* e = k.as<TypeKind::Enum>(); e && e->variants)
    for (const auto& v : *e->variants)
      emitter.error("declaration of non-variable '" + v.name + "' in 'for' loop initial declaration", d.span);
  const char* tag = nullptr;
  const Shared<std::string>* name = nullptr;
  if (const auto* st = k.as<TypeKind::Struct>(); st && st->fields) tag = "struct", name = &st->name;
  if (const auto* u = k.as<TypeKind::Union>(); u && u->fields) tag = "union", name = &u->name;
  if (const auto* e = k.as<TypeKind::Enum>(); e && e->variants) tag = "enum", name = &e->name;
  if (tag && *name)
    emitter.error(std::string("'") + tag + " " + **name + "' declared in 'for' loop initial declaration", d.span);
}

void SemanticChecker::check_written_body(const Type& t) {
  const Type* cur = &t;
  for (;;) {
    if (auto* p = cur->kind.as<TypeKind::Pointer>()) cur = p->pointee.get();
    else if (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
    else break;
  }
  if (auto* st = cur->kind.as<TypeKind::Struct>(); st && st->fields) report_incomplete_members(*st->fields, false);
  if (auto* u = cur->kind.as<TypeKind::Union>(); u && u->fields) report_incomplete_members(*u->fields, true);
}

void SemanticChecker::report_incomplete_members(const FieldList& fields, bool is_union) {
  // A member is stored in place, so its struct or union type needs a body;
  // a body written by an earlier member of the same list counts.
  std::unordered_set<std::string> inline_tags;
  // A second member of one name would be silently out of reach.
  std::unordered_set<std::string_view> names;
  bool named_before = false;
  for (size_t i = 0; i < fields.size(); ++i) {
    const auto& f = fields[i];
    report_if_incomplete(f.ty, &inline_tags);
    check_bit_field(f);
    if (f.name && !names.insert(*f.name).second) emitter.error("duplicate member '" + *f.name + "'", f.span);
    const Type* cur = check_member_shape(f, is_union, named_before, i + 1 == fields.size());
    named_before = named_before || f.name || !f.bit_width;
    const Shared<std::string>* tag = nullptr;
    const Shared<FieldList>* body = nullptr;
    if (auto* s = cur->kind.as<TypeKind::Struct>()) tag = &s->name, body = &s->fields;
    if (auto* u = cur->kind.as<TypeKind::Union>()) tag = &u->name, body = &u->fields;
    if (body && *body) {
      report_incomplete_members(**body, cur->kind.is<TypeKind::Union>());
      if (*tag) inline_tags.insert(**tag);
    }
  }
}

const Type* SemanticChecker::check_member_shape(const ast::types::StructField& f, bool is_union, bool named_before,
                                                bool last) {
  // The parser checks the member as written; typedefs can bring in an
  // array without its size, a function or void.
  const Type* cur = &f.ty;
  bool incomplete = false;
  for (; auto* a = cur->kind.as<TypeKind::Array>(); cur = a->element.get())
    incomplete = incomplete || (cur != &f.ty && !a->length);
  const BaseShape shape = base_shape(*cur);
  // Only the outermost length may be left out, the last member's, in a
  // struct that has members before it.
  if (incomplete || (cur != &f.ty && shape.unsized)) {
    emitter.error("array type has incomplete element type", f.span);
  } else if (shape.unsized) {
    if (is_union) emitter.error("flexible array member in union", f.span);
    else if (!named_before) emitter.error("flexible array member in a struct with no named members", f.span);
    else if (!last) emitter.error("flexible array member not at end of struct", f.span);
  }
  // A member holds a value: a typedef of a function type or of void is
  // none.
  if (shape.void_type)
    emitter.error(cur != &f.ty ? "declaration of '" + f.name.value_or("member") + "' as array of voids"
                               : "field '" + f.name.value_or("") + "' declared void",
                  f.span);
  if (shape.function) {
    const std::string who = f.name ? "'" + *f.name + "'" : std::string("member");
    emitter.error(cur != &f.ty ? who + " declared as array of functions"
                               : (f.name ? "field " + who : std::string("field")) + " declared as a function",
                  f.span);
  }
  return cur;
}

size_t SemanticChecker::body_depth(const Shared<FieldList>& fields, size_t level) {
  if (auto found = body_depth_.find(fields.get()); found != body_depth_.end()) return found->second.second;
  // Bodies met here were met before (and have their depth) unless written
  // inside this one, so the recursion is as deep as the source nests; past
  // the limit the answer is "too deep" either way.
  if (level > kMaxBodyDepth) return level;
  size_t depth = 1;
  for (const auto& f : *fields) {
    const Type* cur = &f.ty;
    while (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
    const Shared<FieldList>* body = struct_union_body(*cur);
    if (!body || !*body) continue;
    const size_t inner = body_depth(*body, level + 1);
    depth = inner == kTooDeepReported ? kTooDeepReported : std::max(depth, inner + 1);
  }
  body_depth_[fields.get()] = {fields, depth};
  return depth;
}

void SemanticChecker::walk_declaration(ast::decl::Declaration& decl) {
  // Reported at the first declarator, or at the end of a declaration of
  // the type alone.
  note_tags(decl.ty, decl.init_declarators.empty() ? decl.span : decl.init_declarators[0].declarator.span,
            decl.init_declarators.empty());
  bool too_deep = false;
  auto record_body = [this, &decl, &too_deep](const Shared<std::string>& tag, const Shared<FieldList>& fields,
                                               bool is_union) {
    if (fields) report_incomplete_members(*fields, is_union);
    if (fields) {
      size_t depth = body_depth(fields);
      if (depth > kMaxBodyDepth && depth != kTooDeepReported) {
        emitter.error("nesting too deep", decl.span);
        body_depth_[fields.get()].second = kTooDeepReported;
        too_deep = true;
      }
    }
    if (!tag || !fields) return;
    Shared<FieldList> resolved = fields;
    for (size_t i = 0; i < fields->size(); ++i)
      if (auto r = resolve_typedefs_changed((*fields)[i].ty)) resolved.mut()[i].ty = std::move(*r);
    if (resolved.get() != fields.get()) body_depth_[resolved.get()] = {resolved, body_depth(fields)};
    struct_defs[*tag] = std::move(resolved);
  };
  if (auto* s = decl.ty.kind.as<TypeKind::Struct>()) record_body(s->name, s->fields, false);
  if (auto* u = decl.ty.kind.as<TypeKind::Union>()) record_body(u->name, u->fields, true);
  // What is declared with a body too deep takes int, so that typedefs built
  // on it start again from a shallow type.
  if (too_deep) decl.ty = int_type();
  define_enumerators(decl.ty, decl.init_declarators.empty() ? decl.span : decl.init_declarators[0].declarator.span);

  const BaseShape shape = base_shape(decl.ty);
  if (!settled(decl.ty)) {
    Type resolved = resolve_base_type(decl.ty);
    // A typedef of an array whose length the checker cannot fold (a sizeof
    // in it) stays a name: the IR builder sizes it from its own typedef.
    if (!(decl.ty.kind.is<TypeKind::TypedefName>() && has_unfolded_length(resolved))) decl.ty = std::move(resolved);
  }

  for (auto& id : decl.init_declarators) {
    const auto& d = id.declarator;
    const Symbol* object = nullptr;  // the object declared, for its initializer
    // `F x;` declares a function in C, but the typedef's type here is the
    // function's return type: x would be an object of it.
    if (shape.function && !decl.is_typedef && d.derived.empty() && d.name)
      emitter.error("function '" + *d.name + "' declared through a typedef is not supported", d.span);
    else
      check_shape(shape, d);
    // Array sizes get their types too: the IR builder folds them, and a
    // sizeof in one sizes what the names in it have.
    if (!function_step(d.derived)) {
      for (auto& step : id.declarator.derived)
        if (auto* a = step.as<DerivedDeclarator::Array>(); a && a->size) walk_expr(*a->size);
    }
    // `} __attribute__((packed));` reads as a declaration of a function
    // of that name, which would leave the struct's layout silently unpacked.
    if (d.name && *d.name == "__attribute__") {
      emitter.error("attributes are not supported", d.span);
      continue;
    }
    if (d.name) {
      if (decl.is_typedef) {
        // A typedef names a type: a value given to it would go nowhere.
        if (id.init) emitter.error("typedef '" + *d.name + "' is initialized", d.span);
        Type t = build_declarator_type(decl.ty, d.derived);
        if (deeper_than(t, kMaxTypedefDepth)) {
          emitter.error("nesting too deep", d.span);
          t = int_type();
        }
        if (incomplete_element(shape, d.derived)) emitter.error("array type has incomplete element type", d.span);
        // The outermost size left out, directly or through another typedef.
        const auto* outer = ast::decl::first_step<DerivedDeclarator::Array>(d.derived);
        const bool unsized = !function_step(d.derived) &&
                             (outer ? !outer->size
                                    : !ast::decl::first_step<DerivedDeclarator::Pointer>(d.derived) &&
                                          shape.unsized);
        auto [found, added] = symbols.try_emplace(*d.name);
        if (added) {
          *found = Symbol{share(std::move(t)), 0, SymbolKind::Typedef};
          found->unsized_array = unsized;
          found->function_type = function_step(d.derived) || (shape.function && d.derived.empty());
        } else {
          check_redeclaration(*d.name, *found, SymbolKind::Typedef, t, d.span);
        }
      } else if (auto* fn = function_step(id.declarator.derived)) {
        // A function declared in a block takes its linkage from the file:
        // C allows no storage class there but `extern`.
        if (symbols.depth() > 1 && (decl.is_static || decl.is_register || decl.is_auto))
          emitter.error("invalid storage class for function '" + *d.name + "'", d.span);
        // A prototype's parameter names are a scope of their own: each once,
        // and seen by the array sizes of the parameters after it.
        push_scope();
        auto& params = fn->params;
        for (auto& p : params) {
          note_prototype_parameter(p.ty, p.span);
          check_parameter_shape(p, params.size() == 1);
          check_parameter_sizes(p);
          if (p.declarator && p.declarator->name &&
              !symbols.define(*p.declarator->name, Symbol{share(prototype_parameter_type(p)), 0, SymbolKind::Variable}))
            emitter.error("redefinition of parameter '" + *p.declarator->name + "'", p.declarator->span);
        }
        pop_scope();
        define_function(*d.name, build_function_type(decl.ty, d.derived, true), d.span, decl.is_static);
      } else {
        Type t = build_declarator_type(decl.ty, d.derived);
        complete_array_from_initializer(t, d, id.init);
        if (incomplete_element(shape, d.derived)) emitter.error("array type has incomplete element type", d.span);
        const Type* element = &t;
        while (const auto* a = element->kind.as<TypeKind::Array>()) element = a->element.get();
        if (element != &t && element->kind.is<TypeKind::Void>())
          emitter.error("declaration of '" + *d.name + "' as array of voids", d.span);
        else if (t.kind.is<TypeKind::Void>() && !decl.is_extern)
          emitter.error("variable '" + *d.name + "' declared void", d.span);
        if (id.init && symbols.depth() == 1) note_definition(*d.name, d.span);
        if (decl.is_extern && id.init && symbols.depth() > 1)
          emitter.error("'" + *d.name + "' has both 'extern' and initializer", d.span);
        // A block-scope object has no linkage: one declaration per block.
        const bool linked = symbols.depth() == 1 || decl.is_extern;
        auto [sym, added] = define_variable(*d.name, std::move(t), linked ? d.span : common::span::Span::none(),
                                            decl.is_static, decl.is_extern);
        if (added) sym->is_register = decl.is_register;
        else if (!linked) emitter.error("redefinition of '" + *d.name + "'", d.span);
        object = sym;
      }
    }
    // The name is visible in its own initializer, as in C.
    if (!decl.is_typedef && id.init) {
      walk_initializer(*id.init);
      const auto* e = id.init->as<ast::expr::InitializerValue::Expr>();
      if (object && e && pointer_float_mix(object->ty, e->expr->ty))
        emitter.error("incompatible types in initialization", e->expr->span);
      // A string stands for a char array's elements only alone:
      // `{"a", "b"}` kept the first letter and dropped the rest.
      const auto* list = id.init->as<ast::expr::InitializerValue::List>();
      const auto* arr = object ? follow_top(symbols, object->ty)->kind.as<TypeKind::Array>() : nullptr;
      if (list && arr && is_char_kind(*arr->element) && list->items.size() > 1)
        if (const auto* first = list->items[0].value.as<ast::expr::InitializerValue::Expr>();
            first && first->expr->kind.is<ExprKind::StringLiteral>())
          emitter.error("excess elements in char array initializer", decl.span);
    }
  }
  return;
}

Type SemanticChecker::resolve_base_type(const Type& t, bool report) {
  auto by_tag = [&](const Shared<std::string>& tag, const Shared<FieldList>& fields, const char* keyword,
                    bool is_union) -> std::optional<Type> {
    if (!tag || fields) return std::nullopt;
    auto found = struct_defs.find(*tag);
    if (found == struct_defs.end()) {
      if (report) emitter.error(incomplete_message(keyword, *tag), common::span::Span::none());
      return t;
    }
    if (is_union) return Type{TypeKind::Union{tag, found->second}, {}};
    return Type{TypeKind::Struct{tag, found->second}, {}};
  };
  if (auto* s = t.kind.as<TypeKind::Struct>())
    if (auto r = by_tag(s->name, s->fields, "struct", false)) return std::move(*r);
  if (auto* u = t.kind.as<TypeKind::Union>())
    if (auto r = by_tag(u->name, u->fields, "union", true)) return std::move(*r);
  return resolve_typedefs(t);
}

Type SemanticChecker::resolve_typedefs(const Type& t) const {
  if (auto r = resolve_typedefs_changed(t)) return std::move(*r);
  return t;
}

std::optional<Type> SemanticChecker::resolve_typedefs_changed(const Type& t) const {
  if (auto* n = t.kind.as<TypeKind::TypedefName>()) {
    // Typedef symbols hold resolved types already; a typedef name hidden by
    // a variable stays as written.
    const Symbol* sym = symbols.lookup(*n->name);
    if (sym && sym->kind == SymbolKind::Typedef) return *sym->ty;
    return std::nullopt;
  }
  if (auto* p = t.kind.as<TypeKind::Pointer>()) {
    auto inner = resolve_typedefs_changed(*p->pointee);
    if (!inner) return std::nullopt;
    return Type{TypeKind::Pointer{std::move(*inner)}, t.qualifiers};
  }
  if (auto* a = t.kind.as<TypeKind::Array>()) {
    auto inner = resolve_typedefs_changed(*a->element);
    if (!inner) return std::nullopt;
    return Type{TypeKind::Array{std::move(*inner), a->length}, t.qualifiers};
  }
  if (auto* f = t.kind.as<TypeKind::Function>()) {
    auto ret = resolve_typedefs_changed(f->func->return_type);
    bool changed = ret.has_value();
    std::vector<std::optional<Type>> params;
    params.reserve(f->func->params.size());
    for (const auto& p : f->func->params) {
      params.push_back(resolve_typedefs_changed(p));
      changed |= params.back().has_value();
    }
    if (!changed) return std::nullopt;
    ast::types::FunctionType ft{ret ? std::move(*ret) : f->func->return_type, {}, f->func->is_variadic};
    ft.params.reserve(params.size());
    for (size_t i = 0; i < params.size(); ++i)
      ft.params.push_back(params[i] ? std::move(*params[i]) : f->func->params[i]);
    return Type{TypeKind::Function{std::move(ft)}, t.qualifiers};
  }
  // Only a body written in the type itself is looked into.
  auto with_fields = [&](const Shared<FieldList>& fields) -> std::optional<Shared<FieldList>> {
    if (!fields) return std::nullopt;
    std::optional<Shared<FieldList>> out;
    for (size_t i = 0; i < fields->size(); ++i) {
      auto r = resolve_typedefs_changed((*fields)[i].ty);
      if (!r) continue;
      if (!out) out = fields;
      out->mut()[i].ty = std::move(*r);
    }
    return out;
  };
  if (auto* s = t.kind.as<TypeKind::Struct>())
    if (auto f = with_fields(s->fields)) return Type{TypeKind::Struct{s->name, std::move(*f)}, t.qualifiers};
  if (auto* u = t.kind.as<TypeKind::Union>())
    if (auto f = with_fields(u->fields)) return Type{TypeKind::Union{u->name, std::move(*f)}, t.qualifiers};
  return std::nullopt;
}

Shared<Type>* SemanticChecker::arithmetic_slot(const Type& t) {
  const auto& q = t.qualifiers;
  if (q.is_const || q.is_volatile || q.is_restrict) return nullptr;
  if (auto* i = t.kind.as<TypeKind::Int>())
    return &arithmetic_types_[static_cast<size_t>(i->kind) * 2 + static_cast<size_t>(i->signedness)];
  if (auto* f = t.kind.as<TypeKind::Float>()) return &arithmetic_types_[12 + static_cast<size_t>(f->kind)];
  return nullptr;
}

// Taken by reference, so that a symbol's arithmetic type is shared without
// first being copied.
Shared<Type> SemanticChecker::share(const Type& t) {
  Shared<Type>* held = arithmetic_slot(t);
  if (!held) return Shared<Type>(t);
  return *held;
}

Shared<Type> SemanticChecker::share(Type&& t) {
  Shared<Type>* held = arithmetic_slot(t);
  if (!held) return Shared<Type>(std::move(t));
  return *held;
}

const Shared<Type>& SemanticChecker::share_symbol(const Symbol& sym) {
  // Symbols are given their types through `share`: an arithmetic type is
  // already the one held for every expression of that type.
  return sym.ty;
}

Type SemanticChecker::build_declarator_type(const Type& spec, const std::vector<DerivedDeclarator>& steps) {
  // Most declarators are a plain name over a plain type: no copy to resolve.
  if (settled(spec)) return steps.empty() ? spec : ast::declared_type(spec, steps, array_length_fn());
  Type base = resolve_base_type(spec);
  if (steps.empty()) return base;
  return ast::declared_type(std::move(base), steps, array_length_fn());
}

ast::ArrayLengthFn SemanticChecker::array_length_fn() const {
  // Sizes such as [N] or [2 * 5] are integer constant expressions in C.
  return [this](const Expr& size) -> std::optional<uint64_t> {
    auto v = eval_const(size);
    if (v && *v >= 0) return static_cast<uint64_t>(*v);
    return std::nullopt;
  };
}

const FieldList* SemanticChecker::resolve_struct_union_fields(const Type& t) const {
  const Shared<FieldList>* body = struct_union_body(t);
  return body ? body->get() : nullptr;
}

const Shared<FieldList>* SemanticChecker::struct_union_body(const Type& t) const {
  const Type* cur = &t;
  if (auto* n = t.kind.as<TypeKind::TypedefName>()) {
    const Symbol* sym = symbols.lookup(*n->name);
    if (!sym || sym->kind != SymbolKind::Typedef) return nullptr;
    cur = sym->ty.get();
  }
  auto by_tag = [&](const Shared<std::string>& tag, const Shared<FieldList>& fields) -> const Shared<FieldList>* {
    if (fields) return &fields;
    if (!tag) return nullptr;
    auto found = struct_defs.find(*tag);
    return found == struct_defs.end() ? nullptr : &found->second;
  };
  if (auto* s = cur->kind.as<TypeKind::Struct>()) return by_tag(s->name, s->fields);
  if (auto* u = cur->kind.as<TypeKind::Union>()) return by_tag(u->name, u->fields);
  return nullptr;
}

std::optional<Type> SemanticChecker::find_field_type(const FieldList& fields, const std::string& name) const {
  for (const auto& f : fields)
    if (f.name && *f.name == name) return f.ty;
  return std::nullopt;
}

// ---------------------------------------------------------------------------
// Constant expressions

std::optional<int64_t> SemanticChecker::eval_const(const Expr& e) const {
  auto name_value = [this](std::string_view name) -> std::optional<int64_t> {
    const Symbol* sym = symbols.lookup(name);
    if (sym && sym->is_constant) return sym->value;
    return std::nullopt;
  };
  auto cast_target = [this](const Type& ty) { return ast::constant::int_target(resolve_typedefs(ty)); };
  return ast::constant::fold_int(e, name_value, cast_target);
}


// ---------------------------------------------------------------------------
// Statements

// Every problem the checker finds becomes a diagnostic, so its walk of
// statements and expressions cannot fail; the public operations wrap it.
common::Res<void> SemanticChecker::check_stmt(ast::stmt::Stmt& stmt) {
  walk_stmt(stmt);
  return {};
}

common::Res<void> SemanticChecker::check_expr(Expr& e) {
  walk_expr(e);
  return {};
}

common::Res<void> SemanticChecker::check_initializer(ast::expr::InitializerValue& init) {
  walk_initializer(init);
  return {};
}

common::Res<void> SemanticChecker::check_declaration(ast::decl::Declaration& decl) {
  walk_declaration(decl);
  return {};
}

void SemanticChecker::walk_block_items(ast::stmt::StmtKind::Compound& block) {
  for (auto& item : block.items) {
    if (auto* d = std::get_if<ast::decl::Declaration>(&item)) walk_declaration(*d);
    else walk_stmt(std::get<ast::stmt::Stmt>(item));
  }
}

void SemanticChecker::walk_stmt(ast::stmt::Stmt& top) {
  using K = ast::stmt::StmtKind;
  // Else-if chains and runs of labels are walked by this loop.
  ast::stmt::Stmt* next = &top;
  while (ast::stmt::Stmt* stmt = std::exchange(next, nullptr)) {
    auto& k = stmt->kind;
    if (auto* s = k.as<K::If>()) {
      walk_expr(s->cond);
      require_scalar(s->cond);
      walk_stmt(*s->then_branch);
      if (s->else_branch) next = s->else_branch.get();
    } else if (auto* s = k.as<K::Case>()) {
      walk_expr(s->expr);
      next = s->body.get();
    } else if (auto* s = k.as<K::Default>()) {
      next = s->body.get();
    } else if (auto* s = k.as<K::Label>()) {
      next = s->body.get();
    } else {
      walk_other_stmt(*stmt);
    }
  }
}

void SemanticChecker::walk_other_stmt(ast::stmt::Stmt& stmt) {
  using K = ast::stmt::StmtKind;
  auto& k = stmt.kind;
  if (auto* s = k.as<K::Expr>()) return walk_expr(s->expr);
  if (auto* s = k.as<K::Compound>()) {
    push_scope();
    walk_block_items(*s);
    pop_scope();
    return;
  }
  if (auto* s = k.as<K::While>()) {
    walk_expr(s->cond);
    require_scalar(s->cond);
    return walk_stmt(*s->body);
  }
  if (auto* s = k.as<K::DoWhile>()) {
    walk_stmt(*s->body);
    walk_expr(s->cond);
    return require_scalar(s->cond);
  }
  if (auto* s = k.as<K::For>()) {
    push_scope();
    if (s->init) {
      auto& init = **s->init;
      if (auto* d = std::get_if<ast::decl::Declaration>(&init)) {
        check_for_declaration(*d);
        walk_declaration(*d);
      } else {
        walk_expr(std::get<Expr>(init));
      }
    }
    if (s->cond) {
      walk_expr(**s->cond);
      require_scalar(**s->cond);
    }
    if (s->step) walk_expr(**s->step);
    walk_stmt(*s->body);
    pop_scope();
    return;
  }
  if (auto* s = k.as<K::Switch>()) {
    walk_expr(s->expr);
    // Cases are integers: a floating or pointer value compared with them
    // would need a conversion C does not make.
    if (const Shared<Type>& t = follow_top(symbols, s->expr.ty); t && !is_integer(*t))
      emitter.error("switch quantity not an integer", s->expr.span);
    return walk_stmt(*s->body);
  }
  if (auto* s = k.as<K::Return>()) {
    if (!s->value) {
      if (!returns_void_) emitter.error("'return' with no value, in function returning non-void", stmt.span);
      return;
    }
    walk_expr(*s->value);
    if (returns_void_) {
      if (s->value->ty && !has<TypeKind::Void>(follow_top(symbols, s->value->ty)))
        emitter.error("'return' with a value, in function returning void", stmt.span);
    } else {
      require_value(*s->value);
      // A struct returned as a scalar would hand back its address.
      if (!storable(returns_, s->value->ty)) emitter.error("incompatible types in return", s->value->span);
    }
    return;
  }
  return;  // Break, Continue, Goto, Empty
}

void SemanticChecker::walk_initializer(ast::expr::InitializerValue& init) {
  if (auto* e = init.as<ast::expr::InitializerValue::Expr>()) {
    walk_expr(*e->expr);
    return require_value(*e->expr);
  }
  for (auto& item : init.as<ast::expr::InitializerValue::List>()->items) {
    walk_initializer(item.value);
  }
  return;
}

}  // namespace sema::checker
