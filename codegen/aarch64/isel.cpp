// Instruction selection: one IR instruction into AArch64 lines, then the
// store of its result to its slot.

#include "codegen/aarch64/codegen.h"
#include "codegen/model.h"
#include "codegen/select.h"

namespace codegen::aarch64 {

namespace ir = ::ir::ir;

using ir::BinOpKind;
using ir::CmpPredicate;
using ir::Instruction;
using ir::InstructionKind;
using ir::IrType;
using ir::Operand;
using asm_::Piece;
using asm_::pick;
using model::narrow_size;
using model::scalar_size;

// Writes the full 8 bytes whatever the type, since slots hold floats as doubles and integers as a
// whole x register. An instruction without a result, or one whose id has no entry in `values`,
// emits nothing.
inline void Aarch64Codegen::store_result(const Instruction& inst, bool is_float, bool from_call) {
  if (!inst.result) return;
  const ValueEntry* e = values.find(inst.result->id);
  if (!e) return;
  const Piece& reg = is_float ? kD[from_call ? D0 : D16] : kX[from_call ? X0 : X9];
  access("str", reg, SP, e->offset, 8);
}

// The result names either sp with the slot's offset or x10 with offset 0. Because a loaded pointer
// takes x10, a second call for another pointer overwrites the first address.
Aarch64Codegen::Address Aarch64Codegen::access_address(const Operand& ptr) {
  if (const auto* v = ptr.as_value()) {
    if (const ValueEntry* e = values.find(v->id)) {
      if (e->kind == ValueEntry::Alloca) return Address{SP, e->offset};
    }
  }
  // x10 rather than x9, since `select_store` already holds the value to store in x9 at this point.
  load_operand(ptr, X10);
  return Address{X10, 0};
}

// Takes the widest piece that still fits: 15 bytes go as 8 at 0, 4 at 8, 2 at 12 and 1 at 14, and
// a size of 0 emits nothing. Each piece passes through x9, so neither address may be based on it.
void Aarch64Codegen::copy_bytes(const Address& src, const Address& dst, uint64_t size) {
  static constexpr struct {
    uint64_t n;
    Piece load;
    Piece store;
    Piece reg;
  } pieces[] = {{8, "ldr", "str", "x9"}, {4, "ldr", "str", "w9"}, {2, "ldrh", "strh", "w9"}, {1, "ldrb", "strb", "w9"}};
  uint64_t done = 0;
  for (const auto& p : pieces) {
    while (size - done >= p.n) {
      auto d = static_cast<int64_t>(done);
      access(p.load, p.reg, src.base, src.offset + d, p.n);
      access(p.store, p.reg, dst.base, dst.offset + d, p.n);
      done += p.n;
    }
  }
}

void Aarch64Codegen::store_constant_piece(const Address& dst, int64_t o, uint64_t n, uint64_t chunk) {
  const StoreForm& form = typed_store(n);
  // The cast keeps the bits: a chunk of all ones becomes -1. Since x9 is overwritten here, `dst`
  // must not be based on it.
  mov_imm(X9, static_cast<int64_t>(chunk));
  access(form.mnemonic, form.reg, dst.base, dst.offset + o, n);
}

// Narrowing drops the precision a float cannot hold; widening again restores the form every float
// value has in d16 and in its slot.
void Aarch64Codegen::round_result_to_single() {
  output.inst2_pieces("fcvt", "s16", "d16");
  output.inst2_pieces("fcvt", "d16", "s16");
}

void Aarch64Codegen::int_to_float_result(bool single) {
  if (single) {
    // Converts straight to single so that rounding happens once. By way of a double, 2^60 + 2^36 +
    // 1 would first lose the 1, then tie and round down to 2^60, where the direct conversion gives
    // 2^60 + 2^37.
    output.inst2_pieces("scvtf", "s16", "x9");
    output.inst2_pieces("fcvt", "d16", "s16");
  } else {
    output.inst2_pieces("scvtf", "d16", "x9");
  }
}

void Aarch64Codegen::select_load(const InstructionKind::Load& load) {
  if (load.ty.is<IrType::F64>()) {
    Address a = access_address(load.ptr);
    access("ldr", kD[D16], a.base, a.offset, 8);
    return;
  }
  if (load.ty.is<IrType::F32>()) {
    Address a = access_address(load.ptr);
    access("ldr", kS[D16], a.base, a.offset, 4);
    // `store_result` writes d16 as a double, so the loaded single is widened first.
    output.inst2_pieces("fcvt", "d16", "s16");
    return;
  }
  uint64_t size = model::type_size(load.ty);
  Address a = access_address(load.ptr);
  // Bytes and halves arrive zero-extended, words sign-extended.
  access(typed_load(size), size <= 2 ? kW[X9] : kX[X9], a.base, a.offset, size);
}

common::Res<common::Unit> Aarch64Codegen::select_store(const InstructionKind::Store& store) {
  if (model::is_float_type(store.ty)) {
    load_float_operand(store.value, D16);
    Address a = access_address(store.ptr);
    if (store.ty.is<IrType::F32>()) {
      // The low 4 bytes of a double are not its single-precision value, so it is converted before
      // the 4-byte store.
      output.inst2_pieces("fcvt", "s16", "d16");
      access("str", kS[D16], a.base, a.offset, 4);
    } else {
      access("str", kD[D16], a.base, a.offset, 8);
    }
    return common::Unit{};
  }
  uint64_t size = model::type_size(store.ty);
  // Sizes that no single load or store covers are left to the walk's `store_memory_value`.
  if (!scalar_size(size)) return store_memory_value(store);
  load_int_operand(store.value, X9);
  Address a = access_address(store.ptr);
  const StoreForm& form = typed_store(size);
  access(form.mnemonic, form.reg, a.base, a.offset, size);
  return common::Unit{};
}

common::Res<common::Unit> Aarch64Codegen::select_binop(const InstructionKind::BinOp& b) {
  if (model::is_float_type(b.ty)) {
    static constexpr Piece kOps[] = {"fadd", "fsub", "fmul", "fdiv"};
    // The index returned must follow the order of `kOps`; an operation without a floating form
    // ends the selection with an error.
    auto k = float_operation(b.op);
    if (!k) return common::err(std::move(k).error());
    // Only the right operand is loaded. fneg flips the sign bit, so 0.0 becomes -0.0, where
    // subtracting from 0.0 would give +0.0.
    if (is_negation(b)) {
      load_float_operand(b.rhs, D16);
      output.inst1_pieces("fneg", "d16, d16");
      return common::Unit{};
    }
    load_float_operand(b.lhs, D16);
    load_float_operand(b.rhs, D17);
    output.inst1_pieces(kOps[*k], "d16, d16, d17");
    return common::Unit{};
  }
  // Below 8 bytes the w registers are used, and writing w9 clears the top half of x9: a 32-bit -1
  // reaches its slot as 0x00000000FFFFFFFF. Readers must therefore go by the type's width, not by
  // the whole slot.
  bool w = model::op_width(b.ty) == 8;
  load_int_operand(b.lhs, X9);
  load_int_operand(b.rhs, X10);
  // Bits above a narrow operand's width may be stale, and they would change some results. The byte
  // 0xFF divided by 2 must give 0 when signed (-1 / 2) and 127 when unsigned.
  if (const auto n = model::narrow_operands(b.ty, b.op); n.bytes) {
    bool byte = n.bytes == 1;
    const Piece& ext = n.is_signed ? pick<"sxtb", "sxth">(byte) : pick<"uxtb", "uxth">(byte);
    output.inst2_pieces(ext, "w9", "w9");
    if (n.rhs) output.inst2_pieces(ext, "w10", "w10");
  }

  auto alu = [&](const Piece& mn) { output.inst1_pieces(mn, pick<"x9, x9, x10", "w9, w9, w10">(w)); };
  switch (b.op) {
    case BinOpKind::Add: alu("add"); break;
    case BinOpKind::Sub: alu("sub"); break;
    case BinOpKind::Mul: alu("mul"); break;
    case BinOpKind::And: alu("and"); break;
    case BinOpKind::Or: alu("orr"); break;
    case BinOpKind::Xor: alu("eor"); break;
    // Register shifts take the amount modulo the register width, so a 32-bit shift by 33 shifts by
    // 1.
    case BinOpKind::Shl: alu("lsl"); break;
    case BinOpKind::AShr: alu("asr"); break;
    case BinOpKind::LShr: alu("lsr"); break;
    // The divide instructions do not trap: a zero divisor gives 0, and the smallest value divided
    // by -1 gives itself.
    case BinOpKind::SDiv: alu("sdiv"); break;
    case BinOpKind::UDiv: alu("udiv"); break;
    case BinOpKind::SRem:
    case BinOpKind::URem:
      // lhs - (lhs / rhs) * rhs, the quotient in x11.
      output.inst1_pieces(b.op == BinOpKind::SRem ? Piece("sdiv") : Piece("udiv"),
                          pick<"x11, x9, x10", "w11, w9, w10">(w));
      // msub still needs lhs in x9, which is why the quotient went to x11. For -7 and 2 the
      // quotient is -3, and -7 - (-3 * 2) = -1.
      output.inst1_pieces("msub", pick<"x9, x11, x10, x9", "w9, w11, w10, w9">(w));
      break;
  }
  return common::Unit{};
}

void Aarch64Codegen::select_icmp(const InstructionKind::ICmp& c) {
  // By predicate, in the order of CmpPredicate.
  static_assert(static_cast<int>(CmpPredicate::Uge) == 9 && static_cast<int>(CmpPredicate::Slt) == 2);
  auto pred = static_cast<std::size_t>(c.pred);
  // Keeps the index inside both condition tables; a value beyond the last predicate is treated as
  // equality.
  if (pred > 9) pred = 0;
  if (model::is_float_type(c.ty)) {
    // After fcmp an unordered pair (a NaN operand) sets C and V: "mi", "ls",
    // "gt" and "ge" are false for it, "ne" true. The unsigned predicates
    // order doubles like the signed ones.
    static constexpr Piece kCond[] = {"eq", "ne", "mi", "ls", "gt", "ge", "mi", "ls", "gt", "ge"};
    load_float_operand(c.lhs, D16);
    load_float_operand(c.rhs, D17);
    output.inst2_pieces("fcmp", "d16", "d17");
    output.inst2_pieces("cset", "x9", kCond[pred]);
    return;
  }
  static constexpr Piece kCond[] = {"eq", "ne", "lt", "le", "gt", "ge", "lo", "ls", "hi", "hs"};
  bool w = model::op_width(c.ty) == 8;
  load_int_operand(c.lhs, X9);
  load_int_operand(c.rhs, X10);
  // One- and two-byte operands are compared as their own width's values.
  if (uint64_t narrow = narrow_size(c.ty)) {
    // Entries 2 to 5 are the signed orderings. Equality works with either extension as long as
    // both sides get the same one. For bytes 0xFF and 0x01, "less than" holds when signed (-1 < 1)
    // but not when unsigned (255 < 1).
    bool is_signed = pred >= 2 && pred <= 5;
    bool byte = narrow == 1;
    const Piece& ext = is_signed ? pick<"sxtb", "sxth">(byte) : pick<"uxtb", "uxth">(byte);
    output.inst2_pieces(ext, "w9", "w9");
    output.inst2_pieces(ext, "w10", "w10");
  }
  // The w form matters for 32-bit values: a loaded -1 is sign-extended while a computed one has a
  // zero top half, and only the low halves are equal.
  output.inst1_pieces("cmp", pick<"x9, x10", "w9, w10">(w));
  output.inst2_pieces("cset", "x9", kCond[pred]);
}

common::Res<common::Unit> Aarch64Codegen::select_call(const InstructionKind::Call& call) {
  auto placed = place_call_arguments(call);
  if (!placed) return common::err(std::move(placed).error());
  const std::vector<model::ArgPlace>& args = call_args_;
  const std::size_t n = placed->stacked;
  // sp must stay 16-byte aligned, so the 8-byte words are rounded up: 3 words need 24 bytes and
  // take 32, and none take 0.
  int64_t area = (8 * static_cast<int64_t>(n) + 15) / 16 * 16;
  if (area > 0) {
    emit_sub_sp(area);
    // Set only once sp has moved, so operands loaded below still find their slots: with 32 bytes
    // allocated, the slot at 40 is reached at sp + 72.
    sp_bias = area;
  }
  // Stack arguments first, each in its 8-byte word from the new sp up;
  // then the registers, which nothing touches afterwards.
  for (const auto& a : args) {
    if (a.reg >= 0) continue;
    if (a.is_float) {
      load_float_operand(*a.op, D16);
      if (a.single) {
        // A float argument is its 4-byte value in the low half of the word.
        output.inst2_pieces("fcvt", "s16", "d16");
        access("str", kS[D16], SP, a.stack, 4);
      } else {
        access("str", kD[D16], SP, a.stack, 8);
      }
    } else {
      load_operand(*a.op, X9);
      access("str", kX[X9], SP, a.stack, 8);
    }
  }
  for (const auto& a : args) {
    if (a.reg < 0) continue;
    if (a.is_float) {
      // The scratch register defaults to x9, outside x0 to x7, so integer arguments already in
      // place survive.
      load_float_operand(*a.op, static_cast<FReg>(a.reg));
      if (a.single) output.inst2_pieces("fcvt", kS[a.reg], kD[a.reg]);
    } else {
      load_operand(*a.op, static_cast<Reg>(a.reg));
    }
  }
  output.inst1_pieces("bl", std::string_view(*call.callee));
  if (area > 0) {
    // A large adjustment goes through x11, which leaves the result in x0 or d0 intact. The bias
    // must be back to 0 before `store_result` addresses the result's slot.
    emit_add_sp(area);
    sp_bias = 0;
  }
  // A float result comes back in single precision; values are doubles here.
  if (call.ret_ty.is<IrType::F32>()) output.inst2_pieces("fcvt", "d0", "s0");
  return common::Unit{};
}

void Aarch64Codegen::select_string_addr(uint64_t id) {
  asm_::ShortText sym;
  sym.add(".LC").add(id);
  output.inst2_pieces("adrp", "x9", sym.view());
  // adrp yields the label's 4 KiB page and this adds the offset within it: 0x412345 is 0x412000
  // plus 0x345. The temporary text lives until the call ends, so its view stays valid.
  output.inst_operands("add", {"x9", "x9", asm_::ShortText().add(":lo12:").add(sym.view())});
}

void Aarch64Codegen::select_global_addr(const std::string& name) {
  output.inst2_pieces("adrp", "x9", std::string_view(name));
  // A symbol name may be longer than the 56 bytes at which `ShortText` cuts off, so the operand is
  // built in a reused string.
  symbol_text_.assign(":lo12:");
  symbol_text_ += name;
  output.inst_operands("add", {"x9", "x9", symbol_text_});
}

// Expects the running address in x9 and adds all 64 bits of the operand to it.
void Aarch64Codegen::add_to_result(const Operand& op) {
  load_operand(op, X10);
  output.inst1_pieces("add", "x9, x9, x10");
}

// Widens the low `bytes` of x9 to 64 bits: the byte 0xFF becomes -1 when signed and 255 when
// unsigned. Any width other than 1, 2 or 4 emits nothing.
void Aarch64Codegen::extend_result(uint64_t bytes, bool is_signed) {
  if (is_signed) {
    if (bytes == 1) output.inst2_pieces("sxtb", "x9", "w9");
    else if (bytes == 2) output.inst2_pieces("sxth", "x9", "w9");
    else if (bytes == 4) output.inst2_pieces("sxtw", "x9", "w9");
  } else {
    // Writing w9 also clears the upper half of x9, so the 4-byte move onto itself is a real zero
    // extension and must stay.
    if (bytes == 1) output.inst2_pieces("uxtb", "w9", "w9");
    else if (bytes == 2) output.inst2_pieces("uxth", "w9", "w9");
    else if (bytes == 4) output.inst2_pieces("mov", "w9", "w9");
  }
}

}  // namespace codegen::aarch64

// The walk's dispatch of an instruction, compiled here beside the selection
// it calls.
template common::Res<common::Unit> codegen::model::FunctionWalk<codegen::aarch64::Aarch64Codegen>::generate_instruction(
    const ::ir::ir::Instruction&);
