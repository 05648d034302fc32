// Instruction selection: one IR instruction into x86-64 lines, then the
// store of its result to its slot.
#include <limits>

#include "codegen/model.h"
#include "codegen/x86_64/codegen.h"

namespace codegen::x86_64 {

using ::ir::ir::BinOpKind;
using ::ir::ir::CmpPredicate;
using ::ir::ir::Constant;
using ::ir::ir::Instruction;
using ::ir::ir::InstructionKind;
using ::ir::ir::IrType;
using ::ir::ir::Operand;

namespace {

// `typed_inst` for the mnemonics instruction selection uses, without
// building a string: the 32-bit form for width 4, the 64-bit one otherwise.
using asm_::Piece;

// `a` when `c` holds, else `b`: a choice between two literal pieces.
Piece pick(bool c, const Piece& a, const Piece& b) { return c ? a : b; }

Piece typed(uint64_t width, const Piece& l, const Piece& q) { return width == 4 ? l : q; }

constexpr Piece kIntArgRegs[] = {"%rdi", "%rsi", "%rdx", "%rcx", "%r8", "%r9"};
constexpr Piece kXmmArgRegs[] = {"%xmm0", "%xmm1", "%xmm2", "%xmm3", "%xmm4", "%xmm5", "%xmm6", "%xmm7"};

// Operation width of an integer type: 8 for i64 and pointers, else 8 from
// five bytes up and 4 below.
uint64_t op_width(const IrType& t) {
  if (t.is<IrType::I64>() || t.is_pointer()) return 8;
  return model::type_size(t) >= 5 ? 8 : 4;
}

// A type whose values are one or two bytes: computed in 32 bits, so
// operations that read the upper bits need the operands extended first.
uint64_t narrow_size(const IrType& t) {
  if (t.is_pointer()) return 0;
  uint64_t s = model::type_size(t);
  return s == 1 || s == 2 ? s : 0;
}

struct Regs {
  Piece a;
  Piece c;
  Piece r;
  Piece d;
};

constexpr Regs kRegs32{"%eax", "%ecx", "%r10d", "%edx"};
constexpr Regs kRegs64{"%rax", "%rcx", "%r10", "%rdx"};

const Regs& regs_for(uint64_t width) { return width == 4 ? kRegs32 : kRegs64; }

}  // namespace

void Codegen::store_result(const Instruction& inst, bool is_float) {
  if (!inst.result) return;
  const Location* loc = locations.find(inst.result->id);
  if (!loc) return;
  auto* s = std::get_if<Location::Stack>(&loc->v);
  if (!s) return;
  if (is_float) {
    output.inst2_pieces("movsd", "%xmm0", slot_text(s->offset));
  } else {
    output.inst2_pieces("movq", "%rax", slot_text(s->offset));
  }
}

Codegen::Address Codegen::access_address(const Operand& ptr) {
  if (auto* v = ptr.as_value()) {
    if (const ValueInfo* info = value_info.find(v->id)) {
      if (auto* a = std::get_if<ValueInfo::AllocaSlot>(&info->v)) return Address{true, a->offset};
    }
  }
  load_operand_safe(ptr, "%rcx");
  return Address{false, 0};
}

const Piece& Codegen::address_text(const Address& a, int64_t extra) {
  int64_t off = a.offset + extra;
  if (a.frame) return slot_text(off);
  if (off == 0) {
    // The common access through a loaded pointer.
    static constexpr Piece kAtRcx = "(%rcx)";
    return kAtRcx;
  }
  scratch_text_.clear();
  scratch_text_.add(off).add("(%rcx)");
  scratch_piece_ = Piece::of(scratch_text_);
  return scratch_piece_;
}

namespace {

bool scalar_size(uint64_t size) { return size == 1 || size == 2 || size == 4 || size == 8; }

}  // namespace

void Codegen::copy_bytes(const Address& src, const Address& dst, uint64_t size) {
  static constexpr struct {
    uint64_t n;
    Piece mov;
    Piece reg;
  } pieces[] = {{8, "movq", "%rax"}, {4, "movl", "%eax"}, {2, "movw", "%ax"}, {1, "movb", "%al"}};
  uint64_t done = 0;
  for (const auto& p : pieces) {
    while (size - done >= p.n) {
      int64_t d = static_cast<int64_t>(done);
      output.inst2_pieces(p.mov, address_text(src, d), p.reg);
      output.inst2_pieces(p.mov, p.reg, address_text(dst, d));
      done += p.n;
    }
  }
}

void Codegen::load_memory_value(const Instruction& inst, const InstructionKind::Load& load) {
  uint64_t size = model::type_size(load.ty);
  if (size == 0 || !inst.result) return;
  const Location* loc = locations.find(inst.result->id);
  if (!loc || !std::holds_alternative<Location::Stack>(loc->v)) return;
  Address src = access_address(load.ptr);
  copy_bytes(src, Address{true, std::get<Location::Stack>(loc->v).offset}, size);
}

common::Res<common::Unit> Codegen::store_memory_value(const InstructionKind::Store& store) {
  uint64_t size = model::type_size(store.ty);
  if (size == 0) return common::Unit{};
  if (auto* c = store.value.as<Constant>()) {
    // A constant fills the object with its own little-endian bytes, then
    // zeros.
    uint64_t v = 0;
    if (auto* i = c->as<Constant::Int>()) v = static_cast<uint64_t>(i->value);
    Address dst = access_address(store.ptr);
    for (uint64_t o = 0; o < size;) {
      uint64_t room = size - o;
      if (o < 8 && 8 - o < room) room = 8 - o;
      uint64_t n = room >= 8 ? 8 : room >= 4 ? 4 : room >= 2 ? 2 : 1;
      uint64_t chunk = o >= 8 ? 0 : (n == 8 ? v : (v >> (8 * o)) & ((uint64_t{1} << (8 * n)) - 1));
      const auto& [mn, reg] = typed_mov_store(n);
      output.inst2_pieces("movq", imm(static_cast<int64_t>(chunk)), "%rax");
      output.inst2_pieces(mn, reg, address_text(dst, static_cast<int64_t>(o)));
      o += n;
    }
    return common::Unit{};
  }
  const Location* loc = locations.find(store.value.as_value()->id);
  if (!loc || !std::holds_alternative<Location::Stack>(loc->v)) return common::Unit{};
  int64_t src = std::get<Location::Stack>(loc->v).offset;
  const model::ValueType* t = type_of(store.value);
  // A value smaller than the stored type has no bytes for the rest.
  if (!t || t->size() < size) {
    return common::err(error("cannot store a value of type " + (t ? t->text() : std::string("unknown")) + " as " +
                             store.ty.text()));
  }
  Address dst = access_address(store.ptr);
  copy_bytes(Address{true, src}, dst, size);
  return common::Unit{};
}

common::Res<common::Unit> Codegen::select_load(const InstructionKind::Load& load) {
  if (load.ty.is<IrType::F64>()) {
    output.inst2_pieces("movsd", address_text(access_address(load.ptr)), "%xmm0");
    return common::Unit{};
  }
  if (load.ty.is<IrType::F32>()) {
    output.inst2_pieces("cvtss2sd", address_text(access_address(load.ptr)), "%xmm0");
    return common::Unit{};
  }
  uint64_t size = model::type_size(load.ty);
  const auto& [mn, reg] = typed_mov_load(size);
  output.inst2_pieces(mn, address_text(access_address(load.ptr)), reg);
  return common::Unit{};
}

common::Res<common::Unit> Codegen::select_store(const InstructionKind::Store& store) {
  if (model::is_float_type(store.ty)) {
    load_float_operand(store.value, "%xmm0");
    if (store.ty.is<IrType::F32>()) {
      output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
      output.inst2_pieces("movss", "%xmm0", address_text(access_address(store.ptr)));
    } else {
      output.inst2_pieces("movsd", "%xmm0", address_text(access_address(store.ptr)));
    }
    return common::Unit{};
  }
  uint64_t size = model::type_size(store.ty);
  if (!scalar_size(size)) return store_memory_value(store);
  load_int_operand(store.value, "%rax");
  const auto& [mn, reg] = typed_mov_store(size);
  output.inst2_pieces(mn, reg, address_text(access_address(store.ptr)));
  return common::Unit{};
}

common::Res<common::Unit> Codegen::select_binop(const InstructionKind::BinOp& b) {
  if (model::is_float_type(b.ty)) {
    Piece fop;
    switch (b.op) {
      case BinOpKind::Add: fop = "addsd"; break;
      case BinOpKind::Sub: fop = "subsd"; break;
      case BinOpKind::Mul: fop = "mulsd"; break;
      case BinOpKind::SDiv:
      case BinOpKind::UDiv: fop = "divsd"; break;
      default:
        return common::err(error(std::string("floating-point '") + ::ir::ir::binop_text(b.op) + "' is not supported"));
    }
    load_float_operand(b.lhs, "%xmm0");
    load_float_operand(b.rhs, "%xmm1");
    output.inst2_pieces(fop, "%xmm1", "%xmm0");
    return common::Unit{};
  }
  uint64_t w = op_width(b.ty);
  const Regs& g = regs_for(w);
  Piece mov = typed(w, "movl", "movq");
  load_int_operand(b.lhs, "%rax");
  output.inst2_pieces(mov, g.a, g.r);
  load_int_operand(b.rhs, "%rcx");
  output.inst2_pieces(mov, g.r, g.a);

  // One- and two-byte operands sit in 32-bit registers with whatever their
  // producer left above them; division and right shifts read those bits.
  uint64_t narrow = narrow_size(b.ty);
  bool sign_ops = b.op == BinOpKind::SDiv || b.op == BinOpKind::SRem || b.op == BinOpKind::AShr;
  bool zero_ops = b.op == BinOpKind::UDiv || b.op == BinOpKind::URem || b.op == BinOpKind::LShr;
  bool is_shift = b.op == BinOpKind::AShr || b.op == BinOpKind::LShr;
  if (narrow && (sign_ops || zero_ops)) {
    if (sign_ops) {
      output.inst2_pieces(pick(narrow == 1, "movsbq", "movswq"), pick(narrow == 1, "%al", "%ax"), "%rax");
      if (!is_shift) output.inst2_pieces(pick(narrow == 1, "movsbq", "movswq"), pick(narrow == 1, "%cl", "%cx"), "%rcx");
    } else {
      output.inst2_pieces(pick(narrow == 1, "movzbl", "movzwl"), pick(narrow == 1, "%al", "%ax"), "%eax");
      if (!is_shift) output.inst2_pieces(pick(narrow == 1, "movzbl", "movzwl"), pick(narrow == 1, "%cl", "%cx"), "%ecx");
    }
  }

  auto alu = [&](const Piece& l, const Piece& q) { output.inst2_pieces(typed(w, l, q), g.c, g.a); };
  switch (b.op) {
    case BinOpKind::Add: alu("addl", "addq"); break;
    case BinOpKind::Sub: alu("subl", "subq"); break;
    case BinOpKind::Mul: alu("imull", "imulq"); break;
    case BinOpKind::And: alu("andl", "andq"); break;
    case BinOpKind::Or: alu("orl", "orq"); break;
    case BinOpKind::Xor: alu("xorl", "xorq"); break;
    case BinOpKind::Shl: output.inst2_pieces(typed(w, "shll", "shlq"), "%cl", g.a); break;
    case BinOpKind::AShr: output.inst2_pieces(typed(w, "sarl", "sarq"), "%cl", g.a); break;
    case BinOpKind::LShr: output.inst2_pieces(typed(w, "shrl", "shrq"), "%cl", g.a); break;
    case BinOpKind::SDiv:
    case BinOpKind::SRem:
      output.inst_pieces(pick(w == 4, "cltd", "cqto"));
      output.inst1_pieces(typed(w, "idivl", "idivq"), g.c);
      if (b.op == BinOpKind::SRem) output.inst2_pieces(mov, g.d, g.a);
      break;
    case BinOpKind::UDiv:
    case BinOpKind::URem:
      output.inst2_pieces(typed(w, "xorl", "xorq"), g.d, g.d);
      output.inst1_pieces(typed(w, "divl", "divq"), g.c);
      if (b.op == BinOpKind::URem) output.inst2_pieces(mov, g.d, g.a);
      break;
  }
  return common::Unit{};
}

void Codegen::select_icmp(const InstructionKind::ICmp& c) {
  if (model::is_float_type(c.ty)) {
    load_float_operand(c.lhs, "%xmm0");
    load_float_operand(c.rhs, "%xmm1");
    // ucomisd flags an unordered pair (a NaN operand) as ZF = PF = CF = 1.
    // Equality also needs PF clear; an ordered "less" is taken as the
    // swapped "above", which is false when unordered.
    switch (c.pred) {
      case CmpPredicate::Eq:
      case CmpPredicate::Ne: {
        bool eq = c.pred == CmpPredicate::Eq;
        output.inst2_pieces("ucomisd", "%xmm1", "%xmm0");
        output.inst1_pieces(pick(eq, "sete", "setne"), "%al");
        output.inst1_pieces(pick(eq, "setnp", "setp"), "%cl");
        output.inst2_pieces("movzbq", "%al", "%rax");
        output.inst2_pieces("movzbq", "%cl", "%rcx");
        output.inst2_pieces(pick(eq, "andq", "orq"), "%rcx", "%rax");
        return;
      }
      case CmpPredicate::Slt:
      case CmpPredicate::Ult:
      case CmpPredicate::Sle:
      case CmpPredicate::Ule: {
        bool strict = c.pred == CmpPredicate::Slt || c.pred == CmpPredicate::Ult;
        output.inst2_pieces("ucomisd", "%xmm0", "%xmm1");
        output.inst1_pieces(pick(strict, "seta", "setae"), "%al");
        break;
      }
      default: {
        bool strict = c.pred == CmpPredicate::Sgt || c.pred == CmpPredicate::Ugt;
        output.inst2_pieces("ucomisd", "%xmm1", "%xmm0");
        output.inst1_pieces(pick(strict, "seta", "setae"), "%al");
        break;
      }
    }
    output.inst2_pieces("movzbq", "%al", "%rax");
    return;
  }
  uint64_t w = op_width(c.ty);
  const Regs& g = regs_for(w);
  Piece mov = typed(w, "movl", "movq");
  // One- and two-byte operands are compared as their own width's values.
  uint64_t narrow = narrow_size(c.ty);
  bool is_signed = c.pred == CmpPredicate::Slt || c.pred == CmpPredicate::Sle || c.pred == CmpPredicate::Sgt ||
                   c.pred == CmpPredicate::Sge;
  auto extend = [&](const Piece& r8, const Piece& r16, const Piece& r32, const Piece& r64) {
    if (!narrow) return;
    if (is_signed) {
      output.inst2_pieces(pick(narrow == 1, "movsbq", "movswq"), pick(narrow == 1, r8, r16), r64);
    } else {
      output.inst2_pieces(pick(narrow == 1, "movzbl", "movzwl"), pick(narrow == 1, r8, r16), r32);
    }
  };
  load_int_operand(c.lhs, "%rax");
  extend("%al", "%ax", "%eax", "%rax");
  output.inst2_pieces(mov, g.a, g.r);
  load_int_operand(c.rhs, "%rcx");
  extend("%cl", "%cx", "%ecx", "%rcx");
  output.inst2_pieces(typed(w, "cmpl", "cmpq"), g.c, g.r);
  Piece set = "sete";
  switch (c.pred) {
    case CmpPredicate::Eq: set = "sete"; break;
    case CmpPredicate::Ne: set = "setne"; break;
    case CmpPredicate::Slt: set = "setl"; break;
    case CmpPredicate::Sle: set = "setle"; break;
    case CmpPredicate::Sgt: set = "setg"; break;
    case CmpPredicate::Sge: set = "setge"; break;
    case CmpPredicate::Ult: set = "setb"; break;
    case CmpPredicate::Ule: set = "setbe"; break;
    case CmpPredicate::Ugt: set = "seta"; break;
    case CmpPredicate::Uge: set = "setae"; break;
  }
  output.inst1_pieces(set, "%al");
  output.inst2_pieces("movzbq", "%al", "%rax");
}

common::Res<common::Unit> Codegen::select_call(const InstructionKind::Call& call) {
  // Aggregates beyond 8 bytes travel in memory under the platform's
  // convention, which this back end does not implement.
  if (model::is_memory_value(call.ret_ty)) {
    return common::err(error("calling '" + call.callee + "' with a " + std::to_string(call.ret_ty.size()) +
                             "-byte return value is not supported"));
  }
  for (const auto& op : call.args) {
    const model::ValueType* t = type_of(op);
    if (t && !t->is_pointer() && t->size() > 8) {
      return common::err(error("passing a " + std::to_string(t->size()) + "-byte argument to '" + call.callee +
                               "' is not supported"));
    }
  }
  std::vector<CallArg>& args = call_args_;
  args.clear();
  std::size_t ints = 0, floats = 0, n = 0;
  for (const auto& op : call.args) {
    bool f = is_float_operand(op);
    const model::ValueType* t = type_of(op);
    bool single = t && t->is_f32();
    const Piece* reg = nullptr;
    if (f && floats < 8) reg = &kXmmArgRegs[floats++];
    else if (!f && ints < 6) reg = &kIntArgRegs[ints++];
    if (!reg) ++n;
    args.push_back(CallArg{&op, f, single, reg});
  }
  if (n > static_cast<std::size_t>(model::kMaxFrame / 8)) return common::err(error("stack frame too large"));
  if (n % 2 == 1) output.inst2_pieces("subq", "$8", "%rsp");
  // The stack arguments are pushed last one first.
  for (std::size_t j = args.size(); j-- > 0;) {
    const CallArg& a = args[j];
    if (a.reg) continue;
    if (a.is_float) {
      load_float_operand(*a.op, "%xmm0");
      output.inst2_pieces("subq", "$8", "%rsp");
      if (a.single) {
        // A float argument is its 4-byte value in the low half of the word.
        output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
        output.inst2_pieces("movss", "%xmm0", "(%rsp)");
      } else {
        output.inst2_pieces("movsd", "%xmm0", "(%rsp)");
      }
    } else {
      load_operand_safe(*a.op, "%rax");
      output.inst1_pieces("pushq", "%rax");
    }
  }
  for (const auto& a : args) {
    if (!a.reg) continue;
    if (a.is_float) {
      load_float_operand(*a.op, *a.reg);
      if (a.single) output.inst2_pieces("cvtsd2ss", *a.reg, *a.reg);
    } else {
      load_operand_safe(*a.op, *a.reg);
    }
  }
  if (floats > 0) output.inst2_pieces("movq", imm(static_cast<int64_t>(floats)), "%rax");
  else output.inst2_pieces("xorq", "%rax", "%rax");
  output.inst1("call", call.callee);
  int64_t b = 8 * static_cast<int64_t>(n % 2 == 1 ? n + 1 : n);
  if (b != 0) output.inst2_pieces("addq", imm(b), "%rsp");
  // A float result comes back in single precision; values are doubles here.
  if (call.ret_ty.is<IrType::F32>()) output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
  return common::Unit{};
}

void Codegen::int_to_double(const model::ValueType* from, bool zero_extend, bool to_single, std::optional<int64_t> known) {
  uint64_t size = from ? (from->is_pointer() ? 8 : from->size()) : 8;
  // A 64-bit integer beyond 2^53 would be rounded twice on its way to a
  // float through a double; it is rounded straight to single precision.
  constexpr int64_t kExact = int64_t{1} << 53;
  if (to_single && size == 8 && !(known && *known >= -kExact && *known <= kExact)) {
    output.inst2_pieces("cvtsi2ssq", "%rax", "%xmm0");
    output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
    return;
  }
  if (size == 1) output.inst2_pieces(pick(zero_extend, "movzbl", "movsbq"), "%al", pick(zero_extend, "%eax", "%rax"));
  else if (size == 2) output.inst2_pieces(pick(zero_extend, "movzwl", "movswq"), "%ax", pick(zero_extend, "%eax", "%rax"));
  else if (size == 3 || size == 4) {
    if (zero_extend) output.inst2_pieces("movl", "%eax", "%eax");
    else output.inst2_pieces("movslq", "%eax", "%rax");
  }
  output.inst2_pieces("cvtsi2sdq", "%rax", "%xmm0");
  if (to_single) {
    output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
    output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
  }
}

bool Codegen::convert(const Operand& value, const IrType& to, bool zero_extend) {
  bool from_float = is_float_operand(value);
  bool to_float = model::is_float_type(to);
  if (from_float) {
    load_float_operand(value, "%xmm0");
    if (!to_float) {
      output.inst2_pieces("cvttsd2siq", "%xmm0", "%rax");
      return false;
    }
    const model::ValueType* t = type_of(value);
    bool from_single = t && t->is_f32();
    if (to.is<IrType::F32>() && !from_single) {
      // Rounded to single precision, then held as a double again.
      output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
      output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
    }
    return true;
  }
  if (to_float) {
    if (auto* c = value.as<Constant>(); c && c->is<Constant::Int>()) {
      // A constant already is its value.
      load_operand_safe(value, "%rax");
      int_to_double(nullptr, false, to.is<IrType::F32>(), value.as_int());
    } else {
      load_operand_safe(value, "%rax");
      int_to_double(type_of(value), zero_extend, to.is<IrType::F32>());
    }
    return true;
  }
  load_operand_safe(value, "%rax");
  return false;
}

common::Res<common::Unit> Codegen::generate_instruction(const Instruction& inst) {
  using K = InstructionKind;
  const auto& kind = inst.kind;
  bool is_float = false;
  switch (kind.tag()) {
    case 0:  // Alloca: the frame pass reserved the slot.
      return common::Unit{};
    case 1: {
      const auto& l = *kind.as<K::Load>();
      if (!model::is_float_type(l.ty) && !scalar_size(model::type_size(l.ty))) {
        // Copied straight into its slot; there is nothing in %rax to store.
        load_memory_value(inst, l);
        return common::Unit{};
      }
      auto r = select_load(l);
      if (!r) return r;
      is_float = model::is_float_type(l.ty);
      break;
    }
    case 2:
      return select_store(*kind.as<K::Store>());
    case 3: {
      const auto& b = *kind.as<K::BinOp>();
      auto r = select_binop(b);
      if (!r) return r;
      is_float = model::is_float_type(b.ty);
      break;
    }
    case 4:
      select_icmp(*kind.as<K::ICmp>());
      break;
    case 5: {
      const auto& c = *kind.as<K::Call>();
      auto r = select_call(c);
      if (!r) return r;
      is_float = model::is_float_type(c.ret_ty);
      break;
    }
    case 6: {
      uint64_t id = kind.as<K::StringAddr>()->id;
      output.inst2("leaq", asm_::ShortText().add(".LC").add(id).add("(%rip)"), "%rax");
      if (inst.result) value_info.insert_or_assign(inst.result->id, ValueInfo{ValueInfo::StringAddress{id}});
      break;
    }
    case 7:
      symbol_text_.assign(kind.as<K::GlobalAddr>()->name);
      symbol_text_ += "(%rip)";
      output.inst2("leaq", symbol_text_, "%rax");
      break;
    case 8: {
      const auto& g = *kind.as<K::GetElementPtr>();
      load_operand_safe(g.base, "%rax");
      for (const auto& idx : g.indices) {
        load_operand_safe(idx, "%rcx");
        output.inst2_pieces("addq", "%rcx", "%rax");
      }
      break;
    }
    case 9: {  // SExt
      const auto& c = *kind.as<K::SExt>();
      if (is_float_operand(c.value) || model::is_float_type(c.to_ty)) {
        is_float = convert(c.value, c.to_ty, false);
        break;
      }
      load_operand_safe(c.value, "%rax");
      const model::ValueType* from = type_of(c.value);
      uint64_t src = from ? from->size() : 4;
      uint64_t dst = model::type_size(c.to_ty);
      if (auto* k = c.value.as<Constant>()) {
        // A constant beyond 32 bits is already the full value.
        if (auto* i = k->as<Constant::Int>();
            i && (i->value < std::numeric_limits<int32_t>::min() || i->value > std::numeric_limits<int32_t>::max())) {
          break;
        }
      }
      if (src < dst) {
        if (src == 1) output.inst2_pieces("movsbq", "%al", "%rax");
        else if (src == 2) output.inst2_pieces("movswq", "%ax", "%rax");
        else if (src == 4 && dst == 8) output.inst2_pieces("movslq", "%eax", "%rax");
      }
      break;
    }
    case 10: {  // ZExt
      const auto& c = *kind.as<K::ZExt>();
      if (is_float_operand(c.value) || model::is_float_type(c.to_ty)) {
        is_float = convert(c.value, c.to_ty, true);
        break;
      }
      load_operand_safe(c.value, "%rax");
      const model::ValueType* from = type_of(c.value);
      if (!from) break;
      uint64_t src = from->is_pointer() ? 8 : from->size();
      if (src < model::type_size(c.to_ty)) {
        if (src == 1) output.inst2_pieces("movzbl", "%al", "%eax");
        else if (src == 2) output.inst2_pieces("movzwl", "%ax", "%eax");
        else if (src == 4) output.inst2_pieces("movl", "%eax", "%eax");
      }
      break;
    }
    case 11:
    case 12: {  // Trunc, Bitcast: a copy between integers, else by value.
      const IrType& to = *kind.conversion_type();
      const Operand& v = *kind.conversion_value();
      if (is_float_operand(v) || model::is_float_type(to)) {
        is_float = convert(v, to, false);
      } else {
        load_operand_safe(v, "%rax");
      }
      break;
    }
    case 13:
    case 14:  // PtrToInt, IntToPtr
      load_operand_safe(*kind.conversion_value(), "%rax");
      break;
    case 15: {  // SIToFP
      const auto& c = *kind.as<K::SIToFP>();
      IrType to = model::is_float_type(c.to_ty) ? c.to_ty : IrType(IrType::F64{});
      if (is_float_operand(c.value)) {
        convert(c.value, to, false);
      } else {
        load_operand_safe(c.value, "%rax");
        const model::ValueType* from = type_of(c.value);
        // Constants and untyped values convert from all 64 bits.
        int_to_double(from && !from->is_pointer() && from->size() < 5 ? from : nullptr, false,
                      to.is<IrType::F32>(), c.value.as_int());
      }
      is_float = true;
      break;
    }
    case 16: {  // FPToSI
      const auto& c = *kind.as<K::FPToSI>();
      load_float_operand(c.value, "%xmm0");
      output.inst2_pieces("cvttsd2siq", "%xmm0", "%rax");
      break;
    }
    default:
      break;
  }
  store_result(inst, is_float);
  return common::Unit{};
}

}  // namespace codegen::x86_64
