/*
 * Renders expression trees and braced initializers as text, and picks the C type of integer
 * literals. The debug overloads call one another down the tree: an Expr prints its kind, span and
 * type, the kind is dispatched on its variant, and the chosen overload prints the operands through
 * small helpers. Braced lists recurse in the same way between Initializer and InitializerValue.
 * Stack use therefore grows with the depth of the tree, and a long a+b+c chain takes a level for
 * each link.
 */
#include "ast/expr.h"

#include "ast/debug_format.h"

namespace ast::expr {

namespace df = ast::debug_format;

std::string debug(BinaryOp op) {
  // Indexed by the enumerator's value, so the order must match BinaryOp: Shl is 16 and reads the
  // 17th name. An operator added to the enum alone would shift the names or read past the end.
  static const char* const names[] = {"Add", "Sub", "Mul", "Div",        "Mod",       "Eq",     "Ne",    "Lt",     "Gt",
                                      "Le",  "Ge",  "LogicalAnd", "LogicalOr", "BitAnd", "BitOr", "BitXor", "Shl", "Shr"};
  return names[static_cast<int>(op)];
}

std::string debug(UnaryOp op) {
  // The same pairing with UnaryOp: Neg is 0 and Deref is 4, the last entry.
  static const char* const names[] = {"Neg", "Not", "BitNot", "AddrOf", "Deref"};
  return names[static_cast<int>(op)];
}

namespace {

std::string e(const Box<Expr>& b) { return debug(*b); }
// A template because a call holds its arguments in an ExprList while a comma expression holds a
// std::vector.
template <typename List>
std::string exprs(const List& v) {
  return df::list(v, [](const Expr& x) { return debug(x); });
}
std::string field(const std::string& name) { return df::quote_str(name); }

}  // namespace

IntLiteralType int_literal_type(uint64_t value, bool decimal, bool is_unsigned, bool is_long) {
  using T = IntLiteralType;
  constexpr uint64_t kIntMax = INT32_MAX, kUintMax = UINT32_MAX, kLongMax = INT64_MAX;
  // A value too big for 32 bits moves up even without the long suffix: 4294967295 is UnsignedInt,
  // 4294967296 is UnsignedLong.
  if (is_unsigned) return !is_long && value <= kUintMax ? T::UnsignedInt : T::UnsignedLong;
  if (!is_long && value <= kIntMax) return T::Int;
  // The one step that depends on the base: 0xFFFFFFFF stops here as UnsignedInt, while decimal
  // 4294967295 goes on and becomes Long.
  if (!is_long && !decimal && value <= kUintMax) return T::UnsignedInt;
  return value <= kLongMax ? T::Long : T::UnsignedLong;
}

IntLiteralType literal_type(const ExprKind::IntLiteral& lit) {
  // Only nodes marked Int are adjusted; the other types are returned as stored. 2147483648 marked
  // Int gives Long, while -2147483648 still fits and stays Int.
  if (lit.type == IntLiteralType::Int && (lit.value < INT32_MIN || lit.value > INT32_MAX)) return IntLiteralType::Long;
  return lit.type;
}

std::string debug(const ExprKind& k) {
  using K = ExprKind;
  // There is no catch-all overload, so a new ExprKind alternative fails to compile here until it
  // gets its own text.
  struct V {
    std::string operator()(const K::IntLiteral& x) const {
      // The value is stored signed, so without the cast an unsigned literal of
      // 18446744073709551615 would print as -1.
      bool uns = is_unsigned(x.type);
      return "IntLiteral(" + (uns ? std::to_string(static_cast<uint64_t>(x.value)) : std::to_string(x.value)) + ")";
    }
    std::string operator()(const K::FloatLiteral& x) const { return "FloatLiteral(" + df::float_text(x.value) + ")"; }
    std::string operator()(const K::CharLiteral& x) const { return "CharLiteral(" + df::quote_char(x.value) + ")"; }
    std::string operator()(const K::StringLiteral& x) const { return "StringLiteral(" + df::quote_str(x.value) + ")"; }
    std::string operator()(const K::Ident& x) const { return "Ident(" + df::quote_str(x.name) + ")"; }
    std::string operator()(const K::Binary& x) const {
      return "Binary(" + debug(x.op) + ", " + e(x.left) + ", " + e(x.right) + ")";
    }
    std::string operator()(const K::Unary& x) const { return "Unary(" + debug(x.op) + ", " + e(x.operand) + ")"; }
    std::string operator()(const K::Call& x) const {
      return "Call { callee: " + e(x.callee) + ", args: " + exprs(x.args) + " }";
    }
    std::string operator()(const K::Index& x) const {
      return "Index { array: " + e(x.array) + ", index: " + e(x.index) + " }";
    }
    std::string operator()(const K::Member& x) const {
      return "Member { object: " + e(x.object) + ", field: " + field(x.field) + " }";
    }
    std::string operator()(const K::PtrMember& x) const {
      return "PtrMember { object: " + e(x.object) + ", field: " + field(x.field) + " }";
    }
    std::string operator()(const K::PostIncrement& x) const { return "PostIncrement(" + e(x.operand) + ")"; }
    std::string operator()(const K::PostDecrement& x) const { return "PostDecrement(" + e(x.operand) + ")"; }
    std::string operator()(const K::PreIncrement& x) const { return "PreIncrement(" + e(x.operand) + ")"; }
    std::string operator()(const K::PreDecrement& x) const { return "PreDecrement(" + e(x.operand) + ")"; }
    std::string operator()(const K::Cast& x) const {
      return "Cast { ty: " + types::debug(*x.ty) + ", expr: " + e(x.expr) + " }";
    }
    std::string operator()(const K::SizeofExpr& x) const { return "SizeofExpr(" + e(x.operand) + ")"; }
    std::string operator()(const K::SizeofType& x) const { return "SizeofType(" + types::debug(*x.ty) + ")"; }
    std::string operator()(const K::Conditional& x) const {
      return "Conditional { condition: " + e(x.condition) + ", then_expr: " + e(x.then_expr) +
             ", else_expr: " + e(x.else_expr) + " }";
    }
    std::string operator()(const K::Comma& x) const { return "Comma(" + exprs(x.exprs) + ")"; }
    std::string operator()(const K::Assign& x) const {
      // The lambda selects one overload of debug, as an overloaded name cannot be passed as a
      // callable by itself.
      return "Assign { op: " + df::optional(x.op, [](BinaryOp o) { return debug(o); }) + ", target: " + e(x.target) +
             ", value: " + e(x.value) + " }";
    }
    std::string operator()(const K::CompoundLiteral& x) const {
      return "CompoundLiteral { ty: " + types::debug(*x.ty) +
             ", init: " + df::list(x.init, [](const Initializer& i) { return debug(i); }) + " }";
    }
  };
  return std::visit(V{}, k.v);
}

std::string debug(const Expr& x) {
  return "Expr { kind: " + debug(x.kind) + ", span: " + x.span.debug() +
         ", ty: " + df::optional(x.ty, [](const types::Type& t) { return types::debug(t); }) + " }";
}

std::string debug(const Designator& d) {
  if (auto* i = d.as<Designator::Index>()) return "Index(" + std::to_string(i->value) + ")";
  // With two alternatives, failing the Index test means this is a Field, so the pointer is not
  // null. A third alternative would break that.
  return "Field(" + df::quote_str(d.as<Designator::Field>()->name) + ")";
}

std::string debug(const InitializerValue& v) {
  if (auto* x = v.as<InitializerValue::Expr>()) return "Expr(" + debug(*x->expr) + ")";
  // vec() gives an empty vector when the list has no items, so an empty list needs no case of its
  // own.
  return "List(" + df::list(v.as<InitializerValue::List>()->items.vec(), [](const Initializer& i) { return debug(i); }) + ")";
}

std::string debug(const Initializer& i) {
  return "Initializer { designators: " + df::list(i.designators.list(), [](const Designator& d) { return debug(d); }) +
         ", value: " + debug(i.value) + " }";
}

}  // namespace ast::expr
