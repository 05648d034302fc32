// The walk every back end makes over a function: the frame pass, the
// prologue, the parameters, the blocks with their instructions and
// terminators, the check for values that have no slot. A back end derives
// from `FunctionWalk<itself>` and gives only its lines: the prologue and
// epilogue, its instruction selection, how a terminator and a parameter
// store are written, and its calling convention's row. The hooks are
// resolved at compile time, so the walk costs what a hand-written one does.
#pragma once

#include <climits>
#include <cmath>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "codegen/asm.h"
#include "codegen/model.h"
#include "common/error.h"
#include "ir/ir.h"
#include "ir/value_map.h"

namespace codegen::model {

// The part of a calling convention the walk needs: how many integer and
// floating argument registers there are, and whether a floating value that
// finds no floating register (or is a variadic argument) takes an integer
// one as its bit pattern.
struct CallingConvention {
  std::size_t int_regs = 0;
  std::size_t float_regs = 0;
  bool floats_in_int_regs = false;
};

// Where one argument or incoming parameter travels.
struct ArgPlace {
  const ir::Operand* op = nullptr;  // a call's argument; null for a parameter
  bool is_float = false;
  bool single = false;     // an F32 value: passed in single precision
  bool float_reg = false;  // `reg` counts the floating argument registers
  int reg = -1;            // the argument register's number, or -1: the stack
  int64_t stack = 0;       // the byte offset of its 8-byte stack word
};

// Hands out argument places in argument order: registers from two
// counters, one per class, and the stack words in order over both.
struct ArgPlaces {
  std::size_t ints = 0;
  std::size_t floats = 0;
  std::size_t stacked = 0;

  ArgPlace next(const CallingConvention& cc, bool is_float, bool single, bool variadic) {
    ArgPlace p;
    p.is_float = is_float;
    p.single = single;
    if (is_float && !(variadic && cc.floats_in_int_regs) && floats < cc.float_regs) {
      p.float_reg = true;
      p.reg = static_cast<int>(floats++);
    } else if ((!is_float || cc.floats_in_int_regs) && ints < cc.int_regs) {
      p.reg = static_cast<int>(ints++);
    } else {
      p.stack = 8 * static_cast<int64_t>(stacked++);
    }
    return p;
  }
};

// What a back end's function walk keeps between and within functions.
// `Derived` gives:
// - `static const DataDirectives& directives()`: its data directive names;
// - `static int64_t slot_offset(int64_t before, int64_t after)`: a value's
//   offset from the frame base, given the running frame depth before and
//   after its step of the frame pass;
// - `static constexpr int64_t kSaveArea`: the bytes the prologue's stack
//   adjustment holds beyond the slots (saved registers);
// - `static constexpr CallingConvention kConvention`;
// - `void frame_ready()`: called once the frame is laid out;
// - `void emit_prologue()`, `void begin_body(const ir::Function&)`;
// - the selection of the common instructions, which `generate_instruction`
//   hands each its own kind: `select_load(load)` (a scalar load into the
//   result or float register), `select_store(store)`, `select_binop(op)`,
//   `select_icmp(cmp)` and `select_call(call)` (the store, the binary
//   operation and the call returning `common::Res<common::Unit>`), then
//   `store_result(inst, is_float, from_call)`, the store of the result
//   register (or the float register) into the result's slot, or for a call
//   (`from_call`) of the register its result came back in;
// - for the terminators: `return_float(value, single)` (a floating result,
//   in single precision when `single`), `return_truncated(value)` (a
//   floating value returned as an integer), `return_int(value, type)`,
//   `emit_epilogue()`, `jump(label)`, `branch_on_float(cond, then, else)`,
//   `branch_on_int(cond, bytes, then, else)` (only the condition's own
//   `bytes` are its value) and `trap()`;
// - `void store_parameter(const ArgPlace&, int64_t slot)`: the store of an
//   incoming parameter into its slot;
// - for aggregates and conversions ("the result register" is the integer
//   scratch register a result is stored from, "the float register" the
//   first floating scratch register): `access_address(ptr)` (the memory a
//   pointer operand names, as the back end's `Address`), `slot_address(slot)`,
//   `copy_bytes(from, to, bytes)`, `store_constant_piece(address, offset,
//   bytes, value)`, `load_to_result(op)` (as held), `load_float_to_result(op)`,
//   `truncate_result()` (the float register toward zero into the result
//   register), `round_result_to_single()` and `int_to_float_result(single)`
//   (the result register's 64 bits into the float register as a double,
//   rounded straight to single precision first when `single`);
// - for addresses and conversions: `select_string_addr(id)`,
//   `select_global_addr(name)`, `add_to_result(op)` (an address plus an
//   offset) and `extend_result(bytes, is_signed)`.
//
// `generate_instruction` is defined in codegen/select.h, which each back
// end's instruction selection includes and instantiates for itself: there
// the hooks it calls for the common instructions are defined, so that they
// are direct calls the compiler may inline.
template <typename Derived>
struct FunctionWalk {
  asm_::AsmPrinter output;
  FloatPool float_pool;
  // Per function, keyed by value number; offsets from the target's frame
  // base.
  ::ir::value_map::ValueMap<ValueEntry> values;
  int64_t frame_size = 0;
  // frame_size and the save area: what the prologue takes off the stack
  // pointer.
  int64_t total = 0;
  // Whether the function's results share frame slots: a function of some
  // ten thousand statements or more.
  bool frame_packed = false;
  // Name of the function being translated, for block labels and messages.
  std::string current_function;

  static Derived create() { return Derived{}; }

  // The module's text is its prelude, its functions' text in order, then
  // the float pool. A caller that generates function by function, as each
  // is lowered, writes the prelude last (string literals come from the
  // bodies) and puts it first.
  common::Res<common::Unit> generate(const ir::Module& module) { return generate_module(self(), module); }
  // String literals, globals, then the switch to ".text".
  void generate_prelude(const ir::Module& module) { emit_prelude(output, module, Derived::directives()); }
  // The floating-point constants the functions used, then the stack note.
  void generate_module_end() { emit_module_end(output, float_pool.constants, Derived::directives()); }

  common::Res<common::Unit> generate_function(const ir::Function& fn) {
    missing_value_.reset();
    current_function = fn.name;
    label_prefix_ = block_label(fn.name, {});
    if (auto what = unsupported_signature(fn)) return common::err(error(*what));
    if (auto frame = calculate_stack_size(fn); !frame) return frame;

    if (fn.internal) output.label(fn.name);
    else output.global_label(fn.name);
    self().emit_prologue();
    if (fn.blocks.empty()) {
      output.newline();
      return common::Unit{};
    }
    self().begin_body(fn);
    store_parameters(fn);
    for (std::size_t b = 0; b < fn.blocks.size(); ++b) {
      const auto& block = fn.blocks[b];
      if (b != 0) output.label_joined(label_prefix_, block.label);
      for (const auto& inst : block.instructions) {
        auto r = generate_instruction(inst);
        if (!r) return r;
        if (missing_value_) return common::err(missing_value_error());
      }
      if (block.terminator) generate_terminator(*block.terminator, fn.return_type);
      if (missing_value_) return common::err(missing_value_error());
    }
    output.newline();
    return common::Unit{};
  }

  // One instruction's lines and the store of its result.
  common::Res<common::Unit> generate_instruction(const ir::Instruction& inst);

  // Frame pass: fills the value map, the frame size and the total.
  common::Res<common::Unit> calculate_stack_size(const ir::Function& fn) {
    const std::size_t count = ::ir::value_map::instruction_count(fn);
    values.reset(::ir::value_map::detail::limit_for(count), count);
    FrameLayout layout = walk_frame(fn, [&](const ir::Instruction& inst, int64_t before, int64_t after, bool is_alloca) {
      values.insert_or_assign(inst.result->id, ValueEntry{static_cast<int32_t>(Derived::slot_offset(before, after)), 0,
                                                          recorded_type_view(inst.kind),
                                                          is_alloca ? ValueEntry::Alloca : ValueEntry::Slot});
    });
    // The whole adjustment, saved registers included, must fit 31 bits.
    if (layout.too_large || layout.frame_size + Derived::kSaveArea > INT32_MAX) {
      return common::err(common::Error::codegen("stack frame too large in function '" + fn.name + "'"));
    }
    frame_size = layout.frame_size;
    total = frame_size + Derived::kSaveArea;
    frame_packed = layout.packed;
    self().frame_ready();
    return common::Unit{};
  }

  void generate_terminator(const ir::Terminator& term, const ir::IrType& return_type) {
    using T = ir::Terminator;
    Derived& d = self();
    if (auto* r = term.as<T::Ret>()) {
      if (r->value) {
        if (return_type.is_float()) d.return_float(*r->value, return_type.is<ir::IrType::F32>());
        else if (is_float_operand(*r->value)) d.return_truncated(*r->value);
        else d.return_int(*r->value, return_type);
      }
      d.emit_epilogue();
    } else if (auto* br = term.as<T::Br>()) {
      d.jump(br->target);
    } else if (auto* cb = term.as<T::CondBr>()) {
      if (is_float_operand(cb->cond)) {
        d.branch_on_float(cb->cond, cb->then_label, cb->else_label);
      } else {
        const ValueType* t = type_of(cb->cond);
        d.branch_on_int(cb->cond, t && !t->is_pointer() ? t->size() : 8, cb->then_label, cb->else_label);
      }
    } else {
      d.trap();
    }
  }

  bool is_float_operand(const ir::Operand& op) const {
    if (const auto* c = op.as<ir::Constant>()) return c->is<ir::Constant::Float>();
    const ValueType* t = type_of(op);
    return t && t->is_float();
  }

 protected:
  // ".L{function}.", the front of every block label of the function.
  std::string label_prefix_;
  // The arguments of the call being lowered, in order.
  std::vector<ArgPlace> call_args_;

  // Each parameter that has a slot stored from where it arrives.
  void store_parameters(const ir::Function& fn) {
    auto bound = bind_parameters(fn);
    ArgPlaces places;
    for (std::size_t i = 0; i < fn.params.size(); ++i) {
      const ir::IrType& ty = fn.params[i].second;
      // Every parameter takes its place, whether it has a slot or not.
      ArgPlace p = places.next(Derived::kConvention, ty.is_float(), ty.is<ir::IrType::F32>(), false);
      if (!bound[i]) continue;
      if (const ValueEntry* e = values.find(bound[i]->id)) self().store_parameter(p, e->offset);
    }
  }

  // Which of add, sub, mul and div (0 to 3) a floating operation is; the
  // others have no floating form.
  common::Res<std::size_t> float_operation(ir::BinOpKind op) const {
    switch (op) {
      case ir::BinOpKind::Add: return std::size_t{0};
      case ir::BinOpKind::Sub: return std::size_t{1};
      case ir::BinOpKind::Mul: return std::size_t{2};
      case ir::BinOpKind::SDiv:
      case ir::BinOpKind::UDiv: return std::size_t{3};
      default: return common::err(error(std::string("floating-point '") + ir::binop_text(op) + "' is not supported"));
    }
  }

  // Whether a floating subtraction is -0.0 - x, the form of C's unary
  // minus: it is done as a flip of the sign bit, which also turns the sign
  // of a NaN as negation does (a subtraction keeps or drops it). Where x
  // is not a NaN the two are the same.
  static bool is_negation(const ir::InstructionKind::BinOp& b) {
    if (b.op != ir::BinOpKind::Sub) return false;
    const ir::Constant* c = b.lhs.as<ir::Constant>();
    const ir::Constant::Float* f = c ? c->as<ir::Constant::Float>() : nullptr;
    return f && f->value == 0.0 && std::signbit(f->value);
  }

  // The instructions after a call in the order of their kinds: addresses
  // and conversions, written by the back end into its result register (or
  // float register) for the store of the result. True for a floating
  // result. Kept out of line so that the selection of the common
  // instructions keeps its own calls inline.
  [[gnu::noinline]] bool walk_other(const ir::Instruction& inst) {
    using K = ir::InstructionKind;
    using ir::IrType;
    Derived& d = self();
    const auto& kind = inst.kind;
    switch (kind.tag()) {
      case K::tag_of<K::StringAddr>(): {
        uint64_t id = kind.as<K::StringAddr>()->id;
        d.select_string_addr(id);
        // Its readers form the address again; the slot keeps its copy.
        ValueEntry* e = inst.result ? values.find(inst.result->id) : nullptr;
        if (e && id <= UINT32_MAX) {
          e->kind = ValueEntry::String;
          e->string_id = static_cast<uint32_t>(id);
        }
        return false;
      }
      case K::tag_of<K::GlobalAddr>():
        d.select_global_addr(kind.as<K::GlobalAddr>()->name);
        return false;
      case K::tag_of<K::GetElementPtr>(): {
        const auto& g = *kind.as<K::GetElementPtr>();
        d.load_to_result(g.base);
        for (const auto& idx : g.indices) d.add_to_result(idx);
        return false;
      }
      case K::tag_of<K::SExt>():
      case K::tag_of<K::ZExt>(): {
        const bool is_signed = kind.is<K::SExt>();
        const IrType& to = *kind.conversion_type();
        const ir::Operand& v = *kind.conversion_value();
        if (is_float_operand(v) || is_float_type(to)) return convert(v, to, !is_signed);
        d.load_to_result(v);
        if (uint64_t src = extension_source(v, type_of(v), to, is_signed)) d.extend_result(src, is_signed);
        return false;
      }
      case K::tag_of<K::Trunc>():
      case K::tag_of<K::Bitcast>(): {
        // A copy between integers, else a conversion by value.
        const IrType& to = *kind.conversion_type();
        const ir::Operand& v = *kind.conversion_value();
        if (is_float_operand(v) || is_float_type(to)) return convert(v, to, false);
        d.load_to_result(v);
        return false;
      }
      case K::tag_of<K::PtrToInt>():
      case K::tag_of<K::IntToPtr>():
        d.load_to_result(*kind.conversion_value());
        return false;
      case K::tag_of<K::SIToFP>(): {
        const auto& c = *kind.as<K::SIToFP>();
        IrType to = is_float_type(c.to_ty) ? c.to_ty : IrType(IrType::F64{});
        if (is_float_operand(c.value)) {
          convert(c.value, to, false);
        } else {
          d.load_to_result(c.value);
          const ValueType* from = type_of(c.value);
          // Constants and untyped values convert from all 64 bits.
          int_to_double(from && !from->is_pointer() && from->size() < 5 ? from : nullptr, false,
                        to.is<IrType::F32>(), c.value.as_int());
        }
        return true;
      }
      case K::tag_of<K::FPToSI>():
        d.load_float_to_result(kind.as<K::FPToSI>()->value);
        d.truncate_result();
        return false;
      default:
        return false;
    }
  }

  // The result register's integer (of type `from`, 64-bit when null) to a
  // double in the float register, rounded to single precision first when
  // `to_single`; `known` is its value when it is a constant.
  void int_to_double(const ValueType* from, bool zero_extend, bool to_single, std::optional<int64_t> known) {
    Derived& d = self();
    const uint64_t size = int_source_size(from);
    if (rounds_straight_to_single(size, to_single, known)) {
      d.int_to_float_result(true);
      return;
    }
    // A 3-byte value is extended as its 4-byte register.
    if (size >= 1 && size <= 4) d.extend_result(size == 3 ? 4 : size, !zero_extend);
    d.int_to_float_result(false);
    if (to_single) d.round_result_to_single();
  }

  // Conversion of an operand to `to` by value, the result in the result
  // register or the float register; true for a floating result.
  bool convert(const ir::Operand& value, const ir::IrType& to, bool zero_extend) {
    Derived& d = self();
    bool to_float = is_float_type(to);
    bool to_single = to.is<ir::IrType::F32>();
    if (is_float_operand(value)) {
      d.load_float_to_result(value);
      if (!to_float) {
        d.truncate_result();
        return false;
      }
      const ValueType* t = type_of(value);
      // Rounded to single precision, then held as a double again.
      if (to_single && !(t && t->is_f32())) d.round_result_to_single();
      return true;
    }
    d.load_to_result(value);
    if (!to_float) return false;
    if (auto* c = value.as<ir::Constant>(); c && c->is<ir::Constant::Int>()) {
      // A constant already is its value.
      int_to_double(nullptr, false, to_single, value.as_int());
    } else {
      int_to_double(type_of(value), zero_extend, to_single, std::nullopt);
    }
    return true;
  }

  // A loaded value too big for one register, copied into its slot.
  void load_memory_value(const ir::Instruction& inst, const ir::InstructionKind::Load& load) {
    uint64_t size = type_size(load.ty);
    if (size == 0 || !inst.result) return;
    const ValueEntry* e = values.find(inst.result->id);
    if (!e) return;
    Derived& d = self();
    auto src = d.access_address(load.ptr);
    d.copy_bytes(src, d.slot_address(e->offset), size);
  }

  // A store of a type that is no 1-, 2-, 4- or 8-byte scalar.
  common::Res<common::Unit> store_memory_value(const ir::InstructionKind::Store& store) {
    uint64_t size = type_size(store.ty);
    if (size == 0) return common::Unit{};
    if (auto* c = store.value.as<ir::Constant>()) {
      // A constant fills the object with its own little-endian bytes, then
      // zeros.
      uint64_t v = 0;
      if (auto* i = c->as<ir::Constant::Int>()) v = static_cast<uint64_t>(i->value);
      Derived& d = self();
      auto dst = d.access_address(store.ptr);
      for_each_constant_piece(size, v, [&](uint64_t o, uint64_t n, uint64_t chunk) {
        d.store_constant_piece(dst, static_cast<int64_t>(o), n, chunk);
      });
      return common::Unit{};
    }
    const ValueEntry* e = find_used(store.value.as_value()->id);
    if (!e) return common::Unit{};
    // A value smaller than the stored type has no bytes for the rest.
    if (e->type.size() < size) {
      return common::err(error("cannot store a value of type " + e->type.text() + " as " + store.ty.text()));
    }
    Derived& d = self();
    auto dst = d.access_address(store.ptr);
    d.copy_bytes(d.slot_address(e->offset), dst, size);
    return common::Unit{};
  }

  // Fills `call_args_` with the places of a call's arguments, all classified
  // before anything is written; the counts tell how many of each kind.
  common::Res<ArgPlaces> place_call_arguments(const ir::InstructionKind::Call& call) {
    if (auto problem = unsupported_call(call, [&](const ir::Operand& op) { return type_of(op); }))
      return common::err(error(*problem));
    call_args_.clear();
    ArgPlaces places;
    for (std::size_t i = 0; i < call.args.size(); ++i) {
      const ir::Operand& op = call.args[i];
      const ValueType* t = type_of(op);
      // `is_float_operand` with the type at hand.
      const auto* c = op.as<ir::Constant>();
      bool f = c ? c->is<ir::Constant::Float>() : t && t->is_float();
      // Named parameters of a variadic function are passed as in any other
      // call.
      bool variadic = call.variadic && i >= call.named;
      ArgPlace p = places.next(Derived::kConvention, f, t && t->is_f32(), variadic);
      p.op = &op;
      call_args_.push_back(p);
    }
    if (places.stacked > static_cast<std::size_t>(kMaxFrame / 8)) return common::err(error("stack frame too large"));
    return places;
  }

  const ValueType* type_of(const ir::Operand& op) const {
    const auto* v = op.as_value();
    const ValueEntry* e = v ? values.find(v->id) : nullptr;
    return e ? &e->type : nullptr;
  }
  // The entry of a value an operand names. A value the frame pass gave no
  // place has none: the function fails once the instruction or terminator
  // reading it is done.
  const ValueEntry* find_used(uint64_t id) {
    const ValueEntry* e = values.find(id);
    if (!e && !missing_value_) missing_value_ = id;
    return e;
  }
  common::Error error(const std::string& what) const {
    return common::Error::codegen(what + " in function '" + current_function + "'");
  }

 private:
  std::optional<uint64_t> missing_value_;

  Derived& self() { return static_cast<Derived&>(*this); }
  common::Error missing_value_error() const {
    return error("value %" + std::to_string(*missing_value_) + " is used but never defined");
  }
};

// The whole assembly text of a module through a back end's walk.
template <typename Codegen>
common::Res<std::string> generate_text(const ir::Module& module) {
  Codegen cg = Codegen::create();
  auto r = cg.generate(module);
  if (!r) return common::err(std::move(r).error());
  return cg.output.take();
}

}  // namespace codegen::model
