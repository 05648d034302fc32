// Names and type rules shared by the checker's source files.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "ast/constant.h"
#include "sema/checker.h"

namespace sema::checker {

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
inline constexpr size_t kMaxTypedefDepth = 256;
// How many struct or union bodies may hold one another by value: the
// lowered type of a struct holds its members' types, and walks of it must
// stay within the stack.
inline constexpr size_t kMaxBodyDepth = 256;
// The depth recorded for a body found too deep (and for bodies holding one),
// so that the finding is reported once.
inline constexpr size_t kTooDeepReported = ~size_t{0};

// Whether `t` is more than `limit` steps deep, found without recursion.
inline bool deeper_than(const Type& t, size_t limit) {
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

inline Type int_type(Signedness s = Signedness::Signed) { return ast::types::make_int(IntKind::Int, s); }
inline Type char_pointer() { return Type::pointer_to(ast::types::make_int(IntKind::Char)); }

template <typename K>
bool has(const Shared<Type>& t) {
  return t && t->kind.is<K>();
}

inline bool is_pointer_like(const Shared<Type>& t) { return has<TypeKind::Pointer>(t) || has<TypeKind::Array>(t); }

// The typedef symbol's held type for a typedef name at the top of `t`, or
// `t` when the name names no typedef.
inline const Shared<Type>& follow_typedef_name(const symbol::SymbolTable& symbols, const Shared<Type>& t,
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
inline Shared<Type> decayed(const Shared<Type>& t) {
  if (auto* arr = t->kind.as<TypeKind::Array>()) return Shared<Type>(Type::pointer_to(*arr->element));
  return t;
}

// What the integer promotions make of an operand's type: int or long and
// the signedness. False when the operand is not of integer or enumeration type.
inline bool promote(const Shared<Type>& t, IntKind& kind, Signedness& sign) {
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

inline const char* binary_symbol(BinaryOp op) {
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
inline bool integer_only(BinaryOp op) {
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
inline bool is_integer(const Type& t) { return t.kind.is<TypeKind::Int>() || t.kind.is<TypeKind::Enum>(); }
inline bool is_arithmetic(const Type& t) { return is_integer(t) || t.kind.is<TypeKind::Float>(); }
// A pointer, or an array or function that stands for one.
inline bool is_address(const Type& t) {
  return t.kind.is<TypeKind::Pointer>() || t.kind.is<TypeKind::Array>() || t.kind.is<TypeKind::Function>();
}
inline bool is_scalar(const Type& t) { return is_arithmetic(t) || is_address(t); }
// A pointer to be made from a floating value or the other way round, which
// C does not convert.
inline bool pointer_float_pair(const Type& to, const Type& from) {
  return (to.kind.is<TypeKind::Pointer>() && from.kind.is<TypeKind::Float>()) ||
         (to.kind.is<TypeKind::Float>() && (from.kind.is<TypeKind::Pointer>() || from.kind.is<TypeKind::Array>()));
}
inline bool is_aggregate(const Type& t) { return t.kind.is<TypeKind::Struct>() || t.kind.is<TypeKind::Union>(); }
// Types that resolve_base_type gives back as they are, without a finding:
// they name no tag and no typedef.
inline bool settled(const Type& t) {
  const auto& k = t.kind;
  return k.is<TypeKind::Int>() || k.is<TypeKind::Void>() || k.is<TypeKind::Float>() || k.is<TypeKind::Enum>();
}

// Whether an array in `t` (an array of arrays included) has no length.
inline bool has_unfolded_length(const Type& t) {
  for (const Type* cur = &t; const auto* a = cur->kind.as<TypeKind::Array>(); cur = a->element.get())
    if (!a->length) return true;
  return false;
}

// Member lists up to this long are searched by reading them through.
inline constexpr size_t kScannedMembers = 8;

inline constexpr const char* kNotScalar = "used struct or union value where a scalar is required";
inline constexpr const char* kVoidValue = "void value not ignored as it ought to be";

inline std::string incomplete_message(const char* keyword, const std::string& tag) {
  return std::string("incomplete type '") + keyword + " " + tag + "' (undefined or forward-declared)";
}

// A parameter declared as an array is a pointer to its element, and one
// declared as a function is a pointer to it.
inline Type adjust_parameter(Type t) {
  if (auto* arr = t.kind.as<TypeKind::Array>()) return Type::pointer_to(std::move(*arr->element));
  if (t.kind.is<TypeKind::Function>()) return Type::pointer_to(std::move(t));
  return t;
}

// A parameter of struct or union type (not a pointer to one or an array of
// them): the back ends have no way to receive it.
inline bool by_value_aggregate(const ast::decl::ParamDecl& p) {
  if (p.declarator && !p.declarator->derived.empty()) return false;
  return p.ty.kind.is<TypeKind::Struct>() || p.ty.kind.is<TypeKind::Union>();
}

inline const DerivedDeclarator::Function* function_step(const std::vector<DerivedDeclarator>& steps) {
  return ast::decl::first_step<DerivedDeclarator::Function>(steps);
}
inline DerivedDeclarator::Function* function_step(std::vector<DerivedDeclarator>& steps) {
  return const_cast<DerivedDeclarator::Function*>(function_step(std::as_const(steps)));
}

inline bool is_char_kind(const Type& t) {
  auto* i = t.kind.as<TypeKind::Int>();
  return i && i->kind == IntKind::Char;
}

// Completes `int a[] = {1, 2}` and `char s[] = "hi"` with the element count
// of their initializer, as C does.
// How many scalar initializers one element of type `t` takes when braces
// are left out; 0 when that is not known here.
inline uint64_t scalars_per_element(const Type& t) {
  const auto& k = t.kind;
  if (k.is<TypeKind::Int>() || k.is<TypeKind::Float>() || k.is<TypeKind::Pointer>() || k.is<TypeKind::Enum>())
    return 1;
  if (auto* a = k.as<TypeKind::Array>()) return a->length ? *a->length * scalars_per_element(*a->element) : 0;
  return 0;
}

inline void complete_array_from_initializer(Type& t, const ast::decl::Declarator& d,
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

}  // namespace sema::checker
