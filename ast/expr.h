// Expression nodes of the syntax tree and braced initializers.
#pragma once

#include <cstdint>
#include <memory>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/tagged.h"
#include "ast/text.h"
#include "ast/types.h"
#include "common/short_text.h"
#include "common/span.h"

namespace ast::expr {

enum class BinaryOp : uint8_t {
  Add, Sub, Mul, Div, Mod, Eq, Ne, Lt, Gt, Le, Ge, LogicalAnd, LogicalOr, BitAnd, BitOr, BitXor, Shl, Shr
};

enum class UnaryOp : uint8_t { Neg, Not, BitNot, AddrOf, Deref };

struct Expr;
struct Initializer;

// The arguments of a call: exactly as many as there are, behind one
// pointer, so that a call node is no larger than a binary one. Defined
// below, where an expression is complete.
class ExprList {
 public:
  ExprList() = default;
  // Moves the expressions in [first, last) in.
  ExprList(Expr* first, Expr* last);
  ExprList(std::vector<Expr>&& v);
  ExprList(const ExprList& o);
  ExprList(ExprList&& o) noexcept : p_(std::exchange(o.p_, nullptr)), n_(std::exchange(o.n_, 0)) {}
  ExprList& operator=(const ExprList& o) {
    if (this != &o) *this = ExprList(o);
    return *this;
  }
  ExprList& operator=(ExprList&& o) noexcept {
    std::swap(p_, o.p_);
    std::swap(n_, o.n_);
    return *this;
  }
  ~ExprList();

  size_t size() const { return n_; }
  bool empty() const { return n_ == 0; }
  Expr& operator[](size_t i);
  const Expr& operator[](size_t i) const;
  Expr* begin() { return p_; }
  Expr* end();
  const Expr* begin() const { return p_; }
  const Expr* end() const;

 private:
  Expr* p_ = nullptr;
  size_t n_ = 0;
};

// The items of a braced list, behind one pointer: every item of a list has
// room for a list of its own, and a list may have millions of items, nearly
// all of them expressions. Reads as a vector of the items; empty without
// one. Defined below, where an item is complete.
class InitializerItems {
 public:
  InitializerItems() = default;
  InitializerItems(std::vector<Initializer> items);
  InitializerItems(const InitializerItems& o);
  InitializerItems(InitializerItems&&) noexcept = default;
  InitializerItems& operator=(const InitializerItems& o);
  InitializerItems& operator=(InitializerItems&&) noexcept = default;
  ~InitializerItems();

  const std::vector<Initializer>& vec() const;
  operator const std::vector<Initializer>&() const { return vec(); }
  size_t size() const;
  bool empty() const { return !p_; }
  const Initializer& operator[](size_t i) const;
  const Initializer* begin() const;
  const Initializer* end() const;
  Initializer* begin();
  Initializer* end();

 private:
  std::unique_ptr<std::vector<Initializer>> p_;
};

// The C type of an integer literal, from its value, base and suffixes.
enum class IntLiteralType : uint8_t { Int, UnsignedInt, Long, UnsignedLong };

struct ExprKind {
  // `value` is the literal's 64-bit pattern; a node made with the default
  // type whose value does not fit int is a long (see `literal_type`).
  struct IntLiteral { int64_t value = 0; IntLiteralType type = IntLiteralType::Int; };
  // `single`: written with an "f" suffix, so of type float (the value is
  // already rounded to single precision); otherwise double.
  struct FloatLiteral { double value = 0; bool single = false; };
  // `byte`: written as a numeric escape, so `value` is one byte of a char.
  struct CharLiteral { char32_t value = 0; bool byte = false; };
  struct StringLiteral { Text value; };
  // Held in place: most expressions are names, and a shared text would
  // cost a look-up each; short, so that it does not set the size of every
  // expression node.
  struct Ident { common::ShortText name; };
  struct Binary { BinaryOp op; Box<Expr> left; Box<Expr> right; };
  struct Unary { UnaryOp op; Box<Expr> operand; };
  struct Call { Box<Expr> callee; ExprList args; };
  struct Index { Box<Expr> array; Box<Expr> index; };
  struct Member { Box<Expr> object; Text field; };     // "."
  struct PtrMember { Box<Expr> object; Text field; };  // "->"
  struct PostIncrement { Box<Expr> operand; };
  struct PostDecrement { Box<Expr> operand; };
  struct PreIncrement { Box<Expr> operand; };
  struct PreDecrement { Box<Expr> operand; };
  // Casts are rare next to the other operators: the type is boxed so that it
  // does not set the size of every expression node.
  struct Cast { Box<types::Type> ty; Box<Expr> expr; };
  struct SizeofExpr { Box<Expr> operand; };
  struct SizeofType { Box<types::Type> ty; };
  struct Conditional { Box<Expr> condition; Box<Expr> then_expr; Box<Expr> else_expr; };
  struct Comma { std::vector<Expr> exprs; };
  // `op` is absent for "=", else the operator of the compound assignment.
  struct Assign { std::optional<BinaryOp> op; Box<Expr> target; Box<Expr> value; };
  // Never built by the parser.
  struct CompoundLiteral { Box<types::Type> ty; InitializerItems init; };

  std::variant<IntLiteral, FloatLiteral, CharLiteral, StringLiteral, Ident, Binary, Unary, Call, Index, Member,
               PtrMember, PostIncrement, PostDecrement, PreIncrement, PreDecrement, Cast, SizeofExpr, SizeofType,
               Conditional, Comma, Assign, CompoundLiteral>
      v;

  VORN_AST_TAGGED_UNION(ExprKind)
};

struct Expr {
  ExprKind kind;
  common::span::Span span;
  // Empty from the parser; recorded by the semantic checker. Shared, as most
  // expressions have the type of an operand, a symbol or a literal.
  Shared<types::Type> ty;
};
// A name is no larger than two operands, so an expression node stays at
// this size: a long function's tree is mostly these.
static_assert(sizeof(void*) != 8 || sizeof(Expr) == 56);

inline ExprList::ExprList(Expr* first, Expr* last) : n_(static_cast<size_t>(last - first)) {
  if (!n_) return;
  p_ = static_cast<Expr*>(::operator new(n_ * sizeof(Expr)));
  for (Expr* out = p_; first != last;) new (out++) Expr(std::move(*first++));
}
inline ExprList::ExprList(std::vector<Expr>&& v) : ExprList(v.data(), v.data() + v.size()) {}
inline ExprList::ExprList(const ExprList& o) : n_(o.n_) {
  if (!n_) return;
  p_ = static_cast<Expr*>(::operator new(n_ * sizeof(Expr)));
  for (size_t i = 0; i < n_; ++i) new (p_ + i) Expr(o.p_[i]);
}
inline Expr& ExprList::operator[](size_t i) { return p_[i]; }
inline const Expr& ExprList::operator[](size_t i) const { return p_[i]; }
inline Expr* ExprList::end() { return p_ + n_; }
inline const Expr* ExprList::end() const { return p_ + n_; }
inline ExprList::~ExprList() {
  if (!p_) return;
  for (size_t i = 0; i < n_; ++i) p_[i].~Expr();
  ::operator delete(p_);
}

// The operand through which an expression heads a flat chain (a+b+c,
// p->a->b, a[1][2], f()()): freed link by link, walked by loops. Inline: every
// node freed asks. With `freeing`, also the else operand of a ?: and the
// value of an assignment, whose chains nest to the right: freed by the same
// loop, walked by loops of their own.
inline Box<Expr>* chain_link(Expr& e, bool freeing = false) {
  using K = ExprKind;
  auto& v = e.kind.v;
  switch (v.index()) {
    case common::VariantIndex<K::Binary, decltype(K::v)>::value: return &std::get_if<K::Binary>(&v)->left;
    case common::VariantIndex<K::Member, decltype(K::v)>::value: return &std::get_if<K::Member>(&v)->object;
    case common::VariantIndex<K::PtrMember, decltype(K::v)>::value: return &std::get_if<K::PtrMember>(&v)->object;
    case common::VariantIndex<K::Index, decltype(K::v)>::value: return &std::get_if<K::Index>(&v)->array;
    case common::VariantIndex<K::Call, decltype(K::v)>::value: return &std::get_if<K::Call>(&v)->callee;
    case common::VariantIndex<K::PostIncrement, decltype(K::v)>::value:
      return &std::get_if<K::PostIncrement>(&v)->operand;
    case common::VariantIndex<K::PostDecrement, decltype(K::v)>::value:
      return &std::get_if<K::PostDecrement>(&v)->operand;
    case common::VariantIndex<K::Conditional, decltype(K::v)>::value:
      return freeing ? &std::get_if<K::Conditional>(&v)->else_expr : nullptr;
    case common::VariantIndex<K::Assign, decltype(K::v)>::value:
      return freeing ? &std::get_if<K::Assign>(&v)->value : nullptr;
    default: return nullptr;
  }
}
inline const Box<Expr>* chain_link(const Expr& e) { return chain_link(const_cast<Expr&>(e)); }
inline Box<Expr>* freed_link(Expr& e) { return chain_link(e, true); }

struct Designator {
  struct Index { int64_t value = 0; };
  struct Field { std::string name; };
  std::variant<Index, Field> v;

  VORN_AST_TAGGED_UNION(Designator)
};

struct InitializerValue {
  struct Expr { Box<expr::Expr> expr; };
  struct List { InitializerItems items; };
  std::variant<Expr, List> v;

  VORN_AST_TAGGED_UNION(InitializerValue)
};

// The designators of an initializer item: a list held apart, as nearly
// every item has none (the parser makes none) and one list may have
// millions of items, each then one pointer larger rather than a vector.
class Designators {
 public:
  Designators() = default;
  Designators(std::vector<Designator> list)
      : p_(list.empty() ? nullptr : std::make_unique<std::vector<Designator>>(std::move(list))) {}
  Designators(const Designators& o) : p_(o.p_ ? std::make_unique<std::vector<Designator>>(*o.p_) : nullptr) {}
  Designators(Designators&&) noexcept = default;
  Designators& operator=(const Designators& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<std::vector<Designator>>(*o.p_) : nullptr;
    return *this;
  }
  Designators& operator=(Designators&&) noexcept = default;

  const std::vector<Designator>& list() const {
    static const std::vector<Designator> none;
    return p_ ? *p_ : none;
  }
  bool empty() const { return !p_; }
  size_t size() const { return p_ ? p_->size() : 0; }
  auto begin() const { return list().begin(); }
  auto end() const { return list().end(); }

 private:
  std::unique_ptr<std::vector<Designator>> p_;
};

struct Initializer {
  Designators designators;
  InitializerValue value;
};

inline InitializerItems::InitializerItems(std::vector<Initializer> items)
    : p_(items.empty() ? nullptr : std::make_unique<std::vector<Initializer>>(std::move(items))) {}
inline InitializerItems::InitializerItems(const InitializerItems& o)
    : p_(o.p_ ? std::make_unique<std::vector<Initializer>>(*o.p_) : nullptr) {}
inline InitializerItems& InitializerItems::operator=(const InitializerItems& o) {
  if (this != &o) p_ = o.p_ ? std::make_unique<std::vector<Initializer>>(*o.p_) : nullptr;
  return *this;
}
inline InitializerItems::~InitializerItems() = default;
inline const std::vector<Initializer>& InitializerItems::vec() const {
  static const std::vector<Initializer> none;
  return p_ ? *p_ : none;
}
inline size_t InitializerItems::size() const { return p_ ? p_->size() : 0; }
inline const Initializer& InitializerItems::operator[](size_t i) const { return (*p_)[i]; }
inline const Initializer* InitializerItems::begin() const { return p_ ? p_->data() : nullptr; }
inline const Initializer* InitializerItems::end() const { return p_ ? p_->data() + p_->size() : nullptr; }
inline Initializer* InitializerItems::begin() { return p_ ? p_->data() : nullptr; }
inline Initializer* InitializerItems::end() { return p_ ? p_->data() + p_->size() : nullptr; }

// C's type for an integer literal: decimal ones take the first of int, long
// (then unsigned long); octal and hexadecimal ones the first of int, unsigned
// int, long, unsigned long; a "u" suffix keeps to the unsigned ones and an
// "l" suffix to the long ones.
IntLiteralType int_literal_type(uint64_t value, bool decimal, bool is_unsigned, bool is_long);
// The type of a literal node (int-typed nodes too large for int are long).
IntLiteralType literal_type(const ExprKind::IntLiteral& lit);
inline bool is_unsigned(IntLiteralType t) { return t == IntLiteralType::UnsignedInt || t == IntLiteralType::UnsignedLong; }
inline bool is_long(IntLiteralType t) { return t == IntLiteralType::Long || t == IntLiteralType::UnsignedLong; }
// The int value of a character literal: a numeric escape ('\377', '\xff')
// is a byte of char, which is signed, so 0x80..0xFF are negative; any other
// character is its code point ('\u00e9' written as UTF-8 is 233).
inline int64_t char_literal_value(const ExprKind::CharLiteral& c) {
  const auto v = static_cast<int64_t>(c.value);
  return c.byte && v >= 0x80 && v <= 0xFF ? v - 256 : v;
}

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
