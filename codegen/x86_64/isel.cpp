// Instruction selection: one IR instruction into x86-64 lines, then the
// store of its result to its slot.

#include "codegen/model.h"
#include "codegen/select.h"
#include "codegen/x86_64/codegen.h"

namespace codegen::x86_64 {

namespace ir = ::ir::ir;

using ir::BinOpKind;
using ir::CmpPredicate;
using ir::Instruction;
using ir::InstructionKind;
using ir::IrType;
using ir::Operand;
using model::narrow_size;
using model::op_width;
using model::scalar_size;

namespace {

using asm_::Piece;
using asm_::pick;

// `typed_inst` for the mnemonics instruction selection uses, without
// building a string: the 32-bit form for width 4, the 64-bit one otherwise.
template <Piece L, Piece Q>
const Piece& typed(uint64_t width) {
  return pick<L, Q>(width == 4);
}


// The names of the working registers at one operand width. In integer arithmetic `a` holds the
// left operand and the result, `c` the right operand, `r` keeps the left one while the right is
// loaded, and `d` is the upper half of a dividend and then the remainder.
struct Regs {
  Piece a;
  Piece c;
  Piece r;
  Piece d;
  Piece mov;  // the move between them
};

constexpr Regs kRegs32{"%eax", "%ecx", "%r10d", "%edx", "movl"};
constexpr Regs kRegs64{"%rax", "%rcx", "%r10", "%rdx", "movq"};

// Any width other than 4 gets the 64-bit names, the same split as in `typed`, so a mnemonic and
// its registers agree.
const Regs& regs_for(uint64_t width) { return width == 4 ? kRegs32 : kRegs64; }

}  // namespace

// Writes eight bytes whatever the type, so selection must leave a float in %xmm0 as a double and
// anything else in the whole of %rax. An instruction without a result, or whose result has no
// entry in `values`, emits nothing.
inline void Codegen::store_result(const Instruction& inst, bool is_float, bool) {
  if (!inst.result) return;
  const ValueEntry* e = values.find(inst.result->id);
  if (!e) return;
  if (is_float) {
    output.inst2_pieces("movsd", "%xmm0", slot_text(e->offset));
  } else {
    output.inst2_pieces("movq", "%rax", slot_text(e->offset));
  }
}

// The text lives in members that the next call overwrites, so the returned reference must be used
// before then. An offset of 16 gives "16(%rcx)".
const Piece& Codegen::rcx_address_text(int64_t off) {
  scratch_text_.clear();
  scratch_text_.add(off).add("(%rcx)");
  scratch_piece_ = Piece::of(scratch_text_);
  return scratch_piece_;
}

// Each piece is loaded into %rax and stored before the next, so %rax is lost and neither address
// may depend on it.
void Codegen::copy_bytes(const Address& src, const Address& dst, uint64_t size) {
  static constexpr struct {
    Piece mov;
    Piece reg;
  } kPieces[] = {{"movb", "%al"}, {"movw", "%ax"}, {}, {"movl", "%eax"}, {}, {}, {}, {"movq", "%rax"}};
  model::for_each_copy_piece(size, [&](uint64_t done, uint64_t n) {
    // Indexed by piece size less one: 4 bytes take entry 3, movl with %eax. The empty entries
    // stand for sizes 3, 5, 6 and 7, which must not occur.
    const auto& p = kPieces[n - 1];
    int64_t d = static_cast<int64_t>(done);
    output.inst2_pieces(p.mov, address_text(src, d), p.reg);
    output.inst2_pieces(p.mov, p.reg, address_text(dst, d));
  });
}

void Codegen::store_constant_piece(const Address& dst, int64_t o, uint64_t n, uint64_t chunk) {
  const auto& [mn, reg] = typed_mov_store(n);
  // The constant passes through %rax because a store to memory can encode at most a 32-bit
  // immediate. Only the low `n` bytes of `chunk` are then written.
  output.inst2_pieces("movq", imm(static_cast<int64_t>(chunk)), "%rax");
  output.inst2_pieces(mn, reg, address_text(dst, o));
}

// Drops the precision a single cannot hold, then widens again, since float values stay doubles in
// registers.
void Codegen::round_result_to_single() {
  output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
  output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
}

// Reads %rax as a signed 64-bit number, so a narrower value must already be extended. The single
// case converts directly to avoid rounding twice: 2^60 + 2^36 + 1 would first become the double
// 2^60 + 2^36, a tie that rounds down to 2^60, while the nearest single is 2^60 + 2^37.
void Codegen::int_to_float_result(bool single) {
  if (single) {
    output.inst2_pieces("cvtsi2ssq", "%rax", "%xmm0");
    output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
  } else {
    output.inst2_pieces("cvtsi2sdq", "%rax", "%xmm0");
  }
}

void Codegen::select_load(const InstructionKind::Load& load) {
  if (load.ty.is<IrType::F64>()) {
    output.inst2_pieces("movsd", address_text(access_address(load.ptr)), "%xmm0");
    return;
  }
  if (load.ty.is<IrType::F32>()) {
    // Reads four bytes and widens them, keeping the rule that a float in a register is a double.
    output.inst2_pieces("cvtss2sd", address_text(access_address(load.ptr)), "%xmm0");
    return;
  }
  uint64_t size = model::type_size(load.ty);
  const auto& [mn, reg] = typed_mov_load(size);
  output.inst2_pieces(mn, address_text(access_address(load.ptr)), reg);
}

common::Res<common::Unit> Codegen::select_store(const InstructionKind::Store& store) {
  if (model::is_float_type(store.ty)) {
    // The value is loaded before the address is formed, here and in the integer path, so whatever
    // `access_address` emits must preserve %xmm0 and %rax.
    load_float_operand(store.value, kXmm0);
    if (store.ty.is<IrType::F32>()) {
      output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
      output.inst2_pieces("movss", "%xmm0", address_text(access_address(store.ptr)));
    } else {
      output.inst2_pieces("movsd", "%xmm0", address_text(access_address(store.ptr)));
    }
    return common::Unit{};
  }
  uint64_t size = model::type_size(store.ty);
  // A size no single register move can store is handed on before %rax is touched.
  if (!scalar_size(size)) return store_memory_value(store);
  load_int_operand(store.value, kRax);
  const auto& [mn, reg] = typed_mov_store(size);
  output.inst2_pieces(mn, reg, address_text(access_address(store.ptr)));
  return common::Unit{};
}

common::Res<common::Unit> Codegen::select_binop(const InstructionKind::BinOp& b) {
  if (model::is_float_type(b.ty)) {
    // Indexed by the result of `float_operation`, so the order here must match its numbering.
    static constexpr Piece kOps[] = {"addsd", "subsd", "mulsd", "divsd"};
    auto k = float_operation(b.op);
    if (!k) return common::err(std::move(k).error());
    load_float_operand(b.lhs, kXmm0);
    load_float_operand(b.rhs, kXmm1);
    // For a negation %xmm0 holds -0.0, the sign bit alone.
    output.inst2_pieces(is_negation(b) ? Piece("xorpd") : kOps[*k], "%xmm1", "%xmm0");
    return common::Unit{};
  }
  uint64_t w = op_width(b.ty);
  const Regs& g = regs_for(w);
  const Piece& mov = g.mov;
  load_int_operand(b.lhs, kRax);
  // The left operand waits in %r10 because loading the right one may use %rax.
  output.inst2_pieces(mov, g.a, g.r);
  load_int_operand(b.rhs, kRcx);
  output.inst2_pieces(mov, g.r, g.a);

  // The bits above a narrow operand may be stale, so they are rebuilt where the operation depends
  // on them. A byte 0xFF becomes -1 when signed and 255 when not. The movz forms write %eax or
  // %ecx, which also clears the upper half of the 64-bit register.
  if (const auto n = model::narrow_operands(b.ty, b.op); n.bytes) {
    bool byte = n.bytes == 1;
    if (n.is_signed) {
      output.inst2_pieces(pick<"movsbq", "movswq">(byte), pick<"%al", "%ax">(byte), "%rax");
      if (n.rhs) output.inst2_pieces(pick<"movsbq", "movswq">(byte), pick<"%cl", "%cx">(byte), "%rcx");
    } else {
      output.inst2_pieces(pick<"movzbl", "movzwl">(byte), pick<"%al", "%ax">(byte), "%eax");
      if (n.rhs) output.inst2_pieces(pick<"movzbl", "movzwl">(byte), pick<"%cl", "%cx">(byte), "%ecx");
    }
  }

  // In AT&T order the destination comes last, so this computes a = a op c, and a subtraction is
  // left minus right.
  auto alu = [&](const Piece& op) { output.inst2_pieces(op, g.c, g.a); };
  switch (b.op) {
    case BinOpKind::Add: alu(typed<"addl", "addq">(w)); break;
    case BinOpKind::Sub: alu(typed<"subl", "subq">(w)); break;
    case BinOpKind::Mul: alu(typed<"imull", "imulq">(w)); break;
    case BinOpKind::And: alu(typed<"andl", "andq">(w)); break;
    case BinOpKind::Or: alu(typed<"orl", "orq">(w)); break;
    case BinOpKind::Xor: alu(typed<"xorl", "xorq">(w)); break;
    // The processor takes a variable count from %cl and uses only its low 5 bits at width 4, or 6
    // at width 8: a 32-bit shift by 33 shifts by 1.
    case BinOpKind::Shl: output.inst2_pieces(typed<"shll", "shlq">(w), "%cl", g.a); break;
    case BinOpKind::AShr: output.inst2_pieces(typed<"sarl", "sarq">(w), "%cl", g.a); break;
    case BinOpKind::LShr: output.inst2_pieces(typed<"shrl", "shrq">(w), "%cl", g.a); break;
    case BinOpKind::SDiv:
    case BinOpKind::SRem:
      // idiv divides the pair d:a, so the sign of `a` must first fill `d`. The quotient is cut
      // toward zero and the remainder follows the dividend: -7 by 2 leaves -3 in `a` and -1 in
      // `d`.
      output.inst_pieces(pick<"cltd", "cqto">(w == 4));
      output.inst1_pieces(typed<"idivl", "idivq">(w), g.c);
      if (b.op == BinOpKind::SRem) output.inst2_pieces(mov, g.d, g.a);
      break;
    case BinOpKind::UDiv:
    case BinOpKind::URem:
      // The unsigned dividend is also d:a. A leftover upper half would change the quotient or make
      // the division trap.
      output.inst2_pieces(typed<"xorl", "xorq">(w), g.d, g.d);
      output.inst1_pieces(typed<"divl", "divq">(w), g.c);
      if (b.op == BinOpKind::URem) output.inst2_pieces(mov, g.d, g.a);
      break;
  }
  return common::Unit{};
}

void Codegen::select_icmp(const InstructionKind::ICmp& c) {
  if (model::is_float_type(c.ty)) {
    load_float_operand(c.lhs, kXmm0);
    load_float_operand(c.rhs, kXmm1);
    // ucomisd flags an unordered pair (a NaN operand) as ZF = PF = CF = 1.
    // Equality also needs PF clear; an ordered "less" is taken as the
    // swapped "above", which is false when unordered.
    switch (c.pred) {
      case CmpPredicate::Eq:
      case CmpPredicate::Ne: {
        bool eq = c.pred == CmpPredicate::Eq;
        output.inst2_pieces("ucomisd", "%xmm1", "%xmm0");
        // With a NaN operand, sete gives 1 but setnp gives 0, so Eq yields 0. Ne combines setne's
        // 0 with setp's 1 and yields 1.
        output.inst1_pieces(pick<"sete", "setne">(eq), "%al");
        output.inst1_pieces(pick<"setnp", "setp">(eq), "%cl");
        output.inst2_pieces("movzbq", "%al", "%rax");
        output.inst2_pieces("movzbq", "%cl", "%rcx");
        output.inst2_pieces(pick<"andq", "orq">(eq), "%rcx", "%rax");
        return;
      }
      case CmpPredicate::Slt:
      case CmpPredicate::Ult:
      case CmpPredicate::Sle:
      case CmpPredicate::Ule: {
        bool strict = c.pred == CmpPredicate::Slt || c.pred == CmpPredicate::Ult;
        // Compares the right operand against the left, so "above" means left < right.
        output.inst2_pieces("ucomisd", "%xmm0", "%xmm1");
        output.inst1_pieces(pick<"seta", "setae">(strict), "%al");
        break;
      }
      default: {
        bool strict = c.pred == CmpPredicate::Sgt || c.pred == CmpPredicate::Ugt;
        output.inst2_pieces("ucomisd", "%xmm1", "%xmm0");
        output.inst1_pieces(pick<"seta", "setae">(strict), "%al");
        break;
      }
    }
    output.inst2_pieces("movzbq", "%al", "%rax");
    return;
  }
  uint64_t w = op_width(c.ty);
  const Regs& g = regs_for(w);
  const Piece& mov = g.mov;
  // One- and two-byte operands are compared as their own width's values.
  uint64_t narrow = narrow_size(c.ty);
  // Eq and Ne count as unsigned here. Both sides are extended the same way, so equality is
  // unaffected.
  bool is_signed = c.pred == CmpPredicate::Slt || c.pred == CmpPredicate::Sle || c.pred == CmpPredicate::Sgt ||
                   c.pred == CmpPredicate::Sge;
  // The first operand in %rax, the second in %rcx.
  auto extend = [&](bool first) {
    if (!narrow) return;
    bool byte = narrow == 1;
    const Piece& part = first ? pick<"%al", "%ax">(byte) : pick<"%cl", "%cx">(byte);
    if (is_signed) {
      output.inst2_pieces(pick<"movsbq", "movswq">(byte), part, pick<"%rax", "%rcx">(first));
    } else {
      output.inst2_pieces(pick<"movzbl", "movzwl">(byte), part, pick<"%eax", "%ecx">(first));
    }
  };
  load_int_operand(c.lhs, kRax);
  // Must come before the copy to %r10, which is what the comparison reads. For a byte 0xFF against
  // 1, the signed form compares -1 and setl holds, while the unsigned form compares 255 and setb
  // does not.
  extend(true);
  output.inst2_pieces(mov, g.a, g.r);
  load_int_operand(c.rhs, kRcx);
  extend(false);
  output.inst2_pieces(typed<"cmpl", "cmpq">(w), g.c, g.r);
  // By predicate, in the order of CmpPredicate.
  static constexpr Piece kSet[] = {"sete", "setne", "setl", "setle", "setg", "setge", "setb", "setbe", "seta", "setae"};
  // Pins two positions of the enum, so that a shift in its numbering stops the build instead of
  // picking a wrong condition.
  static_assert(static_cast<int>(CmpPredicate::Uge) == 9 && static_cast<int>(CmpPredicate::Slt) == 2);
  auto pred = static_cast<std::size_t>(c.pred);
  output.inst1_pieces(pred < std::size(kSet) ? kSet[pred] : kSet[0], "%al");
  // setcc writes one byte only, and the rest of %rax must be cleared because the full register is
  // stored as the result.
  output.inst2_pieces("movzbq", "%al", "%rax");
}

common::Res<common::Unit> Codegen::select_call(const InstructionKind::Call& call) {
  auto placed = place_call_arguments(call);
  if (!placed) return common::err(std::move(placed).error());
  const std::vector<model::ArgPlace>& args = call_args_;
  const std::size_t n = placed->stacked, floats = placed->floats;
  // An odd number of eight-byte stack arguments would leave %rsp off the 16-byte alignment the ABI
  // wants at a call. The padding goes in first, so it lies above the arguments: three of them take
  // 8 + 24 = 32 bytes.
  if (n % 2 == 1) output.inst2_pieces("subq", "$8", "%rsp");
  // The stack arguments are pushed last one first.
  for (std::size_t j = args.size(); j-- > 0;) {
    const model::ArgPlace& a = args[j];
    if (a.reg >= 0) continue;
    if (a.is_float) {
      load_float_operand(*a.op, kXmm0);
      output.inst2_pieces("subq", "$8", "%rsp");
      if (a.single) {
        // A float argument is its 4-byte value in the low half of the word.
        output.inst2_pieces("cvtsd2ss", "%xmm0", "%xmm0");
        output.inst2_pieces("movss", "%xmm0", "(%rsp)");
      } else {
        output.inst2_pieces("movsd", "%xmm0", "(%rsp)");
      }
    } else {
      load_operand_safe(*a.op, kRax);
      output.inst1_pieces("pushq", "%rax");
    }
  }
  // Register arguments come after the stack ones, whose loads use %rax and %xmm0 and would
  // overwrite an argument already placed there.
  for (const auto& a : args) {
    if (a.reg < 0) continue;
    if (a.is_float) {
      const asm_::Piece& reg = kXmmArgRegs[a.reg];
      load_float_operand(*a.op, reg);
      if (a.single) output.inst2_pieces("cvtsd2ss", reg, reg);
    } else {
      load_operand_safe(*a.op, kIntArgRegs[a.reg]);
    }
  }
  // The System V convention has a variadic callee read from %al how many vector registers carry
  // arguments. It is set last, since the loads above may use %rax.
  if (floats > 0) output.inst2_pieces("movq", imm(static_cast<int64_t>(floats)), "%rax");
  else output.inst2_pieces("xorq", "%rax", "%rax");
  output.inst1_pieces("call", std::string_view(*call.callee));
  // Takes back the arguments and the padding together: n = 3 gives 32, n = 2 gives 16.
  int64_t b = 8 * static_cast<int64_t>(n % 2 == 1 ? n + 1 : n);
  if (b != 0) output.inst2_pieces("addq", imm(b), "%rsp");
  // A float result comes back in single precision; values are doubles here.
  if (call.ret_ty.is<IrType::F32>()) output.inst2_pieces("cvtss2sd", "%xmm0", "%xmm0");
  return common::Unit{};
}

void Codegen::select_string_addr(uint64_t id) {
  output.inst2("leaq", asm_::ShortText().add(".LC").add(id).add("(%rip)"), "%rax");
}

void Codegen::select_global_addr(const std::string& name) {
  symbol_text_.assign(name);
  symbol_text_ += "(%rip)";
  output.inst2("leaq", symbol_text_, "%rax");
}

// %rax holds the sum so far, so loading the operand into %rcx must leave it intact.
void Codegen::add_to_result(const Operand& op) {
  load_operand_safe(op, kRcx);
  output.inst2_pieces("addq", "%rcx", "%rax");
}

// Widens the low `bytes` of %rax to the full register: 0x80 in one byte becomes -128 or 128. The
// unsigned 4-byte move of %eax onto itself does work, as it clears the upper half. Other sizes
// emit nothing.
void Codegen::extend_result(uint64_t bytes, bool is_signed) {
  if (is_signed) {
    if (bytes == 1) output.inst2_pieces("movsbq", "%al", "%rax");
    else if (bytes == 2) output.inst2_pieces("movswq", "%ax", "%rax");
    else if (bytes == 4) output.inst2_pieces("movslq", "%eax", "%rax");
  } else {
    if (bytes == 1) output.inst2_pieces("movzbl", "%al", "%eax");
    else if (bytes == 2) output.inst2_pieces("movzwl", "%ax", "%eax");
    else if (bytes == 4) output.inst2_pieces("movl", "%eax", "%eax");
  }
}

}  // namespace codegen::x86_64

// The walk's dispatch of an instruction, compiled here beside the selection
// it calls.
template common::Res<common::Unit> codegen::model::FunctionWalk<codegen::x86_64::Codegen>::generate_instruction(
    const ::ir::ir::Instruction&);
