/*
 * Turns one parsed AArch64 instruction into machine words. `encode` looks the mnemonic up in a
 * hash table whose row gives an operand form and a base word, refuses surplus operands, then reads
 * the operands through `Reader` and ORs their fields into the base. The words, their count and at
 * most one relocation go into the caller's `EncodeResult`. A branch whose target cannot be settled
 * yet leaves its distance field zero and is completed later by `patch_branch`, which ORs the field
 * in. Moves of immediates can take several words, so `instruction_size` runs the same splitting
 * code as `encode`, which keeps the two in agreement about offsets.
 */
#include "as/aarch64/encoder.h"

#include <array>
#include <cstring>

namespace as::aarch64::encoder {

using types::Operand;
using K = types::Operand::Kind;
using Status = common::Result<void, std::string>;

namespace {

// One value for each operand syntax and bit layout, so mnemonics that differ only in fixed bits
// share a form. A new form needs a case in `encode` and a nonzero limit in `max_operands`, because
// `too_many` indexes the operand just before that limit.
enum class Form : uint8_t {
  Branch,      // b, bl
  BranchCond,  // b.{cond}
  CmpBranch,   // cbz, cbnz
  TestBranch,  // tbz, tbnz
  Ret,         // ret {Xn}
  BranchReg,   // br, blr
  Udf,
  Svc,
  AddSub,      // add, sub, adds, subs
  Compare,     // cmp, cmn
  Neg,         // neg, negs
  Logical,     // and, orr, eor, ands
  LogicalNot,  // bic, orn, eon, bics (register only)
  Test,        // tst
  Mvn,
  MulAdd,      // madd, msub
  Mul,         // mul, mneg
  MulHigh,     // smulh, umulh
  MulLong,     // smull, umull
  DataProc2,   // sdiv, udiv
  Shift,       // lsl, lsr, asr, ror
  CondSel,     // csel, csinc, csinv, csneg
  CondSet,     // cset, csetm
  Extend,      // sxtb, sxth, sxtw, uxtb, uxth
  Mov,
  MovWide,     // movz, movn, movk
  Adrp,
  LoadStore,   // ldr, str and their sized, signed and unscaled kin
  LoadStorePair,
  FpArith,     // fadd, fsub, fmul, fdiv, fmax, fmin
  FpUnary,     // fneg, fabs, fsqrt
  Fmov,
  Fcvt,
  FpCompare,   // fcmp, fcmpe
  IntToFp,     // scvtf, ucvtf
  FpToInt,     // fcvtzs, fcvtzu
};

// Load/store details: the access size (log2 bytes) and opc, or a rule.
enum : uint8_t {
  // The flags occupy bits 4 to 7, above the size in bits 0-1 and opc in bits 2-3, so that one byte
  // of `Op::aux` holds all of it.
  kLsSizeFromRt = 0x10,    // ldr/str: the register's width
  kLsSignedOpc = 0x20,     // ldrsb/ldrsh: opc 2 for an X register, 3 for W
  kLsUnscaledOnly = 0x40,  // ldur and kin
  kLsNoFp = 0x80,          // byte/half/signed forms take general registers only
};
// Packs what `load_store` unpacks with `aux & 3` and `(aux >> 2) & 3`. For ldrsh, size 1, opc 2
// and the two flags give 0x01 | 0x08 | 0x20 | 0x80 = 0xA9.
constexpr uint8_t ls(uint8_t size, uint8_t opc, uint8_t flags = 0) {
  return static_cast<uint8_t>(size | opc << 2 | flags);
}

// `base` holds the fixed bits with the variable fields zero, since operands are ORed in. The
// meaning of `aux` depends on the form: the relocation kind for b and bl, the shift type for the
// shifts, the highest source bit kept for the extends, and the packed `ls` byte for loads and
// stores.
struct Op {
  const char* name;
  Form form;
  uint32_t base;
  uint8_t aux = 0;
};

// Shift and extend kinds (types::Shift) in encodings.
constexpr uint32_t kExtendOption[] = {0, 0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7};  // Uxtb.. -> option

// The add/subtract, compare and and/orr/eor/ands rows carry only the bits that tell the operations
// apart (29 and 30). Their encoders add the rest, because the third operand decides between
// immediate, shifted and extended layouts. The lookup table stores pointers into this array, and a
// name may have at most eight bytes.
const Op kOps[] = {
    {"b", Form::Branch, 0x14000000, kJump26},
    {"bl", Form::Branch, 0x94000000, kCall26},
    {"cbz", Form::CmpBranch, 0x34000000},
    {"cbnz", Form::CmpBranch, 0x35000000},
    {"tbz", Form::TestBranch, 0x36000000},
    {"tbnz", Form::TestBranch, 0x37000000},
    {"ret", Form::Ret, 0xD65F0000},
    {"br", Form::BranchReg, 0xD61F0000},
    {"blr", Form::BranchReg, 0xD63F0000},
    {"udf", Form::Udf, 0x00000000},
    {"svc", Form::Svc, 0xD4000001},
    {"add", Form::AddSub, 0x00000000},
    {"adds", Form::AddSub, 0x20000000},
    {"sub", Form::AddSub, 0x40000000},
    {"subs", Form::AddSub, 0x60000000},
    {"cmp", Form::Compare, 0x60000000},
    {"cmn", Form::Compare, 0x20000000},
    {"neg", Form::Neg, 0x4B0003E0},
    {"negs", Form::Neg, 0x6B0003E0},
    {"and", Form::Logical, 0x00000000},
    {"orr", Form::Logical, 0x20000000},
    {"eor", Form::Logical, 0x40000000},
    {"ands", Form::Logical, 0x60000000},
    {"bic", Form::LogicalNot, 0x0A200000},
    {"orn", Form::LogicalNot, 0x2A200000},
    {"eon", Form::LogicalNot, 0x4A200000},
    {"bics", Form::LogicalNot, 0x6A200000},
    {"tst", Form::Test, 0x6000001F},
    {"mvn", Form::Mvn, 0x2A2003E0},
    {"madd", Form::MulAdd, 0x1B000000},
    {"msub", Form::MulAdd, 0x1B008000},
    {"mul", Form::Mul, 0x1B007C00},
    {"mneg", Form::Mul, 0x1B00FC00},
    {"smulh", Form::MulHigh, 0x9B407C00},
    {"umulh", Form::MulHigh, 0x9BC07C00},
    {"smull", Form::MulLong, 0x9B207C00},
    {"umull", Form::MulLong, 0x9BA07C00},
    {"sdiv", Form::DataProc2, 0x1AC00C00},
    {"udiv", Form::DataProc2, 0x1AC00800},
    {"lsl", Form::Shift, 0x1AC02000, 0},
    {"lsr", Form::Shift, 0x1AC02400, 1},
    {"asr", Form::Shift, 0x1AC02800, 2},
    {"ror", Form::Shift, 0x1AC02C00, 3},
    {"csel", Form::CondSel, 0x1A800000},
    {"csinc", Form::CondSel, 0x1A800400},
    {"csinv", Form::CondSel, 0x5A800000},
    {"csneg", Form::CondSel, 0x5A800400},
    {"cset", Form::CondSet, 0x1A9F07E0},
    {"csetm", Form::CondSet, 0x5A9F03E0},
    // Bitfield moves: SBFM/UBFM with the 64-bit form's N bit, imms given.
    {"sxtb", Form::Extend, 0x13000000, 7},
    {"sxth", Form::Extend, 0x13000000, 15},
    {"sxtw", Form::Extend, 0x13000000, 31},
    {"uxtb", Form::Extend, 0x53000000, 7},
    {"uxth", Form::Extend, 0x53000000, 15},
    {"mov", Form::Mov, 0},
    {"movz", Form::MovWide, 0x52800000},
    {"movn", Form::MovWide, 0x12800000},
    {"movk", Form::MovWide, 0x72800000},
    {"adrp", Form::Adrp, 0x90000000},
    {"ldr", Form::LoadStore, 0, ls(0, 1, kLsSizeFromRt)},
    {"str", Form::LoadStore, 0, ls(0, 0, kLsSizeFromRt)},
    {"ldrb", Form::LoadStore, 0, ls(0, 1, kLsNoFp)},
    {"strb", Form::LoadStore, 0, ls(0, 0, kLsNoFp)},
    {"ldrh", Form::LoadStore, 0, ls(1, 1, kLsNoFp)},
    {"strh", Form::LoadStore, 0, ls(1, 0, kLsNoFp)},
    {"ldrsb", Form::LoadStore, 0, ls(0, 2, kLsSignedOpc | kLsNoFp)},
    {"ldrsh", Form::LoadStore, 0, ls(1, 2, kLsSignedOpc | kLsNoFp)},
    {"ldrsw", Form::LoadStore, 0, ls(2, 2, kLsNoFp)},
    {"ldur", Form::LoadStore, 0, ls(0, 1, kLsSizeFromRt | kLsUnscaledOnly)},
    {"stur", Form::LoadStore, 0, ls(0, 0, kLsSizeFromRt | kLsUnscaledOnly)},
    {"ldurb", Form::LoadStore, 0, ls(0, 1, kLsNoFp | kLsUnscaledOnly)},
    {"sturb", Form::LoadStore, 0, ls(0, 0, kLsNoFp | kLsUnscaledOnly)},
    {"ldurh", Form::LoadStore, 0, ls(1, 1, kLsNoFp | kLsUnscaledOnly)},
    {"sturh", Form::LoadStore, 0, ls(1, 0, kLsNoFp | kLsUnscaledOnly)},
    {"ldursb", Form::LoadStore, 0, ls(0, 2, kLsSignedOpc | kLsNoFp | kLsUnscaledOnly)},
    {"ldursh", Form::LoadStore, 0, ls(1, 2, kLsSignedOpc | kLsNoFp | kLsUnscaledOnly)},
    {"ldursw", Form::LoadStore, 0, ls(2, 2, kLsNoFp | kLsUnscaledOnly)},
    {"ldp", Form::LoadStorePair, 0x00400000},
    {"stp", Form::LoadStorePair, 0x00000000},
    {"fadd", Form::FpArith, 0x1E202800},
    {"fsub", Form::FpArith, 0x1E203800},
    {"fmul", Form::FpArith, 0x1E200800},
    {"fdiv", Form::FpArith, 0x1E201800},
    {"fmax", Form::FpArith, 0x1E204800},
    {"fmin", Form::FpArith, 0x1E205800},
    {"fneg", Form::FpUnary, 0x1E214000},
    {"fabs", Form::FpUnary, 0x1E20C000},
    {"fsqrt", Form::FpUnary, 0x1E21C000},
    {"fmov", Form::Fmov, 0x1E204000},
    {"fcvt", Form::Fcvt, 0x1E224000},
    {"fcmp", Form::FpCompare, 0x1E202000},
    {"fcmpe", Form::FpCompare, 0x1E202010},
    {"scvtf", Form::IntToFp, 0x1E220000},
    {"ucvtf", Form::IntToFp, 0x1E230000},
    {"fcvtzs", Form::FpToInt, 0x1E380000},
    {"fcvtzu", Form::FpToInt, 0x1E390000},
};

// Mnemonics are at most eight bytes: packed into one word, they are found
// with one hash and a compare or two.
uint64_t pack(std::string_view s) {
  // Starting from zero pads short names with zero bytes, so equal names give equal words whatever
  // follows them in memory. The copy is as long as the name, so a name of more than eight bytes
  // must be turned away before this call.
  uint64_t w = 0;
  std::memcpy(&w, s.data(), s.size());
  return w;
}

// Open addressing with linear probing. A null entry in `ops` marks a free slot and ends a search,
// so at least one slot must stay free or the search for an unknown name would not end.
struct OpTable {
  static constexpr size_t kSlots = 256;
  uint64_t keys[kSlots] = {};
  const Op* ops[kSlots] = {};
  // The multiplication mixes the bytes of the name into the high bits, and the shift by 56 keeps
  // the top eight, giving 0 to 255. The shift and `kSlots` belong together: another table size
  // needs another shift.
  static size_t slot(uint64_t key) { return (key * 0x9E3779B97F4A7C15ULL) >> 56; }
  OpTable() {
    for (const Op& op : kOps) {
      const uint64_t key = pack(op.name);
      // On a collision the row moves on to the next free slot, wrapping at the end. Lookup walks
      // the same path, so it meets the row before it meets a free slot.
      size_t i = slot(key);
      while (ops[i]) i = (i + 1) % kSlots;
      keys[i] = key;
      ops[i] = &op;
    }
  }
  const Op* find(std::string_view name) const {
    // The length test has to come before `pack`, which would otherwise write past its eight-byte
    // word.
    if (name.empty() || name.size() > 8) return nullptr;
    const uint64_t key = pack(name);
    for (size_t i = slot(key); ops[i]; i = (i + 1) % kSlots)
      if (keys[i] == key) return ops[i];
    return nullptr;
  }
};
// Filled by its constructor during static initialisation and constant afterwards. Another file's
// static initialiser must not count on it being ready.
const OpTable kTable;

// "b.eq" and the other conditional branches: the condition, or -1.
int branch_condition(std::string_view name) {
  // The condition number goes straight into the low four bits of the branch word. "b.eq" passes
  // the length and prefix tests and hands "eq" to the name lookup, while "b.al" and "b.nv" are
  // answered here as 14 and 15.
  if (name.size() != 4 || name[0] != 'b' || name[1] != '.') return -1;
  if (name == "b.al") return 14;
  if (name == "b.nv") return 15;
  auto c = types::condition_from_name(name.substr(2));
  return c ? static_cast<int>(*c) : -1;
}
// One row stands for all conditional branches and is kept out of the table. It says nothing about
// which condition was written, so `encode` asks `branch_condition` again; that cannot give -1
// there, because `find_op` returns this row only after a successful match.
constexpr Op kBranchCond{"b.cond", Form::BranchCond, 0x54000000};

// The table is tried first, so the condition parser runs only for names that are not in it. Null
// means that the mnemonic is unknown.
const Op* find_op(std::string_view name) {
  if (const Op* op = kTable.find(name)) return op;
  if (branch_condition(name) >= 0) return &kBranchCond;
  return nullptr;
}

[[gnu::noinline]] common::Err<std::string> fail(std::string msg) { return common::err(std::move(msg)); }
[[gnu::noinline]] common::Err<std::string> expected(const char* what, const Operand& op) {
  return common::err(std::string("expected ") + what + ", got: " + types::debug(op));
}

// The operands of one instruction with its readers. Each reader returns
// false after setting the message.
struct Reader {
  std::string_view mnemonic;
  const Operand* ops;
  size_t n;
  // Empty until a reader fails. `encode` relies on this to tell a failed read from operands that
  // were read well but do not match each other.
  std::string error;

  // The sense is the reverse of the other readers: true means failure, with the message already
  // set. It also serves as the bounds check, so it has to come before `ops[i]` is touched.
  bool missing(size_t i) {
    if (i < n) return false;
    error = "missing operand for " + std::string(mnemonic);
    return true;
  }
  // Returns false so that a reader can store its message and fail in one statement.
  bool set(common::Err<std::string> e) {
    error = std::move(e.error);
    return false;
  }
  // A general register or the zero register: number (31 for zr) and sf.
  bool gp(size_t i, uint32_t& r, uint32_t& sf) {
    if (missing(i)) return false;
    const Operand& op = ops[i];
    if (op.kind == K::Reg) r = op.reg;
    else if (op.kind == K::RegZr) r = 31;
    else return set(expected("GP register", op));
    // `sf` is 1 for an X register and 0 for a W register, ready to be shifted into bit 31 of the
    // encodings that have a width bit.
    sf = op.size == static_cast<uint8_t>(types::GpSize::X) ? 1 : 0;
    return true;
  }
  // As `gp`, and "sp" as 31 with sf 1; `is_sp` tells which 31 it was.
  bool gp_or_sp(size_t i, uint32_t& r, uint32_t& sf, bool& is_sp) {
    // The bounds test comes first, so a missing operand falls through to `gp`, which reports it.
    // The flag matters because sp and the zero register share number 31, and the number alone no
    // longer tells which one was written.
    is_sp = i < n && ops[i].kind == K::RegSp;
    if (is_sp) {
      r = 31;
      sf = 1;
      return true;
    }
    return gp(i, r, sf);
  }
  // A register that is not the zero register where 31 means sp.
  bool gp_sp_not_zr(size_t i, uint32_t& r, uint32_t& sf, bool& is_sp) {
    if (!gp_or_sp(i, r, sf, is_sp)) return false;
    if (ops[i].kind == K::RegZr) return set(expected("GP register or sp", ops[i]));
    return true;
  }
  bool fp(size_t i, uint32_t& r, uint32_t& ftype) {
    if (missing(i)) return false;
    const Operand& op = ops[i];
    if (op.kind != K::FpReg) return set(expected("FP register", op));
    r = op.reg;
    // 1 for a D register and 0 otherwise. Callers place it at bit 22, and compare it between
    // operands to find mixed precisions.
    ftype = op.size == static_cast<uint8_t>(types::FpSize::D) ? 1 : 0;
    return true;
  }
  bool imm(size_t i, int64_t& v) {
    if (missing(i)) return false;
    if (ops[i].kind != K::Imm) return set(expected("immediate", ops[i]));
    v = ops[i].value;
    return true;
  }
  bool cond(size_t i, uint32_t& c) {
    if (missing(i)) return false;
    if (ops[i].kind != K::Cond) return set(expected("condition code", ops[i]));
    c = static_cast<uint32_t>(ops[i].cond);
    return true;
  }
  // A name where a symbol is wanted: any operand written as a bare name,
  // also one spelled like a register or a condition.
  bool symbol(size_t i, std::string_view& name, int64_t& addend) {
    // Only an operand parsed as a symbol carries an addend. For a name that was parsed as a
    // register or condition the addend is set to 0, so `value` is not taken from an operand of
    // another kind.
    if (missing(i)) return false;
    if (!ops[i].is_name()) return set(expected("symbol", ops[i]));
    name = ops[i].text;
    addend = ops[i].kind == K::Symbol ? ops[i].value : 0;
    return true;
  }
  bool mem(size_t i) {
    if (missing(i)) return false;
    if (ops[i].kind != K::Mem) return set(expected("memory operand", ops[i]));
    return true;
  }
  // Registers `a` and `b`, both read already, of one width (sp is 64 bits
  // wide): the encodings have one size field for all of them, and GNU
  // refuses a mix rather than pick one.
  bool same_width(size_t a, size_t b) {
    if (width(ops[a]) == width(ops[b])) return true;
    error = std::string(mnemonic) + ": registers of different widths";
    return false;
  }
  // Register `i`, read already, of the 64-bit width when `x`, else 32-bit.
  bool width_is(size_t i, bool x) {
    if (width(ops[i]) == (x ? 0 : 1)) return true;
    return set(expected(x ? "X register" : "W register", ops[i]));
  }
  // sp reports 0, which `width_is` takes as the 64-bit width, so "add x0, sp, x1" passes the width
  // tests. The literals 0 and 1 here depend on how `types::GpSize` numbers X and W.
  static uint8_t width(const Operand& op) { return op.kind == K::RegSp ? 0 : op.size; }
  // An optional shift operand at `i`: its kind and amount (LSL #0 if absent).
  bool shift(size_t i, types::Shift& s, uint32_t& amount) {
    // Only the kind and a missing amount are checked here. The upper limit depends on the register
    // width, so each caller compares the amount with 32 or 64 itself, and those whose instruction
    // has no ROR form refuse it too. The kind's number is used directly as the two-bit field at
    // bit 22.
    s = types::Shift::Lsl;
    amount = 0;
    if (i >= n) return true;
    if (ops[i].kind != K::ShiftOp || types::is_extend(ops[i].shift) || ops[i].shift_amount < 0)
      return set(expected("shift with an amount", ops[i]));
    s = ops[i].shift;
    amount = static_cast<uint32_t>(ops[i].shift_amount);
    return true;
  }
};

// Digits come out lowest first and are inserted at the front: 0x1f gives "f", then "1f". The loop
// body runs before its test, so zero gives "0" and not an empty string.
std::string hex(uint64_t v) {
  static const char* digits = "0123456789abcdef";
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 15]);
    v >>= 4;
  } while (v != 0);
  return s;
}

// Word offset in a field of `bits` bits, or the reason it does not fit.
Status branch_field(std::string_view mnemonic, int64_t distance, unsigned bits, uint32_t& field) {
  // The encodings count in words of four bytes, so the low two bits of the distance cannot be
  // expressed. Testing this first also makes the division below exact for negative distances.
  if (distance % 4 != 0) return fail("branch offset not 4-byte aligned: " + std::to_string(distance));
  const int64_t words = distance / 4;
  // The field is signed, so it reaches one word less forward than backward. With 19 bits the limit
  // is 262144 words: distances run from -1048576 to 1048572 bytes.
  const int64_t limit = int64_t{1} << (bits - 1);
  if (words < -limit || words >= limit) {
    // The text covers the three widths that `branch_layout` yields: 26, 19 and 14. Another width
    // would need its own entry here.
    const char* reach = bits == 26 ? "128 MiB" : bits == 19 ? "1 MiB" : "32 KiB";
    return fail(std::string(mnemonic) + ": branch distance " + std::to_string(distance) + " bytes out of range (+/-" +
                reach + ")");
  }
  // Masking the two's complement value keeps the sign inside the field and off the opcode bits. A
  // distance of -8 is -2 words, which in 26 bits becomes 0x3FFFFFE.
  field = static_cast<uint32_t>(static_cast<uint64_t>(words) & ((uint64_t{1} << bits) - 1));
  return {};
}

// The mnemonic a branch word was made from, for messages.
std::string branch_mnemonic(uint32_t word) {
  // Only the top byte is examined. b and bl have four values each because their 26-bit field
  // reaches into its low two bits; the compare and test branches have two because bit 31 varies
  // with the operand. Anything else is reported as tbnz, so the word must be a branch.
  switch (word >> 24) {
    case 0x14: case 0x15: case 0x16: case 0x17: return "b";
    case 0x94: case 0x95: case 0x96: case 0x97: return "bl";
    case 0x54: {
      static const char* names[] = {"eq", "ne", "hs", "lo", "mi", "pl", "vs", "vc",
                                    "hi", "ls", "ge", "lt", "gt", "le", "al", "nv"};
      return std::string("b.") + names[word & 15];
    }
    case 0x34: case 0xB4: return "cbz";
    case 0x35: case 0xB5: return "cbnz";
    case 0x36: case 0xB6: return "tbz";
    default: return "tbnz";
  }
}

// Field width and position of a branch word.
void branch_layout(uint32_t word, unsigned& bits, unsigned& shift) {
  // The masks drop the bits that vary inside a family: bit 31, and for b and bl the two field bits
  // in the top byte. What matches neither test is taken for a conditional or compare branch, with
  // 19 bits at position 5.
  const uint32_t top = word >> 24;
  if ((top & 0x7C) == 0x14) {
    bits = 26;
    shift = 0;
  } else if ((top & 0x7E) == 0x36) {
    bits = 14;
    shift = 5;
  } else {
    bits = 19;
    shift = 5;
  }
}

bool is_name_target(const Operand& op) { return op.is_name(); }

// The word of a branch with target operand `t`: settled from an immediate
// or a label of this section, or left pending against the name.
Status branch(Reader& r, size_t t, uint32_t word, uint8_t kind, const LabelMap* labels, uint64_t offset,
              size_t section, EncodeResult& out) {
  // An absent target and an unsuitable one share this message, and the bounds test shields the
  // access to `ops[t]`.
  if (t >= r.n || (r.ops[t].kind != K::Imm && !is_name_target(r.ops[t]))) return fail("expected branch target");
  const Operand& op = r.ops[t];
  int64_t distance = 0;
  if (op.kind == K::Imm) {
    distance = op.value;
  } else {
    // `labels` may be null, as it is when the shared stream places lines; the default iterator is
    // then only a filler that the next test never reads. Without a label map every named target
    // stays pending.
    const LabelMap::const_iterator it = labels ? labels->find(op.text) : LabelMap::const_iterator{};
    // A label in another section has no fixed distance from here, and a target with an addend
    // keeps its relocation, so both take the pending path.
    if (labels && it != labels->end() && it->second.section == section && op.value == 0) {
      // The subtraction is unsigned and may wrap; the cast turns it back into a signed distance. A
      // label at 0x10 seen from 0x20 gives -16.
      distance = static_cast<int64_t>(it->second.offset - offset);
    } else {
      // The word is stored with its distance field still zero, as `patch_branch` needs. `branch`
      // is set so that the caller can record a step it may settle itself, apart from relocations
      // left to the linker. The 0 in the relocation is its offset inside the instruction, which
      // the caller adds to the start.
      out.words[0] = word;
      out.count = 1;
      out.has_relocation = true;
      out.branch = true;
      out.relocation = {op.text, 0, op.value, kind};
      return {};
    }
  }
  auto patched = patch_branch(word, distance);
  if (!patched) return fail(std::move(patched.error()));
  out.words[0] = *patched;
  out.count = 1;
  return {};
}

// Add/subtract (also with flags). `rd_forced`: cmp/cmn write the zero register.
Status add_sub(Reader& r, const Op& op, bool compare, EncodeResult& out) {
  // `i` moves along the operands, so the code after the reads serves both shapes: the third
  // operand is at index 2 for add and at 1 for cmp, and `ops[i - 1]` is Rn in both. Without a
  // destination, Rd stays 31, the zero register.
  uint32_t rd = 31, rn, sf, sf_n;
  bool rd_sp = false, rn_sp = false;
  size_t i = 0;
  const bool sets_flags = (op.base & 0x20000000) != 0;
  if (!compare) {
    if (!r.gp_or_sp(i++, rd, sf, rd_sp)) return fail(std::move(r.error));
    // In the flag-setting forms a 31 in Rd means the zero register, so sp cannot be a destination
    // there and the result would be lost.
    if (rd_sp && sets_flags) return expected("GP register", r.ops[0]);
  }
  if (!r.gp_or_sp(i++, rn, sf_n, rn_sp)) return fail(std::move(r.error));
  if (compare) sf = sf_n;
  if (r.missing(i)) return fail(std::move(r.error));
  const Operand& third = r.ops[i];
  const uint32_t sub = op.base;  // bit 30 (sub) and bit 29 (flags)
  const std::string_view mnemonic = r.mnemonic;
  // A `:lo12:` symbol uses the same layout as a number, with the field left zero for the
  // relocation. The flag-setting forms may write the zero register here, as in "adds xzr, x1, #1",
  // but Rn may not be the zero register in either.
  if (third.kind == K::Imm || third.kind == K::SymbolLo12) {
    // 31 is sp here: the zero register has no encoding.
    if ((!compare && !rd_sp && r.ops[0].kind == K::RegZr && !sets_flags) || r.ops[i - 1].kind == K::RegZr)
      return expected("GP register or sp", r.ops[0].kind == K::RegZr && !compare ? r.ops[0] : r.ops[i - 1]);
    if (!compare && !r.same_width(0, 1)) return fail(std::move(r.error));
    uint32_t imm12 = 0, sh = 0;
    if (third.kind == K::Imm) {
      const uint64_t v = static_cast<uint64_t>(third.value);
      // Seen as unsigned, a negative number is huge, so one comparison refuses both ends. Values
      // are not rewritten: #-1 does not turn add into sub, and #4096 has to be written as #1, lsl
      // #12.
      if (v >= 4096) return fail(std::string(mnemonic) + " immediate out of range: " + std::to_string(third.value));
      imm12 = static_cast<uint32_t>(v);
      if (i + 1 < r.n) {
        const Operand& s = r.ops[i + 1];
        if (s.kind != K::ShiftOp || s.shift != types::Shift::Lsl || (s.shift_amount != 0 && s.shift_amount != 12))
          return fail("expected lsl #0 or lsl #12, got: " + types::debug(s));
        sh = s.shift_amount == 12 ? 1 : 0;
      }
    } else {
      // The relocation fills the whole field: no shift can follow.
      if (i + 1 < r.n) return expected("no operand after :lo12:", r.ops[i + 1]);
      out.has_relocation = true;
      out.relocation = {third.text, 0, third.value, kAddLo12};
    }
    // For "add x0, x1, #16" this is 0x11000000 with bit 31 set, 16 << 10 = 0x4000 and 1 << 5 =
    // 0x20, which gives 0x91004020.
    out.words[0] = 0x11000000 | sub | sf << 31 | sh << 22 | imm12 << 10 | rn << 5 | rd;
    out.count = 1;
    return {};
  }
  uint32_t rm, sf_m;
  if (!r.gp(i, rm, sf_m)) return fail(std::move(r.error));
  const bool has_mod = i + 1 < r.n;
  const Operand* mod = has_mod ? &r.ops[i + 1] : nullptr;
  if (mod && mod->kind != K::ShiftOp) return expected("shift or extend", *mod);
  if (!compare && !r.same_width(0, 1)) return fail(std::move(r.error));
  // The shifted layout reads 31 as the zero register, so an sp in Rd or Rn forces the extended
  // layout even when no extend was written.
  if (rd_sp || rn_sp || (mod && types::is_extend(mod->shift))) {
    // Extended register: 31 is sp in Rd and Rn.
    if ((!compare && r.ops[0].kind == K::RegZr && !sets_flags) || r.ops[i - 1].kind == K::RegZr)
      return expected("GP register or sp", r.ops[0].kind == K::RegZr && !compare ? r.ops[0] : r.ops[i - 1]);
    // Rm is 64 bits wide only for a 64-bit operation extended by uxtx, sxtx or lsl.
    const bool wide_rm = sf && (!mod || mod->shift == types::Shift::Lsl || mod->shift == types::Shift::Uxtx ||
                                mod->shift == types::Shift::Sxtx);
    if (!r.width_is(i, wide_rm)) return fail(std::move(r.error));
    // Without a written extend, or with lsl, the option is the one that leaves Rm unchanged at the
    // operation's width: 3 for 64 bits, 2 for 32. "add x0, sp, x1" becomes 0x8B2163E0.
    uint32_t option = sf ? 3 : 2, amount = 0;
    if (mod) {
      if (mod->shift == types::Shift::Lsl) {
        if (mod->shift_amount < 0) return expected("shift with an amount", *mod);
        option = sf ? 3 : 2;
      } else if (types::is_extend(mod->shift)) option = kExtendOption[static_cast<uint8_t>(mod->shift)];
      else return expected("extend", *mod);
      // A negative amount means that none was written, which is allowed after an extend ("sxtw")
      // and counts as 0, but was refused above for lsl.
      amount = mod->shift_amount < 0 ? 0 : static_cast<uint32_t>(mod->shift_amount);
      if (amount > 4) return fail(std::string(mnemonic) + " extend amount out of range: " + std::to_string(amount));
    }
    out.words[0] = 0x0B200000 | sub | sf << 31 | rm << 16 | option << 13 | amount << 10 | rn << 5 | rd;
    out.count = 1;
    return {};
  }
  // Rd and Rn were compared above, so comparing Rn with Rm makes all three registers one width.
  // For a compare, this is the only width test.
  if (!r.same_width(i - 1, i)) return fail(std::move(r.error));
  uint32_t amount = 0, kind = 0;
  if (mod) {
    // Add and subtract have no ROR form, though the shift kind would fit into the two-bit field.
    if (mod->shift == types::Shift::Ror || mod->shift_amount < 0) return expected("shift with an amount", *mod);
    kind = static_cast<uint32_t>(mod->shift);
    amount = static_cast<uint32_t>(mod->shift_amount);
    if (amount >= (sf ? 64u : 32u))
      return fail(std::string(mnemonic) + " shift amount out of range: " + std::to_string(amount));
  }
  out.words[0] = 0x0B000000 | sub | sf << 31 | kind << 22 | rm << 16 | amount << 10 | rn << 5 | rd;
  out.count = 1;
  return {};
}

// `test` means tst: no destination is read and Rd stays 31, the zero register. `negated` marks the
// register-only family of bic, whose rows hold the complete base word, while the other rows hold
// only the operation bits.
Status logical(Reader& r, const Op& op, bool test, bool negated, EncodeResult& out) {
  uint32_t rd = 31, rn, sf, sf_n;
  size_t i = 0;
  // and/orr/eor of an immediate may write sp (31 is sp there, so the zero
  // register has no such form).
  const bool imm_form = !negated && r.n >= 3 && r.ops[2].kind == K::Imm;
  bool rd_sp = false;
  if (!test) {
    // ands is left out because it sets flags, and its 31 in Rd means the zero register even in the
    // immediate form.
    if (imm_form && op.base != 0x60000000) {
      if (!r.gp_sp_not_zr(i++, rd, sf, rd_sp)) return fail(std::move(r.error));
    } else if (!r.gp(i++, rd, sf)) {
      return fail(std::move(r.error));
    }
  }
  if (!r.gp(i++, rn, sf_n)) return fail(std::move(r.error));
  // tst has no destination to take the width from, so Rn supplies it.
  if (test || rd_sp) sf = test ? sf_n : 1;
  if (!test && !r.same_width(0, 1)) return fail(std::move(r.error));
  if (r.missing(i)) return fail(std::move(r.error));
  const Operand& third = r.ops[i];
  if (third.kind == K::Imm && !negated) {
    // A bitmask immediate takes no shift.
    if (i + 1 < r.n) return expected("no operand after a logical immediate", r.ops[i + 1]);
    const uint64_t v = static_cast<uint64_t>(third.value);
    // For "and x0, x1, #0xff" the fields are 0x1007, and the word becomes 0x92401C20. A negated
    // mnemonic does not get here; its immediate fails below as not being a register.
    auto fields = encode_logical_imm(v, sf != 0);
    if (!fields) return fail("cannot encode logical immediate: 0x" + hex(v));
    out.words[0] = 0x12000000 | op.base | sf << 31 | *fields << 10 | rn << 5 | rd;
    out.count = 1;
    return {};
  }
  uint32_t rm, sf_m, amount;
  types::Shift s;
  // The order matters: `same_width` looks at operand `i` without a bounds check, so `gp` must have
  // accepted it first.
  if (!r.gp(i, rm, sf_m) || !r.same_width(i - 1, i) || !r.shift(i + 1, s, amount)) return fail(std::move(r.error));
  if (amount >= (sf ? 64u : 32u))
    return fail(std::string(r.mnemonic) + " shift amount out of range: " + std::to_string(amount));
  const uint32_t base = negated ? op.base : 0x0A000000 | op.base;
  out.words[0] = base | sf << 31 | static_cast<uint32_t>(s) << 22 | rm << 16 | amount << 10 | rn << 5 | rd;
  out.count = 1;
  return {};
}

// mov has no encoding of its own; the operands choose between ADD with #0, a move-wide or ORR
// immediate sequence, and ORR with the zero register.
Status mov(Reader& r, EncodeResult& out) {
  uint32_t rd, sf, rm, sf_m;
  bool rd_sp = false;
  if (r.missing(1)) return fail(std::move(r.error));
  const Operand& src = r.ops[1];
  // ORR between registers reads 31 as the zero register, so a move from or to sp has to be an ADD
  // of #0, in which 31 is sp. sp counts as 64 bits wide, so "mov w0, sp" is refused.
  if (src.kind == K::RegSp) {
    if (!r.gp_sp_not_zr(0, rd, sf, rd_sp) || !r.same_width(0, 1)) return fail(std::move(r.error));
    out.words[0] = 0x910003E0 | rd;
    out.count = 1;
    return {};
  }
  if (src.kind == K::Imm) {
    if (!r.gp(0, rd, sf)) return fail(std::move(r.error));
    // The count may be 1 to 4 words. `instruction_size` must give the same figure for the same
    // operands, or the labels after a failed line would shift.
    out.count = static_cast<uint8_t>(encode_mov_imm(static_cast<uint64_t>(src.value), sf != 0, rd, out.words));
    return {};
  }
  if (!r.gp(1, rm, sf_m)) return fail(std::move(r.error));
  if (!r.gp_or_sp(0, rd, sf, rd_sp) || !r.same_width(0, 1)) return fail(std::move(r.error));
  if (rd_sp) {
    if (src.kind == K::RegZr) return expected("GP register or sp", src);
    out.words[0] = 0x91000000 | rm << 5 | 31;
  } else {
    out.words[0] = 0x2A0003E0 | sf << 31 | rm << 16 | rd;
  }
  out.count = 1;
  return {};
}

// Loads and stores of one register.
Status load_store(Reader& r, const Op& op, EncodeResult& out) {
  if (r.missing(0)) return fail(std::move(r.error));
  const Operand& rt_op = r.ops[0];
  const bool fp = rt_op.kind == K::FpReg;
  uint32_t rt, sf = 1;
  if (fp) {
    if (op.aux & kLsNoFp) return expected("GP register", rt_op);
    rt = rt_op.reg;
  } else if (!r.gp(0, rt, sf)) {
    return fail(std::move(r.error));
  }
  uint32_t size = op.aux & 3, opc = (op.aux >> 2) & 3;
  // A floating-point register fixes the size itself: 3 for D, 2 for S. Otherwise a plain ldr or
  // str takes it from the general register, and the signed byte and half loads keep their size but
  // choose opc by the destination width. The last case is ldrsw, which only has a 64-bit
  // destination.
  if (fp) size = rt_op.size == static_cast<uint8_t>(types::FpSize::D) ? 3 : 2;
  else if (op.aux & kLsSizeFromRt) size = sf ? 3 : 2;
  else if (op.aux & kLsSignedOpc) opc = sf ? 2 : 3;
  else if (size == 2 && opc == 2 && !sf) return expected("X register", rt_op);
  if (!r.mem(1)) return fail(std::move(r.error));
  const Operand& m = r.ops[1];
  const uint32_t rn = m.reg;
  const uint32_t head = size << 30 | opc << 22 | rn << 5 | rt;
  const std::string prefix = fp ? "FP " : "";
  if (m.has_index()) {
    uint32_t option = 3, s = 0;
    if (m.index_size == static_cast<uint8_t>(types::GpSize::W)) {
      if (m.shift != types::Shift::Uxtw && m.shift != types::Shift::Sxtw) return fail("expected uxtw or sxtw index extend");
    } else if (m.shift != types::Shift::Lsl && m.shift != types::Shift::Sxtx && m.shift != types::Shift::Uxtx) {
      return fail("expected lsl or sxtx index shift");
    }
    option = m.shift == types::Shift::Lsl ? 3 : kExtendOption[static_cast<uint8_t>(m.shift)];
    // A negative amount means that none was written and leaves the scale bit clear. A written
    // amount can only be 0 or the log2 of the access size, because the encoding has one bit for
    // it: an X load takes lsl #3, a halfword lsl #1. For bytes the two coincide, and a written #0
    // sets the bit.
    if (m.shift_amount >= 0) {
      if (m.shift_amount != 0 && static_cast<uint32_t>(m.shift_amount) != size)
        return fail(prefix + std::string(r.mnemonic) + ": index shift " + std::to_string(m.shift_amount) +
                    " must be 0 or " + std::to_string(size));
      s = m.shift_amount != 0 || size == 0 ? 1 : 0;
    }
    out.words[0] = (fp ? 0x3C200800u : 0x38200800u) | head | m.index << 16 | option << 13 | s << 12;
    out.count = 1;
    return {};
  }
  const int64_t off = m.value;
  const int64_t w = int64_t{1} << size;
  // The scaled form is tried first, since it reaches further: for an X register, offsets 0 to
  // 32760 in steps of 8. Negative or unaligned offsets fall back to the signed nine-bit byte
  // offset, so "ldr x0, [x1, #12]" is encoded unscaled. The ldur family skips the scaled form even
  // where it would fit.
  if (!(op.aux & kLsUnscaledOnly) && off >= 0 && off % w == 0 && off / w <= 4095) {
    out.words[0] = (fp ? 0x3D000000u : 0x39000000u) | head | static_cast<uint32_t>(off / w) << 10;
  } else if (off >= -256 && off <= 255) {
    out.words[0] = (fp ? 0x3C000000u : 0x38000000u) | head | (static_cast<uint32_t>(off) & 0x1FF) << 12;
  } else {
    return fail(prefix + std::string(r.mnemonic) + ": offset " + std::to_string(off) + " out of range");
  }
  out.count = 1;
  return {};
}

Status load_store_pair(Reader& r, const Op& op, EncodeResult& out) {
  if (r.missing(1)) return fail(std::move(r.error));
  const bool fp = r.ops[0].kind == K::FpReg;
  uint32_t rt, rt2, a, b, opc_bits;
  if (fp) {
    if (!r.fp(0, rt, a) || !r.fp(1, rt2, b)) return fail(std::move(r.error));
    opc_bits = a ? 0x6C000000u : 0x2C000000u;
  } else {
    if (!r.gp(0, rt, a) || !r.gp(1, rt2, b)) return fail(std::move(r.error));
    opc_bits = a ? 0xA8000000u : 0x28000000u;
  }
  if (a != b) return fail(std::string(r.mnemonic) + ": registers of different widths");
  if (!r.mem(2)) return fail(std::move(r.error));
  const Operand& m = r.ops[2];
  if (m.has_index()) return fail(std::string(r.mnemonic) + ": no index register allowed");
  const int64_t scale = fp ? (a ? 8 : 4) : (a ? 8 : 4);
  // The divisibility test comes first, so the quotients are exact. For X or D registers the
  // offsets run from -512 to 504 in steps of 8, and -16 becomes -2, stored as 0x7E.
  if (m.value % scale != 0 || m.value / scale < -64 || m.value / scale > 63)
    return fail(std::string(r.mnemonic) + ": offset " + std::to_string(m.value) + " out of range");
  const uint32_t imm7 = static_cast<uint32_t>(m.value / scale) & 0x7F;
  // The bit 0x01000000 selects the plain signed-offset form, which leaves the base register
  // unchanged.
  out.words[0] = opc_bits | 0x01000000 | op.base | imm7 << 15 | rt2 << 10 | static_cast<uint32_t>(m.reg) << 5 | rt;
  out.count = 1;
  return {};
}

}  // namespace

// A logical immediate is a run of ones, rotated, inside an element of 2, 4, 8, 16, 32 or 64 bits
// that repeats over the register. The result is the 13-bit N:immr:imms value, to be placed at bit
// 10. Zero, all ones, and patterns with more than one run per element, such as 5, have no encoding
// and give nullopt.
std::optional<uint32_t> encode_logical_imm(uint64_t value, bool sf) {
  uint64_t v = value;
  if (!sf) {
    if ((v & 0xFFFFFFFFu) == 0xFFFFFFFFu && (v >> 32) == 0) return std::nullopt;
    // Doubling the low half makes a 32-bit value repeat at 32 bits or less, so the element found
    // is never 64 and N stays 0, as the 32-bit instructions require.
    v = (v & 0xFFFFFFFFu) | (v << 32);
  }
  if (v == 0 || v == ~uint64_t{0}) return std::nullopt;
  // The smallest element size whose element repeats to v.
  unsigned e = 64;
  // Sizes are tried upwards so that the shortest period wins. With a longer one, the element could
  // contain several runs and wrongly look unencodable.
  for (unsigned size = 2; size <= 32; size *= 2) {
    const uint64_t mask = (uint64_t{1} << size) - 1;
    const uint64_t elem = v & mask;
    bool repeats = true;
    for (unsigned k = size; k < 64; k += size)
      if (((v >> k) & mask) != elem) {
        repeats = false;
        break;
      }
    if (repeats && elem != 0 && elem != mask) {
      e = size;
      break;
    }
  }
  const uint64_t mask = e == 64 ? ~uint64_t{0} : (uint64_t{1} << e) - 1;
  const uint64_t elem = v & mask;
  const unsigned k = static_cast<unsigned>(__builtin_popcountll(elem));
  const uint64_t run = (uint64_t{1} << k) - 1;  // k < e
  for (unsigned rot = 0; rot < e; ++rot) {
    // Rotation by zero is set apart because it would shift left by `e`, which is undefined for 64.
    // For 0xFF0 in 64 bits the run is 0xFF and matches at rotation 4.
    const uint64_t rotated = rot == 0 ? elem : ((elem >> rot) | (elem << (e - rot))) & mask;
    if (rotated != run) continue;
    // The processor rotates the run to the right to obtain the value, so the field is the opposite
    // of the rotation found: 4 out of 64 gives 60, and the modulo keeps 0 as 0. For 0xFF0 the
    // result is 1 << 12 | 60 << 6 | 7 = 0x1F07.
    const uint32_t immr = (e - rot) % e;
    const uint32_t n = e == 64 ? 1 : 0;
    // For smaller elements the upper bits of imms name the size and the lower bits hold the run
    // length less one. An 8-bit element 0x0F gives -16 & 0x3F = 0x30, combined with 3 to 0x33.
    const uint32_t imms = e == 64 ? k - 1 : (static_cast<uint32_t>(-2 * static_cast<int>(e)) | (k - 1)) & 0x3F;
    return n << 12 | immr << 6 | imms;
  }
  return std::nullopt;
}

namespace {

// The one word of MOVZ, MOVN or ORR that moves `value`, if there is one.
std::optional<uint32_t> single_mov_word(uint64_t value, bool sf, uint32_t rd) {
  // Counts the nonzero 16-bit chunks of the value and of its complement. MOVZ handles one nonzero
  // chunk, MOVN one in the complement: -2 has the complement 1 and becomes "movn #1". Zero has no
  // nonzero chunk and uses chunk 0 of MOVZ, and all ones likewise uses chunk 0 of MOVN. The ORR
  // immediate comes last, for repeating patterns.
  const unsigned chunks = sf ? 4 : 2;
  const uint64_t width_mask = sf ? ~uint64_t{0} : 0xFFFFFFFFu;
  const uint64_t v = value & width_mask;
  const uint64_t u = ~v & width_mask;
  unsigned nz = 0, nu = 0, first_v = 0, first_u = 0;
  for (unsigned i = 0; i < chunks; ++i) {
    if ((v >> (16 * i)) & 0xFFFF) {
      if (nz++ == 0) first_v = i;
    }
    if ((u >> (16 * i)) & 0xFFFF) {
      if (nu++ == 0) first_u = i;
    }
  }
  const uint32_t sfb = sf ? 1u << 31 : 0;
  const auto chunk = [](uint64_t x, unsigned i) { return static_cast<uint32_t>((x >> (16 * i)) & 0xFFFF); };
  if (nz <= 1) return 0x52800000 | sfb | first_v << 21 | chunk(v, first_v) << 5 | rd;  // MOVZ (zero: chunk 0)
  if (nu <= 1) return 0x12800000 | sfb | first_u << 21 | chunk(u, first_u) << 5 | rd;  // MOVN
  if (auto fields = encode_logical_imm(v, sf)) return 0x32000000 | sfb | *fields << 10 | 31 << 5 | rd;  // ORR
  return std::nullopt;
}

}  // namespace

// Returns 0 when a single word is enough, so a caller has to handle that case itself. `parts`
// needs room for four entries for a 64-bit value.
size_t split_mov_imm(uint64_t value, bool sf, MoveWide* parts) {
  if (single_mov_word(value, sf, 0)) return 0;
  size_t count = 0;
  for (unsigned i = 0; i < (sf ? 4u : 2u); ++i) {
    const auto c = static_cast<uint16_t>(value >> (16 * i));
    if (c == 0) continue;
    // The first part is a MOVZ, which clears the rest of the register; that is why zero chunks can
    // be skipped, and why later parts must keep the other bits. 0x123400005678 gives 0x5678 at
    // shift 0, then 0x1234 at shift 32 with `keep` set.
    parts[count] = MoveWide{count != 0, c, static_cast<uint8_t>(16 * i)};
    ++count;
  }
  return count;
}

// `words` needs room for four entries. The result is never 0, because `split_mov_imm` returns 0
// only for values that the single-word path has already taken.
size_t encode_mov_imm(uint64_t value, bool sf, uint32_t rd, uint32_t* words) {
  if (auto word = single_mov_word(value, sf, rd)) {
    words[0] = *word;
    return 1;
  }
  MoveWide parts[4];
  const size_t count = split_mov_imm(value, sf, parts);
  for (size_t k = 0; k < count; ++k) {
    words[k] = (parts[k].keep ? 0x72800000u : 0x52800000u) | (sf ? 1u << 31 : 0) |
               static_cast<uint32_t>(parts[k].shift / 16) << 21 | static_cast<uint32_t>(parts[k].imm) << 5 | rd;
  }
  return count;
}

// The field is ORed in and not replaced, so the word must still have a zero distance field and can
// be patched only once. 0x14000000 with a distance of -8 becomes 0x17FFFFFE. On failure the
// caller's word is unchanged, and the message names the mnemonic recovered from the word.
common::Result<uint32_t, std::string> patch_branch(uint32_t word, int64_t distance) {
  unsigned bits, shift;
  branch_layout(word, bits, shift);
  uint32_t field = 0;
  if (auto st = branch_field(branch_mnemonic(word), distance, bits, field); !st) return fail(std::move(st.error()));
  return word | field << shift;
}

// Used for a line that `encode` refused, so that later lines keep their places. Only a move of an
// immediate to a general register varies in length. It is encoded into a scratch buffer with
// register 0, as the register number has no influence on the count.
size_t instruction_size(std::string_view mnemonic, const Operand* ops, size_t n) {
  if (n >= 2 && ops[1].kind == K::Imm && mnemonic == "mov" && (ops[0].kind == K::Reg || ops[0].kind == K::RegZr)) {
    uint32_t words[4];
    return 4 * encode_mov_imm(static_cast<uint64_t>(ops[1].value),
                              ops[0].size == static_cast<uint8_t>(types::GpSize::X), 0, words);
  }
  return 4;
}

namespace {

// The most operands a form reads; optional ones come last.
size_t max_operands(Form f) {
  // A memory operand with its index, and a shift with its amount, each count as one operand: "add
  // x0, x1, x2, lsl #3" has four and "ldr x0, [x1, x2]" two.
  switch (f) {
    case Form::Branch: case Form::BranchCond: case Form::Ret: case Form::BranchReg: case Form::Udf: case Form::Svc:
      return 1;
    case Form::CmpBranch: case Form::CondSet: case Form::Extend: case Form::Adrp: case Form::LoadStore:
    case Form::FpUnary: case Form::Fmov: case Form::Fcvt: case Form::FpCompare: case Form::IntToFp:
    case Form::FpToInt: case Form::Mov:
      return 2;
    case Form::TestBranch: case Form::Compare: case Form::Neg: case Form::Test: case Form::Mvn: case Form::Mul:
    case Form::MulHigh: case Form::MulLong: case Form::DataProc2: case Form::Shift: case Form::MovWide:
    case Form::LoadStorePair: case Form::FpArith:
      return 3;
    case Form::AddSub: case Form::Logical: case Form::LogicalNot: case Form::MulAdd: case Form::CondSel:
      return 4;
  }
  return 0;
}

// An operand beyond what the form reads would be dropped: refused, with
// post-indexed addressing ("[x1], #8") named.
[[gnu::noinline]] Status too_many(std::string_view mnemonic, const Operand* ops, size_t n, size_t max) {
  // Needs `max` of at least 1 and more than `max` operands, which the check in `encode` ensures.
  // In "ldr x0, [x1], #8" the memory operand is the last one allowed and the immediate is the
  // first one too many.
  if (ops[max - 1].kind == K::Mem && ops[max].kind == K::Imm)
    return fail(std::string(mnemonic) + ": post-indexed addressing is not supported");
  return fail(std::string(mnemonic) + ": expected at most " + std::to_string(max) + (max == 1 ? " operand" : " operands") +
              ", got " + std::to_string(n));
}

}  // namespace

// Lets a caller tell an unknown mnemonic from a known one with bad operands; the line placer adds
// the line number only to the message of the latter.
bool knows(std::string_view mnemonic) { return find_op(mnemonic) != nullptr; }

Status encode(std::string_view mnemonic, const Operand* ops, size_t n, const LabelMap* labels, uint64_t offset,
              size_t section, EncodeResult& out) {
  // The caller reuses one result for line after line, so the count and flags are cleared first.
  // Old words and an old relocation stay in place and mean nothing beyond `count` or without
  // `has_relocation`.
  out.count = 0;
  out.has_relocation = false;
  out.branch = false;
  const Op* found = find_op(mnemonic);
  if (!found) return fail("unsupported mnemonic: " + std::string(mnemonic));
  const Op& op = *found;
  // Checked before anything is read, because the encoders look only at the operands they know and
  // would pass over the rest.
  if (const size_t max = max_operands(op.form); n > max) return too_many(mnemonic, ops, n, max);
  Reader r{mnemonic, ops, n, {}};
  uint32_t rd, rn, rm, ra, sf, sf2, sf3, c, ft, ft2, ft3;
  int64_t v;
  const auto one = [&](uint32_t word) -> Status {
    out.words[0] = word;
    out.count = 1;
    return {};
  };
  const auto bad = [&]() -> Status { return fail(std::move(r.error)); };
  // A floating-point register read, or of another precision than the first.
  const auto mixed = [&]() -> Status {
    // The callers join reads and comparisons in one condition. A stored message means that a read
    // failed; none means that the registers were read but their precisions differ.
    if (!r.error.empty()) return bad();
    return fail(std::string(mnemonic) + ": registers of different widths");
  };
  switch (op.form) {
    case Form::Branch: return branch(r, 0, op.base, op.aux, labels, offset, section, out);
    case Form::BranchCond:
      return branch(r, 0, op.base | static_cast<uint32_t>(branch_condition(mnemonic)), kCondBr19, labels, offset,
                    section, out);
    case Form::CmpBranch:
      if (!r.gp(0, rd, sf)) return bad();
      return branch(r, 1, op.base | sf << 31 | rd, kCondBr19, labels, offset, section, out);
    case Form::TestBranch: {
      if (!r.gp(0, rd, sf) || !r.imm(1, v)) return bad();
      if (v < 0 || v >= (sf ? 64 : 32)) return fail(std::string(mnemonic) + " bit number out of range: " + std::to_string(v));
      const uint32_t bit = static_cast<uint32_t>(v);
      // The bit number is split: its top bit goes to bit 31 and the low five to bit 19. For bit 40
      // that is 1 and 8, so tbz on x0 starts from 0xB6400000. A W register allows only 0 to 31,
      // which leaves bit 31 clear.
      return branch(r, 2, op.base | (bit >> 5) << 31 | (bit & 31) << 19 | rd, kTstBr14, labels, offset, section,
                    out);
    }
    case Form::Ret:
      // x30, the link register, is used when no register is written.
      rn = 30;
      if (n >= 1 && !r.gp(0, rn, sf)) return bad();
      return one(op.base | rn << 5);
    case Form::BranchReg:
      if (!r.gp(0, rn, sf)) return bad();
      return one(op.base | rn << 5);
    case Form::Udf:
      if (!r.imm(0, v)) return bad();
      if (v < 0 || v > 0xFFFF) return fail("udf immediate out of range: " + std::to_string(v));
      return one(static_cast<uint32_t>(v));
    case Form::Svc:
      if (!r.imm(0, v)) return bad();
      if (v < 0 || v > 0xFFFF) return fail("svc immediate out of range: " + std::to_string(v));
      return one(op.base | static_cast<uint32_t>(v) << 5);
    case Form::AddSub: return add_sub(r, op, false, out);
    case Form::Compare: return add_sub(r, op, true, out);
    case Form::Neg: {
      types::Shift s;
      uint32_t amount;
      if (!r.gp(0, rd, sf) || !r.gp(1, rm, sf2) || !r.same_width(0, 1) || !r.shift(2, s, amount)) return bad();
      // The base is a subtraction from the zero register, so the limits of sub apply, with ROR
      // refused. mvn below is an ORN and accepts it.
      if (s == types::Shift::Ror || amount >= (sf ? 64u : 32u)) return fail(std::string(mnemonic) + ": bad shift");
      return one(op.base | sf << 31 | static_cast<uint32_t>(s) << 22 | rm << 16 | amount << 10 | rd);
    }
    case Form::Logical: return logical(r, op, false, false, out);
    case Form::LogicalNot: return logical(r, op, false, true, out);
    case Form::Test: {
      // tst is ands with the result thrown away, so `logical` gets the operation bits of ands.
      // Messages still name tst, as the reader keeps the mnemonic that was written.
      Op ands{"ands", Form::Logical, 0x60000000};
      return logical(r, ands, true, false, out);
    }
    case Form::Mvn: {
      types::Shift s;
      uint32_t amount;
      if (!r.gp(0, rd, sf) || !r.gp(1, rm, sf2) || !r.same_width(0, 1) || !r.shift(2, s, amount)) return bad();
      if (amount >= (sf ? 64u : 32u)) return fail(std::string(mnemonic) + ": bad shift");
      return one(op.base | sf << 31 | static_cast<uint32_t>(s) << 22 | rm << 16 | amount << 10 | rd);
    }
    case Form::MulAdd:
      if (!r.gp(0, rd, sf) || !r.gp(1, rn, sf2) || !r.gp(2, rm, sf2) || !r.gp(3, ra, sf3) || !r.same_width(0, 1) ||
          !r.same_width(0, 2) || !r.same_width(0, 3))
        return bad();
      return one(op.base | sf << 31 | rm << 16 | ra << 10 | rn << 5 | rd);
    case Form::Mul:
    case Form::DataProc2:
    case Form::MulHigh:
      if (!r.gp(0, rd, sf) || !r.gp(1, rn, sf2) || !r.gp(2, rm, sf3)) return bad();
      if (op.form == Form::MulHigh) {
        // The high multiplies exist for X registers only and have bit 31 in their base, so `sf` is
        // checked and not ORed in.
        if (!r.width_is(0, true) || !r.width_is(1, true) || !r.width_is(2, true)) return bad();
        return one(op.base | rm << 16 | rn << 5 | rd);
      }
      if (!r.same_width(0, 1) || !r.same_width(0, 2)) return bad();
      return one(op.base | sf << 31 | rm << 16 | rn << 5 | rd);
    case Form::MulLong:
      if (!r.gp(0, rd, sf) || !r.gp(1, rn, sf2) || !r.gp(2, rm, sf3) || !r.width_is(0, true) ||
          !r.width_is(1, false) || !r.width_is(2, false))
        return bad();
      return one(op.base | rm << 16 | rn << 5 | rd);
    case Form::Shift: {
      if (!r.gp(0, rd, sf) || !r.gp(1, rn, sf2) || !r.same_width(0, 1)) return bad();
      if (r.missing(2)) return bad();
      if (ops[2].kind != K::Imm) {
        if (!r.gp(2, rm, sf3) || !r.same_width(0, 2)) return bad();
        return one(op.base | sf << 31 | rm << 16 | rn << 5 | rd);
      }
      // By an immediate: the bitfield move that GNU writes for it.
      const int64_t width = sf ? 64 : 32;
      v = ops[2].value;
      if (v < 0 || v >= width) return fail(std::string(mnemonic) + " shift amount out of range: " + std::to_string(v));
      const uint32_t s = static_cast<uint32_t>(v), w = static_cast<uint32_t>(width);
      // The width goes in twice, at bit 31 and as the N bit at 22, and the bitfield moves need the
      // two to agree.
      const uint32_t bf = (op.aux == 2 ? 0x13000000u : 0x53000000u) | sf << 31 | sf << 22 | rn << 5 | rd;
      switch (op.aux) {
        // For "lsl x0, x1, #4" the fields are 60 and 59. The modulo matters for a shift by 0,
        // where w - s would be 64 and overflow the six-bit field.
        case 0: return one(bf | ((w - s) % w) << 16 | (w - 1 - s) << 10);  // lsl: ubfm #(-s mod w), #(w-1-s)
        case 1:
        case 2: return one(bf | s << 16 | (w - 1) << 10);                   // lsr: ubfm, asr: sbfm #s, #(w-1)
        default: return one(0x13800000 | sf << 31 | sf << 22 | rn << 16 | s << 10 | rn << 5 | rd);  // ror: extr
      }
    }
    case Form::CondSel:
      if (!r.gp(0, rd, sf) || !r.gp(1, rn, sf2) || !r.gp(2, rm, sf3) || !r.same_width(0, 1) || !r.same_width(0, 2) ||
          !r.cond(3, c))
        return bad();
      return one(op.base | sf << 31 | rm << 16 | c << 12 | rn << 5 | rd);
    case Form::CondSet:
      if (!r.gp(0, rd, sf) || !r.cond(1, c)) return bad();
      // cset is CSINC of the zero register with itself, which gives 1 when its condition fails, so
      // the opposite condition is stored. Conditions come in pairs that differ in the lowest bit:
      // eq is 0 and ne is 1.
      return one(op.base | sf << 31 | (c ^ 1) << 12 | rd);
    case Form::Extend: {
      if (!r.gp(0, rd, sf) || !r.gp(1, rn, sf2) || !r.width_is(1, false)) return bad();
      // The unsigned forms and a 32-bit destination use the 32-bit form.
      const bool unsigned_form = op.base == 0x53000000;
      if (unsigned_form || op.aux == 31) {
        if (unsigned_form && sf) sf = 0;  // "uxtb x0, w1" is the 32-bit move, which clears the top
        if (op.aux == 31 && !sf) return expected("X register", ops[0]);
      }
      // `aux` is the number of the source's sign or top bit: 7 for a byte, 15 for a halfword, 31
      // for a word. The width again fills both bit 31 and N.
      return one(op.base | sf << 31 | sf << 22 | op.aux << 10 | rn << 5 | rd);
    }
    case Form::Mov: return mov(r, out);
    case Form::MovWide: {
      if (!r.gp(0, rd, sf) || !r.imm(1, v)) return bad();
      uint32_t hw = 0;
      if (n >= 3) {
        // A missing amount is negative and fails the test for a multiple of 16, so "lsl" without a
        // number is refused too. The field counts halfwords: lsl #32 is stored as 2.
        if (ops[2].kind != K::ShiftOp || ops[2].shift != types::Shift::Lsl || ops[2].shift_amount % 16 != 0 ||
            ops[2].shift_amount > (sf ? 48 : 16))
          return fail("expected lsl #0, #16" + std::string(sf ? ", #32 or #48" : "") + ", got: " + types::debug(ops[2]));
        hw = static_cast<uint32_t>(ops[2].shift_amount / 16);
      }
      if (v < 0 || v > 0xFFFF) return fail(std::string(mnemonic) + " immediate out of range: " + std::to_string(v));
      return one(op.base | sf << 31 | hw << 21 | static_cast<uint32_t>(v) << 5 | rd);
    }
    case Form::Adrp: {
      std::string_view name;
      // `v` receives the symbol's addend here. The page field stays zero for the relocation, so
      // the symbol need not be known yet.
      if (!r.gp(0, rd, sf) || !r.symbol(1, name, v)) return bad();
      out.has_relocation = true;
      out.relocation = {name, 0, v, kAdrPage};
      return one(op.base | rd);
    }
    case Form::LoadStore: return load_store(r, op, out);
    case Form::LoadStorePair: return load_store_pair(r, op, out);
    case Form::FpArith:
      if (!r.fp(0, rd, ft) || !r.fp(1, rn, ft2) || !r.fp(2, rm, ft3) || ft2 != ft || ft3 != ft) return mixed();
      return one(op.base | ft << 22 | rm << 16 | rn << 5 | rd);
    case Form::FpUnary:
      if (!r.fp(0, rd, ft) || !r.fp(1, rn, ft2) || ft2 != ft) return mixed();
      return one(op.base | ft << 22 | rn << 5 | rd);
    case Form::Fmov: {
      if (r.missing(1)) return bad();
      const bool dst_fp = ops[0].kind == K::FpReg, src_fp = ops[1].kind == K::FpReg;
      if (dst_fp && src_fp) {
        if (!r.fp(0, rd, ft) || !r.fp(1, rn, ft2) || ft2 != ft) return mixed();
        return one(op.base | ft << 22 | rn << 5 | rd);
      }
      if (dst_fp) {  // general to floating
        if (!r.fp(0, rd, ft) || !r.gp(1, rn, sf)) return bad();
        // The bits are copied unchanged, so W pairs only with S and X only with D. Both flags are
        // 1 for the 64-bit kind, so they can be compared directly.
        if (ft != sf) return fail("fmov: register widths differ");
        return one(0x1E270000 | sf << 31 | ft << 22 | rn << 5 | rd);
      }
      if (!r.gp(0, rd, sf) || !r.fp(1, rn, ft)) return bad();
      if (ft != sf) return fail("fmov: register widths differ");
      return one(0x1E260000 | sf << 31 | ft << 22 | rn << 5 | rd);
    }
    case Form::Fcvt:
      if (!r.fp(0, rd, ft) || !r.fp(1, rn, ft2)) return bad();
      if (ft == ft2) return fail("fcvt: source and destination have the same precision");
      // ftype of the source in bits 22-23, opc of the destination in 15-16.
      return one(0x1E224000 | ft2 << 22 | ft << 15 | rn << 5 | rd);
    case Form::FpCompare:
      if (!r.fp(0, rn, ft)) return bad();
      // Only zero has a compare form of its own, marked by the 8 in the low bits, and it needs no
      // second register. Another immediate goes on to the register read and is refused there.
      if (n >= 2 && ops[1].kind == K::Imm && ops[1].value == 0) return one(op.base | ft << 22 | rn << 5 | 8);
      if (!r.fp(1, rm, ft2) || ft2 != ft) return mixed();
      return one(op.base | ft << 22 | rm << 16 | rn << 5);
    case Form::IntToFp:
      if (!r.fp(0, rd, ft) || !r.gp(1, rn, sf)) return bad();
      // The integer width and the floating-point precision are separate fields, so any pairing is
      // valid, such as "scvtf d0, w1", and they are not compared.
      return one(op.base | sf << 31 | ft << 22 | rn << 5 | rd);
    case Form::FpToInt:
      if (!r.gp(0, rd, sf) || !r.fp(1, rn, ft)) return bad();
      return one(op.base | sf << 31 | ft << 22 | rn << 5 | rd);
  }
  return fail("unsupported mnemonic: " + std::string(mnemonic));
}

}  // namespace as::aarch64::encoder
