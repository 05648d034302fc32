#include "as/riscv64/encoder.h"

#include <cstdio>
#include <cstring>

#include "as/name_table.h"

namespace as::riscv64::encoder {

using types::Operand;

namespace {

// How an instruction reads its operands and where they go. The base word
// of each table row holds every fixed field (opcode, funct3, funct7, fixed
// registers and immediates).
enum class Form : uint8_t {
  R,            // rd, rs1, rs2
  I,            // rd, rs1, imm12
  Shift,        // rd, rs1, shamt 0-63
  ShiftW,       // rd, rs1, shamt 0-31
  Load,         // rd, off(base)
  Store,        // rs2, off(base)
  FLoad,        // fd, off(base)
  FStore,       // fs2, off(base)
  Branch,       // rs1, rs2, label
  BranchSwap,   // rs1, rs2, label with the registers exchanged ("bgt" is "blt" reversed)
  BranchZ,      // rs, label: rs in rs1, zero in rs2
  BranchZSwap,  // rs, label: zero in rs1, rs in rs2
  Jal,          // [rd,] label (rd defaults to ra)
  J,            // label
  Jalr,         // rs | off(rs) | rd, rs | rd, off(rs) | rd, rs, imm
  Jr,           // rs | off(rs)
  U,            // rd, imm20
  FArith,       // fd, fs1, fs2 [, rm]
  FFixed,       // fd, fs1, fs2 (funct3 fixed)
  FCmp,         // rd, fs1, fs2
  FUnaryRm,     // fd, fs1 [, rm] (conversions between FP formats, square root)
  FUnary,       // fd, fs: fs in rs1 and rs2 ("fmv.d" is "fsgnj.d fd, fs, fs")
  FCvtFromInt,  // fd, rs1 [, rm]
  FCvtToInt,    // rd, fs1 [, rm]
  FMvToInt,     // rd, fs1
  FMvFromInt,   // fd, rs1
  FR4,          // fd, fs1, fs2, fs3 [, rm]
  RdRs1,        // rd, rs: rs in rs1 ("mv", "seqz", "not", "sext.w", "sltz")
  RdRs2,        // rd, rs: rs in rs2 ("snez", "neg", "sgtz")
  Fixed,        // no operands
  Li,           // rd, imm
  La,           // rd, symbol
  Call,         // symbol
  Tail,         // symbol
  Jump,         // symbol, rt: any distance, through rt
};

struct OpInfo {
  const char* name;
  Form form;
  uint32_t base;
  // The rounding mode when none is written: dynamic, except for the
  // conversions that never round, where GNU as writes rne and disassemblers
  // accept nothing else.
  uint8_t default_rm = 7;
};

constexpr uint32_t r_type(uint32_t opcode, uint32_t funct3, uint32_t funct7) {
  return funct7 << 25 | funct3 << 12 | opcode;
}
constexpr uint32_t i_type(uint32_t opcode, uint32_t funct3) { return funct3 << 12 | opcode; }
constexpr uint32_t fp(uint32_t funct7, uint32_t rs2 = 0, uint32_t funct3 = 0) {
  return funct7 << 25 | rs2 << 20 | funct3 << 12 | 0x53;
}

constexpr OpInfo kOps[] = {
    // RV64I register-register and their word forms.
    {"add", Form::R, r_type(0x33, 0, 0x00)},
    {"sub", Form::R, r_type(0x33, 0, 0x20)},
    {"sll", Form::R, r_type(0x33, 1, 0x00)},
    {"slt", Form::R, r_type(0x33, 2, 0x00)},
    {"sltu", Form::R, r_type(0x33, 3, 0x00)},
    {"xor", Form::R, r_type(0x33, 4, 0x00)},
    {"srl", Form::R, r_type(0x33, 5, 0x00)},
    {"sra", Form::R, r_type(0x33, 5, 0x20)},
    {"or", Form::R, r_type(0x33, 6, 0x00)},
    {"and", Form::R, r_type(0x33, 7, 0x00)},
    {"addw", Form::R, r_type(0x3b, 0, 0x00)},
    {"subw", Form::R, r_type(0x3b, 0, 0x20)},
    {"sllw", Form::R, r_type(0x3b, 1, 0x00)},
    {"srlw", Form::R, r_type(0x3b, 5, 0x00)},
    {"sraw", Form::R, r_type(0x3b, 5, 0x20)},
    // RV64M.
    {"mul", Form::R, r_type(0x33, 0, 0x01)},
    {"mulh", Form::R, r_type(0x33, 1, 0x01)},
    {"mulhsu", Form::R, r_type(0x33, 2, 0x01)},
    {"mulhu", Form::R, r_type(0x33, 3, 0x01)},
    {"div", Form::R, r_type(0x33, 4, 0x01)},
    {"divu", Form::R, r_type(0x33, 5, 0x01)},
    {"rem", Form::R, r_type(0x33, 6, 0x01)},
    {"remu", Form::R, r_type(0x33, 7, 0x01)},
    {"mulw", Form::R, r_type(0x3b, 0, 0x01)},
    {"divw", Form::R, r_type(0x3b, 4, 0x01)},
    {"divuw", Form::R, r_type(0x3b, 5, 0x01)},
    {"remw", Form::R, r_type(0x3b, 6, 0x01)},
    {"remuw", Form::R, r_type(0x3b, 7, 0x01)},
    // Immediates and shifts.
    {"addi", Form::I, i_type(0x13, 0)},
    {"slti", Form::I, i_type(0x13, 2)},
    {"sltiu", Form::I, i_type(0x13, 3)},
    {"xori", Form::I, i_type(0x13, 4)},
    {"ori", Form::I, i_type(0x13, 6)},
    {"andi", Form::I, i_type(0x13, 7)},
    {"addiw", Form::I, i_type(0x1b, 0)},
    {"slli", Form::Shift, i_type(0x13, 1)},
    {"srli", Form::Shift, i_type(0x13, 5)},
    {"srai", Form::Shift, i_type(0x13, 5) | 0x40000000},
    {"slliw", Form::ShiftW, i_type(0x1b, 1)},
    {"srliw", Form::ShiftW, i_type(0x1b, 5)},
    {"sraiw", Form::ShiftW, i_type(0x1b, 5) | 0x40000000},
    // Loads and stores.
    {"lb", Form::Load, i_type(0x03, 0)},
    {"lh", Form::Load, i_type(0x03, 1)},
    {"lw", Form::Load, i_type(0x03, 2)},
    {"ld", Form::Load, i_type(0x03, 3)},
    {"lbu", Form::Load, i_type(0x03, 4)},
    {"lhu", Form::Load, i_type(0x03, 5)},
    {"lwu", Form::Load, i_type(0x03, 6)},
    {"sb", Form::Store, i_type(0x23, 0)},
    {"sh", Form::Store, i_type(0x23, 1)},
    {"sw", Form::Store, i_type(0x23, 2)},
    {"sd", Form::Store, i_type(0x23, 3)},
    {"flw", Form::FLoad, i_type(0x07, 2)},
    {"fld", Form::FLoad, i_type(0x07, 3)},
    {"fsw", Form::FStore, i_type(0x27, 2)},
    {"fsd", Form::FStore, i_type(0x27, 3)},
    // Control transfer and upper immediates.
    {"beq", Form::Branch, i_type(0x63, 0)},
    {"bne", Form::Branch, i_type(0x63, 1)},
    {"blt", Form::Branch, i_type(0x63, 4)},
    {"bge", Form::Branch, i_type(0x63, 5)},
    {"bltu", Form::Branch, i_type(0x63, 6)},
    {"bgeu", Form::Branch, i_type(0x63, 7)},
    {"bgt", Form::BranchSwap, i_type(0x63, 4)},
    {"ble", Form::BranchSwap, i_type(0x63, 5)},
    {"bgtu", Form::BranchSwap, i_type(0x63, 6)},
    {"bleu", Form::BranchSwap, i_type(0x63, 7)},
    {"beqz", Form::BranchZ, i_type(0x63, 0)},
    {"bnez", Form::BranchZ, i_type(0x63, 1)},
    {"bltz", Form::BranchZ, i_type(0x63, 4)},
    {"bgez", Form::BranchZ, i_type(0x63, 5)},
    {"bgtz", Form::BranchZSwap, i_type(0x63, 4)},
    {"blez", Form::BranchZSwap, i_type(0x63, 5)},
    {"jal", Form::Jal, 0x6f},
    {"j", Form::J, 0x6f},
    {"jalr", Form::Jalr, 0x67},
    {"jr", Form::Jr, 0x67},
    {"lui", Form::U, 0x37},
    {"auipc", Form::U, 0x17},
    // Floating point, double and single precision.
    {"fadd.d", Form::FArith, fp(0x01)},
    {"fsub.d", Form::FArith, fp(0x05)},
    {"fmul.d", Form::FArith, fp(0x09)},
    {"fdiv.d", Form::FArith, fp(0x0d)},
    {"fadd.s", Form::FArith, fp(0x00)},
    {"fsub.s", Form::FArith, fp(0x04)},
    {"fmul.s", Form::FArith, fp(0x08)},
    {"fdiv.s", Form::FArith, fp(0x0c)},
    {"fsqrt.d", Form::FUnaryRm, fp(0x2d)},
    {"fsqrt.s", Form::FUnaryRm, fp(0x2c)},
    {"fsgnj.d", Form::FFixed, fp(0x11, 0, 0)},
    {"fsgnjn.d", Form::FFixed, fp(0x11, 0, 1)},
    {"fsgnjx.d", Form::FFixed, fp(0x11, 0, 2)},
    {"fsgnj.s", Form::FFixed, fp(0x10, 0, 0)},
    {"fsgnjn.s", Form::FFixed, fp(0x10, 0, 1)},
    {"fsgnjx.s", Form::FFixed, fp(0x10, 0, 2)},
    {"fmin.d", Form::FFixed, fp(0x15, 0, 0)},
    {"fmax.d", Form::FFixed, fp(0x15, 0, 1)},
    {"fmin.s", Form::FFixed, fp(0x14, 0, 0)},
    {"fmax.s", Form::FFixed, fp(0x14, 0, 1)},
    {"fmv.d", Form::FUnary, fp(0x11, 0, 0)},
    {"fneg.d", Form::FUnary, fp(0x11, 0, 1)},
    {"fabs.d", Form::FUnary, fp(0x11, 0, 2)},
    {"fmv.s", Form::FUnary, fp(0x10, 0, 0)},
    {"fneg.s", Form::FUnary, fp(0x10, 0, 1)},
    {"fabs.s", Form::FUnary, fp(0x10, 0, 2)},
    {"feq.d", Form::FCmp, fp(0x51, 0, 2)},
    {"flt.d", Form::FCmp, fp(0x51, 0, 1)},
    {"fle.d", Form::FCmp, fp(0x51, 0, 0)},
    {"feq.s", Form::FCmp, fp(0x50, 0, 2)},
    {"flt.s", Form::FCmp, fp(0x50, 0, 1)},
    {"fle.s", Form::FCmp, fp(0x50, 0, 0)},
    {"fcvt.w.d", Form::FCvtToInt, fp(0x61, 0)},
    {"fcvt.wu.d", Form::FCvtToInt, fp(0x61, 1)},
    {"fcvt.l.d", Form::FCvtToInt, fp(0x61, 2)},
    {"fcvt.lu.d", Form::FCvtToInt, fp(0x61, 3)},
    {"fcvt.w.s", Form::FCvtToInt, fp(0x60, 0)},
    {"fcvt.wu.s", Form::FCvtToInt, fp(0x60, 1)},
    {"fcvt.l.s", Form::FCvtToInt, fp(0x60, 2)},
    {"fcvt.lu.s", Form::FCvtToInt, fp(0x60, 3)},
    {"fcvt.d.w", Form::FCvtFromInt, fp(0x69, 0), 0},
    {"fcvt.d.wu", Form::FCvtFromInt, fp(0x69, 1), 0},
    {"fcvt.d.l", Form::FCvtFromInt, fp(0x69, 2)},
    {"fcvt.d.lu", Form::FCvtFromInt, fp(0x69, 3)},
    {"fcvt.s.w", Form::FCvtFromInt, fp(0x68, 0)},
    {"fcvt.s.wu", Form::FCvtFromInt, fp(0x68, 1)},
    {"fcvt.s.l", Form::FCvtFromInt, fp(0x68, 2)},
    {"fcvt.s.lu", Form::FCvtFromInt, fp(0x68, 3)},
    {"fcvt.s.d", Form::FUnaryRm, fp(0x20, 1)},
    {"fcvt.d.s", Form::FUnaryRm, fp(0x21, 0), 0},
    {"fmv.x.d", Form::FMvToInt, fp(0x71, 0, 0)},
    {"fclass.d", Form::FMvToInt, fp(0x71, 0, 1)},
    {"fmv.x.w", Form::FMvToInt, fp(0x70, 0, 0)},
    {"fclass.s", Form::FMvToInt, fp(0x70, 0, 1)},
    {"fmv.d.x", Form::FMvFromInt, fp(0x79, 0, 0)},
    {"fmv.w.x", Form::FMvFromInt, fp(0x78, 0, 0)},
    {"fmadd.d", Form::FR4, 0x43 | 1u << 25},
    {"fmsub.d", Form::FR4, 0x47 | 1u << 25},
    {"fnmsub.d", Form::FR4, 0x4b | 1u << 25},
    {"fnmadd.d", Form::FR4, 0x4f | 1u << 25},
    {"fmadd.s", Form::FR4, 0x43},
    {"fmsub.s", Form::FR4, 0x47},
    {"fnmsub.s", Form::FR4, 0x4b},
    {"fnmadd.s", Form::FR4, 0x4f},
    // Pseudo-instructions.
    {"mv", Form::RdRs1, i_type(0x13, 0)},
    {"sext.w", Form::RdRs1, i_type(0x1b, 0)},
    {"seqz", Form::RdRs1, i_type(0x13, 3) | 1u << 20},
    {"not", Form::RdRs1, i_type(0x13, 4) | 0xfffu << 20},
    {"zext.b", Form::RdRs1, i_type(0x13, 7) | 0xffu << 20},
    {"sltz", Form::RdRs1, r_type(0x33, 2, 0)},
    {"snez", Form::RdRs2, r_type(0x33, 3, 0)},
    {"sgtz", Form::RdRs2, r_type(0x33, 2, 0)},
    {"neg", Form::RdRs2, r_type(0x33, 0, 0x20)},
    {"negw", Form::RdRs2, r_type(0x3b, 0, 0x20)},
    {"ret", Form::Fixed, 0x00008067},
    {"nop", Form::Fixed, 0x00000013},
    {"unimp", Form::Fixed, 0xc0001073},
    {"ecall", Form::Fixed, 0x00000073},
    {"ebreak", Form::Fixed, 0x00100073},
    {"fence", Form::Fixed, 0x0ff0000f},
    {"li", Form::Li, 0},
    {"la", Form::La, 0},
    {"lla", Form::La, 0},
    {"call", Form::Call, 0},
    {"tail", Form::Tail, 0},
    {"jump", Form::Jump, 0},
};
constexpr size_t kOpCount = sizeof kOps / sizeof kOps[0];

using MnemonicTable = name_table::NameTable<uint16_t, 512>;
const MnemonicTable kMnemonics = [] {
  MnemonicTable t;
  for (size_t i = 0; i < kOpCount; ++i) t.add(kOps[i].name, static_cast<uint16_t>(i));
  return t;
}();

// Field packing.
constexpr uint32_t rd(uint32_t r) { return r << 7; }
constexpr uint32_t rs1(uint32_t r) { return r << 15; }
constexpr uint32_t rs2(uint32_t r) { return r << 20; }
constexpr uint32_t rs3(uint32_t r) { return r << 27; }
constexpr uint32_t rm(uint32_t m) { return m << 12; }
uint32_t i_imm(int64_t v) { return (static_cast<uint32_t>(v) & 0xfff) << 20; }
uint32_t s_imm(int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  return ((u >> 5) & 0x7f) << 25 | (u & 0x1f) << 7;
}
uint32_t b_imm(int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  return ((u >> 12) & 1) << 31 | ((u >> 5) & 0x3f) << 25 | ((u >> 1) & 0xf) << 8 | ((u >> 11) & 1) << 7;
}
uint32_t j_imm(int64_t v) {
  const auto u = static_cast<uint32_t>(v);
  return ((u >> 20) & 1) << 31 | ((u >> 1) & 0x3ff) << 21 | ((u >> 11) & 1) << 20 | ((u >> 12) & 0xff) << 12;
}

constexpr uint32_t kAuipc = 0x17, kAddi = 0x13, kAddiw = 0x1b, kLui = 0x37, kSlli = 0x1013, kJalr = 0x67;
constexpr uint8_t kRa = 1, kT1 = 6;

// Messages, built out of line so the encoders stay small.
[[gnu::noinline]] common::Err<std::string> missing(std::string_view mn, size_t i) {
  return common::err(std::string(mn) + ": missing operand " + std::to_string(i));
}
[[gnu::noinline]] common::Err<std::string> expected(std::string_view mn, const char* what, size_t i,
                                                    const Operand& op) {
  return common::err(std::string(mn) + ": expected " + what + " at operand " + std::to_string(i) + ", got " +
                     types::to_debug(op));
}
[[gnu::noinline]] common::Err<std::string> out_of_range(std::string_view mn, const char* what, int64_t v,
                                                        const char* range) {
  return common::err(std::string(mn) + ": " + what + " " + std::to_string(v) + " out of range " + range);
}
[[gnu::noinline]] common::Err<std::string> extra(std::string_view mn, size_t i, const Operand& op) {
  return common::err(std::string(mn) + ": unexpected operand " + std::to_string(i) + ", got " + types::to_debug(op));
}
[[gnu::noinline]] common::Err<std::string> odd(std::string_view mn, const char* what, int64_t v) {
  return common::err(std::string(mn) + ": " + what + " " + std::to_string(v) + " is not a multiple of 2");
}

// One instruction's operands, read by index. A reader that fails keeps its
// message in `error` and returns false: the common path builds no result
// objects.
struct Reader {
  std::string_view mn;
  const Operand* ops;
  size_t n;
  std::string* error;
  // How many operands the form looked at: any after them would be dropped.
  mutable size_t looked = 0;

  bool fail(common::Err<std::string> e) const {
    *error = std::move(e.error);
    return false;
  }
  void look(size_t i) const {
    if (i >= looked) looked = i + 1;
  }
  bool kind(size_t i, Operand::Kind k, const char* what) const {
    look(i);
    if (i >= n) return fail(missing(mn, i));
    if (ops[i].kind != k) return fail(expected(mn, what, i, ops[i]));
    return true;
  }
  bool reg(size_t i, uint32_t& out) const {
    if (!kind(i, Operand::Kind::Reg, "register")) return false;
    out = ops[i].reg;
    return true;
  }
  bool freg(size_t i, uint32_t& out) const {
    if (!kind(i, Operand::Kind::FReg, "FP register")) return false;
    out = ops[i].reg;
    return true;
  }
  bool imm(size_t i, int64_t& out) const {
    if (!kind(i, Operand::Kind::Imm, "immediate")) return false;
    out = ops[i].value;
    return true;
  }
  // An I-type immediate: -2048 to 2047.
  bool imm12(size_t i, int64_t& out) const {
    if (!imm(i, out)) return false;
    if (out < -2048 || out > 2047) return fail(out_of_range(mn, "immediate", out, "[-2048, 2047]"));
    return true;
  }
  bool mem(size_t i, int64_t& offset, uint32_t& base) const {
    if (!kind(i, Operand::Kind::Mem, "memory operand")) return false;
    offset = ops[i].value;
    base = ops[i].reg;
    if (offset < -2048 || offset > 2047) return fail(out_of_range(mn, "offset", offset, "[-2048, 2047]"));
    return true;
  }
  // Any name is a symbol where one is expected, also one spelled like a
  // register or a rounding mode.
  bool symbol(size_t i, std::string_view& out) const {
    look(i);
    if (i >= n) return fail(missing(mn, i));
    const Operand::Kind k = ops[i].kind;
    if (k == Operand::Kind::Imm || k == Operand::Kind::Mem) return fail(expected(mn, "symbol", i, ops[i]));
    out = ops[i].text;
    return true;
  }
  // An optional rounding mode at `i`: `fallback` when absent.
  bool opt_rm(size_t i, uint32_t& out, uint32_t fallback = 7) const {
    out = fallback;
    look(i);
    if (i >= n) return true;
    if (ops[i].kind != Operand::Kind::Rm) return fail(expected(mn, "rounding mode", i, ops[i]));
    out = ops[i].reg;
    return true;
  }
};

void add_reloc(EncodeResult& out, std::string_view symbol, uint8_t offset, RelocKind kind, bool internal = false) {
  out.relocs[out.reloc_count++] = PendingRelocation{symbol, internal, offset, 0, kind};
}

// A branch or jump to `label`: resolved when the label stands in this
// section, else left to a relocation.
bool to_label(const Reader& r, std::string_view label, bool jump, const LabelMap* labels, uint64_t offset,
              size_t section, EncodeResult& out, uint32_t& field) {
  field = 0;
  const RelocKind kind = jump ? RelocKind::Jal : RelocKind::Branch;
  const LabelPlace* p = labels ? labels->find(label) : nullptr;
  if (p == nullptr || p->section != section) {
    add_reloc(out, label, 0, kind);
    return true;
  }
  auto st = branch_field(kind, r.mn, static_cast<int64_t>(p->offset - offset), field);
  if (!st) *r.error = std::move(st.error());
  return st.ok();
}

}  // namespace

Status branch_field(RelocKind kind, std::string_view mn, int64_t delta, uint32_t& field) {
  const bool jump = kind == RelocKind::Jal;
  const char* what = jump ? "jump offset" : "branch offset";
  if (jump ? (delta < -1048576 || delta > 1048574) : (delta < -4096 || delta > 4094))
    return out_of_range(mn, what, delta, jump ? "[-1048576, 1048574]" : "[-4096, 4094]");
  if (delta & 1) return odd(mn, what, delta);
  field = jump ? j_imm(delta) : b_imm(delta);
  return {};
}

void EncodeResult::write_bytes(uint8_t* p) const {
  for (size_t i = 0; i < count; ++i)
    for (int b = 0; b < 4; ++b) *p++ = static_cast<uint8_t>(words[i] >> (8 * b));
}

std::vector<uint8_t> EncodeResult::bytes() const {
  std::vector<uint8_t> v(size());
  write_bytes(v.data());
  return v;
}

void LabelMap::set(std::string_view name, LabelPlace place) {
  const uint32_t id = names_.intern(name);
  if (id >= places_.size()) places_.resize(id + 1);
  places_[id] = place;
}

const LabelPlace* LabelMap::find(std::string_view name) const {
  const uint32_t id = names_.find(name);
  return id == name_index::NameIndex::kNone ? nullptr : &places_[id];
}

uint16_t lookup(std::string_view mnemonic) {
  const uint16_t* v = kMnemonics.find(mnemonic);
  return v ? *v : kUnknown;
}

std::string_view mnemonic_of(uint16_t op) { return op < kOpCount ? kOps[op].name : std::string_view(); }

namespace {

// "li" beyond 12 bits, word for word as GNU as expands it. A 32-bit value:
// lui for the upper 20 (rounded so that the low 12 read as signed), then
// addiw (from x0 when there is no lui), whose 32-bit wrap-around also
// gives 0x7ffff800-0x7fffffff from the negative lui value. Wider: the
// value without its low 12 bits, shifted down past its trailing zeros,
// loaded the same way; then slli back and addi of the low 12.
size_t load_const(uint32_t r, int64_t value, uint32_t* words) {
  const int64_t lo12 = static_cast<int64_t>(static_cast<uint64_t>(value) << 52) >> 52;
  if (value >= INT32_MIN && value <= INT32_MAX) {
    const auto hi20 = static_cast<uint32_t>(((value + 0x800) >> 12) & 0xfffff);
    size_t n = 0;
    if (hi20 != 0) words[n++] = kLui | rd(r) | hi20 << 12;
    if (lo12 != 0 || hi20 == 0) words[n++] = kAddiw | rd(r) | rs1(hi20 != 0 ? r : 0) | i_imm(lo12);
    return n;
  }
  const int64_t upper = static_cast<int64_t>(static_cast<uint64_t>(value) - static_cast<uint64_t>(lo12));
  const int shift = __builtin_ctzll(static_cast<uint64_t>(upper));
  size_t n = load_const(r, upper >> shift, words);
  words[n++] = kSlli | rd(r) | rs1(r) | rs2(static_cast<uint32_t>(shift));
  if (lo12 != 0) words[n++] = kAddi | rd(r) | rs1(r) | i_imm(lo12);
  return n;
}

}  // namespace

size_t li_words(types::IntReg reg, int64_t value, uint32_t* words) {
  // A 12-bit value is one addi, as GNU as reads "li" then.
  if (value >= -2048 && value <= 2047) {
    words[0] = kAddi | rd(reg) | i_imm(value);
    return 1;
  }
  return load_const(reg, value, words);
}

Status encode(uint16_t op, std::string_view mn, const Operand* ops, size_t n, const LabelMap* labels,
              uint64_t offset, size_t section, uint64_t& pcrel_counter, EncodeResult& out) {
  out.count = 0;
  out.reloc_count = 0;
  out.has_label = false;
  if (op >= kOpCount) return common::err("unsupported mnemonic: " + std::string(mn));
  const OpInfo& info = kOps[op];
  std::string error;
  const Reader r{mn, ops, n, &error};
  const uint32_t b = info.base;
  const uint32_t dflt = info.default_rm;
  uint32_t a = 0, c = 0, d = 0, e = 0;
  int64_t v = 0;
  std::string_view sym;
  uint32_t& w = out.words[0];
  out.count = 1;
  switch (info.form) {
    case Form::R:
    case Form::FFixed:
    case Form::FCmp: {
      const bool fd = info.form == Form::FFixed;
      const bool fsrc = info.form != Form::R;
      if (!(fd ? r.freg(0, a) : r.reg(0, a))) break;
      if (!(fsrc ? r.freg(1, c) : r.reg(1, c))) break;
      if (!(fsrc ? r.freg(2, d) : r.reg(2, d))) break;
      w = b | rd(a) | rs1(c) | rs2(d);
      break;
    }
    case Form::I:
      if (!(r.reg(0, a)) || !(r.reg(1, c)) || !(r.imm12(2, v))) break;
      w = b | rd(a) | rs1(c) | i_imm(v);
      break;
    case Form::Shift:
    case Form::ShiftW: {
      if (!(r.reg(0, a)) || !(r.reg(1, c)) || !(r.imm(2, v))) break;
      const bool word = info.form == Form::ShiftW;
      if (v < 0 || v > (word ? 31 : 63)) {
        r.fail(out_of_range(mn, "shift amount", v, word ? "[0, 31]" : "[0, 63]"));
        break;
      }
      w = b | rd(a) | rs1(c) | rs2(static_cast<uint32_t>(v));
      break;
    }
    case Form::Load:
    case Form::FLoad:
      if (!(info.form == Form::Load ? r.reg(0, a) : r.freg(0, a)) || !(r.mem(1, v, c))) break;
      w = b | rd(a) | rs1(c) | i_imm(v);
      break;
    case Form::Store:
    case Form::FStore:
      if (!(info.form == Form::Store ? r.reg(0, a) : r.freg(0, a)) || !(r.mem(1, v, c))) break;
      w = b | rs2(a) | rs1(c) | s_imm(v);
      break;
    case Form::Branch:
    case Form::BranchSwap:
      if (!(r.reg(0, a)) || !(r.reg(1, c)) || !(r.symbol(2, sym))) break;
      if (!(to_label(r, sym, false, labels, offset, section, out, d))) break;
      if (info.form == Form::BranchSwap) std::swap(a, c);
      w = b | rs1(a) | rs2(c) | d;
      break;
    case Form::BranchZ:
    case Form::BranchZSwap:
      if (!(r.reg(0, a)) || !(r.symbol(1, sym))) break;
      if (!(to_label(r, sym, false, labels, offset, section, out, d))) break;
      w = b | (info.form == Form::BranchZ ? rs1(a) : rs2(a)) | d;
      break;
    case Form::Jal:
    case Form::J: {
      // "jal label" links through ra, as in GNU as.
      size_t at = 0;
      a = info.form == Form::Jal ? kRa : 0;
      if (info.form == Form::Jal && n >= 2) {
        if (!(r.reg(0, a))) break;
        at = 1;
      }
      if (!(r.symbol(at, sym))) break;
      if (!(to_label(r, sym, true, labels, offset, section, out, d))) break;
      w = b | rd(a) | d;
      break;
    }
    case Form::Jalr:
    case Form::Jr: {
      // jalr rs | jalr off(rs) | jalr rd, rs | jalr rd, off(rs) | jalr rd, rs, imm; jr rs | jr off(rs).
      a = info.form == Form::Jalr ? kRa : 0;
      size_t at = 0;
      if (info.form == Form::Jalr && n >= 2) {
        if (!(r.reg(0, a))) break;
        at = 1;
      }
      if (at < n && ops[at].kind == Operand::Kind::Mem) {
        if (!(r.mem(at, v, c))) break;
      } else {
        if (!(r.reg(at, c))) break;
        if (at == 1 && n >= 3 && !(r.imm12(2, v))) break;
      }
      w = b | rd(a) | rs1(c) | i_imm(v);
      break;
    }
    case Form::U:
      if (!(r.reg(0, a)) || !(r.imm(1, v))) break;
      if (v < 0 || v > 0xfffff) {
        r.fail(out_of_range(mn, "immediate", v, "[0, 1048575]"));
        break;
      }
      w = b | rd(a) | static_cast<uint32_t>(v) << 12;
      break;
    case Form::FArith:
      if (!(r.freg(0, a)) || !(r.freg(1, c)) || !(r.freg(2, d)) || !(r.opt_rm(3, e))) break;
      w = b | rd(a) | rs1(c) | rs2(d) | rm(e);
      break;
    case Form::FUnaryRm:
      if (!(r.freg(0, a)) || !(r.freg(1, c)) || !(r.opt_rm(2, e, dflt))) break;
      w = b | rd(a) | rs1(c) | rm(e);
      break;
    case Form::FUnary:
      if (!(r.freg(0, a)) || !(r.freg(1, c))) break;
      w = b | rd(a) | rs1(c) | rs2(c);
      break;
    case Form::FCvtFromInt:
      if (!(r.freg(0, a)) || !(r.reg(1, c)) || !(r.opt_rm(2, e, dflt))) break;
      w = b | rd(a) | rs1(c) | rm(e);
      break;
    case Form::FCvtToInt:
      if (!(r.reg(0, a)) || !(r.freg(1, c)) || !(r.opt_rm(2, e, dflt))) break;
      w = b | rd(a) | rs1(c) | rm(e);
      break;
    case Form::FMvToInt:
      if (!(r.reg(0, a)) || !(r.freg(1, c))) break;
      w = b | rd(a) | rs1(c);
      break;
    case Form::FMvFromInt:
      if (!(r.freg(0, a)) || !(r.reg(1, c))) break;
      w = b | rd(a) | rs1(c);
      break;
    case Form::FR4: {
      uint32_t f3 = 0;
      if (!(r.freg(0, a)) || !(r.freg(1, c)) || !(r.freg(2, d)) || !(r.freg(3, f3)) ||
          !(r.opt_rm(4, e)))
        break;
      w = b | rd(a) | rs1(c) | rs2(d) | rs3(f3) | rm(e);
      break;
    }
    case Form::RdRs1:
    case Form::RdRs2:
      if (!(r.reg(0, a)) || !(r.reg(1, c))) break;
      w = b | rd(a) | (info.form == Form::RdRs1 ? rs1(c) : rs2(c));
      break;
    case Form::Fixed: w = b; break;
    case Form::Li:
      if (n < 2 || ops[1].kind != Operand::Kind::Imm) {
        error = "li requires an immediate operand";
        break;
      }
      if (!(r.reg(0, a)) || !(r.imm(1, v))) break;
      out.count = static_cast<uint8_t>(li_words(static_cast<types::IntReg>(a), v, out.words));
      break;
    case Form::La: {
      if (!(r.reg(0, a)) || !(r.symbol(1, sym))) break;
      out.words[0] = kAuipc | rd(a);
      out.words[1] = kAddi | rd(a) | rs1(a);
      out.count = 2;
      const int len = std::snprintf(out.label, sizeof out.label, ".Lpcrel_hi%llu",
                                    static_cast<unsigned long long>(pcrel_counter));
      out.label_len = static_cast<uint8_t>(len);
      out.has_label = true;
      ++pcrel_counter;
      add_reloc(out, sym, 0, RelocKind::PcrelHi20);
      add_reloc(out, {}, 4, RelocKind::PcrelLo12I, true);
      break;
    }
    case Form::Call:
    case Form::Tail:
    case Form::Jump: {
      if (!(r.symbol(0, sym))) break;
      // call: auipc ra / jalr ra, 0(ra); tail: auipc t1 / jalr zero, 0(t1);
      // jump: auipc rt / jalr zero, 0(rt). Like GNU as, always through the
      // linker, also to a label of the same section.
      const uint32_t link = info.form == Form::Call ? kRa : 0;
      uint32_t via = info.form == Form::Call ? kRa : kT1;
      if (info.form == Form::Jump && !r.reg(1, via)) break;
      out.words[0] = kAuipc | rd(via);
      out.words[1] = kJalr | rd(link) | rs1(via);
      out.count = 2;
      add_reloc(out, sym, 0, RelocKind::CallPlt);
      break;
    }
  }
  if (error.empty() && n > r.looked) r.fail(extra(mn, r.looked, ops[r.looked]));
  if (!error.empty()) {
    out.count = 0;
    out.reloc_count = 0;
    out.has_label = false;
    return common::err(std::move(error));
  }
  return {};
}

Res<EncodeResult> encode(std::string_view mnemonic, const std::vector<Operand>& ops, const LabelMap& labels,
                         uint64_t offset, size_t section, uint64_t& pcrel_counter) {
  EncodeResult out;
  if (auto s = encode(lookup(mnemonic), mnemonic, ops.data(), ops.size(), &labels, offset, section, pcrel_counter, out);
      !s)
    return common::err(std::move(s.error()));
  return out;
}

}  // namespace as::riscv64::encoder
