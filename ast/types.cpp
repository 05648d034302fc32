#include "ast/types.h"

#include "ast/debug_format.h"

namespace ast::types {

namespace df = ast::debug_format;

Type Type::pointer_to(Type pointee) { return Type{TypeKind::Pointer{Box<Type>(std::move(pointee))}, {}}; }

Type make_int(IntKind kind, Signedness signedness) { return Type{TypeKind::Int{kind, signedness}, {}}; }

Type make_void() { return Type{TypeKind::Void{}, {}}; }

namespace {

// Two tags name one type when they are the same; a type without a tag is
// never one with a tag, while two without are left to their members
// (same_members) or, for enums, taken to agree.
bool same_tag(const Shared<std::string>& a, const Shared<std::string>& b) { return a && b ? *a == *b : !a && !b; }

bool enum_agrees(const TypeKind& k) {
  const auto* i = k.as<TypeKind::Int>();
  return k.is<TypeKind::Enum>() || (i && i->kind == IntKind::Int);
}

// Whether an argument of type `t` passed where no parameters are listed
// arrives as a `t`: the default argument promotions turn the narrow
// integers and `float` into other types.
bool promotion_keeps(const Type& t) {
  if (const auto* i = t.kind.as<TypeKind::Int>())
    return i->kind != IntKind::Bool && i->kind != IntKind::Char && i->kind != IntKind::Short;
  if (const auto* f = t.kind.as<TypeKind::Float>()) return f->kind != FloatKind::Float;
  return true;
}

// Two bodies without tags: the tree does not say whether they come from
// one declaration, so they are taken to agree when their members do (one
// declaration's always do); members that differ would be copied from one
// layout into another.
bool same_members(const Shared<std::vector<StructField>>& a, const Shared<std::vector<StructField>>& b) {
  if (!a || !b || a.get() == b.get()) return true;
  if (a->size() != b->size()) return false;
  for (size_t i = 0; i < a->size(); ++i) {
    const StructField& f = (*a)[i];
    const StructField& g = (*b)[i];
    if (f.name != g.name || f.bit_width != g.bit_width || !compatible(f.ty, g.ty)) return false;
  }
  return true;
}

}  // namespace

bool compatible(const Type& a, const Type& b) {
  // Pointer and array chains are walked in a loop: they can be long.
  const Type* x = &a;
  const Type* y = &b;
  for (;;) {
    const TypeKind& k = x->kind;
    const TypeKind& l = y->kind;
    if (k.is<TypeKind::TypedefName>() || l.is<TypeKind::TypedefName>()) return true;
    if (k.is<TypeKind::Enum>() || l.is<TypeKind::Enum>()) {
      const auto* e = k.as<TypeKind::Enum>();
      const auto* f = l.as<TypeKind::Enum>();
      if (e && f) return same_tag(e->name, f->name);
      return enum_agrees(k) && enum_agrees(l);
    }
    if (k.v.index() != l.v.index()) return false;
    if (const auto* i = k.as<TypeKind::Int>()) {
      const auto* j = l.as<TypeKind::Int>();
      return i->kind == j->kind && i->signedness == j->signedness;
    }
    if (const auto* f = k.as<TypeKind::Float>()) return f->kind == l.as<TypeKind::Float>()->kind;
    if (const auto* s = k.as<TypeKind::Struct>()) {
      const auto* t = l.as<TypeKind::Struct>();
      return same_tag(s->name, t->name) && (s->name || same_members(s->fields, t->fields));
    }
    if (const auto* u = k.as<TypeKind::Union>()) {
      const auto* v = l.as<TypeKind::Union>();
      return same_tag(u->name, v->name) && (u->name || same_members(u->fields, v->fields));
    }
    if (const auto* p = k.as<TypeKind::Pointer>()) {
      x = p->pointee.get();
      y = l.as<TypeKind::Pointer>()->pointee.get();
      continue;
    }
    if (const auto* r = k.as<TypeKind::Array>()) {
      const auto* t = l.as<TypeKind::Array>();
      if (r->length && t->length && *r->length != *t->length) return false;
      x = r->element.get();
      y = t->element.get();
      continue;
    }
    if (const auto* g = k.as<TypeKind::Function>()) {
      const FunctionType& m = *g->func;
      const FunctionType& n = *l.as<TypeKind::Function>()->func;
      if (!compatible(m.return_type, n.return_type)) return false;
      const bool m_open = m.params.empty() && !m.is_variadic;
      const bool n_open = n.params.empty() && !n.is_variadic;
      // A list without parameters matches one whose calls would pass the
      // same values: no "..." and no parameter the promotions change.
      if (m_open || n_open) {
        const FunctionType& listed = m_open ? n : m;
        if (listed.is_variadic) return false;
        for (const Type& p : listed.params)
          if (!promotion_keeps(p)) return false;
        return true;
      }
      if (m.is_variadic != n.is_variadic || m.params.size() != n.params.size()) return false;
      for (size_t i = 0; i < m.params.size(); ++i)
        if (!compatible(m.params[i], n.params[i])) return false;
      return true;
    }
    return true;  // Void
  }
}

std::string debug(IntKind k) {
  static const char* const names[] = {"Bool", "Char", "Short", "Int", "Long", "LongLong"};
  return names[static_cast<int>(k)];
}

std::string debug(Signedness s) { return s == Signedness::Signed ? "Signed" : "Unsigned"; }

std::string debug(FloatKind k) {
  static const char* const names[] = {"Float", "Double", "LongDouble"};
  return names[static_cast<int>(k)];
}

static const char* boolean(bool b) { return b ? "true" : "false"; }

std::string debug(const TypeQualifiers& q) {
  return std::string("TypeQualifiers { is_const: ") + boolean(q.is_const) + ", is_volatile: " + boolean(q.is_volatile) +
         ", is_restrict: " + boolean(q.is_restrict) + " }";
}

namespace {

std::string quote(const std::string& s) { return df::quote_str(s); }
std::string number(uint64_t n) { return std::to_string(n); }

template <typename Field>
std::string tagged_body(const char* name, const Shared<std::string>& tag, const Shared<std::vector<Field>>& items) {
  return std::string(name) + "(" + df::optional(tag, quote) + ", " +
         df::optional(items, [](const std::vector<Field>& v) {
           return df::list(v, [](const Field& f) { return debug(f); });
         }) +
         ")";
}

}  // namespace

std::string debug(const TypeKind& k) {
  struct V {
    std::string operator()(const TypeKind::Void&) const { return "Void"; }
    std::string operator()(const TypeKind::Int& i) const {
      return "Int(" + debug(i.kind) + ", " + debug(i.signedness) + ")";
    }
    std::string operator()(const TypeKind::Float& f) const { return "Float(" + debug(f.kind) + ")"; }
    std::string operator()(const TypeKind::Pointer& p) const { return "Pointer(" + debug(*p.pointee) + ")"; }
    std::string operator()(const TypeKind::Array& a) const {
      return "Array(" + debug(*a.element) + ", " + df::optional(a.length, number) + ")";
    }
    std::string operator()(const TypeKind::Function& f) const { return "Function(" + debug(*f.func) + ")"; }
    std::string operator()(const TypeKind::Struct& s) const { return tagged_body("Struct", s.name, s.fields); }
    std::string operator()(const TypeKind::Union& s) const { return tagged_body("Union", s.name, s.fields); }
    std::string operator()(const TypeKind::Enum& e) const { return tagged_body("Enum", e.name, e.variants); }
    std::string operator()(const TypeKind::TypedefName& t) const { return "TypedefName(" + quote(*t.name) + ")"; }
  };
  return std::visit(V{}, k.v);
}

std::string debug(const Type& t) {
  return "Type { kind: " + debug(t.kind) + ", qualifiers: " + debug(t.qualifiers) + " }";
}

std::string debug(const FunctionType& f) {
  return "FunctionType { return_type: " + debug(f.return_type) +
         ", params: " + df::list(f.params, [](const Type& t) { return debug(t); }) +
         ", is_variadic: " + boolean(f.is_variadic) + " }";
}

std::string debug(const StructField& f) {
  return "StructField { name: " + df::optional(f.name, quote) + ", ty: " + debug(f.ty) +
         ", bit_width: " + df::optional(f.bit_width, number) + " }";
}

std::string debug(const EnumVariant& e) {
  return "EnumVariant { name: " + quote(e.name) +
         ", value: " + df::optional(e.value, [](int64_t v) { return std::to_string(v); }) + " }";
}

}  // namespace ast::types
