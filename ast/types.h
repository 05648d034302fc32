// C types of the syntax tree: plain values that behave as deep copies when
// stored twice. Their children are held in ast::Shared, so a copy costs a few
// reference counts and the copying happens only when a copy is changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/shared.h"
#include "ast/tagged.h"
#include "common/span.h"

namespace ast::types {

enum class IntKind : uint8_t { Bool, Char, Short, Int, Long, LongLong };
enum class Signedness : uint8_t { Signed = 0, Unsigned = 1 };
enum class FloatKind : uint8_t { Float, Double, LongDouble };

struct TypeQualifiers {
  bool is_const = false;
  bool is_volatile = false;
  bool is_restrict = false;
  friend bool operator==(const TypeQualifiers&, const TypeQualifiers&) = default;
};

struct Type;
struct FunctionType;
struct StructField;
struct EnumVariant;

struct TypeKind {
  struct Void {};
  struct Int {
    IntKind kind = IntKind::Int;
    Signedness signedness = Signedness::Signed;
  };
  struct Float {
    FloatKind kind = FloatKind::Double;
  };
  struct Pointer {
    Shared<Type> pointee;
  };
  struct Array {
    Shared<Type> element;
    std::optional<uint64_t> length;
  };
  struct Function {
    Shared<FunctionType> func;
  };
  // `name` is empty for an anonymous type; `fields` is present exactly when
  // the type carries its body.
  struct Struct {
    Shared<std::string> name;
    Shared<std::vector<StructField>> fields;
  };
  struct Union {
    Shared<std::string> name;
    Shared<std::vector<StructField>> fields;
  };
  struct Enum {
    Shared<std::string> name;
    Shared<std::vector<EnumVariant>> variants;
  };
  // `name` is never empty.
  struct TypedefName {
    Shared<std::string> name;
  };

  std::variant<Void, Int, Float, Pointer, Array, Function, Struct, Union, Enum, TypedefName> v;

  VORN_AST_TAGGED_UNION(TypeKind)
};

struct Type {
  TypeKind kind;
  TypeQualifiers qualifiers;

  // A pointer (unqualified) to `pointee`; the pointee keeps its qualifiers.
  static Type pointer_to(Type pointee);
};

struct FunctionType {
  Type return_type;
  std::vector<Type> params;
  bool is_variadic = false;
};

struct StructField {
  std::optional<std::string> name;
  Type ty;
  std::optional<uint64_t> bit_width;
  // The member's declaration, where its findings are reported.
  common::span::Span span = common::span::Span::none();
};

struct EnumVariant {
  std::string name;
  std::optional<int64_t> value;
};

// Whether a redeclaration of a name with type `b` agrees with one of type
// `a`, as C's compatible types, leaning to yes where the types here cannot
// tell (qualifiers, anonymous structs, unfolded array lengths, plain and
// signed char): an enum agrees with int and unsigned int, and a function
// declared without parameters with any parameter list.
bool compatible(const Type& a, const Type& b);

// Convenience constructors for common types (all qualifiers false).
Type make_int(IntKind kind, Signedness signedness = Signedness::Signed);
Type make_void();

// Debug text of the syntax tree, e.g. "Int(Int, Signed)".
std::string debug(IntKind k);
std::string debug(Signedness s);
std::string debug(FloatKind k);
std::string debug(const TypeQualifiers& q);
std::string debug(const TypeKind& k);
std::string debug(const Type& t);
std::string debug(const FunctionType& f);
std::string debug(const StructField& f);
std::string debug(const EnumVariant& e);

}  // namespace ast::types
