// Addresses and lvalues: where an expression lives, where an indexed
// expression's elements start, and the type that loads and stores use.
#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using ast::expr::Expr;
using ast::expr::ExprKind;
using ast::expr::UnaryOp;
using ast::types::TypeKind;

// Turns an lvalue expression into an operand holding its address, and separately gives the IR type
// that a load or store there works with. Control enters at get_lvalue_addr, which picks a path by
// expression kind; indexing and member access go through element_address and member_address, whose
// extra type or field result it drops. Offsets are added as 64-bit integer instructions emitted as
// the walk proceeds, so asking for an address twice emits its code twice. Address errors pass up
// to the caller, while get_lvalue_type has no error path and falls back to I32.
static common::Error sem(std::string msg, common::span::Span span) {
  return common::Error::semantic(std::move(msg), span);
}

common::Res<Operand> IrBuilder::get_lvalue_addr(const Expr& e) {
  const ExprKind& kind = e.kind;
  if (const auto* id = kind.as<ExprKind::Ident>()) {
    // Locals are searched before globals, so a local hides a global of the same name. The slot is
    // already an address and needs no instruction.
    if (auto it = locals.find(id->name); it != locals.end()) return Operand(it->second.slot);
    if (globals.count(id->name)) return Operand(emit_value(InstructionKind::GlobalAddr{id->name.str()}));
    return common::err(unknown_name(e, id->name.str(), " in lvalue context"));
  }
  if (const auto* un = kind.as<ExprKind::Unary>()) {
    // The pointer's own value is the address wanted, so the operand is lowered as an ordinary
    // value and nothing is loaded through it.
    if (un->op == UnaryOp::Deref) return lower_expr(*un->operand);
    return common::err(sem("expression is not an lvalue", e.span));
  }
  if (kind.is<ExprKind::Index>()) {
    auto a = element_address(e);
    if (!a) return common::err(std::move(a).error());
    return a->first;
  }
  if (kind.is<ExprKind::Member>() || kind.is<ExprKind::PtrMember>()) {
    auto a = member_address(e);
    if (!a) return common::err(std::move(a).error());
    return a->first;
  }
  return common::err(sem("expression is not an lvalue", e.span));
}

// Both operands need a recorded type for a swap; if either lacks one, the written order stands.
bool IrBuilder::index_operands_swapped(const ExprKind::Index& ix) {
  auto is_int_typed = [&](const Expr& x) { return x.ty && resolve_typedef(*x.ty).kind.is<TypeKind::Int>(); };
  auto is_ptr_typed = [&](const Expr& x) {
    if (!x.ty) return false;
    const auto& k = resolve_typedef(*x.ty).kind;
    return k.is<TypeKind::Pointer>() || k.is<TypeKind::Array>();
  };
  return is_int_typed(*ix.array) && is_ptr_typed(*ix.index);
}

// The expression must be an Index, since the cast result is used unchecked. For a 4-byte element
// and index 3, the code multiplies 3 by 4 and adds 12 to the base.
common::Res<std::pair<Operand, IrType>> IrBuilder::element_address(const Expr& e) {
  const auto* ix = e.kind.as<ExprKind::Index>();
  const Expr* arr = ix->array.get();
  const Expr* idx = ix->index.get();
  // C allows the operands the other way round: i[p] is p[i].
  if (index_operands_swapped(*ix)) std::swap(arr, idx);
  IrType elem = get_index_element_type(*arr);
  uint64_t size = elem.size();
  auto base = get_array_base_addr(*arr);
  if (!base) return common::err(std::move(base).error());
  auto i = lower_typed(*idx);
  if (!i) return common::err(std::move(i).error());
  // The index widens by its own signedness before scaling (p[-1] works).
  Operand wide = convert_value(*i, IrType::I64{}, i->is_unsigned);
  Value m = emit_value(InstructionKind::BinOp{BinOpKind::Mul, IrType::I64{}, wide, Operand::int_(int64_t(size))});
  Value a = emit_value(InstructionKind::BinOp{BinOpKind::Add, IrType::I64{}, *base, Operand(m)});
  return std::make_pair(Operand(a), std::move(elem));
}

// Accepts only Member or PtrMember. The returned field points into a layout held by the builder,
// so it must not be kept across a change of type names, after which find_field may rebuild that
// layout. For a bit-field the address is that of its 32-bit unit: widths 3 and 5 in a row share
// one offset and differ in their starting bits, 0 and 3.
common::Res<std::pair<Operand, const FieldInfo*>> IrBuilder::member_address(const Expr& e) {
  if (const auto* mem = e.kind.as<ExprKind::Member>()) {
    // The object may be any struct or union value, such as (a = b).m or
    // (0, s).m: its value is the address of an object holding it.
    auto p = lower_expr(*mem->object);
    if (!p) return common::err(std::move(p).error());
    if (!mem->object->ty) return common::err(sem("member object has no type", mem->object->span));
    const FieldInfo* f = find_field(*mem->object->ty, mem->field);
    if (!f) return common::err(sem("no member '" + mem->field + "'", e.span));
    Value addr = emit_value(InstructionKind::BinOp{BinOpKind::Add, IrType::I64{}, *p, Operand::int_(int64_t(f->offset))});
    return std::make_pair(Operand(addr), f);
  }
  const auto* mem = e.kind.as<ExprKind::PtrMember>();
  auto p = lower_expr(*mem->object);
  if (!p) return common::err(std::move(p).error());
  if (!mem->object->ty) return common::err(sem("ptr member object has no type", mem->object->span));
  const auto* ptr = resolve_typedef(*mem->object->ty).kind.as<TypeKind::Pointer>();
  if (!ptr) return common::err(sem("'->' operator requires pointer to struct/union", e.span));
  const FieldInfo* f = find_field(*ptr->pointee, mem->field);
  if (!f) return common::err(sem("no member '" + mem->field + "'", e.span));
  Operand addr = *p;
  // A first member or a union member sits at offset 0, so the pointer value serves as the address
  // without an add.
  if (f->offset != 0)
    addr = Operand(emit_value(InstructionKind::BinOp{BinOpKind::Add, IrType::I64{}, addr, Operand::int_(int64_t(f->offset))}));
  return std::make_pair(std::move(addr), f);
}

common::Res<Operand> IrBuilder::get_array_base_addr(const Expr& e) {
  if (const auto* id = e.kind.as<ExprKind::Ident>()) {
    if (auto it = locals.find(id->name); it != locals.end()) {
      const LocalVar& lv = it->second;
      // A pointer variable's slot holds the address of the elements, so it is loaded; an array's
      // slot is itself where the elements start.
      if (lv.ty->is<IrType::Ptr>()) return Operand(emit_value(InstructionKind::Load{*lv.ty, Operand(lv.slot)}));
      return Operand(lv.slot);
    }
    if (auto it = globals.find(id->name); it != globals.end()) {
      IrType ty = it->second.ty;
      Value a = emit_value(InstructionKind::GlobalAddr{id->name.str()});
      if (ty.is<IrType::Ptr>()) return Operand(emit_value(InstructionKind::Load{ty, Operand(a)}));
      return Operand(a);
    }
  }
  return lower_expr(e);
}

// Names are looked up in the same order as in get_lvalue_addr, so that the type and the address
// describe the same object.
IrType IrBuilder::get_lvalue_type(const Expr& e) {
  if (const auto* id = e.kind.as<ExprKind::Ident>()) {
    if (auto it = locals.find(id->name); it != locals.end()) return *it->second.ty;
    // A global is read and written with its own type, like a local.
    if (auto it = globals.find(id->name); it != globals.end()) return it->second.ty;
    return IrType::I32{};
  }
  if (const auto* un = e.kind.as<ExprKind::Unary>(); un && un->op == UnaryOp::Deref) {
    const Expr& p = *un->operand;
    if (p.ty) {
      // An array operand designates its first element.
      const auto& k = resolve_typedef(*p.ty).kind;
      // For int m[2][3], the type of *m is the row, an array of three ints.
      if (const auto* a = k.as<TypeKind::Array>()) return lower_type(*a->element);
    }
    return get_deref_element_type(p);
  }
  if (const auto* ix = e.kind.as<ExprKind::Index>()) return get_index_element_type(*ix->array);
  if (e.ty) return lower_type(*e.ty);
  return IrType::I32{};
}

}  // namespace ir::builder
