// The IR data model: a module of string constants, globals and functions;
// a function is a list of labelled basic blocks of instructions, each block
// closed by an optional terminator. Everything is plain owned data: blocks
// name each other by label, instructions name earlier results by value
// number. Copying any IR object deep-copies everything it owns, but for the
// member lists of types, which never change and are shared.
//
// Every tagged union is a struct holding `std::variant<...> v` whose
// alternatives are nested types named after the variants, in tag order:
//   IrType t = IrType::I32{};
//   if (auto* b = inst.kind.as<InstructionKind::BinOp>()) ...
#pragma once

#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "common/box.h"
#include "common/short_text.h"
#include "ir/big_alloc.h"

namespace ir::ir {

// An owned, deep-copying box for recursive members.
template <typename T>
using Box = common::Box<T>;

// Shared accessors for the variant-holding structs below.
#define VORN_IR_VARIANT_ACCESSORS                                   \
  VORN_VARIANT_ACCESSORS                                             \
  std::size_t tag() const { return v.index(); }                      \
  template <typename T_>                                             \
  static constexpr std::size_t tag_of() {                            \
    return ::common::VariantIndex<T_, decltype(v)>::value;           \
  }

// ---------------------------------------------------------------- IrType

struct IrType;

// The member or parameter types of a struct, union or function type, held
// behind one pointer: such types are rare in instructions, and every
// instruction is as large as its largest type. Reads like a vector. The
// list never changes once made, so copies of a type share it; the count of
// its holders is a plain one, as a module is used by one thread at a time.
class TypeList {
 public:
  TypeList() = default;
  TypeList(std::vector<IrType>&& list);
  TypeList(const TypeList& o) : p_(o.p_) { hold(); }
  TypeList(TypeList&& o) noexcept : p_(o.p_) { o.p_ = nullptr; }
  TypeList& operator=(const TypeList& o) {
    TypeList copy(o);
    std::swap(p_, copy.p_);
    return *this;
  }
  TypeList& operator=(TypeList&& o) noexcept {
    std::swap(p_, o.p_);
    return *this;
  }
  ~TypeList() { drop(); }

  const std::vector<IrType>& list() const;
  operator const std::vector<IrType>&() const { return list(); }
  std::size_t size() const;
  bool empty() const { return p_ == nullptr; }
  const IrType& operator[](std::size_t i) const;
  const IrType* begin() const;
  const IrType* end() const;

  // Answers about everything reachable from the list, kept with it so that
  // a type reached again through many others is walked once: -1 while not
  // known. Null for an empty list.
  struct Memo {
    int8_t holds_array = -1;  // 0 or 1
    // Laid out as a struct, as a union: 1 fits, 2 being checked.
    int8_t fits[2] = {-1, -1};
    // Size and alignment laid out as a struct, as a union; alignment 0
    // while not known. A struct held by value in several members of
    // another, and those again, would be walked once per path.
    uint64_t size[2] = {0, 0};
    uint64_t align[2] = {0, 0};
  };
  Memo* memo() const;
  // Whether both are the one list (copies of each other).
  bool same_as(const TypeList& o) const { return p_ == o.p_; }

 private:
  struct Rep;
  void hold();
  void drop();
  static void release(Rep* rep);
  Rep* p_ = nullptr;  // null for an empty list
};

struct IrType {
  struct Void {};
  struct I1 {};
  struct I8 {};
  struct I16 {};
  struct I32 {};
  struct I64 {};
  struct F32 {};
  struct F64 {};
  struct Ptr {
    Box<IrType> pointee;
  };
  struct Array {
    Box<IrType> element;
    uint64_t count = 0;
  };
  struct Struct {
    TypeList members;
  };
  struct Union {
    TypeList members;
  };
  struct Function {
    TypeList params;
    Box<IrType> ret;
  };

  using Variant = std::variant<Void, I1, I8, I16, I32, I64, F32, F64, Ptr, Array, Struct, Union, Function>;
  // The tag's padding is left open so an instruction can keep a byte there.
  [[no_unique_address]] Variant v;

  IrType() = default;
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                    !std::is_same_v<std::decay_t<T>, IrType>>>
  IrType(T&& x) : v(std::forward<T>(x)) {}

  VORN_IR_VARIANT_ACCESSORS

  // Shorthands for building types.
  static IrType ptr(IrType pointee) { return IrType(Ptr{Box<IrType>(std::move(pointee))}); }
  static IrType array(IrType element, uint64_t count) {
    return IrType(Array{Box<IrType>(std::move(element)), count});
  }
  static IrType structure(std::vector<IrType> members) { return IrType(Struct{std::move(members)}); }
  static IrType union_of(std::vector<IrType> members) { return IrType(Union{std::move(members)}); }
  static IrType function(std::vector<IrType> params, IrType ret) {
    return IrType(Function{std::move(params), Box<IrType>(std::move(ret))});
  }

  // Sizes above this do not fit in 63 bits: such a type is too large.
  static constexpr uint64_t kMaxSize = 0x7fffffffffffffffULL;
  // Size in bytes, the same on every target; never wraps: a size past 64
  // bits stays at the largest value.
  uint64_t size() const;
  // Whether this type and every type inside it (elements, members,
  // pointees, parameters) has a size of at most kMaxSize.
  bool fits() const;
  // Alignment in bytes, a power of two.
  uint64_t alignment() const;
  // Structural equality.
  bool eq(const IrType& other) const;
  bool operator==(const IrType& other) const { return eq(other); }
  // Appends the type's text ("i32", "i8**", "[2 x [3 x i8]]", "{ i32, i8* }").
  void fmt(std::string& out) const;
  std::string text() const;

  bool is_float() const { return is<F32>() || is<F64>(); }
  bool is_pointer() const { return is<Ptr>(); }
  // I1 to I64.
  bool is_integer() const { return tag() >= 1 && tag() <= 5; }
  // The bit width of an integer type (1, 8, 16, 32, 64); 0 for any other.
  // Inline: asked for nearly every arithmetic value.
  unsigned int_bits() const {
    switch (tag()) {
      case 1: return 1;
      case 2: return 8;
      case 3: return 16;
      case 4: return 32;
      case 5: return 64;
      default: return 0;
    }
  }
};

struct TypeList::Rep {
  std::size_t holders;
  std::vector<IrType> items;
  TypeList::Memo memo;
  Rep* next_released = nullptr;  // see release
};
inline TypeList::TypeList(std::vector<IrType>&& list) : p_(list.empty() ? nullptr : new Rep{1, std::move(list), {}, nullptr}) {}
inline void TypeList::hold() {
  if (p_) ++p_->holders;
}
inline void TypeList::drop() {
  if (p_ && --p_->holders == 0) release(p_);
}
inline const std::vector<IrType>& TypeList::list() const {
  static const std::vector<IrType> kNone;
  return p_ ? p_->items : kNone;
}
inline std::size_t TypeList::size() const { return p_ ? p_->items.size() : 0; }
inline TypeList::Memo* TypeList::memo() const { return p_ ? &p_->memo : nullptr; }
inline const IrType& TypeList::operator[](std::size_t i) const { return p_->items[i]; }
inline const IrType* TypeList::begin() const { return p_ ? p_->items.data() : nullptr; }
inline const IrType* TypeList::end() const { return p_ ? p_->items.data() + p_->items.size() : nullptr; }

// (total size, member offsets in order): natural layout, members never
// reordered, each at the next multiple of its alignment, size rounded up to
// the largest member alignment.
std::pair<uint64_t, std::vector<uint64_t>> struct_layout(const std::vector<IrType>& members);
// (total size, one offset 0 per member).
std::pair<uint64_t, std::vector<uint64_t>> union_layout(const std::vector<IrType>& members);

// ---------------------------------------------------------------- values

// The number naming one instruction result within a function.
struct Value {
  uint64_t id = 0;

  // "%" followed by the number.
  void fmt(std::string& out) const;
  std::string text() const;
  bool operator==(const Value& o) const { return id == o.id; }
  bool operator!=(const Value& o) const { return id != o.id; }
};

struct ValueHash {
  std::size_t operator()(const Value& v) const noexcept { return std::hash<uint64_t>{}(v.id); }
};

// A constant: an integer, a float (kept as a double), a null pointer or an
// undefined value. One tag byte and one 8-byte payload: operands are the
// most numerous IR objects, and an Operand is this same layout with one
// more tag for a value number.
class Constant {
 public:
  struct Int {
    int64_t value = 0;
  };
  struct Float {
    double value = 0.0;
  };
  struct Null {};
  struct Undef {};

  Constant() = default;
  Constant(Int x) : tag_(0) { p_.i = x; }
  Constant(Float x) : tag_(1) { p_.f = x; }
  Constant(Null) : tag_(2) {}
  Constant(Undef) : tag_(3) {}

  // The kinds in tag order: Int 0, Float 1, Null 2, Undef 3.
  using Kinds = std::variant<Int, Float, Null, Undef>;
  std::size_t tag() const { return tag_; }
  template <typename T>
  static constexpr std::size_t tag_of() {
    return common::VariantIndex<T, Kinds>::value;
  }
  template <typename T>
  bool is() const {
    return tag_ == tag_of<T>();
  }
  template <typename T>
  T* as() {
    return is<T>() ? &p_.get<T>() : nullptr;
  }
  template <typename T>
  const T* as() const {
    return is<T>() ? &p_.get<T>() : nullptr;
  }

  static Constant int_(int64_t value) { return Constant(Int{value}); }
  static Constant float_(double value) { return Constant(Float{value}); }

  // Floats compare by bit pattern (so -0.0 != 0.0 and NaN == the same NaN).
  bool operator==(const Constant& o) const { return tag_ == o.tag_ && (!has_payload() || bits() == o.bits()); }

 private:
  friend class Operand;
  // The tag an Operand gives its value numbers; no Constant has it.
  static constexpr uint8_t kValueTag = 4;

  union Payload {
    Int i;
    Float f;
    Null n;
    Undef u;
    Value val;  // an Operand's value number
    Payload() : i{} {}
    template <typename T>
    T& get() {
      if constexpr (std::is_same_v<T, Int>) return i;
      else if constexpr (std::is_same_v<T, Float>) return f;
      else if constexpr (std::is_same_v<T, Null>) return n;
      else if constexpr (std::is_same_v<T, Undef>) return u;
      else return val;
    }
    template <typename T>
    const T& get() const {
      return const_cast<Payload*>(this)->get<T>();
    }
  };

  // Int, Float and an Operand's value number carry a payload.
  bool has_payload() const { return tag_ < 2 || tag_ == kValueTag; }
  uint64_t bits() const {
    uint64_t b;
    std::memcpy(&b, &p_, 8);
    return b;
  }

  uint8_t tag_ = 0;
  Payload p_;
};

// A constant or a value number: a Constant whose tag may also say "value".
class Operand {
 public:
  using Constant = ir::Constant;
  using Value = ir::Value;

  Operand() = default;
  Operand(Constant c) : c_(c) {}
  Operand(Value x) {
    c_.tag_ = Constant::kValueTag;
    c_.p_.val = x;
  }

  // The kinds in tag order: Constant 0, Value 1.
  using Kinds = std::variant<Constant, Value>;
  std::size_t tag() const { return c_.tag_ == Constant::kValueTag ? 1 : 0; }
  template <typename T>
  static constexpr std::size_t tag_of() {
    return common::VariantIndex<T, Kinds>::value;
  }
  template <typename T>
  bool is() const {
    return tag() == tag_of<T>();
  }
  template <typename T>
  T* as() {
    if constexpr (std::is_same_v<T, Constant>) return is<Constant>() ? &c_ : nullptr;
    else return as_value();
  }
  template <typename T>
  const T* as() const {
    return const_cast<Operand*>(this)->as<T>();
  }

  static Operand int_(int64_t value) { return Operand(Constant::int_(value)); }
  static Operand float_(double value) { return Operand(Constant::float_(value)); }
  static Operand value(uint64_t id) { return Operand(Value{id}); }

  // The value this operand names, or nullptr for a constant.
  const Value* as_value() const { return c_.tag_ == Constant::kValueTag ? &c_.p_.val : nullptr; }
  Value* as_value() { return c_.tag_ == Constant::kValueTag ? &c_.p_.val : nullptr; }
  // The integer constant this operand holds, if it is one.
  std::optional<int64_t> as_int() const {
    if (c_.tag_ == Constant::tag_of<Constant::Int>()) return c_.p_.i.value;
    return std::nullopt;
  }

  bool operator==(const Operand& o) const { return c_ == o.c_; }

 private:
  Constant c_;
};

static_assert(sizeof(Constant) == 16 && sizeof(Operand) == 16, "an operand is a tag and one word");

// ---------------------------------------------------------------- instructions

enum class BinOpKind : uint8_t {
  Add = 0,
  Sub = 1,
  Mul = 2,
  SDiv = 3,
  UDiv = 4,
  SRem = 5,
  URem = 6,
  And = 7,
  Or = 8,
  Xor = 9,
  Shl = 10,
  AShr = 11,
  LShr = 12,
};
// "add", "sub", ..., "lshr".
const char* binop_text(BinOpKind op);

enum class CmpPredicate : uint8_t {
  Eq = 0,
  Ne = 1,
  Slt = 2,
  Sle = 3,
  Sgt = 4,
  Sge = 5,
  Ult = 6,
  Ule = 7,
  Ugt = 8,
  Uge = 9,
};
// "eq", "ne", ..., "uge".
const char* predicate_text(CmpPredicate pred);

struct InstructionKind {
  struct Alloca {
    IrType ty;
  };
  struct Load {
    IrType ty;
    Operand ptr;
  };
  struct Store {
    IrType ty;
    Operand value;
    Operand ptr;
  };
  // BinOp, ICmp and Call keep their one small field in the tail padding of
  // their type (hence the constructors, which take the fields in their
  // usual order): the largest kinds decide every instruction's size.
  struct BinOp {
    [[no_unique_address]] IrType ty;
    BinOpKind op = BinOpKind::Add;
    Operand lhs;
    Operand rhs;

    BinOp() = default;
    BinOp(BinOpKind op_, IrType ty_, Operand lhs_, Operand rhs_)
        : ty(std::move(ty_)), op(op_), lhs(lhs_), rhs(rhs_) {}
  };
  struct ICmp {
    [[no_unique_address]] IrType ty;
    CmpPredicate pred = CmpPredicate::Eq;
    Operand lhs;
    Operand rhs;

    ICmp() = default;
    ICmp(CmpPredicate pred_, IrType ty_, Operand lhs_, Operand rhs_)
        : ty(std::move(ty_)), pred(pred_), lhs(lhs_), rhs(rhs_) {}
  };
  // The callee's name is boxed: a string inline would make Call the
  // largest kind.
  struct Call {
    [[no_unique_address]] IrType ret_ty;
    bool variadic = false;
    // Arguments that match a named parameter, the rest being variadic ones.
    uint32_t named = 0;
    Box<std::string> callee;
    std::vector<Operand> args;

    Call() = default;
    Call(IrType ret_ty_, std::string callee_, std::vector<Operand> args_, bool variadic_ = false,
         uint32_t named_ = 0)
        : ret_ty(std::move(ret_ty_)),
          variadic(variadic_),
          named(named_),
          callee(std::move(callee_)),
          args(std::move(args_)) {}
  };
  struct StringAddr {
    uint64_t id = 0;
  };
  struct GlobalAddr {
    std::string name;
  };
  struct GetElementPtr {
    Operand base;
    std::vector<Operand> indices;
  };
  // The eight conversions share one shape and differ only in their tag.
  template <int Tag>
  struct Conversion {
    IrType to_ty;
    Operand value;
  };
  using SExt = Conversion<9>;
  using ZExt = Conversion<10>;
  using Trunc = Conversion<11>;
  using Bitcast = Conversion<12>;
  using PtrToInt = Conversion<13>;
  using IntToPtr = Conversion<14>;
  using SIToFP = Conversion<15>;
  using FPToSI = Conversion<16>;

  using Variant = std::variant<Alloca, Load, Store, BinOp, ICmp, Call, StringAddr, GlobalAddr, GetElementPtr, SExt,
                               ZExt, Trunc, Bitcast, PtrToInt, IntToPtr, SIToFP, FPToSI>;
  // The padding after the tag is left open for the instruction's result.
  [[no_unique_address]] Variant v;

  InstructionKind() = default;
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                    !std::is_same_v<std::decay_t<T>, InstructionKind>>>
  InstructionKind(T&& x) : v(std::forward<T>(x)) {}

  VORN_IR_VARIANT_ACCESSORS

  // Tags 9 to 16.
  bool is_conversion() const { return tag() >= 9 && tag() <= 16; }
  // The target type and value of a conversion; nullptr otherwise.
  const IrType* conversion_type() const;
  const Operand* conversion_value() const;
  Operand* conversion_value();
};

// Mnemonic of a conversion tag (9..16): "sext", ..., "fptosi"; nullptr otherwise.
const char* conversion_text(std::size_t tag);

// An instruction's result: a value number, or none (a Store's). It reads
// as a std::optional<Value>, in seven bytes instead of sixteen: a big
// function holds a great many, and seven bytes fit in the padding after the
// instruction kind's tag. Numbers stay below 2^56 - 1 (a function would need
// that many instructions first).
class Result {
 public:
  Result() { set(kNone); }
  Result(std::nullopt_t) : Result() {}
  Result(Value v) { set(v.id); }
  Result(const std::optional<Value>& v) { set(v ? v->id : kNone); }
  operator std::optional<Value>() const {
    if (has_value()) return Value{get()};
    return std::nullopt;
  }

  bool has_value() const { return get() != kNone; }
  explicit operator bool() const { return has_value(); }
  Value operator*() const { return Value{get()}; }
  // `result->id` reads through a copy: the number is not kept as a Value.
  struct Arrow {
    Value v;
    const Value* operator->() const { return &v; }
  };
  Arrow operator->() const { return Arrow{Value{get()}}; }
  void reset() { set(kNone); }
  bool operator==(const Result& o) const { return get() == o.get(); }

 private:
  // No value number reaches it: numbers count up from 0 within a function.
  static constexpr uint64_t kNone = (uint64_t{1} << 56) - 1;
  // The low seven bytes of the number (little-endian host), moved as two
  // overlapping 4-byte words: two loads where a 7-byte copy takes a trip
  // through the stack.
  uint64_t get() const {
    uint32_t lo, hi;
    std::memcpy(&lo, b_, 4);
    std::memcpy(&hi, b_ + 3, 4);
    return lo | uint64_t{hi} << 24;
  }
  void set(uint64_t x) {
    const uint32_t lo = static_cast<uint32_t>(x), hi = static_cast<uint32_t>(x >> 24);
    std::memcpy(b_, &lo, 4);
    std::memcpy(b_ + 3, &hi, 4);
  }
  unsigned char b_[7];
};

struct Instruction {
  // The kind first, so the result sits in the padding after its tag.
  [[no_unique_address]] InstructionKind kind;
  Result result;

  Instruction() = default;
  template <typename Kind>
  Instruction(Result r, Kind&& k) : kind(std::forward<Kind>(k)), result(r) {}
};

// A block label ("then12", "sw_next32002"): a block holds up to three
// labels (its own and its branch's), nearly all short.
using Label = common::ShortText;

struct Terminator {
  struct Ret {
    std::optional<Operand> value;
  };
  struct Br {
    Label target;
  };
  struct CondBr {
    Operand cond;
    Label then_label;
    Label else_label;
  };
  struct Unreachable {};
  // No terminator yet: held only by a block's MaybeTerminator, never seen
  // through it.
  struct Absent {};

  using Variant = std::variant<Ret, Br, CondBr, Unreachable, Absent>;
  Variant v;

  Terminator() = default;
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Variant, T&&> &&
                                                    !std::is_same_v<std::decay_t<T>, Terminator>>>
  Terminator(T&& x) : v(std::forward<T>(x)) {}

  VORN_IR_VARIANT_ACCESSORS
};

// A block's terminator or none: reads as a std::optional<Terminator>, but
// keeps "none" in the variant's own tag instead of a flag word beside it
// (a big function holds a great many blocks).
class MaybeTerminator {
 public:
  MaybeTerminator() : t_(Terminator::Absent{}) {}
  MaybeTerminator(std::nullopt_t) : MaybeTerminator() {}
  template <typename T, typename = std::enable_if_t<std::is_constructible_v<Terminator, T&&> &&
                                                    !std::is_same_v<std::decay_t<T>, MaybeTerminator> &&
                                                    !std::is_same_v<std::decay_t<T>, std::nullopt_t>>>
  MaybeTerminator(T&& x) : t_(std::forward<T>(x)) {}

  bool has_value() const { return !t_.is<Terminator::Absent>(); }
  explicit operator bool() const { return has_value(); }
  Terminator& operator*() { return t_; }
  const Terminator& operator*() const { return t_; }
  Terminator* operator->() { return &t_; }
  const Terminator* operator->() const { return &t_; }
  void reset() { t_.v.emplace<Terminator::Absent>(); }
  template <typename T>
  Terminator& emplace(T&& x) {
    t_.v = std::forward<T>(x);
    return t_;
  }

 private:
  Terminator t_;
};

// ---------------------------------------------------------------- containers

using InstructionList = std::vector<Instruction, BigAlloc<Instruction>>;

struct BasicBlock {
  Label label;
  InstructionList instructions;
  MaybeTerminator terminator;
};

using BlockList = std::vector<BasicBlock, BigAlloc<BasicBlock, big_alloc::kLargeBlockList>>;

// A big function's memory is mostly these; keep them from growing back.
static_assert(sizeof(Instruction) <= 64, "an instruction is a kind of at most 56 bytes, its tag and its result");
static_assert(sizeof(BasicBlock) <= 96, "a block is a label, an instruction list and a terminator");

struct Function {
  std::string name;
  // (parameter name, type), one per named parameter, in order.
  std::vector<std::pair<std::string, IrType>> params;
  // Block 0 is the entry block.
  BlockList blocks;
  IrType return_type;
  bool is_declaration = false;
  // Declared static: its symbol stays local to the object.
  bool internal = false;
};

// One piece of a global's initial bytes, laid out one after another.
struct InitPiece {
  struct Int {
    uint8_t size = 4;  // 1, 2, 4 or 8 bytes, little-endian
    int64_t value = 0;
  };
  struct Float {
    uint8_t size = 8;  // 4: written as single-precision bits
    double value = 0.0;
  };
  // The 8-byte address of a global (by name) or of a string constant (by
  // id), plus `addend` bytes.
  struct Address {
    common::ShortText global;  // empty for a string constant
    uint64_t string_id = 0;
    int64_t addend = 0;
  };
  struct Zero {
    uint64_t size = 0;
  };
  // Integers of one size side by side, each standing for the Int piece of
  // that size and value: a large array's elements at their own size each
  // rather than a piece apiece. `bytes` holds them little-endian; each
  // value is its bytes sign-extended.
  struct Ints {
    uint8_t size = 4;
    std::string bytes;
    size_t count() const { return bytes.size() / size; }
    int64_t at(size_t i) const {
      uint64_t v = 0;
      std::memcpy(&v, bytes.data() + i * size, size);  // little-endian host
      const unsigned shift = 64 - 8 * size;
      return static_cast<int64_t>(v << shift) >> shift;
    }
    // Whether `value` survives being kept in `size` bytes.
    static bool fits(int64_t value, uint8_t size) {
      if (size >= 8) return true;
      const int64_t half = int64_t{1} << (8 * size - 1);
      return value >= -half && value < half;
    }
    // Appends a value that fits.
    void push(int64_t value) { bytes.append(reinterpret_cast<const char*>(&value), size); }
  };

  using Variant = std::variant<Int, Float, Address, Zero, Ints>;
  Variant v;

  InitPiece() : v(Int{}) {}
  InitPiece(Int x) : v(x) {}
  InitPiece(Float x) : v(x) {}
  InitPiece(Address x) : v(std::move(x)) {}
  InitPiece(Zero x) : v(x) {}
  InitPiece(Ints x) : v(std::move(x)) {}

  VORN_IR_VARIANT_ACCESSORS

  uint64_t size() const;
};

struct Global {
  std::optional<Constant> initializer;  // absent: zero-filled
  std::string name;
  IrType ty;
  // When non-empty, the global's bytes piece by piece (covering its whole
  // size); `initializer` is then absent.
  std::vector<InitPiece> data;
  // Declared static (at file scope or in a block): its symbol stays local
  // to the object.
  bool internal = false;
};

struct StringConstant {
  std::string value;  // UTF-8 bytes, no terminating NUL
  uint64_t id = 0;
};

struct Module {
  std::vector<Function> functions;
  // In blocks: they are kept to the end of the file, and a doubling array
  // would hold room for as many again.
  std::deque<Global> globals;
  std::deque<StringConstant> string_constants;
};

#undef VORN_IR_VARIANT_ACCESSORS

}  // namespace ir::ir

template <>
struct std::hash<ir::ir::Value> : ir::ir::ValueHash {};
