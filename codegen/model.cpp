/*
 * Lays out stack frames for the back ends and writes a module's data sections as assembly text.
 * For a frame, walk_frame sizes the results and, past a limit, takes their offsets from
 * pack_frame; calculate_stack_size is a visitor that records each one. Frame sums saturate at
 * kMaxFrame instead of wrapping, and reaching it marks the frame as too large. For a module,
 * generate_module writes the prelude before the functions and the module end after them, so a
 * float pool filled during translation is complete when it is written. Labels tie the parts
 * together: a .LC or .LCf_ number must be the same where it is defined and where it is used.
 */
#include "codegen/model.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "ir/visit.h"

namespace codegen::model {

namespace ir = ::ir::ir;

using ir::Constant;
using ir::Function;
using ir::InitPiece;
using ir::InstructionKind;
using ir::IrType;
using ir::Module;
using ir::Value;

// Must give the same answer per kind as recorded_type_view, which serves the same types without a
// copy; a new instruction kind has to be handled in both.
IrType recorded_type(const InstructionKind& kind) {
  using K = InstructionKind;
  if (auto* a = kind.as<K::Alloca>()) return IrType::ptr(a->ty);
  if (auto* l = kind.as<K::Load>()) return l->ty;
  if (auto* b = kind.as<K::BinOp>()) return b->ty;
  if (kind.is<K::ICmp>()) return IrType::I1{};
  if (auto* c = kind.as<K::Call>()) return c->ret_ty;
  if (const IrType* t = kind.conversion_type()) return *t;
  // Store, StringAddr, GlobalAddr, GetElementPtr.
  return IrType::I64{};
}

namespace {

// The shared types of comparisons and of address-like results.
const IrType kI1 = IrType::I1{};
// A ValueType keeps only a pointer to its type, so these two need static storage: a view of a
// local would dangle.
const IrType kI64 = IrType::I64{};

}  // namespace

ValueType recorded_type_view_other(const InstructionKind& kind) {
  using K = InstructionKind;
  switch (kind.tag()) {
    // The view points at the allocated type and the flag adds the pointer level, so no pointer
    // type has to be built and kept alive.
    case K::tag_of<K::Alloca>(): return ValueType{&kind.as<K::Alloca>()->ty, true};
    case K::tag_of<K::Load>(): return ValueType{&kind.as<K::Load>()->ty};
    case K::tag_of<K::BinOp>(): return ValueType{&kind.as<K::BinOp>()->ty};
    case K::tag_of<K::ICmp>(): return ValueType{&kI1};
    case K::tag_of<K::Call>(): return ValueType{&kind.as<K::Call>()->ret_ty};
    default: break;
  }
  if (const IrType* t = kind.conversion_type()) return ValueType{t};
  return ValueType{&kI64};
}

std::string ValueType::text() const {
  std::string r = ty()->text();
  if (address()) r += '*';
  return r;
}

// Leading underscores are dropped first, so _setjmp and __sigsetjmp match as well.
bool returns_twice(std::string_view callee) {
  while (!callee.empty() && callee.front() == '_') callee.remove_prefix(1);
  return callee == "setjmp" || callee == "sigsetjmp" || callee == "savectx" || callee == "vfork" ||
         callee == "getcontext";
}

// Works in passes over the same instruction order: find each result's last use and whether it must
// be fixed, place the fixed results, hand out shared slots block by block, then move the fixed
// ones above the shared area. The index r and the position at must advance identically in every
// pass, or slots go to the wrong results.
PackedFrame pack_frame(const Function& fn) {
  constexpr uint64_t kMax = static_cast<uint64_t>(kMaxFrame);
  constexpr uint32_t kNone = ~uint32_t{0};
  const std::size_t count = ::ir::value_map::instruction_count(fn);
  // Per result, by its number in instruction order: its block, the position
  // of its last use (instructions and terminators numbered in one count),
  // whether it keeps a slot of its own, and its slot.
  ::ir::value_map::ValueMap<uint32_t> number;
  number.reset(::ir::value_map::detail::limit_for(count), count);
  ::ir::value_map::ValueFlags used_early(::ir::value_map::detail::limit_for(count));
  std::vector<uint32_t> block_of, last_use;
  std::vector<uint8_t> fixed;
  uint32_t at = 0;
  for (uint32_t b = 0; b < fn.blocks.size(); ++b) {
    const auto use = [&](const ir::Operand& op) {
      const Value* v = op.as_value();
      if (!v) return;
      const uint32_t* r = number.find(v->id);
      if (!r) {
        // The use comes before the definition in block order, as a loop can cause. The result is
        // not numbered yet, so the mark waits until its definition is reached and makes it fixed
        // there.
        used_early.set(v->id);
      } else if (block_of[*r] != b) {
        // Each block starts again with the whole shared area, so a value that outlives its block
        // would be overwritten there.
        fixed[*r] = 1;
      } else {
        // Positions only grow during the walk, so the last write leaves the latest use.
        last_use[*r] = at;
      }
    };
    for (const auto& inst : fn.blocks[b].instructions) {
      ::ir::visit::for_each_operand(inst, use);
      if (inst.result) {
        bool own = false;
        result_bytes(inst, own);
        number.insert_or_assign(inst.result->id, static_cast<uint32_t>(block_of.size()));
        block_of.push_back(b);
        // A result nobody uses dies at its own instruction, which frees its slot for the next one.
        last_use.push_back(at);
        fixed.push_back(own || used_early.test(inst.result->id) ? 1 : 0);
      }
      ++at;
    }
    if (fn.blocks[b].terminator) ::ir::visit::for_each_operand(*fn.blocks[b].terminator, use);
    // The terminator takes a position even when the block has none, matching the extra step per
    // block in the slot pass.
    ++at;
  }
  // The results whose last use is at each position, as linked lists.
  std::vector<uint32_t> dying(at, kNone), next(block_of.size(), kNone);
  PackedFrame out;
  out.before.assign(block_of.size(), 0);
  uint64_t own = 0;
  std::size_t r = 0;
  for (const auto& block : fn.blocks)
    for (const auto& inst : block.instructions) {
      if (!inst.result) continue;
      if (fixed[r]) {
        bool kept = true;
        const uint64_t n = result_bytes(inst, kept);
        out.before[r] = own;
        // Testing n alone first keeps own + n from wrapping, since both are then at most kMax.
        own = n > kMax || own + n > kMax ? kMax : own + n;
        if (own == kMax) out.too_large = true;
      } else {
        // Pushes the result onto the front of the list for its last position; next links results
        // that die together.
        next[r] = dying[last_use[r]];
        dying[last_use[r]] = static_cast<uint32_t>(r);
      }
      ++r;
    }
  // The shared area: a block's results are dead when it ends, so each block
  // starts with the whole area free.
  std::vector<uint64_t> free;
  uint64_t top = 0, most = 0;
  r = 0;
  at = 0;
  for (const auto& block : fn.blocks) {
    free.clear();
    top = 0;
    for (const auto& inst : block.instructions) {
      if (inst.result) {
        if (!fixed[r]) {
          uint64_t slot;
          if (free.empty()) {
            slot = top;
            top += 8;
          } else {
            slot = free.back();
            free.pop_back();
          }
          out.before[r] = slot;
        }
        ++r;
      }
      // Operands are released only after the result has its slot, so the two never overlap. With
      // a, b = f(a), c = g(b): a gets 0, b gets 8 because a is still held, then a is freed and c
      // takes 0, for a top of 16. Results that die at the terminator need no release, as the free
      // list is cleared for the next block.
      for (uint32_t d = dying[at]; d != kNone; d = next[d]) free.push_back(out.before[d]);
      ++at;
    }
    most = std::max(most, top);
    ++at;
  }
  // The shared area goes nearest the frame base: its slots are the ones
  // most used, and small offsets are the cheapest to reach.
  for (std::size_t i = 0; i < fixed.size(); ++i)
    if (fixed[i]) out.before[i] = std::min(out.before[i] + most, kMax);
  out.depth = own + most > kMax ? kMax : own + most;
  // A saturated sum cannot be told from an exact kMax, so both count as too large.
  if (out.depth == kMax) out.too_large = true;
  return out;
}

FrameLayout calculate_stack_size(const Function& fn) {
  std::vector<FrameSlot> slots;
  FrameLayout layout = walk_frame(fn, [&](const ir::Instruction& inst, int64_t before, int64_t after,
                                          bool is_alloca) {
    // The walk visits only instructions that have a result, so the dereference holds.
    slots.push_back(FrameSlot{*inst.result, before, after, is_alloca, recorded_type(inst.kind)});
  });
  layout.slots = std::move(slots);
  return layout;
}

std::vector<std::optional<Value>> bind_parameters(const Function& fn) {
  std::vector<std::optional<Value>> slots(fn.params.size());
  if (fn.blocks.empty()) return slots;
  std::size_t i = 0;
  for (const auto& inst : fn.blocks[0].instructions) {
    if (i >= slots.size()) break;
    if (!inst.kind.is<InstructionKind::Alloca>()) continue;
    // An alloca without a result still uses up its index, so later parameters do not shift;
    // allocas past the last parameter are ignored.
    slots[i++] = inst.result;
  }
  return slots;
}

// Plain instructions count 32 words each, so 4096 of them already reach the bound. Calls grow with
// their arguments, and loads and stores with the bytes they move, because a large object is copied
// in many steps.
bool may_exceed_branch_range(const Function& fn) {
  uint64_t words = 0;
  for (const auto& block : fn.blocks) {
    words += 8;
    for (const auto& inst : block.instructions) {
      words += 32;
      if (const auto* c = inst.kind.as<InstructionKind::Call>()) words += 8 * c->args.size();
      if (const auto* l = inst.kind.as<InstructionKind::Load>()) words += type_size(l->ty);
      if (const auto* s = inst.kind.as<InstructionKind::Store>()) words += type_size(s->ty);
    }
  }
  // 2^17 words of four bytes are 512 KiB, half of the 1 MiB reach.
  return words >= (uint64_t{1} << 17);
}

std::size_t estimate_text_size(const Module& module) {
  // About 65 bytes come out per instruction; a little more is reserved so
  // that the text is rarely moved. Pages never written are never touched.
  std::size_t n = 4096;
  for (const auto& s : module.string_constants) n += 24 + 4 * s.value.size();
  n += 96 * module.globals.size();
  for (const auto& fn : module.functions) {
    n += 128 + 3 * fn.name.size();
    // Block labels contain the function's name, so its length counts again for every block.
    for (const auto& block : fn.blocks) n += 2 * (fn.name.size() + block.label.size()) + 48 + 88 * block.instructions.size();
  }
  return n;
}

// Copying the bytes keeps the sign of zero and a NaN's payload, and avoids reading a double
// through an integer pointer.
uint64_t double_bits(double d) {
  uint64_t b;
  std::memcpy(&b, &d, sizeof b);
  return b;
}

// Rounds to float before taking the bits: 1.0 gives 0x3F800000, not half of the double's pattern.
uint32_t single_bits(double d) {
  float f = static_cast<float>(d);
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// Signed i8 to i32 gives 1 and i32 to i64 gives 4, while i64 to i32 gives 0 because nothing
// widens.
uint64_t extension_source(const ir::Operand& value, const ValueType* from, const ir::IrType& to, bool is_signed) {
  uint64_t src = 0;
  if (is_signed) {
    // A constant beyond 32 bits is already the full value.
    if (auto* k = value.as<ir::Constant>())
      if (auto* i = k->as<ir::Constant::Int>();
          i && (i->value < std::numeric_limits<int32_t>::min() || i->value > std::numeric_limits<int32_t>::max()))
        return 0;
    // A value without a recorded type counts as four bytes here, so the constant -1 converted to
    // i64 gives 4.
    src = from ? from->size() : 4;
  } else {
    if (!from) return 0;
    src = from->is_pointer() ? 8 : from->size();
  }
  // Only a strictly wider target needs an extension, and only from a width that a single load
  // could have; a 3-byte source gives 0.
  return src < type_size(to) && (src == 1 || src == 2 || src == 4) ? src : 0;
}

// Keyed by bits, not by value: 0.0 and -0.0 get separate entries, and a NaN, unequal to itself, is
// still found again. The index returned is the number in the entry's .LCf_ label.
std::size_t FloatPool::add(double value) {
  auto [it, added] = index_.try_emplace(double_bits(value), constants.size());
  if (added) constants.push_back(value);
  return it->second;
}

void emit_string_constants(asm_::AsmPrinter& out, const Module& module) {
  if (module.string_constants.empty()) return;
  out.directive("section .rodata");
  for (const auto& s : module.string_constants) {
    // emit_pieces spells the same label from a string id when an initializer holds a string's
    // address.
    out.string_literal(".LC" + std::to_string(s.id), s.value);
  }
  out.newline();
}

namespace {

// C's conversion of a floating initializer to an integer object; values
// without an integer counterpart (NaN, out of range) become 0 instead of
// undefined behaviour in the compiler.
int64_t float_to_int(double f) {
  // A NaN fails both comparisons, so the negated test sends it to 0 too. The cast then drops the
  // fraction: -2.75 becomes -2.
  if (!(f > -9223372036854775808.0 && f < 9223372036854775808.0)) return 0;
  return static_cast<int64_t>(f);
}

// An integer value in exactly `size` bytes: one directive for 1, 2, 4 and 8
// bytes, little-endian pieces for 3, 5, 6 and 7, the low 8 bytes and zeros
// beyond that.
void emit_int_data(asm_::AsmPrinter& out, int64_t v, uint64_t size, const DataDirectives& d) {
  auto one = [&](const char* dir, int64_t value) { out.directive(std::string(dir) + " " + std::to_string(value)); };
  switch (size) {
    case 0: return;
    case 1: one("byte", v); return;
    case 2: one(d.half, v); return;
    case 4: one(d.word, v); return;
    case 8: one(d.quad, v); return;
    default: break;
  }
  if (size > 8) {
    one(d.quad, v);
    out.directive("zero " + std::to_string(size - 8));
    return;
  }
  uint64_t u = static_cast<uint64_t>(v);
  uint64_t done = 0;
  // Sizes 3, 5, 6 and 7 are sums of distinct pieces, so one try of each is enough. Seven bytes of
  // 0x11223344556677 come out as word 0x44556677, half 0x2233 and byte 0x11, each shifted down by
  // the bytes already done.
  for (uint64_t piece : {4u, 2u, 1u}) {
    if (size - done < piece) continue;
    uint64_t part = (u >> (8 * done)) & ((piece == 4) ? 0xFFFFFFFFull : (piece == 2) ? 0xFFFFull : 0xFFull);
    const char* dir = piece == 4 ? d.word : piece == 2 ? d.half : "byte";
    out.directive(std::string(dir) + " " + std::to_string(part));
    done += piece;
  }
}

// The bit pattern is written as an integer, so the assembler has no decimal text to round. Every
// type but F32 is written as a double.
void emit_float_data(asm_::AsmPrinter& out, double f, const IrType& ty, const DataDirectives& d) {
  if (ty.is<IrType::F32>()) {
    out.directive(std::string(d.word) + " " + std::to_string(single_bits(f)));
  } else {
    out.directive(std::string(d.quad) + " " + std::to_string(double_bits(f)));
  }
}

// A global's bytes given piece by piece.
void emit_pieces(asm_::AsmPrinter& out, const std::vector<InitPiece>& pieces, const DataDirectives& d) {
  for (const auto& p : pieces) {
    if (const auto* i = p.as<InitPiece::Int>()) {
      emit_int_data(out, i->value, i->size, d);
    } else if (const auto* r = p.as<InitPiece::Ints>()) {
      for (size_t k = 0; k < r->count(); ++k) emit_int_data(out, r->at(k), r->size, d);
    } else if (const auto* f = p.as<InitPiece::Float>()) {
      emit_float_data(out, f->value, f->size == 4 ? IrType(IrType::F32{}) : IrType(IrType::F64{}), d);
    } else if (const auto* a = p.as<InitPiece::Address>()) {
      std::string sym = a->global.empty() ? ".LC" + std::to_string(a->string_id) : a->global.str();
      // A negative number brings its own sign, so only a positive addend needs the plus: string 3
      // with 8 gives .LC3+8, with -8 it gives .LC3-8.
      if (a->addend > 0) sym += "+" + std::to_string(a->addend);
      if (a->addend < 0) sym += std::to_string(a->addend);
      out.directive(std::string(d.quad) + " " + sym);
    } else if (uint64_t n = p.size()) {
      // A remaining piece is written as zeros of its size; one of size 0 writes nothing.
      out.directive("zero " + std::to_string(n));
    }
  }
}

}  // namespace

void emit_prelude(asm_::AsmPrinter& out, const ir::Module& module, const DataDirectives& d) {
  emit_string_constants(out, module);
  emit_globals(out, module, d);
  // Strings and globals leave their own section current, so without this switch the functions
  // would be placed there.
  out.directive("text");
}

void emit_globals(asm_::AsmPrinter& out, const Module& module, const DataDirectives& d) {
  for (const auto& g : module.globals) {
    // Only a global with neither an initializer nor data pieces goes to bss, which holds no bytes
    // in the object; the fallback below then writes just its zeros.
    out.directive(g.initializer || !g.data.empty() ? "data" : "bss");
    if (!g.internal) out.directive("globl " + g.name);
    uint64_t size = g.ty.size();
    // With an array_align of 16, an exported 20-byte array of alignment 1 is raised to 16, while
    // an 8-byte one or an internal one stays at 1.
    uint64_t align = g.ty.alignment();
    // Only code elsewhere that names the array relies on the target's rule.
    if (d.array_align != 0 && !g.internal && g.ty.is<IrType::Array>() && size >= d.array_align)
      align = std::max(align, d.array_align);
    out.directive(std::string(d.align) + " " + std::to_string(align));
    out.label(g.name);
    const Constant* c = g.initializer ? &*g.initializer : nullptr;
    bool scalar = g.ty.is_integer() || g.ty.is_pointer() || is_float_type(g.ty);
    // An initializer takes precedence; the pieces are used only without one.
    if (!c && !g.data.empty()) {
      emit_pieces(out, g.data, d);
    } else if (c && c->is<Constant::Int>()) {
      int64_t v = c->as<Constant::Int>()->value;
      if (is_float_type(g.ty)) {
        // An integer constant in a floating global is converted first: 3 must be stored as the
        // pattern of 3.0, not as the integer 3.
        emit_float_data(out, static_cast<double>(v), g.ty, d);
      } else {
        emit_int_data(out, v, size, d);
      }
    } else if (c && c->is<Constant::Float>() && scalar) {
      double f = c->as<Constant::Float>()->value;
      if (is_float_type(g.ty)) {
        emit_float_data(out, f, g.ty, d);
      } else {
        emit_int_data(out, float_to_int(f), size, d);
      }
    } else {
      out.directive("zero " + std::to_string(size));
    }
    out.newline();
  }
}

void emit_module_end(asm_::AsmPrinter& out, const std::vector<double>& pool, const DataDirectives& d) {
  if (!pool.empty()) {
    out.directive("section .rodata");
    for (std::size_t i = 0; i < pool.size(); ++i) {
      out.directive(std::string(d.align) + " 8");
      // The number is the index FloatPool::add returned, so the pool must be written in its own
      // order.
      out.label(".LCf_" + std::to_string(i));
      out.directive(std::string(d.quad) + " " + std::to_string(double_bits(pool[i])));
    }
    out.newline();
  }
  // GNU as reads the text too: without the note its object would ask for an
  // executable stack. vorn's assemblers give every object the note anyway.
  out.directive("section .note.GNU-stack,\"\",@progbits");
}

// The .L prefix makes the label local to the assembler, which keeps it out of the object's symbol
// table.
std::string block_label(std::string_view function, std::string_view label) {
  std::string r = ".L";
  r += function;
  r += '.';
  r += label;
  return r;
}

// Reports the first problem only, the return type before the parameters. An 8-byte structure still
// fits one slot and passes; a 12-byte one is refused.
std::optional<std::string> unsupported_signature(const ir::Function& fn) {
  if (is_memory_value(fn.return_type)) {
    return "a " + std::to_string(fn.return_type.size()) + "-byte return value is not supported";
  }
  for (const auto& [name, ty] : fn.params) {
    if (is_memory_value(ty)) return "the " + std::to_string(ty.size()) + "-byte parameter '" + name + "' is not supported";
  }
  return std::nullopt;
}

}  // namespace codegen::model
