// Initial values of globals (and `static` locals) that are not a single
// scalar constant: arrays, structs and unions from braced lists and strings,
// and pointers holding the address of a global or a string constant. The
// value is laid out as pieces at ascending offsets; bytes that no item
// covers are zero.
#include <algorithm>

#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using TK = ast::types::TypeKind;
using EK = ast::expr::ExprKind;
using ast::expr::BinaryOp;
using ast::expr::InitializerValue;
using ast::expr::UnaryOp;

namespace {

bool is_aggregate(const IrType& t) { return t.is<IrType::Array>() || t.is<IrType::Struct>() || t.is<IrType::Union>(); }

// A piece placed at a byte offset of the object.
struct Placed {
  uint64_t offset = 0;
  InitPiece piece;
};

// One object to initialize: its C type (typedefs followed), IR type and
// byte offset, and its bit-field placement when it is one.
struct Slot {
  const ast::types::Type* cty = nullptr;
  IrType ty;
  uint64_t offset = 0;
  std::optional<FieldInfo> bitfield;
};

class GlobalData {
 public:
  GlobalData(IrBuilder& b, const std::string& name, const std::string& symbol)
      : b_(b), name_(name), symbol_(symbol) {}

  std::vector<Placed> placed;

  common::Error unsupported() const {
    return common::Error::semantic("unsupported initializer for global '" + name_ + "'", common::span::Span::none());
  }

  Slot slot(const ast::types::Type& cty, uint64_t offset, std::optional<FieldInfo> bitfield = std::nullopt) {
    const ast::types::Type& t = b_.resolve_typedef(cty);
    return Slot{&t, b_.lower_type(t), offset, std::move(bitfield)};
  }

  // The object from a whole initializer: an expression or its own braced list.
  common::Res<void> value(const InitializerValue& v, const Slot& s) {
    const auto* list = v.as<InitializerValue::List>();
    if (!list || !is_aggregate(s.ty)) return leaf(v, s);
    const auto& items = list->items;
    // char s[] = {"hi"}: the braces may surround the string.
    if (const auto* arr = s.ty.as<IrType::Array>(); arr && arr->element->is<IrType::I8>() && !items.empty())
      if (const auto* e = items[0].value.as<InitializerValue::Expr>())
        if (const auto* str = e->expr->kind.as<EK::StringLiteral>()) return string_into(*str, *arr, s.offset);
    size_t idx = 0;
    return fill(items, idx, s);
  }

  // The address constant that `e` stores into an object of type `cty` (a
  // pointer, or a 64-bit integer cast from a pointer), or nothing.
  common::Res<std::optional<InitPiece::Address>> address_value(const ast::expr::Expr& e,
                                                               const ast::types::Type& cty) {
    if (cty.kind.is<TK::Pointer>()) return pointer_value(e);
    if (cty.kind.is<TK::Int>() && b_.lower_type(cty).size() == 8)
      if (const auto* c = e.kind.as<EK::Cast>(); c && points(*c->expr)) return pointer_value(*c->expr);
    return std::optional<InitPiece::Address>();
  }

  // A pointer expression whose value is an address constant, or nothing.
  common::Res<std::optional<InitPiece::Address>> pointer_value(const ast::expr::Expr& e) {
    using R = std::optional<InitPiece::Address>;
    if (is_array(e)) return lvalue_addr(e);
    if (const auto* u = e.kind.as<EK::Unary>(); u && u->op == UnaryOp::AddrOf) return lvalue_addr(*u->operand);
    if (const auto* c = e.kind.as<EK::Cast>()) {
      if (!b_.resolve_typedef(*c->ty).kind.is<TK::Pointer>()) return R();
      return pointer_value(*c->expr);
    }
    if (const auto* bin = e.kind.as<EK::Binary>(); bin && (bin->op == BinaryOp::Add || bin->op == BinaryOp::Sub)) {
      const ast::expr::Expr* p = &*bin->left;
      const ast::expr::Expr* n = &*bin->right;
      if (bin->op == BinaryOp::Add && !points(*p) && points(*n)) std::swap(p, n);
      return displaced(*p, *n, bin->op == BinaryOp::Sub);
    }
    return R();
  }

 private:
  // The address constant `ptr` plus (or, with `subtract`, minus) `count`
  // elements, when both are constant; the addend wraps like the pointer.
  common::Res<std::optional<InitPiece::Address>> displaced(const ast::expr::Expr& ptr, const ast::expr::Expr& count,
                                                           bool subtract) {
    using R = std::optional<InitPiece::Address>;
    if (!points(ptr)) return R();
    auto base = pointer_value(ptr);
    if (!base || !*base) return base;
    auto k = const_int(count);
    if (!k) return common::err(std::move(k).error());
    if (!*k) return R();
    const uint64_t delta = static_cast<uint64_t>(**k) * element_bytes(ptr);
    const uint64_t addend = static_cast<uint64_t>((*base)->addend);
    (*base)->addend = static_cast<int64_t>(subtract ? addend - delta : addend + delta);
    return base;
  }

  // A scalar (or a bit-field) from an expression or a braced scalar.
  common::Res<void> leaf(const InitializerValue& v, const Slot& s) {
    const InitializerValue* inner = &v;
    while (const auto* list = inner->as<InitializerValue::List>()) {
      if (list->items.empty()) return {};  // {} leaves the object zero
      inner = &list->items[0].value;
    }
    const ast::expr::Expr& e = *inner->as<InitializerValue::Expr>()->expr;
    if (const auto* arr = s.ty.as<IrType::Array>()) {
      const auto* str = e.kind.as<EK::StringLiteral>();
      if (!str || !arr->element->is<IrType::I8>())
        return common::err(common::Error::semantic("invalid initializer for an array", e.span));
      return string_into(*str, *arr, s.offset);
    }
    // A struct or union value is another object's contents: not a constant.
    if (is_aggregate(s.ty)) return common::err(unsupported());
    if (s.bitfield) return bitfield(e, s);
    if (b_.pointer_float_mix(e, s.ty))
      return common::err(common::Error::semantic("incompatible types in initialization", e.span));
    auto a = address_value(e, *s.cty);
    if (!a) return common::err(std::move(a).error());
    if (*a) return place(s.offset, InitPiece(std::move(**a)));
    auto c = b_.scalar_global_init(name_, *s.cty, *inner);
    if (!c) return common::err(std::move(c).error());
    uint64_t size = s.ty.size();
    if (!*c || size == 0) return {};
    if (const auto* f = (*c)->as<Constant::Float>())
      return place(s.offset, InitPiece(InitPiece::Float{static_cast<uint8_t>(size), f->value}));
    int64_t i = (*c)->is<Constant::Int>() ? (*c)->as<Constant::Int>()->value : 0;
    return place(s.offset, InitPiece(InitPiece::Int{static_cast<uint8_t>(size), i}));
  }

  // The bytes of a string, its NUL too when there is room, into a char array.
  common::Res<void> string_into(const EK::StringLiteral& str, const IrType::Array& arr, uint64_t offset) {
    uint64_t n = std::min<uint64_t>(str.value.size() + 1, arr.count);
    for (uint64_t i = 0; i < n; ++i) {
      int64_t byte = i < str.value.size() ? static_cast<int8_t>(str.value[i]) : 0;
      if (auto r = place(offset + i, InitPiece(InitPiece::Int{1, byte})); !r) return r;
    }
    return {};
  }

  common::Res<void> bitfield(const ast::expr::Expr& e, const Slot& s) {
    auto k = const_int(e);
    if (!k) return common::err(std::move(k).error());
    if (!*k) return common::err(unsupported());
    uint64_t bit = s.bitfield->bitfield->first, width = s.bitfield->bitfield->second;
    uint64_t mask = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    // A _Bool bit-field takes 0 or 1, as a _Bool does.
    const uint64_t value = s.bitfield->is_bool ? (**k != 0) : static_cast<uint64_t>(**k);
    uint64_t bits = (value & mask) << bit;
    return place(s.offset, InitPiece(InitPiece::Int{4, static_cast<int64_t>(static_cast<uint32_t>(bits))}));
  }

  // One sub-object from items[idx]: a braced item or a scalar target takes
  // one item; a bare expression for an aggregate it cannot initialize whole
  // starts a run of items that fill it (brace elision).
  common::Res<void> sub(const std::vector<ast::expr::Initializer>& items, size_t& idx, const Slot& s) {
    const auto& item = items[idx];
    if (item.value.is<InitializerValue::List>() || !is_aggregate(s.ty) || s.bitfield) {
      ++idx;
      return value(item.value, s);
    }
    const ast::expr::Expr& e = *item.value.as<InitializerValue::Expr>()->expr;
    if (takes_whole(e, s)) {
      ++idx;
      return leaf(item.value, s);
    }
    size_t before = idx;
    auto r = fill(items, idx, s);
    if (r && idx == before) ++idx;  // an aggregate with no room takes nothing
    return r;
  }

  bool takes_whole(const ast::expr::Expr& e, const Slot& s) {
    if (const auto* arr = s.ty.as<IrType::Array>())
      return e.kind.is<EK::StringLiteral>() && arr->element->is<IrType::I8>();
    if (!e.ty) return false;
    const ast::types::Type& et = b_.resolve_typedef(*e.ty);
    return et.kind.is<TK::Struct>() || et.kind.is<TK::Union>();
  }

  // Fills an aggregate from items[idx...], consuming as many as it takes.
  common::Res<void> fill(const std::vector<ast::expr::Initializer>& items, size_t& idx, const Slot& s) {
    if (const auto* arr = s.ty.as<IrType::Array>()) {
      const auto* ca = s.cty->kind.as<TK::Array>();
      if (!ca) return common::err(unsupported());
      uint64_t esize = arr->element->size();
      for (uint64_t i = 0; i < arr->count && idx < items.size(); ++i)
        if (auto r = sub(items, idx, slot(*ca->element, s.offset + i * esize)); !r) return r;
      return {};
    }
    const std::vector<ast::types::StructField>* fields = b_.struct_members(*s.cty);
    if (!fields || fields->empty() || idx >= items.size()) return {};
    std::vector<FieldInfo> layout = b_.member_layout(*s.cty);
    if (s.ty.is<IrType::Union>()) {
      // A union is initialized through its first member.
      const auto& f = (*fields)[0];
      std::optional<FieldInfo> bits;
      if (f.bit_width && !layout.empty()) bits = layout[0];
      return sub(items, idx, slot(f.ty, s.offset, bits));
    }
    for (size_t i = 0; i < fields->size() && i < layout.size() && idx < items.size(); ++i) {
      const auto& f = (*fields)[i];
      if (f.bit_width && (*f.bit_width == 0 || !f.name)) continue;  // unnamed bit-fields take no item
      std::optional<FieldInfo> bits;
      if (f.bit_width) bits = layout[i];
      if (auto r = sub(items, idx, slot(f.ty, s.offset + layout[i].offset, bits)); !r) return r;
    }
    return {};
  }

  // Appends a piece. Items come at ascending offsets; a piece over bytes
  // that integer pieces already hold (bit-fields sharing a unit) is merged
  // into them bit by bit.
  common::Res<void> place(uint64_t offset, InitPiece piece) {
    uint64_t end = offset + piece.size();
    if (placed.empty() || placed.back().offset + placed.back().piece.size() <= offset) {
      if (!join_run(offset, piece)) placed.push_back(Placed{offset, std::move(piece)});
      return {};
    }
    if (!piece.is<InitPiece::Int>()) return common::err(unsupported());
    // The first of the pieces that reach past `offset`.
    const auto first_met = [&] {
      size_t f = placed.size();
      while (f > 0 && placed[f - 1].offset + placed[f - 1].piece.size() > offset) --f;
      return f;
    };
    size_t first = first_met();
    if (split_run(first, offset)) first = first_met();
    uint64_t start = std::min(offset, placed[first].offset);
    for (size_t i = first; i < placed.size(); ++i) {
      if (!placed[i].piece.is<InitPiece::Int>() && !placed[i].piece.is<InitPiece::Ints>())
        return common::err(unsupported());
      end = std::max(end, placed[i].offset + placed[i].piece.size());
    }
    std::vector<uint8_t> bytes(end - start, 0);
    auto merge = [&](uint64_t at, const InitPiece::Int& p) {
      for (uint64_t i = 0; i < p.size; ++i)
        bytes[at - start + i] |= static_cast<uint8_t>(static_cast<uint64_t>(p.value) >> (8 * i));
    };
    for (size_t i = first; i < placed.size(); ++i) {
      if (const auto* run = placed[i].piece.as<InitPiece::Ints>()) {
        for (size_t k = 0; k < run->count(); ++k) merge(placed[i].offset + k * run->size, {run->size, run->at(k)});
      } else {
        merge(placed[i].offset, *placed[i].piece.as<InitPiece::Int>());
      }
    }
    merge(offset, *piece.as<InitPiece::Int>());
    placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(first), placed.end());
    uint64_t n = bytes.size();
    if (n == 1 || n == 2 || n == 4 || n == 8) {
      uint64_t v = 0;
      for (uint64_t i = 0; i < n; ++i) v |= static_cast<uint64_t>(bytes[i]) << (8 * i);
      if (n < 8 && (v >> (8 * n - 1)) & 1) v |= ~uint64_t{0} << (8 * n);  // keep the value's sign
      placed.push_back(Placed{start, InitPiece(InitPiece::Int{static_cast<uint8_t>(n), static_cast<int64_t>(v)})});
    } else {
      for (uint64_t i = 0; i < n; ++i)
        placed.push_back(Placed{start + i, InitPiece(InitPiece::Int{1, static_cast<int8_t>(bytes[i])})});
    }
    return {};
  }

  // Puts an integer that directly follows an integer of its size into one
  // run with it; false when it starts a piece of its own.
  bool join_run(uint64_t offset, const InitPiece& piece) {
    const auto* i = piece.as<InitPiece::Int>();
    if (!i || placed.empty() || i->size > 8 || (i->size & (i->size - 1)) != 0 ||
        !InitPiece::Ints::fits(i->value, i->size))
      return false;
    Placed& last = placed.back();
    if (last.offset + last.piece.size() != offset) return false;
    if (auto* run = last.piece.as<InitPiece::Ints>(); run && run->size == i->size) {
      run->push(i->value);
      return true;
    }
    const auto* prev = last.piece.as<InitPiece::Int>();
    if (!prev || prev->size != i->size || !InitPiece::Ints::fits(prev->value, prev->size)) return false;
    InitPiece::Ints run{i->size, {}};
    run.push(prev->value);
    run.push(i->value);
    last.piece = InitPiece(std::move(run));
    return true;
  }

  // Before a piece at `offset` is merged into the pieces from placed[first]
  // on: a run there that begins before `offset` gives up the integers that
  // reach past it as pieces of their own, so that the merge takes only the
  // bytes that the new piece meets. True when it split one.
  bool split_run(size_t first, uint64_t offset) {
    if (first >= placed.size()) return false;
    auto* run = placed[first].piece.as<InitPiece::Ints>();
    if (!run || placed[first].offset >= offset) return false;
    std::vector<Placed> tail(std::make_move_iterator(placed.begin() + static_cast<std::ptrdiff_t>(first) + 1),
                             std::make_move_iterator(placed.end()));
    placed.erase(placed.begin() + static_cast<std::ptrdiff_t>(first) + 1, placed.end());
    std::vector<Placed> freed;
    run = placed[first].piece.as<InitPiece::Ints>();
    const uint64_t base = placed[first].offset;
    while (base + run->bytes.size() > offset) {
      const size_t k = run->count() - 1;
      freed.push_back(Placed{base + k * run->size, InitPiece(InitPiece::Int{run->size, run->at(k)})});
      run->bytes.resize(k * run->size);
    }
    if (run->bytes.empty()) placed.pop_back();
    for (auto it = freed.rbegin(); it != freed.rend(); ++it) placed.push_back(std::move(*it));
    for (auto& p : tail) placed.push_back(std::move(p));
    return true;
  }

  // ---- address constants ----

  const ast::types::Type* type_of(const ast::expr::Expr& e) {
    if (e.ty) return &b_.resolve_typedef(*e.ty);
    if (const auto* id = e.kind.as<EK::Ident>()) {
      if (auto it = b_.locals.find(id->name); it != b_.locals.end())
        return it->second.c_ty ? &b_.resolve_typedef(*it->second.c_ty) : nullptr;
      auto it = b_.globals.find(id->name);
      if (it != b_.globals.end()) return &b_.resolve_typedef(it->second.c_type);
    }
    return nullptr;
  }

  bool is_array(const ast::expr::Expr& e) {
    if (e.kind.is<EK::StringLiteral>()) return true;
    const ast::types::Type* t = type_of(e);
    return t && t->kind.is<TK::Array>();
  }

  // Whether `e` is a pointer or an array (which stands for its address).
  bool points(const ast::expr::Expr& e) {
    if (is_array(e)) return true;
    const ast::types::Type* t = type_of(e);
    return t && t->kind.is<TK::Pointer>();
  }

  // Size of what one step of pointer arithmetic on `e` moves over.
  uint64_t element_bytes(const ast::expr::Expr& e) {
    if (e.kind.is<EK::StringLiteral>()) return 1;
    const ast::types::Type* t = type_of(e);
    const ast::types::Type* elem = nullptr;
    if (!t) return 1;
    if (const auto* a = t->kind.as<TK::Array>()) elem = &*a->element;
    if (const auto* p = t->kind.as<TK::Pointer>()) elem = &*p->pointee;
    if (!elem) return 1;
    const ast::types::Type& r = b_.resolve_typedef(*elem);
    if (r.kind.is<TK::Void>() || r.kind.is<TK::Function>()) return 1;  // as for void * arithmetic
    return std::max<uint64_t>(b_.lower_type(r).size(), 1);
  }

  common::Res<std::optional<int64_t>> const_int(const ast::expr::Expr& e) {
    auto c = b_.try_eval_const(e);
    if (!c) return common::err(std::move(c).error());
    if (!*c || (*c)->is_float) return std::optional<int64_t>();
    return std::optional<int64_t>((*c)->i);
  }

  // The address of the object an lvalue designates, when it is a constant.
  common::Res<std::optional<InitPiece::Address>> lvalue_addr(const ast::expr::Expr& e) {
    using R = std::optional<InitPiece::Address>;
    if (const auto* id = e.kind.as<EK::Ident>()) {
      // The object being defined is in scope in its own initializer.
      if (id->name == name_) return R(InitPiece::Address{symbol_, 0, 0});
      // A `static` local lives in a global of its own name; other locals
      // have no fixed address.
      if (auto it = b_.locals.find(id->name); it != b_.locals.end()) {
        if (it->second.static_symbol.empty()) return R();
        return R(InitPiece::Address{it->second.static_symbol, 0, 0});
      }
      if (!b_.globals.count(id->name)) return R();
      return R(InitPiece::Address{id->name.str(), 0, 0});
    }
    if (const auto* s = e.kind.as<EK::StringLiteral>()) {
      uint64_t id = b_.string_counter++;
      b_.module.string_constants.push_back(StringConstant{s->value, id});
      return R(InitPiece::Address{"", id, 0});
    }
    if (const auto* ix = e.kind.as<EK::Index>()) {
      const ast::expr::Expr* base = &*ix->array;
      const ast::expr::Expr* index = &*ix->index;
      if (!points(*base) && points(*index)) std::swap(base, index);  // 2[arr]
      return displaced(*base, *index, false);
    }
    if (e.kind.is<EK::Member>() || e.kind.is<EK::PtrMember>()) {
      const auto* m = e.kind.as<EK::Member>();
      const auto* pm = e.kind.as<EK::PtrMember>();
      auto a = m ? lvalue_addr(*m->object) : pointer_value(*pm->object);
      if (!a || !*a) return a;
      const FieldInfo* f = b_.member_field(e);
      if (!f || f->bitfield) return R();  // a bit-field has no address
      (*a)->addend += static_cast<int64_t>(f->offset);
      return a;
    }
    if (const auto* u = e.kind.as<EK::Unary>(); u && u->op == UnaryOp::Deref) return pointer_value(*u->operand);
    return R();
  }

  IrBuilder& b_;
  const std::string& name_;
  const std::string& symbol_;
};

}  // namespace

common::Res<IrBuilder::GlobalInit> IrBuilder::lower_global_init(const std::string& name, const std::string& symbol,
                                                                const ast::types::Type& cty,
                                                                const InitializerValue& init) {
  const ast::types::Type& t = resolve_typedef(cty);
  IrType ty = lower_type(t);
  GlobalData w(*this, name, symbol);
  GlobalInit out;
  if (!is_aggregate(ty)) {
    const InitializerValue* v = &init;
    while (const auto* list = v->as<InitializerValue::List>()) {
      if (list->items.empty()) break;
      v = &list->items[0].value;
    }
    if (const auto* e = v->as<InitializerValue::Expr>()) {
      auto a = w.address_value(*e->expr, t);
      if (!a) return common::err(std::move(a).error());
      if (*a) {
        out.data.push_back(InitPiece(std::move(**a)));
        return out;
      }
    }
    auto c = scalar_global_init(name, t, init);
    if (!c) return common::err(std::move(c).error());
    out.scalar = std::move(*c);
    return out;
  }
  // Room for a piece per item of a short list at once; a long one soon
  // runs its integers together and needs far fewer.
  if (const auto* list = init.as<InitializerValue::List>()) w.placed.reserve(std::min<size_t>(list->items.size(), 4096));
  auto r = w.value(init, w.slot(t, 0));
  if (!r) return common::err(std::move(r).error());
  // Lay the pieces end to end, zeros in every gap and up to the full size.
  // Counted first: a large array's pieces are not copied as they grow.
  uint64_t at = 0;
  size_t count = 1;
  for (const auto& p : w.placed) {
    count += 1 + (p.offset > at);
    at = p.offset + p.piece.size();
  }
  out.data.reserve(count);
  at = 0;
  for (auto& p : w.placed) {
    if (p.offset > at) out.data.push_back(InitPiece(InitPiece::Zero{p.offset - at}));
    at = p.offset + p.piece.size();
    out.data.push_back(std::move(p.piece));
  }
  if (ty.size() > at) out.data.push_back(InitPiece(InitPiece::Zero{ty.size() - at}));
  return out;
}

}  // namespace ir::builder
