#include "ir/ir.h"

#include <sys/mman.h>

#include <cstring>
#include <new>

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

// The member list of a struct or union type, else null.
const TypeList* members_of(const IrType& t) {
  if (const IrType::Struct* st = t.as<IrType::Struct>()) return &st->members;
  if (const IrType::Union* u = t.as<IrType::Union>()) return &u->members;
  return nullptr;
}

Shape shape(const IrType& t) {
  uint64_t factor = 1;
  const IrType* cur = &t;
  while (const IrType::Array* a = cur->as<IrType::Array>()) {
    factor = mul_sat(factor, a->count);
    cur = &*a->element;
  }
  Shape s = scalar_shape(cur->tag());  // also a struct or union without members
  const TypeList* list = members_of(*cur);
  if (TypeList::Memo* memo = list ? list->memo() : nullptr) {
    const bool is_union = cur->is<IrType::Union>();
    if (memo->align[is_union] == 0) {
      const std::vector<IrType>& members = list->list();
      const Shape m = members_shape(members.size(), is_union, [&](std::size_t i) { return shape(members[i]); }, nullptr);
      memo->size[is_union] = m.size;
      memo->align[is_union] = m.align;
    }
    s = {memo->size[is_union], memo->align[is_union]};
  }
  s.size = mul_sat(s.size, factor);
  return s;
}

// What fits() has yet to check, and the member lists it has met (each
// marked in its memo as being checked: 2).
struct FitWalk {
  std::vector<const IrType*> later;
  std::vector<int8_t*> marks;
};

// Whether `t` and every type it holds by value fit. Its pointees, return
// and parameter types go to `walk.later`: these can reach as deep as a
// chain of struct types through pointers, which no call stack need follow.
bool fits_by_value(const IrType& t, FitWalk& walk) {
  std::vector<uint64_t> counts;
  const IrType* cur = &t;
  while (const IrType::Array* a = cur->as<IrType::Array>()) {
    counts.push_back(a->count);
    cur = &*a->element;
  }
  if (const IrType::Ptr* p = cur->as<IrType::Ptr>()) walk.later.push_back(&*p->pointee);
  if (const IrType::Function* f = cur->as<IrType::Function>()) {
    walk.later.push_back(&*f->ret);
    for (const IrType& param : f->params) walk.later.push_back(&param);
  }
  const TypeList* list = members_of(*cur);
  TypeList::Memo* memo = list ? list->memo() : nullptr;
  int8_t* known = memo ? &memo->fits[cur->is<IrType::Union>()] : nullptr;
  // A list found to fit, or being checked in this walk, is not walked again.
  if (list && !(known && *known > 0)) {
    if (known) {
      *known = 2;
      walk.marks.push_back(known);
    }
    for (const IrType& m : *list)
      if (!fits_by_value(m, walk)) return false;
  }
  // Every level of an array counts: an element too large makes the array
  // too large even with a count of 0.
  uint64_t size = shape(*cur).size;
  if (size > IrType::kMaxSize) return false;
  for (auto it = counts.rbegin(); it != counts.rend(); ++it) {
    size = mul_sat(size, *it);
    if (size > IrType::kMaxSize) return false;
  }
  return true;
}

}  // namespace

void TypeList::release(Rep* rep) {
  // A list's types may hold the last holders of other lists, and those of
  // others again, as far as a chain of types through pointers goes: each
  // list is freed by this loop once the one before it is, not by a call
  // within its freeing.
  static thread_local Rep* pending = nullptr;
  static thread_local bool releasing = false;
  rep->next_released = pending;
  pending = rep;
  if (releasing) return;
  releasing = true;
  while (pending) {
    Rep* r = pending;
    pending = r->next_released;
    delete r;
  }
  releasing = false;
}

uint64_t IrType::size() const { return shape(*this).size; }

bool IrType::fits() const {
  FitWalk walk;
  walk.later.push_back(this);
  bool fit = true;
  while (fit && !walk.later.empty()) {
    const IrType* t = walk.later.back();
    walk.later.pop_back();
    fit = fits_by_value(*t, walk);
  }
  // Every list met fits when all did; when one did not, which of the
  // others reach it is not known, so they stay unknown.
  for (int8_t* mark : walk.marks) *mark = fit ? 1 : -1;
  return fit;
}

uint64_t IrType::alignment() const { return shape(*this).align; }

// eq and fmt walk a type with a stack of their own: a type nests as deep
// as a chain of struct types through pointers goes, which no call stack
// need hold.

bool IrType::eq(const IrType& other) const {
  if (tag() < 8 || tag() != other.tag()) return tag() == other.tag();
  static thread_local std::vector<std::pair<const IrType*, const IrType*>> todo;
  const std::size_t base = todo.size();
  auto lists = [&](const TypeList& a, const TypeList& b) {
    if (a.same_as(b)) return true;  // one list, shared
    if (a.size() != b.size()) return false;
    for (std::size_t i = a.size(); i-- > 0;) todo.emplace_back(&a[i], &b[i]);
    return true;
  };
  todo.emplace_back(this, &other);
  bool same = true;
  while (same && todo.size() > base) {
    const auto [x, y] = todo.back();
    todo.pop_back();
    if (x->tag() != y->tag()) {
      same = false;
    } else if (const Ptr* p = x->as<Ptr>()) {
      todo.emplace_back(&*p->pointee, &*y->as<Ptr>()->pointee);
    } else if (const Array* a = x->as<Array>()) {
      const Array* b = y->as<Array>();
      same = a->count == b->count;
      todo.emplace_back(&*a->element, &*b->element);
    } else if (const Struct* st = x->as<Struct>()) {
      same = lists(st->members, y->as<Struct>()->members);
    } else if (const Union* u = x->as<Union>()) {
      same = lists(u->members, y->as<Union>()->members);
    } else if (const Function* f = x->as<Function>()) {
      const Function* g = y->as<Function>();
      same = lists(f->params, g->params);
      todo.emplace_back(&*f->ret, &*g->ret);
    }
  }
  todo.resize(base);
  return same;
}

namespace {

constexpr std::string_view kScalarNames[] = {"void", "i1", "i8", "i16", "i32", "i64", "f32", "f64"};

// Writes `t` when it is a scalar or pointers to one, as most types are.
[[gnu::always_inline]] inline bool fmt_scalar(const IrType& t, std::string& out) {
  const IrType* inner = &t;
  std::size_t stars = 0;
  while (const IrType::Ptr* p = inner->as<IrType::Ptr>()) {
    inner = &*p->pointee;
    ++stars;
  }
  if (inner->tag() >= 8) return false;
  const std::string_view name = kScalarNames[inner->tag()];
  out.append(name.data(), name.size());
  if (stars != 0) out.append(stars, '*');
  return true;
}

// The walk of any other type. Its stack holds the lists being written
// (member or parameter types) and the texts that close an enclosing type.
[[gnu::noinline]] void fmt_nested(const IrType& type, std::string& out) {
  struct Frame {
    const TypeList* list;  // null: `close` alone is written
    std::size_t next;
    std::string_view open, close;
  };
  static thread_local std::vector<Frame> todo;
  const std::size_t base = todo.size();
  // Writes what comes before `t`'s lists and pushes the rest.
  auto start = [&](const IrType* t) {
    while (!fmt_scalar(*t, out)) {
      if (const IrType::Ptr* p = t->as<IrType::Ptr>()) {
        todo.push_back({nullptr, 0, {}, "*"});
        t = &*p->pointee;
      } else if (const IrType::Array* a = t->as<IrType::Array>()) {
        out += '[';
        out += std::to_string(a->count);
        out += " x ";
        todo.push_back({nullptr, 0, {}, "]"});
        t = &*a->element;
      } else if (const IrType::Struct* st = t->as<IrType::Struct>()) {
        todo.push_back({&st->members, 0, "{ ", " }"});
        return;
      } else if (const IrType::Union* u = t->as<IrType::Union>()) {
        todo.push_back({&u->members, 0, "union { ", " }"});
        return;
      } else if (const IrType::Function* f = t->as<IrType::Function>()) {
        // The return type first, then the parameters.
        todo.push_back({&f->params, 0, "(", ")"});
        t = &*f->ret;
      } else {
        return;
      }
    }
  };
  start(&type);
  while (todo.size() > base) {
    Frame& f = todo.back();
    if (!f.list) {
      out += f.close;
      todo.pop_back();
      continue;
    }
    if (f.next == 0) out += f.open;
    if (f.next == f.list->size()) {
      out += f.close;
      todo.pop_back();
      continue;
    }
    if (f.next != 0) out += ", ";
    const IrType* member = &(*f.list)[f.next++];
    start(member);  // may move the frames
  }
}

}  // namespace

void IrType::fmt(std::string& out) const {
  if (!fmt_scalar(*this, out)) fmt_nested(*this, out);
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
