// Instruction selection: one IR instruction into RISC-V 64 lines, then the
// store of its result to its slot.

#include "codegen/model.h"
#include "codegen/select.h"
#include "codegen/riscv64/codegen.h"

namespace codegen::riscv64 {

namespace ir = ::ir::ir;

using ir::CmpPredicate;
using ir::Instruction;
using ir::InstructionKind;
using ir::IrType;
using ir::Operand;
using model::narrow_size;
using model::op_width;
using model::scalar_size;

namespace {

// Sizes other than 1, 2 and 4 fall through to ld, so the size has to be checked beforehand;
// generate_instruction does that with scalar_size before it calls select_load.
std::string_view load_mnemonic(uint64_t size) {
  // One and two bytes zero-extend, four sign-extend: the values every other
  // target's loads leave, which later instructions extend to their width.
  return size == 1 ? "lbu" : size == 2 ? "lhu" : size == 4 ? "lw" : "ld";
}

// A narrow store writes just the low bytes of t0, so the callers need not clear or extend the
// upper bits first.
std::string_view store_mnemonic(uint64_t size) { return size == 1 ? "sb" : size == 2 ? "sh" : size == 4 ? "sw" : "sd"; }

}  // namespace

// Runs after the selection methods, which leave their value in t0 or ft0 (a0 or fa0 after a call).
// An instruction without a result, or one whose result has no entry in values, gets no line. A far
// slot offset is formed in t6, so the value survives until it is stored.
inline void RiscvCodegen::store_result(const Instruction& inst, bool is_float, bool from_call) {
  if (!inst.result) return;
  const ValueEntry* e = values.find(inst.result->id);
  if (!e) return;
  // By [from_call][is_float], kept in read-only data so that a line copies
  // its pieces from there.
  static constexpr asm_::Piece kStore[2] = {"sd", "fsd"};
  static constexpr asm_::Piece kReg[2][2] = {{"t0", "ft0"}, {"a0", "fa0"}};
  output.inst2_pieces(kStore[is_float], kReg[from_call][is_float], mem(e->offset, "s0").view());
}

// An alloca's address is s0 plus a known offset, so it costs no instruction here. Any other
// pointer is loaded into t1, which must then stay untouched until the access is written.
RiscvCodegen::Address RiscvCodegen::access_address(const Operand& ptr) {
  if (auto* v = ptr.as_value()) {
    if (const ValueEntry* e = values.find(v->id); e && e->kind == ValueEntry::Alloca) {
      return Address{true, e->offset};
    }
  }
  load_operand(ptr, "t1");
  return Address{false, 0};
}

// Pieces travel through t0. At most one side may be a pointer address, because address_text bases
// every such address on t1. The sign-extending loads do no harm: the store writes back the same n
// bytes and drops the rest.
void RiscvCodegen::copy_bytes(const Address& src, const Address& dst, uint64_t size) {
  model::for_each_copy_piece(size, [&](uint64_t done, uint64_t n) {
    int64_t d = static_cast<int64_t>(done);
    output.inst2(n == 8 ? "ld" : n == 4 ? "lw" : n == 2 ? "lh" : "lb", "t0", address_text(src, d));
    output.inst2(store_mnemonic(n), "t0", address_text(dst, d));
  });
}

// The low n bytes of chunk are what reaches memory. t1 is left alone, so a dst behind a pointer
// stays valid for the next piece.
void RiscvCodegen::store_constant_piece(const Address& dst, int64_t o, uint64_t n, uint64_t chunk) {
  output.inst2("li", "t0", asm_::ShortText().add(static_cast<int64_t>(chunk)));
  output.inst2(store_mnemonic(n), "t0", address_text(dst, o));
}

// Slots hold floats as doubles, so the value goes down to single and back up: 0.1 becomes about
// 0.100000001490116.
void RiscvCodegen::round_result_to_single() {
  output.inst2("fcvt.s.d", "ft0", "ft0");
  output.inst2("fcvt.d.s", "ft0", "ft0");
}

// The single case converts straight from the integer so that it rounds once. Through a double,
// 2^54 + 2^30 + 1 would first become 2^54 + 2^30, a tie that then rounds to 2^54 instead of 2^54 +
// 2^31.
void RiscvCodegen::int_to_float_result(bool single) {
  if (single) {
    output.inst2("fcvt.s.l", "ft0", "t0");
    output.inst2("fcvt.d.s", "ft0", "ft0");
  } else {
    output.inst2("fcvt.d.l", "ft0", "t0");
  }
}

void RiscvCodegen::select_load(const InstructionKind::Load& load) {
  if (load.ty.is<IrType::F64>()) {
    // access_address and address_text may write lines of their own; as arguments they run before
    // inst2, so those lines precede the load.
    output.inst2("fld", "ft0", address_text(access_address(load.ptr)));
    return;
  }
  if (load.ty.is<IrType::F32>()) {
    output.inst2("flw", "ft0", address_text(access_address(load.ptr)));
    output.inst2("fcvt.d.s", "ft0", "ft0");
    return;
  }
  output.inst2(load_mnemonic(model::type_size(load.ty)), "t0", address_text(access_address(load.ptr)));
}

common::Res<common::Unit> RiscvCodegen::select_store(const InstructionKind::Store& store) {
  if (model::is_float_type(store.ty)) {
    // The value is loaded before the address is formed: the address may be 0(t6), and loading a
    // value can overwrite t6.
    load_float_operand(store.value, "ft0");
    if (store.ty.is<IrType::F32>()) {
      output.inst2("fcvt.s.d", "ft0", "ft0");
      output.inst2("fsw", "ft0", address_text(access_address(store.ptr)));
    } else {
      output.inst2("fsd", "ft0", address_text(access_address(store.ptr)));
    }
    return common::Unit{};
  }
  uint64_t size = model::type_size(store.ty);
  if (!scalar_size(size)) return store_memory_value(store);
  // A floating value stored to an integer type is truncated here.
  load_int(store.value, "t0");
  output.inst2(store_mnemonic(size), "t0", address_text(access_address(store.ptr)));
  return common::Unit{};
}

common::Res<common::Unit> RiscvCodegen::select_binop(const InstructionKind::BinOp& b) {
  if (model::is_float_type(b.ty)) {
    static constexpr std::string_view kOps[] = {"fadd.d", "fsub.d", "fmul.d", "fdiv.d"};
    auto k = float_operation(b.op);
    if (!k) return common::err(std::move(k).error());
    // Only the right operand is needed. fneg.d flips the sign bit, so 0.0 becomes -0.0, where 0.0
    // - 0.0 would give +0.0.
    if (is_negation(b)) {
      load_float_operand(b.rhs, "ft0");
      output.inst2("fneg.d", "ft0", "ft0");
      return common::Unit{};
    }
    load_float_operand(b.lhs, "ft0");
    load_float_operand(b.rhs, "ft1");
    output.inst3(kOps[*k], "ft0", "ft0", "ft1");
    return common::Unit{};
  }
  // The word forms work on the low 32 bits and sign-extend the result: 2147483647 + 1 under addw
  // gives -2147483648.
  bool word = op_width(b.ty) == 4;
  load_int(b.lhs, "t0");
  load_int(b.rhs, "t1");
  // Upper bits left in a register would change the result of some operations, so the operands are
  // first cut to their own width: with one unsigned byte, 0x1ff becomes 0xff.
  if (const auto n = model::narrow_operands(b.ty, b.op); n.bytes) {
    extend("t0", n.bytes, !n.is_signed);
    if (n.rhs) extend("t1", n.bytes, !n.is_signed);
  }
  // Both tables are indexed by the numeric value of b.op, so their order must follow that
  // enumeration. RV64 has no word forms of and, or and xor, hence the same names in both.
  static constexpr std::string_view kWide[] = {"add", "sub", "mul", "div",  "divu", "rem", "remu",
                                               "and", "or",  "xor", "sll",  "sra",  "srl"};
  static constexpr std::string_view kWord[] = {"addw", "subw", "mulw", "divw", "divuw", "remw", "remuw",
                                               "and",  "or",   "xor",  "sllw", "sraw",  "srlw"};
  auto op = static_cast<std::size_t>(b.op);
  output.inst3(word ? kWord[op] : kWide[op], "t0", "t0", "t1");
  return common::Unit{};
}

void RiscvCodegen::select_icmp(const InstructionKind::ICmp& c) {
  if (model::is_float_type(c.ty)) {
    load_float_operand(c.lhs, "ft0");
    load_float_operand(c.rhs, "ft1");
    // An unordered pair (a NaN operand) is unequal and neither less nor
    // greater, which feq, flt and fle give directly.
    switch (c.pred) {
      case CmpPredicate::Eq: output.inst3("feq.d", "t0", "ft0", "ft1"); break;
      case CmpPredicate::Ne:
        output.inst3("feq.d", "t0", "ft0", "ft1");
        output.inst3("xori", "t0", "t0", "1");
        break;
      case CmpPredicate::Slt:
      case CmpPredicate::Ult: output.inst3("flt.d", "t0", "ft0", "ft1"); break;
      case CmpPredicate::Sle:
      case CmpPredicate::Ule: output.inst3("fle.d", "t0", "ft0", "ft1"); break;
      case CmpPredicate::Sgt:
      // Swapping the operands keeps NaN right: inverting fle.d would make an unordered pair
      // "greater".
      case CmpPredicate::Ugt: output.inst3("flt.d", "t0", "ft1", "ft0"); break;
      case CmpPredicate::Sge:
      case CmpPredicate::Uge: output.inst3("fle.d", "t0", "ft1", "ft0"); break;
    }
    return;
  }
  load_int(c.lhs, "t0");
  load_int(c.rhs, "t1");
  // Narrower operands are compared as their own width's values.
  bool is_unsigned = c.pred >= CmpPredicate::Ult;
  // A narrow_size of 0 means the full four bytes. The extension decides the outcome: the byte 0xff
  // counts as -1 in a signed comparison and as 255 in an unsigned one.
  if (op_width(c.ty) == 4) {
    uint64_t n = narrow_size(c.ty);
    if (!n) n = 4;
    extend("t0", n, is_unsigned);
    extend("t1", n, is_unsigned);
  }
  switch (c.pred) {
    case CmpPredicate::Eq:
      output.inst3("sub", "t0", "t0", "t1");
      output.inst2("seqz", "t0", "t0");
      break;
    case CmpPredicate::Ne:
      output.inst3("sub", "t0", "t0", "t1");
      output.inst2("snez", "t0", "t0");
      break;
    case CmpPredicate::Slt: output.inst3("slt", "t0", "t0", "t1"); break;
    case CmpPredicate::Sle:
      // a <= b is computed as not (b < a): for 3 and 3, slt gives 0 and xori turns it into 1.
      output.inst3("slt", "t0", "t1", "t0");
      output.inst3("xori", "t0", "t0", "1");
      break;
    case CmpPredicate::Sgt: output.inst3("slt", "t0", "t1", "t0"); break;
    case CmpPredicate::Sge:
      output.inst3("slt", "t0", "t0", "t1");
      output.inst3("xori", "t0", "t0", "1");
      break;
    case CmpPredicate::Ult: output.inst3("sltu", "t0", "t0", "t1"); break;
    case CmpPredicate::Ule:
      output.inst3("sltu", "t0", "t1", "t0");
      output.inst3("xori", "t0", "t0", "1");
      break;
    case CmpPredicate::Ugt: output.inst3("sltu", "t0", "t1", "t0"); break;
    case CmpPredicate::Uge:
      output.inst3("sltu", "t0", "t0", "t1");
      output.inst3("xori", "t0", "t0", "1");
      break;
  }
}

// Arguments are placed before any line is written, so a placement error leaves no partial call
// behind.
common::Res<common::Unit> RiscvCodegen::select_call(const InstructionKind::Call& call) {
  auto placed = place_call_arguments(call);
  if (!placed) return common::err(std::move(placed).error());
  const std::vector<model::ArgPlace>& args = call_args_;
  const int64_t stack = 8 * static_cast<int64_t>(placed->stacked);
  // Rounded up because the ABI keeps sp 16-byte aligned: three stacked arguments take 24 bytes and
  // reserve 32. Slots are addressed from s0, so moving sp does not disturb operand loads.
  int64_t area = (stack + 15) / 16 * 16;
  if (area) emit_addi("sp", "sp", -area);
  // Stack arguments first: loading them uses t0 and ft0, which must not
  // disturb an argument register already loaded.
  for (const auto& a : args) {
    if (a.reg >= 0) continue;
    if (a.is_float) {
      load_float_operand(*a.op, "ft0");
      if (a.single) {
        output.inst2("fcvt.s.d", "ft0", "ft0");
        output.inst2("fsw", "ft0", mem(a.stack, "sp"));
      } else {
        output.inst2("fsd", "ft0", mem(a.stack, "sp"));
      }
    } else {
      load_operand(*a.op, "t0");
      const model::ValueType* t = type_of(*a.op);
      if (t && !t->is_pointer() && t->size() == 4) output.inst2("sext.w", "t0", "t0");
      output.inst2("sd", "t0", mem(a.stack, "sp"));
    }
  }
  // Loading an argument uses only t0, t6 and ft0 as scratch, none of them an argument register, so
  // those already filled survive.
  for (const auto& a : args) {
    if (a.reg < 0) continue;
    if (a.float_reg) {
      std::string_view freg = kFloatArgRegs[a.reg];
      load_float_operand(*a.op, freg);
      if (a.single) output.inst2("fcvt.s.d", freg, freg);
      continue;
    }
    std::string_view reg = kIntArgRegs[a.reg];
    // A floating argument in an integer register travels as its bits, not converted: the double
    // 1.0 arrives as 0x3ff0000000000000.
    if (a.is_float) {
      load_float_operand(*a.op, "ft0");
      if (a.single) {
        output.inst2("fcvt.s.d", "ft0", "ft0");
        output.inst2("fmv.x.w", reg, "ft0");
      } else {
        output.inst2("fmv.x.d", reg, "ft0");
      }
      continue;
    }
    load_operand(*a.op, reg);
    // An int argument is sign-extended to 64 bits, as callees may assume.
    const model::ValueType* t = type_of(*a.op);
    if (t && !t->is_pointer() && t->size() == 4) output.inst2("sext.w", reg, reg);
  }
  output.inst1("call", *call.callee);
  if (area) emit_addi("sp", "sp", area);
  // A float result comes back in single precision; values are doubles here.
  if (call.ret_ty.is<IrType::F32>()) output.inst2("fcvt.d.s", "fa0", "fa0");
  return common::Unit{};
}

// The label must match the one load_operand writes for a string value.
void RiscvCodegen::select_string_addr(uint64_t id) { output.inst2("la", "t0", asm_::ShortText().add(".LC").add(id)); }

void RiscvCodegen::select_global_addr(const std::string& name) { output.inst2("la", "t0", name); }

// The operand goes through t1 so that the address already in t0 survives; it is added as it is,
// without scaling.
void RiscvCodegen::add_to_result(const Operand& op) {
  load_operand(op, "t1");
  output.inst3("add", "t0", "t0", "t1");
}

}  // namespace codegen::riscv64

// The walk's dispatch of an instruction, compiled here beside the selection
// it calls.
template common::Res<common::Unit> codegen::model::FunctionWalk<codegen::riscv64::RiscvCodegen>::generate_instruction(
    const ::ir::ir::Instruction&);
