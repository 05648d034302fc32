#include "ir/ir.h"

#include <sys/mman.h>

#include <cstring>
#include <new>
#include <optional>

namespace ir::ir {

namespace {

constexpr uint64_t kSaturated = ~uint64_t{0};

uint64_t add_sat(uint64_t a, uint64_t b) { return a > kSaturated - b ? kSaturated : a + b; }

uint64_t mul_sat(uint64_t a, uint64_t b) { return b != 0 && a > kSaturated / b ? kSaturated : a * b; }

uint64_t align_up(uint64_t offset, uint64_t align) {
  if (offset > kSaturated - (align - 1)) return kSaturated;
  return (offset + align - 1) & ~(align - 1);
}

// Size and alignment of a type, found in one walk of it: the walk goes
// through array elements and members (not pointees), each once.
struct Shape {
  uint64_t size = 0;
  uint64_t align = 1;
};

Shape scalar_shape(std::size_t tag) {
  switch (tag) {
    case 0: return {0, 1};  // Void
    case 1:                 // I1
    case 2: return {1, 1};  // I8
    case 3: return {2, 2};
    case 4: return {4, 4};
    case 5: return {8, 8};
    case 6: return {4, 4};
    case 7: return {8, 8};
    case 8: return {8, 8};   // Ptr
    case 12: return {8, 8};  // Function
    default: return {0, 1};
  }
}

// The shape of a struct (or union) whose members have the shapes `of(i)`;
// fills `offsets` when given.
template <typename ShapeOf>
Shape members_shape(std::size_t count, bool is_union, ShapeOf of, std::vector<uint64_t>* offsets) {
  uint64_t offset = 0, align = 1;
  for (std::size_t i = 0; i < count; ++i) {
    const Shape m = of(i);
    align = std::max(align, m.align);
    if (is_union) {
      offset = std::max(offset, m.size);
      if (offsets) offsets->push_back(0);
      continue;
    }
    offset = align_up(offset, m.align);
    if (offsets) offsets->push_back(offset);
    offset = add_sat(offset, m.size);
  }
  return {align_up(offset, align), align};
}

Shape shape(const IrType& t) {
  uint64_t factor = 1;
  const IrType* cur = &t;
  while (const IrType::Array* a = cur->as<IrType::Array>()) {
    factor = mul_sat(factor, a->count);
    cur = &*a->element;
  }
  Shape s = scalar_shape(cur->tag());
  const std::vector<IrType>* members = nullptr;
  if (const IrType::Struct* st = cur->as<IrType::Struct>()) members = &st->members.list();
  if (const IrType::Union* u = cur->as<IrType::Union>()) members = &u->members.list();
  if (members)
    s = members_shape(members->size(), cur->is<IrType::Union>(), [&](std::size_t i) { return shape((*members)[i]); },
                      nullptr);
  s.size = mul_sat(s.size, factor);
  return s;
}

// The shape of `t` when it and every type inside it fit, else nothing.
std::optional<Shape> fitting_shape(const IrType& t) {
  std::vector<uint64_t> counts;
  const IrType* cur = &t;
  while (const IrType::Array* a = cur->as<IrType::Array>()) {
    counts.push_back(a->count);
    cur = &*a->element;
  }
  if (const IrType::Ptr* p = cur->as<IrType::Ptr>(); p && !fitting_shape(*p->pointee)) return std::nullopt;
  if (const IrType::Function* f = cur->as<IrType::Function>()) {
    if (!fitting_shape(*f->ret)) return std::nullopt;
    for (const IrType& param : f->params)
      if (!fitting_shape(param)) return std::nullopt;
  }
  Shape s = scalar_shape(cur->tag());
  const std::vector<IrType>* members = nullptr;
  if (const IrType::Struct* st = cur->as<IrType::Struct>()) members = &st->members.list();
  if (const IrType::Union* u = cur->as<IrType::Union>()) members = &u->members.list();
  if (members) {
    std::vector<Shape> shapes;
    shapes.reserve(members->size());
    for (const IrType& m : *members) {
      auto ms = fitting_shape(m);
      if (!ms) return std::nullopt;
      shapes.push_back(*ms);
    }
    s = members_shape(shapes.size(), cur->is<IrType::Union>(), [&](std::size_t i) { return shapes[i]; }, nullptr);
  }
  // Every level of an array counts: an element too large makes the array
  // too large even with a count of 0.
  if (s.size > IrType::kMaxSize) return std::nullopt;
  for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
    s.size = mul_sat(s.size, *it);
    if (s.size > IrType::kMaxSize) return std::nullopt;
  }
  return s;
}

bool eq_list(const std::vector<IrType>& a, const std::vector<IrType>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!a[i].eq(b[i])) return false;
  return true;
}

void fmt_list(const std::vector<IrType>& list, std::string& out) {
  for (std::size_t i = 0; i < list.size(); ++i) {
    if (i) out += ", ";
    list[i].fmt(out);
  }
}

}  // namespace

uint64_t IrType::size() const { return shape(*this).size; }

bool IrType::fits() const { return fitting_shape(*this).has_value(); }

uint64_t IrType::alignment() const { return shape(*this).align; }

bool IrType::eq(const IrType& other) const {
  if (tag() != other.tag()) return false;
  return std::visit(
      [&](const auto& a) -> bool {
        using T = std::decay_t<decltype(a)>;
        const T& b = std::get<T>(other.v);
        if constexpr (std::is_same_v<T, Ptr>) {
          return a.pointee->eq(*b.pointee);
        } else if constexpr (std::is_same_v<T, Array>) {
          return a.count == b.count && a.element->eq(*b.element);
        } else if constexpr (std::is_same_v<T, Struct> || std::is_same_v<T, Union>) {
          return eq_list(a.members, b.members);
        } else if constexpr (std::is_same_v<T, Function>) {
          return a.ret->eq(*b.ret) && eq_list(a.params, b.params);
        } else {
          return true;
        }
      },
      v);
}

void IrType::fmt(std::string& out) const {
  static const char* const scalar_names[] = {"void", "i1", "i8", "i16", "i32", "i64", "f32", "f64"};
  if (tag() < 8) {
    out += scalar_names[tag()];
    return;
  }
  if (const Ptr* p = as<Ptr>()) {
    p->pointee->fmt(out);
    out += '*';
  } else if (const Array* a = as<Array>()) {
    out += '[';
    out += std::to_string(a->count);
    out += " x ";
    a->element->fmt(out);
    out += ']';
  } else if (const Struct* s = as<Struct>()) {
    out += "{ ";
    fmt_list(s->members, out);
    out += " }";
  } else if (const Union* u = as<Union>()) {
    out += "union { ";
    fmt_list(u->members, out);
    out += " }";
  } else if (const Function* f = as<Function>()) {
    f->ret->fmt(out);
    out += '(';
    fmt_list(f->params, out);
    out += ')';
  }
}

std::string IrType::text() const {
  std::string s;
  fmt(s);
  return s;
}

std::pair<uint64_t, std::vector<uint64_t>> struct_layout(const std::vector<IrType>& members) {
  std::vector<uint64_t> offsets;
  offsets.reserve(members.size());
  Shape s = members_shape(members.size(), false, [&](std::size_t i) { return shape(members[i]); }, &offsets);
  return {s.size, std::move(offsets)};
}

std::pair<uint64_t, std::vector<uint64_t>> union_layout(const std::vector<IrType>& members) {
  std::vector<uint64_t> offsets;
  offsets.reserve(members.size());
  Shape s = members_shape(members.size(), true, [&](std::size_t i) { return shape(members[i]); }, &offsets);
  return {s.size, std::move(offsets)};
}

void Value::fmt(std::string& out) const {
  out += '%';
  out += std::to_string(id);
}

std::string Value::text() const {
  std::string s;
  fmt(s);
  return s;
}

uint64_t InitPiece::size() const {
  if (const Int* i = as<Int>()) return i->size;
  if (const Float* f = as<Float>()) return f->size;
  if (is<Address>()) return 8;
  if (const Ints* r = as<Ints>()) return r->bytes.size();
  return as<Zero>()->size;
}

const char* binop_text(BinOpKind op) {
  static const char* const names[] = {"add", "sub",  "mul", "sdiv", "udiv", "srem", "urem",
                                      "and", "or",   "xor", "shl",  "ashr", "lshr"};
  auto i = static_cast<std::size_t>(op);
  return i < 13 ? names[i] : "?";
}

const char* predicate_text(CmpPredicate pred) {
  static const char* const names[] = {"eq", "ne", "slt", "sle", "sgt", "sge", "ult", "ule", "ugt", "uge"};
  auto i = static_cast<std::size_t>(pred);
  return i < 10 ? names[i] : "?";
}

const char* conversion_text(std::size_t tag) {
  static const char* const names[] = {"sext", "zext", "trunc", "bitcast", "ptrtoint", "inttoptr", "sitofp", "fptosi"};
  return tag >= 9 && tag <= 16 ? names[tag - 9] : nullptr;
}

const IrType* InstructionKind::conversion_type() const {
  const IrType* r = nullptr;
  std::visit([&](const auto& x) { if constexpr (requires { x.to_ty; }) r = &x.to_ty; }, v);
  return r;
}

const Operand* InstructionKind::conversion_value() const {
  const Operand* r = nullptr;
  std::visit([&](const auto& x) { if constexpr (requires { x.to_ty; }) r = &x.value; }, v);
  return r;
}

Operand* InstructionKind::conversion_value() {
  Operand* r = nullptr;
  std::visit([&](auto& x) { if constexpr (requires { x.to_ty; }) r = &x.value; }, v);
  return r;
}

// Fails as operator new does: through the new handler, if there is one.
void* big_alloc::map(std::size_t bytes) {
  for (;;) {
    void* p = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (p != MAP_FAILED) return p;
    const std::new_handler handler = std::get_new_handler();
    if (!handler) throw std::bad_alloc();
    handler();
  }
}

void big_alloc::unmap(void* p, std::size_t bytes) { munmap(p, bytes); }

}  // namespace ir::ir
