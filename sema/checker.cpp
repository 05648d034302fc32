#include "sema/checker.h"

#include "ast/constant.h"
#include "common/undo.h"

#include <limits>
#include <unordered_set>
#include <utility>

namespace sema {

common::Res<void> analyze(ast::TranslationUnit& unit, common::diagnostic::DiagnosticEmitter& diag) {
  checker::SemanticChecker checker(diag);
  return checker.check(unit);
}

}  // namespace sema

namespace sema::checker {

namespace {

using ast::Box;
using ast::decl::DerivedDeclarator;
using ast::expr::BinaryOp;
using ast::expr::Expr;
using ast::expr::ExprKind;
using ast::expr::UnaryOp;
using ast::types::FloatKind;
using ast::types::IntKind;
using ast::types::Signedness;
using ast::types::TypeKind;
using symbol::Symbol;
using symbol::SymbolKind;

// How deep a typedef's type may be (pointer, array and function steps):
// typedefs built on typedefs must not make types deeper than any declarator
// could, which every later walk of a type relies on.
constexpr size_t kMaxTypedefDepth = 256;
// How many struct or union bodies may hold one another by value: the
// lowered type of a struct holds its members' types, and walks of it must
// stay within the stack.
constexpr size_t kMaxBodyDepth = 256;
// The depth recorded for a body found too deep (and for bodies holding one),
// so that the finding is reported once.
constexpr size_t kTooDeepReported = ~size_t{0};

// Whether `t` is more than `limit` steps deep, found without recursion.
bool deeper_than(const Type& t, size_t limit) {
  std::vector<std::pair<const Type*, size_t>> todo{{&t, 0}};
  while (!todo.empty()) {
    auto [cur, depth] = todo.back();
    todo.pop_back();
    if (depth > limit) return true;
    const auto& k = cur->kind;
    if (auto* p = k.as<TypeKind::Pointer>()) todo.push_back({p->pointee.get(), depth + 1});
    else if (auto* a = k.as<TypeKind::Array>()) todo.push_back({a->element.get(), depth + 1});
    else if (auto* f = k.as<TypeKind::Function>()) {
      todo.push_back({&f->func->return_type, depth + 1});
      for (const auto& param : f->func->params) todo.push_back({&param, depth + 1});
    }
  }
  return false;
}

Type int_type(Signedness s = Signedness::Signed) { return ast::types::make_int(IntKind::Int, s); }
Type char_pointer() { return Type::pointer_to(ast::types::make_int(IntKind::Char)); }

template <typename K>
bool has(const Shared<Type>& t) {
  return t && t->kind.is<K>();
}

bool is_pointer_like(const Shared<Type>& t) { return has<TypeKind::Pointer>(t) || has<TypeKind::Array>(t); }

// The typedef symbol's held type for a typedef name at the top of `t`, or
// `t` when the name names no typedef.
const Shared<Type>& follow_typedef_name(const symbol::SymbolTable& symbols, const Shared<Type>& t,
                                        const TypeKind::TypedefName& n) {
  const Symbol* sym = symbols.lookup(*n.name);
  if (!sym || sym->kind != SymbolKind::Typedef) return t;
  return sym->ty;
}

// A typedef name at the top of `t`, replaced by what it names. The result
// is `t` itself or the typedef symbol's held type, so it is lent, not copied.
inline const Shared<Type>& follow_top(const symbol::SymbolTable& symbols, const Shared<Type>& t) {
  if (t)
    if (auto* n = t->kind.as<TypeKind::TypedefName>()) return follow_typedef_name(symbols, t, *n);
  return t;
}

// An array in a value context stands for a pointer to its first element;
// any other type is kept, shared.
Shared<Type> decayed(const Shared<Type>& t) {
  if (auto* arr = t->kind.as<TypeKind::Array>()) return Shared<Type>(Type::pointer_to(*arr->element));
  return t;
}

// What the integer promotions make of an operand's type: int or long and
// the signedness. False when the operand is not of integer or enumeration type.
bool promote(const Shared<Type>& t, IntKind& kind, Signedness& sign) {
  if (!t) return false;
  kind = IntKind::Int;
  sign = Signedness::Signed;
  if (t->kind.is<TypeKind::Enum>()) return true;
  auto* i = t->kind.as<TypeKind::Int>();
  if (!i) return false;
  switch (i->kind) {
    case IntKind::Bool:
    case IntKind::Char:
    case IntKind::Short:
      return true;
    case IntKind::Int:
      sign = i->signedness;
      return true;
    case IntKind::Long:
    case IntKind::LongLong:
      kind = IntKind::Long;
      sign = i->signedness;
      return true;
  }
  return false;
}

const char* binary_symbol(BinaryOp op) {
  switch (op) {
    case BinaryOp::Add: return "+";
    case BinaryOp::Sub: return "-";
    case BinaryOp::Mul: return "*";
    case BinaryOp::Div: return "/";
    case BinaryOp::Mod: return "%";
    case BinaryOp::Eq: return "==";
    case BinaryOp::Ne: return "!=";
    case BinaryOp::Lt: return "<";
    case BinaryOp::Gt: return ">";
    case BinaryOp::Le: return "<=";
    case BinaryOp::Ge: return ">=";
    case BinaryOp::LogicalAnd: return "&&";
    case BinaryOp::LogicalOr: return "||";
    case BinaryOp::BitAnd: return "&";
    case BinaryOp::BitOr: return "|";
    case BinaryOp::BitXor: return "^";
    case BinaryOp::Shl: return "<<";
    case BinaryOp::Shr: return ">>";
  }
  return "?";
}

// Only integer operands have a meaning for these operators in C.
bool integer_only(BinaryOp op) {
  switch (op) {
    case BinaryOp::Mod:
    case BinaryOp::Shl:
    case BinaryOp::Shr:
    case BinaryOp::BitAnd:
    case BinaryOp::BitOr:
    case BinaryOp::BitXor: return true;
    default: return false;
  }
}

// Classes of operand types in C's operator constraints.
bool is_integer(const Type& t) { return t.kind.is<TypeKind::Int>() || t.kind.is<TypeKind::Enum>(); }
bool is_arithmetic(const Type& t) { return is_integer(t) || t.kind.is<TypeKind::Float>(); }
// A pointer, or an array or function that stands for one.
bool is_address(const Type& t) {
  return t.kind.is<TypeKind::Pointer>() || t.kind.is<TypeKind::Array>() || t.kind.is<TypeKind::Function>();
}
bool is_scalar(const Type& t) { return is_arithmetic(t) || is_address(t); }
bool is_aggregate(const Type& t) { return t.kind.is<TypeKind::Struct>() || t.kind.is<TypeKind::Union>(); }
// Types that resolve_base_type gives back as they are, without a finding:
// they name no tag and no typedef.
bool settled(const Type& t) {
  const auto& k = t.kind;
  return k.is<TypeKind::Int>() || k.is<TypeKind::Void>() || k.is<TypeKind::Float>() || k.is<TypeKind::Enum>();
}

// Whether an array in `t` (an array of arrays included) has no length.
bool has_unfolded_length(const Type& t) {
  for (const Type* cur = &t; const auto* a = cur->kind.as<TypeKind::Array>(); cur = a->element.get())
    if (!a->length) return true;
  return false;
}

// Member lists up to this long are searched by reading them through.
constexpr size_t kScannedMembers = 8;

constexpr const char* kNotScalar = "used struct or union value where a scalar is required";
constexpr const char* kVoidValue = "void value not ignored as it ought to be";

std::string incomplete_message(const char* keyword, const std::string& tag) {
  return std::string("incomplete type '") + keyword + " " + tag + "' (undefined or forward-declared)";
}

// A parameter declared as an array is a pointer to its element, and one
// declared as a function is a pointer to it.
Type adjust_parameter(Type t) {
  if (auto* arr = t.kind.as<TypeKind::Array>()) return Type::pointer_to(std::move(*arr->element));
  if (t.kind.is<TypeKind::Function>()) return Type::pointer_to(std::move(t));
  return t;
}

// A parameter of struct or union type (not a pointer to one or an array of
// them): the back ends have no way to receive it.
bool by_value_aggregate(const ast::decl::ParamDecl& p) {
  if (p.declarator && !p.declarator->derived.empty()) return false;
  return p.ty.kind.is<TypeKind::Struct>() || p.ty.kind.is<TypeKind::Union>();
}

const DerivedDeclarator::Function* function_step(const std::vector<DerivedDeclarator>& steps) {
  for (const auto& s : steps)
    if (auto* f = s.as<DerivedDeclarator::Function>()) return f;
  return nullptr;
}

bool is_char_kind(const Type& t) {
  auto* i = t.kind.as<TypeKind::Int>();
  return i && i->kind == IntKind::Char;
}

// Completes `int a[] = {1, 2}` and `char s[] = "hi"` with the element count
// of their initializer, as C does.
// How many scalar initializers one element of type `t` takes when braces
// are left out; 0 when that is not known here.
uint64_t scalars_per_element(const Type& t) {
  const auto& k = t.kind;
  if (k.is<TypeKind::Int>() || k.is<TypeKind::Float>() || k.is<TypeKind::Pointer>() || k.is<TypeKind::Enum>())
    return 1;
  if (auto* a = k.as<TypeKind::Array>()) return a->length ? *a->length * scalars_per_element(*a->element) : 0;
  return 0;
}

void complete_array_from_initializer(Type& t, const ast::decl::Declarator& d,
                                     const std::optional<ast::expr::InitializerValue>& init) {
  auto* arr = t.kind.as<TypeKind::Array>();
  if (!arr || arr->length || !init) return;
  // Only the outermost step, and only when it was written without a size.
  const DerivedDeclarator::Array* outer = nullptr;
  for (const auto& s : d.derived)
    if ((outer = s.as<DerivedDeclarator::Array>())) break;
  if (!outer || outer->size) return;
  auto string_length = [&](const ast::expr::Expr& e) -> std::optional<uint64_t> {
    auto* str = e.kind.as<ExprKind::StringLiteral>();
    if (str && is_char_kind(*arr->element)) return str->value.size() + 1;
    return std::nullopt;
  };
  if (auto* one = init->as<ast::expr::InitializerValue::Expr>()) {
    arr->length = string_length(*one->expr);
    return;
  }
  const auto& items = init->as<ast::expr::InitializerValue::List>()->items;
  if (items.size() == 1)
    if (auto* one = items[0].value.as<ast::expr::InitializerValue::Expr>())
      if (auto n = string_length(*one->expr)) {  // char s[] = {"hi"}
        arr->length = n;
        return;
      }
  size_t braced = 0;
  for (const auto& item : items) braced += item.value.is<ast::expr::InitializerValue::List>();
  if (braced == items.size()) {
    arr->length = items.size();
    return;
  }
  // Without braces the scalars fill the elements one after the other.
  if (braced == 0)
    if (uint64_t per = scalars_per_element(*arr->element)) arr->length = (items.size() + per - 1) / per;
}

}  // namespace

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

void SemanticChecker::define_function(const std::string& name, Type fn_type, common::span::Span span,
                                      bool is_static) {
  // The first declaration of a name in a scope wins, except that `int f();`
  // says nothing about the parameters: a later declaration that lists them
  // gives later calls their types.
  auto [found, added] = symbols.try_emplace(name);
  if (added) {
    hold_function_type(*found, std::move(fn_type));
    found->kind = SymbolKind::Function;
    found->is_static = is_static && symbols.depth() == 1;
    return;
  }
  if (!check_redeclaration(name, *found, SymbolKind::Function, fn_type, span)) return;
  // A function declared without `static` keeps the linkage it has.
  if (symbols.depth() == 1) check_linkage(name, *found, is_static, true, span);
  auto* old_fn = found->ty->kind.as<TypeKind::Function>();
  auto* new_fn = fn_type.kind.as<TypeKind::Function>();
  if (found->kind == SymbolKind::Function && old_fn && new_fn && old_fn->func->params.empty() &&
      !old_fn->func->is_variadic && !new_fn->func->params.empty())
    hold_function_type(*found, std::move(fn_type));
}

Type SemanticChecker::build_function_type(const Type& ret_base, const std::vector<DerivedDeclarator>& steps,
                                          bool report_return) {
  ast::types::FunctionType f;
  f.return_type = report_return ? build_declarator_type(ret_base, steps) : ast::declared_type(ret_base, steps);
  if (const auto* fn = function_step(steps)) {
    f.is_variadic = fn->is_variadic;
    for (const auto& p : fn->params) {
      static const std::vector<DerivedDeclarator> no_steps;
      const auto& psteps = p.declarator ? p.declarator->derived : no_steps;
      f.params.push_back(
          adjust_parameter(ast::declared_type(resolve_base_type(p.ty, false), psteps, array_length_fn())));
    }
  }
  return Type{TypeKind::Function{Box<ast::types::FunctionType>(std::move(f))}, {}};
}

common::Res<void> SemanticChecker::check_function_def(ast::decl::FunctionDef& def) {
  note_tags(def.ty, def.declarator.span);
  check_written_body(def.ty);
  if (!settled(def.ty)) def.ty = resolve_base_type(def.ty);
  if (auto* params = def.params_mut()) {
    in_parameters_ = true;
    for (auto& p : *params) {
      note_tags(p.ty, p.span);
      check_written_body(p.ty);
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
      if (!p.declarator || !p.declarator->name) continue;
      Type t = adjust_parameter(build_declarator_type(p.ty, p.declarator->derived));
      if (!symbols.define(*p.declarator->name, Symbol{share(std::move(t)), 0, SymbolKind::Variable}))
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
  if (!seen) {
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

void SemanticChecker::note_tags(const Type& t, common::span::Span span, bool alone) {
  const Type* cur = &t;
  for (;;) {
    if (auto* p = cur->kind.as<TypeKind::Pointer>()) cur = p->pointee.get();
    else if (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
    else break;
  }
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
  }
  // The tags of a body's members belong to the same scope as the body.
  if (body && *body)
    for (const auto& f : **body) note_tags(f.ty, f.span.has_location() ? f.span : span);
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

bool SemanticChecker::define_variable(const std::string& name, Type t, common::span::Span span, bool is_static,
                                      bool is_extern) {
  // The first declaration wins, but `extern int a[];` followed by
  // `int a[3];` gives the array its length, as C completes the type.
  auto [found, added] = symbols.try_emplace(name);
  if (added) {
    found->ty = share(std::move(t));
    found->is_static = is_static && symbols.depth() == 1;
    return true;
  }
  if (span.has_location() && !check_redeclaration(name, *found, SymbolKind::Variable, t, span)) return false;
  if (span.has_location() && symbols.depth() == 1) check_linkage(name, *found, is_static, is_extern, span);
  auto* old_arr = found->ty->kind.as<TypeKind::Array>();
  auto* new_arr = t.kind.as<TypeKind::Array>();
  if (found->kind == SymbolKind::Variable && old_arr && new_arr && !old_arr->length && new_arr->length) {
    found->ty = share(std::move(t));
  }
  return false;
}

void SemanticChecker::define_enumerators(const Type& t, common::span::Span span) {
  auto* e = t.kind.as<TypeKind::Enum>();
  if (!e || !e->variants) return;
  int64_t next = 0;
  for (const auto& v : *e->variants) {
    int64_t value = v.value ? *v.value : next;
    next = value + 1;
    auto [found, added] = symbols.try_emplace(v.name);
    if (added) *found = Symbol{shared_int(IntKind::Int, Signedness::Signed), value, SymbolKind::Variable, true};
    else if (found->is_constant) emitter.error("redeclaration of enumerator '" + v.name + "'", span);
    else emitter.error("'" + v.name + "' redeclared as different kind of symbol", span);
  }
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
  // the system's header.
  if (!compatible(*old.ty, t) && !(name == "printf" && symbols.depth() == 1)) {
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

void SemanticChecker::check_written_body(const Type& t) {
  const Type* cur = &t;
  for (;;) {
    if (auto* p = cur->kind.as<TypeKind::Pointer>()) cur = p->pointee.get();
    else if (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
    else break;
  }
  if (auto* st = cur->kind.as<TypeKind::Struct>(); st && st->fields) report_incomplete_members(*st->fields);
  if (auto* u = cur->kind.as<TypeKind::Union>(); u && u->fields) report_incomplete_members(*u->fields);
}

void SemanticChecker::report_incomplete_members(const FieldList& fields) {
  // A member is stored in place, so its struct or union type needs a body;
  // a body written by an earlier member of the same list counts.
  std::unordered_set<std::string> inline_tags;
  // A second member of one name would be silently out of reach.
  std::unordered_set<std::string_view> names;
  for (const auto& f : fields) {
    report_if_incomplete(f.ty, &inline_tags);
    check_bit_field(f);
    if (f.name && !names.insert(*f.name).second) emitter.error("duplicate member '" + *f.name + "'", f.span);
    const Type* cur = &f.ty;
    while (auto* a = cur->kind.as<TypeKind::Array>()) cur = a->element.get();
    const Shared<std::string>* tag = nullptr;
    const Shared<FieldList>* body = nullptr;
    if (auto* s = cur->kind.as<TypeKind::Struct>()) tag = &s->name, body = &s->fields;
    if (auto* u = cur->kind.as<TypeKind::Union>()) tag = &u->name, body = &u->fields;
    if (body && *body) {
      report_incomplete_members(**body);
      if (*tag) inline_tags.insert(**tag);
    }
  }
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
  auto record_body = [this, &decl, &too_deep](const Shared<std::string>& tag, const Shared<FieldList>& fields) {
    if (fields) report_incomplete_members(*fields);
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
  if (auto* s = decl.ty.kind.as<TypeKind::Struct>()) record_body(s->name, s->fields);
  if (auto* u = decl.ty.kind.as<TypeKind::Union>()) record_body(u->name, u->fields);
  // What is declared with a body too deep takes int, so that typedefs built
  // on it start again from a shallow type.
  if (too_deep) decl.ty = int_type();
  define_enumerators(decl.ty, decl.init_declarators.empty() ? decl.span : decl.init_declarators[0].declarator.span);

  if (!settled(decl.ty)) {
    Type resolved = resolve_base_type(decl.ty);
    // A typedef of an array whose length the checker cannot fold (a sizeof
    // in it) stays a name: the IR builder sizes it from its own typedef.
    if (!(decl.ty.kind.is<TypeKind::TypedefName>() && has_unfolded_length(resolved))) decl.ty = std::move(resolved);
  }

  for (auto& id : decl.init_declarators) {
    const auto& d = id.declarator;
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
        Type t = build_declarator_type(decl.ty, d.derived);
        if (deeper_than(t, kMaxTypedefDepth)) {
          emitter.error("nesting too deep", d.span);
          t = int_type();
        }
        auto [found, added] = symbols.try_emplace(*d.name);
        if (added) *found = Symbol{share(std::move(t)), 0, SymbolKind::Typedef};
        else check_redeclaration(*d.name, *found, SymbolKind::Typedef, t, d.span);
      } else if (function_step(d.derived)) {
        define_function(*d.name, build_function_type(decl.ty, d.derived, true), d.span, decl.is_static);
      } else {
        Type t = build_declarator_type(decl.ty, d.derived);
        complete_array_from_initializer(t, d, id.init);
        // Only the outermost length may be left out: an element of unknown
        // size gives the array no room at all.
        bool outer = true;
        for (const auto& step : d.derived) {
          const auto* arr = step.as<ast::decl::DerivedDeclarator::Array>();
          if (!arr) continue;
          if (!outer && !arr->size) {
            emitter.error("array type has incomplete element type", d.span);
            break;
          }
          outer = false;
        }
        if (t.kind.is<TypeKind::Void>() && !decl.is_extern)
          emitter.error("variable '" + *d.name + "' declared void", d.span);
        if (id.init && symbols.depth() == 1) note_definition(*d.name, d.span);
        if (decl.is_extern && id.init && symbols.depth() > 1)
          emitter.error("'" + *d.name + "' has both 'extern' and initializer", d.span);
        // A block-scope object has no linkage: one declaration per block.
        const bool linked = symbols.depth() == 1 || decl.is_extern;
        if (!define_variable(*d.name, std::move(t), linked ? d.span : common::span::Span::none(), decl.is_static,
                             decl.is_extern) &&
            !linked)
          emitter.error("redefinition of '" + *d.name + "'", d.span);
      }
    }
    // The name is visible in its own initializer, as in C.
    if (!decl.is_typedef && id.init) {
      walk_initializer(*id.init);
      const auto* e = id.init->as<ast::expr::InitializerValue::Expr>();
      const Symbol* sym = d.name && e && !function_step(d.derived) ? symbols.lookup(*d.name) : nullptr;
      if (sym && pointer_float_mix(sym->ty, e->expr->ty))
        emitter.error("incompatible types in initialization", e->expr->span);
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
      if (auto* d = std::get_if<ast::decl::Declaration>(&init)) walk_declaration(*d);
      else walk_expr(std::get<Expr>(init));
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
      if (pointer_float_mix(returns_, s->value->ty)) emitter.error("incompatible types in return", s->value->span);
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

// ---------------------------------------------------------------------------
// Expressions

namespace {

// The floating type of an operation with a floating operand: the wider of
// the floating operands' kinds (float only when neither is double), else
// nothing.
std::optional<FloatKind> floating_kind(const Shared<Type>& a, const Shared<Type>& b) {
  std::optional<FloatKind> k;
  for (const Shared<Type>* t : {&a, &b})
    if (auto* f = *t ? (*t)->kind.as<TypeKind::Float>() : nullptr)
      if (!k || static_cast<int>(f->kind) > static_cast<int>(*k)) k = f->kind;
  return k;
}

// The usual arithmetic conversions: false for a floating result, else the
// integer kind (int or long) and signedness.
bool usual_arithmetic(const Shared<Type>& a, const Shared<Type>& b, IntKind& kind, Signedness& sign) {
  if (has<TypeKind::Float>(a) || has<TypeKind::Float>(b)) return false;
  IntKind ka, kb;
  Signedness sa, sb;
  const bool ia = promote(a, ka, sa), ib = promote(b, kb, sb);
  const bool wa = ia && ka == IntKind::Long, wb = ib && kb == IntKind::Long;
  const bool ua = ia && sa == Signedness::Unsigned, ub = ib && sb == Signedness::Unsigned;
  if (wa || wb) {
    // long can hold every unsigned int, so only an unsigned 64-bit operand
    // makes the result unsigned.
    bool u = (wa && ua) || (wb && ub);
    kind = IntKind::Long;
    sign = u ? Signedness::Unsigned : Signedness::Signed;
    return true;
  }
  kind = IntKind::Int;
  sign = ua || ub ? Signedness::Unsigned : Signedness::Signed;
  return true;
}

}  // namespace

Type SemanticChecker::usual_arithmetic_type(const Shared<Type>& a, const Shared<Type>& b) const {
  IntKind kind;
  Signedness sign;
  if (!usual_arithmetic(a, b, kind, sign)) return Type{TypeKind::Float{*floating_kind(a, b)}, {}};
  return ast::types::make_int(kind, sign);
}

const Shared<Type>& SemanticChecker::usual_arithmetic_shared(const Shared<Type>& a, const Shared<Type>& b) {
  IntKind kind;
  Signedness sign;
  if (!usual_arithmetic(a, b, kind, sign)) return shared_float(*floating_kind(a, b));
  return shared_int(kind, sign);
}

namespace {

// Whether a typedef name stands anywhere resolve_typedefs would look.
bool holds_typedef_name(const Type& t) {
  const auto& k = t.kind;
  if (k.is<TypeKind::TypedefName>()) return true;
  if (auto* p = k.as<TypeKind::Pointer>()) return holds_typedef_name(*p->pointee);
  if (auto* a = k.as<TypeKind::Array>()) return holds_typedef_name(*a->element);
  if (auto* f = k.as<TypeKind::Function>()) {
    if (holds_typedef_name(f->func->return_type)) return true;
    for (const auto& p : f->func->params)
      if (holds_typedef_name(p)) return true;
    return false;
  }
  auto in_fields = [](const Shared<FieldList>& fields) {
    if (!fields) return false;
    for (const auto& f : *fields)
      if (holds_typedef_name(f.ty)) return true;
    return false;
  };
  if (auto* s = k.as<TypeKind::Struct>()) return in_fields(s->fields);
  if (auto* u = k.as<TypeKind::Union>()) return in_fields(u->fields);
  return false;
}

}  // namespace

void SemanticChecker::walk_binary(Expr& e, ExprKind::Binary& b, bool link_walked) {
  if (!link_walked) walk_expr(*b.left);
  walk_expr(*b.right);
  type_binary(e, b);
}

void SemanticChecker::check_binary_operands(const Expr& e, BinaryOp op, const Shared<Type>& left,
                                            const Shared<Type>& right) {
  // An operand without a type has had its finding already.
  const Shared<Type>& l = follow_top(symbols, left);
  const Shared<Type>& r = follow_top(symbols, right);
  if (!l || !r) return;
  bool ok = !is_aggregate(*l) && !is_aggregate(*r) && !l->kind.is<TypeKind::Void>() && !r->kind.is<TypeKind::Void>();
  if (ok && integer_only(op)) ok = is_integer(*l) && is_integer(*r);
  if (ok && (op == BinaryOp::Mul || op == BinaryOp::Div)) ok = is_arithmetic(*l) && is_arithmetic(*r);
  // Pointer arithmetic: a pointer plus or minus an integer, or the
  // difference of two pointers.
  if (ok && op == BinaryOp::Add)
    ok = (is_arithmetic(*l) && is_arithmetic(*r)) || (is_address(*l) && is_integer(*r)) ||
         (is_integer(*l) && is_address(*r));
  if (ok && op == BinaryOp::Sub)
    ok = (is_arithmetic(*l) && is_arithmetic(*r)) || (is_address(*l) && (is_integer(*r) || is_address(*r)));
  // A pointer compares with another pointer or an integer, never with a
  // floating value.
  if (ok && op >= BinaryOp::Eq && op <= BinaryOp::Ge)
    ok = !(is_address(*l) && r->kind.is<TypeKind::Float>()) && !(l->kind.is<TypeKind::Float>() && is_address(*r));
  if (!ok) emitter.error(std::string("invalid operands to binary ") + binary_symbol(op), e.span);
}

void SemanticChecker::require_scalar(const Expr& e) {
  const Shared<Type>& t = follow_top(symbols, e.ty);
  if (t && is_aggregate(*t)) emitter.error(kNotScalar, e.span);
  else if (t && t->kind.is<TypeKind::Void>()) emitter.error(kVoidValue, e.span);
}

void SemanticChecker::check_argument_count(const Expr& call, const ast::types::FunctionType& f, size_t given) {
  // `int f();` and `int f(void);` leave the list empty, saying nothing of
  // the parameters; `int f(V);` with V a typedef of void is none.
  const std::vector<Type>& params = f.params;
  const bool none = params.size() == 1 && params[0].kind.is<TypeKind::Void>();
  if (params.empty() && !none) return;
  const size_t want = none ? 0 : params.size();
  const auto* id = call.kind.as<ExprKind::Call>()->callee->kind.as<ExprKind::Ident>();
  const std::string name = id ? " '" + id->name.str() + "'" : "";
  const auto& args = call.kind.as<ExprKind::Call>()->args;
  for (size_t i = 0; i < want && i < given; ++i)
    if (pointer_float_mix(share(params[i]), args[i].ty))
      emitter.error("incompatible type for argument " + std::to_string(i + 1) + " of function" + name, args[i].span);
  if (given == want || (given > want && f.is_variadic)) return;
  // The missing ones would be read from whatever the registers held.
  emitter.error(std::string(given < want ? "too few" : "too many") + " arguments to function" + name, call.span);
}

bool SemanticChecker::pointer_float_mix(const Shared<Type>& to, const Shared<Type>& from) const {
  const Shared<Type>& t = follow_top(symbols, to);
  const Shared<Type>& f = follow_top(symbols, from);
  if (!t || !f) return false;  // reported already
  return (t->kind.is<TypeKind::Pointer>() && f->kind.is<TypeKind::Float>()) ||
         (t->kind.is<TypeKind::Float>() && is_pointer_like(f));
}

bool SemanticChecker::storable(const Shared<Type>& to, const Shared<Type>& from) const {
  const Shared<Type>& t = follow_top(symbols, to);
  const Shared<Type>& f = follow_top(symbols, from);
  if (!t || !f) return true;  // reported already
  // A struct copied from a scalar, or a scalar from a struct's address,
  // would copy from or store whatever the value happens to be.
  if (is_aggregate(*t) != is_aggregate(*f)) return false;
  if (!is_aggregate(*t)) return !pointer_float_mix(t, f);
  if (t->kind.is<TypeKind::Struct>() != f->kind.is<TypeKind::Struct>()) return false;
  // Two structs of different tags have different layouts; untagged ones
  // are not told apart here.
  const auto tag = [](const Type& x) -> const Shared<std::string>& {
    if (auto* s = x.kind.as<TypeKind::Struct>()) return s->name;
    return x.kind.as<TypeKind::Union>()->name;
  };
  const Shared<std::string>& a = tag(*t);
  const Shared<std::string>& b = tag(*f);
  return !a || !b || *a == *b;
}

void SemanticChecker::require_value(const Expr& e) {
  // A void expression has no value: the code would read whatever the
  // register or slot held.
  if (has<TypeKind::Void>(follow_top(symbols, e.ty))) emitter.error(kVoidValue, e.span);
}

bool SemanticChecker::is_bit_field_member(const Expr& e) const {
  const Expr* object = nullptr;
  const std::string* field = nullptr;
  bool arrow = false;
  if (auto* m = e.kind.as<ExprKind::Member>()) object = m->object.get(), field = &m->field.str();
  else if (auto* m = e.kind.as<ExprKind::PtrMember>()) object = m->object.get(), field = &m->field.str(), arrow = true;
  if (!object || !object->ty) return false;
  const Shared<Type>& t = follow_top(symbols, object->ty);
  const Type* holder = &*t;
  if (arrow) {
    auto* p = holder->kind.as<TypeKind::Pointer>();
    if (!p) return false;
    holder = p->pointee.get();
  }
  const FieldList* fields = resolve_struct_union_fields(*holder);
  if (!fields) return false;
  for (const auto& f : *fields)
    if (f.name && *f.name == *field) return f.bit_width.has_value();
  return false;
}

void SemanticChecker::type_binary(Expr& e, const ExprKind::Binary& b) {
  const auto& l = b.left->ty;
  const auto& r = b.right->ty;
  Signedness sign;
  check_binary_operands(e, b.op, l, r);
  switch (b.op) {
    case BinaryOp::Add:
      if (is_pointer_like(l)) e.ty = decayed(l);
      else if (is_pointer_like(r)) e.ty = decayed(r);
      else e.ty = usual_arithmetic_shared(l, r);
      break;
    case BinaryOp::Sub:
      if (is_pointer_like(l)) e.ty = is_pointer_like(r) ? shared_int(IntKind::Long, Signedness::Signed) : decayed(l);
      else e.ty = usual_arithmetic_shared(l, r);
      break;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod:
    case BinaryOp::BitAnd:
    case BinaryOp::BitOr:
    case BinaryOp::BitXor:
      e.ty = usual_arithmetic_shared(l, r);
      break;
    case BinaryOp::Shl:
    case BinaryOp::Shr:
      // The left operand's promoted type; the right one plays no part.
      if (IntKind pk; promote(l, pk, sign)) e.ty = shared_int(pk, sign);
      else e.ty = l;
      break;
    default:  // comparisons and logical operators
      e.ty = shared_int(IntKind::Int, Signedness::Signed);
      break;
  }
}

void SemanticChecker::walk_unary(Expr& e, ExprKind::Unary& u) {
  walk_expr(*u.operand);
  const auto& t = u.operand->ty;
  Signedness sign;
  if (!t) return;
  const Type& plain = *follow_top(symbols, t);
  switch (u.op) {
    case UnaryOp::AddrOf: {
      const auto* id = u.operand->kind.as<ExprKind::Ident>();
      const Symbol* sym = id ? symbol_of(*u.operand, id->name) : nullptr;
      if (!designates_object(*u.operand) && !(sym && sym->kind == SymbolKind::Function))
        emitter.error("cannot take the address of an rvalue", u.operand->span);
      else if (is_bit_field_member(*u.operand))
        emitter.error("cannot take the address of a bit-field", u.operand->span);
      e.ty = share(Type::pointer_to(*t));
      break;
    }
    case UnaryOp::Deref:
      if (auto* arr = t->kind.as<TypeKind::Array>()) e.ty = follow_top(symbols, arr->element);
      else if (auto* p = t->kind.as<TypeKind::Pointer>()) e.ty = follow_top(symbols, p->pointee);
      else e.ty = t;
      // A function designator stands for a pointer to itself.
      if (!is_address(plain)) {
        emitter.error("invalid operand to unary *", e.span);
        e.ty = Shared<Type>();  // reported: the expressions around stay quiet
      }
      break;
    case UnaryOp::Not:
      if (!is_scalar(plain)) emitter.error("invalid operand to unary !", e.span);
      e.ty = shared_int(IntKind::Int, Signedness::Signed);
      break;
    case UnaryOp::BitNot:
    case UnaryOp::Neg:
      if (u.op == UnaryOp::BitNot ? !is_integer(plain) : !is_arithmetic(plain)) {
        emitter.error(u.op == UnaryOp::BitNot ? "invalid operand to unary ~" : "invalid operand to unary -", e.span);
        if (!is_scalar(plain)) break;  // no type: the expressions around stay quiet
      }
      if (IntKind pk; promote(t, pk, sign)) e.ty = shared_int(pk, sign);
      else e.ty = t;
      break;
  }
  return;
}

void SemanticChecker::check_member(Expr& e, const Expr& object, const std::string& field, bool arrow) {
  if (!object.ty) return;
  // Looked at in place: a copy would copy a struct's whole member list on
  // every member access.
  const Type* obj = &*object.ty;
  if (auto* n = obj->kind.as<TypeKind::TypedefName>()) {
    const Symbol* sym = symbols.lookup(*n->name);
    if (sym && sym->kind == SymbolKind::Typedef) obj = sym->ty.get();
  }
  const Shared<FieldList>* body = nullptr;
  if (arrow) {
    auto* p = obj->kind.as<TypeKind::Pointer>();
    if (!p) {
      emitter.error("pointer member access (->) requires pointer type", e.span);
      return;
    }
    body = struct_union_body(*p->pointee);
    if (!body) {
      emitter.error("pointer member access requires pointer to struct/union", e.span);
      return;
    }
  } else {
    body = struct_union_body(*obj);
    if (!body) {
      emitter.error("member access requires struct or union type", e.span);
      return;
    }
  }
  // Found through a name index kept per member list (which the index holds,
  // so no other list can take its address).
  if (body->get() != last_fields_) {
    auto [entry, added] = member_index_.try_emplace(body->get());
    last_fields_ = body->get();
    last_index_ = &entry->second;
    if (added) {
      MemberIndex& index = entry->second;
      index.body = *body;
      const FieldList& fields = **body;
      if (fields.size() > kScannedMembers)
        for (size_t i = 0; i < fields.size(); ++i)
          if (fields[i].name) index.by_name.emplace(*fields[i].name, i);
      index.plain.resize(fields.size());
      index.looked.resize(fields.size(), 0);
    }
  }
  MemberIndex& index = *last_index_;
  // A short list is read through, which beats hashing the name; either way
  // the first member of that name is the one.
  const FieldList& fields = **body;
  size_t i = 0;
  if (fields.size() > kScannedMembers) {
    auto found = index.by_name.find(field);
    i = found == index.by_name.end() ? fields.size() : found->second;
  } else {
    while (i < fields.size() && !(fields[i].name && *fields[i].name == field)) ++i;
  }
  if (i == fields.size()) {
    emitter.error("no member named '" + field + "' in struct/union", e.span);
    return;
  }
  // Most member types hold no typedef name: those are shared as they stand,
  // one held type per member.
  const Type& member = (**body)[i].ty;
  if (!index.looked[i]) {
    index.looked[i] = 1;
    if (!holds_typedef_name(member)) index.plain[i] = share(member);
  }
  if (index.plain[i]) e.ty = index.plain[i];
  else if (auto resolved = resolve_typedefs_changed(member)) e.ty = share(std::move(*resolved));
  else e.ty = share(member);
}

void SemanticChecker::walk_expr(Expr& e) {
  // Flat chains (a + b + c, p->a->b, a[1][2]) nest to the left; walk that
  // spine without recursion so their length is not bounded by the stack.
  // Each link's own operand is walked first, so the links are finished
  // from the innermost out. The spine lives on spine_ above the entries of
  // the enclosing chains, which nested calls leave as they found them.
  Box<Expr>* link = ast::expr::chain_link(e);
  if (!link) return walk_node(e, false);
  Expr* inner = link->get();
  Box<Expr>* next = ast::expr::chain_link(*inner);
  if (!next) {  // one link, the common case: no spine needed
    walk_node(*inner, false);
    return walk_node(e, true);
  }
  const size_t base = spine_.size();
  struct Restore {
    std::vector<Expr*>& spine;
    size_t size;
    ~Restore() {
      spine.resize(size);
      // A long chain's spine is not kept for the next: the tree is lowered
      // next, and the room would stay unused beside it.
      if (size == 0 && spine.capacity() > kKeptSpine) std::vector<Expr*>().swap(spine);
    }
  } restore{spine_, base};
  spine_.push_back(&e);
  Expr* cur = inner;
  for (; next; next = ast::expr::chain_link(*cur)) {
    spine_.push_back(cur);
    cur = next->get();
  }
  walk_node(*cur, false);
  for (size_t i = spine_.size(); i-- > base;) walk_node(*spine_[i], true);
}

// One node; `link_walked`: its chain operand (see walk_expr) is done.
void SemanticChecker::walk_node(Expr& e, bool link_walked) {
  auto& k = e.kind;
  if (auto* lit = k.as<ExprKind::IntLiteral>()) {
    auto t = ast::expr::literal_type(*lit);
    auto sign = ast::expr::is_unsigned(t) ? Signedness::Unsigned : Signedness::Signed;
    e.ty = shared_int(ast::expr::is_long(t) ? IntKind::Long : IntKind::Int, sign);
    return;
  }
  if (auto* lit = k.as<ExprKind::FloatLiteral>()) {
    e.ty = lit->single ? shared_float(FloatKind::Float) : shared_double();
    return;
  }
  if (k.is<ExprKind::CharLiteral>()) {
    e.ty = shared_int(IntKind::Int, Signedness::Signed);  // a character constant has type int
    return;
  }
  if (k.is<ExprKind::StringLiteral>()) {
    e.ty = char_pointer();
    return;
  }
  if (auto* id = k.as<ExprKind::Ident>()) {
    const Symbol* sym = symbols.lookup(id->name);
    named_expr_ = &e;
    named_sym_ = sym;
    if (sym) e.ty = share_symbol(*sym);
    else emitter.error("undeclared identifier '" + id->name.str() + "'", e.span);
    return;
  }
  if (auto* b = k.as<ExprKind::Binary>()) return walk_binary(e, *b, link_walked);
  if (k.is<ExprKind::Assign>()) return walk_assign(e);
  if (auto* m = k.as<ExprKind::Member>()) {
    if (!link_walked) walk_expr(*m->object);
    check_member(e, *m->object, m->field, false);
    return;
  }
  if (auto* m = k.as<ExprKind::PtrMember>()) {
    if (!link_walked) walk_expr(*m->object);
    check_member(e, *m->object, m->field, true);
    return;
  }
  if (auto* u = k.as<ExprKind::Unary>()) return walk_unary(e, *u);
  if (auto* c = k.as<ExprKind::Call>()) {
    if (!link_walked) walk_expr(*c->callee);
    for (auto& a : c->args) {
      walk_expr(a);
      require_value(a);
    }
    const auto& callee = follow_top(symbols, c->callee->ty);
    if (auto* f = callee ? callee->kind.as<TypeKind::Function>() : nullptr) {
      e.ty = share(f->func->return_type);
      check_argument_count(e, *f->func, c->args.size());
    } else {
      e.ty = shared_int(IntKind::Int, Signedness::Signed);
    }
    return;
  }
  if (auto* ix = k.as<ExprKind::Index>()) {
    if (!link_walked) walk_expr(*ix->array);
    walk_expr(*ix->index);
    const auto& a = ix->array->ty;
    if (!a) return;
    // a[i] is *(a + i), so i[a] names the same element.
    const auto& base = is_pointer_like(a) || !is_pointer_like(ix->index->ty) ? a : ix->index->ty;
    const auto& other = &base == &a ? ix->index->ty : a;
    if (!is_pointer_like(base)) emitter.error("subscripted value is not an array or pointer", e.span);
    else if (other && !is_integer(*follow_top(symbols, other))) emitter.error("array subscript is not an integer", e.span);
    if (auto* p = base->kind.as<TypeKind::Pointer>()) e.ty = follow_top(symbols, p->pointee);
    else if (auto* arr = base->kind.as<TypeKind::Array>()) e.ty = follow_top(symbols, arr->element);
    else e.ty = shared_int(IntKind::Int, Signedness::Signed);
    return;
  }
  auto same_as_operand = [&](Expr& operand, const char* what) {
    if (!link_walked) walk_expr(operand);
    require_object(operand, what[0] == '+' ? "increment" : "decrement");
    // Only a real or pointer object can be stepped.
    const Shared<Type>& t = follow_top(symbols, operand.ty);
    if (t && !(is_arithmetic(*t) || t->kind.is<TypeKind::Pointer>())) {
      emitter.error(std::string("invalid operand to ") + what, e.span);
      return;  // no type: the expressions around stay quiet
    }
    e.ty = operand.ty;
    return;
  };
  if (auto* x = k.as<ExprKind::PostIncrement>()) return same_as_operand(*x->operand, "++");
  if (auto* x = k.as<ExprKind::PostDecrement>()) return same_as_operand(*x->operand, "--");
  if (auto* x = k.as<ExprKind::PreIncrement>()) return same_as_operand(*x->operand, "++");
  if (auto* x = k.as<ExprKind::PreDecrement>()) return same_as_operand(*x->operand, "--");
  if (auto* c = k.as<ExprKind::Cast>()) {
    walk_expr(*c->expr);
    note_tags(*c->ty, e.span);
    check_written_body(*c->ty);
    e.ty = share(resolve_typedefs(*c->ty));
    // A cast converts scalars (or discards a value as void).
    const Shared<Type> to = follow_top(symbols, e.ty);
    if (is_aggregate(*to)) {
      emitter.error("conversion to non-scalar type requested", e.span);
      e.ty = Shared<Type>();  // reported: the expressions around stay quiet
    } else if (!to->kind.is<TypeKind::Void>()) {
      require_scalar(*c->expr);
      // Between pointers and floating types there is no conversion.
      const Shared<Type>& from = follow_top(symbols, c->expr->ty);
      if (to->kind.is<TypeKind::Pointer>() && has<TypeKind::Float>(from))
        emitter.error("cannot convert to a pointer type", e.span);
      else if (to->kind.is<TypeKind::Float>() && is_pointer_like(from))
        emitter.error("pointer value used where a floating-point was expected", e.span);
    }
    return;
  }
  if (auto* s = k.as<ExprKind::SizeofExpr>()) {
    walk_expr(*s->operand);
    e.ty = shared_int(IntKind::Long, Signedness::Unsigned);  // size_t
    return;
  }
  if (auto* st = k.as<ExprKind::SizeofType>()) {
    note_tags(*st->ty, e.span);
    check_written_body(*st->ty);
    report_if_incomplete(resolve_typedefs(*st->ty), nullptr);
    e.ty = shared_int(IntKind::Long, Signedness::Unsigned);
    return;
  }
  if (k.is<ExprKind::Conditional>()) return walk_conditional(e);
  if (auto* c = k.as<ExprKind::Comma>()) {
    for (auto& x : c->exprs)
      walk_expr(x);
    if (!c->exprs.empty()) e.ty = c->exprs.back().ty;
    return;
  }
  return;  // CompoundLiteral: nothing inside is checked
}

// A chain c1 ? a : c2 ? b : ... : z nests to the right: a loop walks it in
// the order of the operands (each condition, then its then operand, the
// last else operand at the end), and the links are typed from the
// innermost out.
void SemanticChecker::walk_conditional(Expr& e) {
  const common::undo::SizeGuard restore(conditionals_);
  const size_t base = restore.size();
  Expr* cur = &e;
  while (auto* c = cur->kind.as<ExprKind::Conditional>()) {
    walk_expr(*c->condition);
    require_scalar(*c->condition);
    walk_expr(*c->then_expr);
    conditionals_.push_back(cur);
    cur = c->else_expr.get();
  }
  walk_expr(*cur);
  for (size_t i = conditionals_.size(); i-- > base;) type_conditional(*conditionals_[i]);
}

void SemanticChecker::require_object(const Expr& e, const char* action) {
  if (!designates_object(e)) {
    emitter.error("expression is not assignable", e.span);
    return;
  }
  const Shared<Type>& t = follow_top(symbols, e.ty);
  if (!t || !t->qualifiers.is_const) return;
  const auto& k = e.kind;
  std::string what = "location";
  if (const auto* id = k.as<ExprKind::Ident>()) what = "variable '" + std::string(id->name) + "'";
  else if (const auto* m = k.as<ExprKind::Member>()) what = "member '" + std::string(m->field) + "'";
  else if (const auto* m = k.as<ExprKind::PtrMember>()) what = "member '" + std::string(m->field) + "'";
  emitter.error(std::string(action) + " of read-only " + what, e.span);
}

// A chain a = b = ... = v nests to the right: a loop walks the targets
// from the outermost in, then the last value, and the links are finished
// from the innermost out, as a recursion through the values would.
void SemanticChecker::walk_assign(Expr& e) {
  const common::undo::SizeGuard restore(assigns_);
  const size_t base = restore.size();
  Expr* cur = &e;
  while (auto* a = cur->kind.as<ExprKind::Assign>()) {
    walk_expr(*a->target);
    // The target's identifier, if it is one, for require_object.
    assigns_.push_back({cur, named_expr_, named_sym_});
    cur = a->value.get();
  }
  walk_expr(*cur);
  for (size_t i = assigns_.size(); i-- > base;) {
    const PendingAssign& p = assigns_[i];
    const auto& a = *p.e->kind.as<ExprKind::Assign>();
    named_expr_ = p.named;
    named_sym_ = p.sym;
    require_object(*a.target, "assignment");
    require_value(*a.value);
    // An array is an object, but C copies none by assignment.
    if (has<TypeKind::Array>(follow_top(symbols, a.target->ty)) || a.target->kind.is<ExprKind::StringLiteral>())
      emitter.error("assignment to expression with array type", a.target->span);
    if (a.op) check_binary_operands(*p.e, *a.op, a.target->ty, a.value->ty);
    else if (!storable(a.target->ty, a.value->ty))
      emitter.error("incompatible types in assignment", p.e->span);
    p.e->ty = a.target->ty;
  }
}

void SemanticChecker::type_conditional(Expr& e) {
  const auto& c = *e.kind.as<ExprKind::Conditional>();
  const auto& t = c.then_expr->ty;
  const auto& f = c.else_expr->ty;
  auto arithmetic = [](const Shared<Type>& x) {
    IntKind kind;
    Signedness sign;
    return has<TypeKind::Float>(x) || promote(x, kind, sign);
  };
  // A pointer arm and a floating arm have no common type.
  const Shared<Type>& tt = follow_top(symbols, t);
  const Shared<Type>& ft = follow_top(symbols, f);
  if ((is_pointer_like(tt) && has<TypeKind::Float>(ft)) || (has<TypeKind::Float>(tt) && is_pointer_like(ft)))
    emitter.error("type mismatch in conditional expression", e.span);
  if (has<TypeKind::Void>(ft)) {
    // One void arm makes the whole void: its value may not be used.
    e.ty = f;
  } else if (arithmetic(t) && arithmetic(f)) {
    // Both arms are converted to their common type.
    e.ty = usual_arithmetic_shared(t, f);
  } else if (is_pointer_like(t)) {
    e.ty = decayed(t);
  } else if (is_pointer_like(f) && arithmetic(t)) {
    // `c ? 0 : p`: the null pointer constant takes the pointer's type.
    e.ty = decayed(f);
  } else {
    e.ty = t;
  }
}

}  // namespace sema::checker
