// The walk every back end makes over a function: the frame pass, the
// prologue, the parameters, the blocks with their instructions and
// terminators, the check for values that have no slot. A back end derives
// from `FunctionWalk<itself>` and gives only its lines: the prologue and
// epilogue, its instruction selection, how a terminator and a parameter
// store are written, and its calling convention's row. The hooks are
// resolved at compile time, so the walk costs what a hand-written one does.
#pragma once

#include <climits>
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

// What a back end's function walk keeps between and within functions.
// `Derived` gives:
// - `static const DataDirectives& directives()`: its data directive names;
// - `static int64_t slot_offset(int64_t before, int64_t after)`: a value's
//   offset from the frame base, given the running frame depth before and
//   after its step of the frame pass;
// - `static constexpr int64_t kSaveArea`: the bytes the prologue's stack
//   adjustment holds beyond the slots (saved registers);
// - `void frame_ready()`: called once the frame is laid out;
// - `void emit_prologue()`, `void begin_body(const ir::Function&)`;
// - `common::Res<common::Unit> generate_instruction(const ir::Instruction&)`;
// - for the terminators: `return_float(value, single)` (a floating result,
//   in single precision when `single`), `return_truncated(value)` (a
//   floating value returned as an integer), `return_int(value, type)`,
//   `emit_epilogue()`, `jump(label)`, `branch_on_float(cond, then, else)`,
//   `branch_on_int(cond, bytes, then, else)` (only the condition's own
//   `bytes` are its value) and `trap()`;
// - `void store_parameters(const ir::Function&)`.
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

    output.global_label(fn.name);
    self().emit_prologue();
    if (fn.blocks.empty()) {
      output.newline();
      return common::Unit{};
    }
    self().begin_body(fn);
    self().store_parameters(fn);
    for (std::size_t b = 0; b < fn.blocks.size(); ++b) {
      const auto& block = fn.blocks[b];
      if (b != 0) output.label_joined(label_prefix_, block.label);
      for (const auto& inst : block.instructions) {
        auto r = self().generate_instruction(inst);
        if (!r) return r;
        if (missing_value_) return common::err(missing_value_error());
      }
      if (block.terminator) generate_terminator(*block.terminator, fn.return_type);
      if (missing_value_) return common::err(missing_value_error());
    }
    output.newline();
    return common::Unit{};
  }

  // Frame pass: fills the value map, the frame size and the total.
  common::Res<common::Unit> calculate_stack_size(const ir::Function& fn) {
    values.reset(::ir::value_map::dense_value_limit(fn));
    FrameLayout layout = walk_frame(fn, [&](const ir::Instruction& inst, int64_t before, int64_t after, bool is_alloca) {
      values.insert_or_assign(inst.result->id, ValueEntry{Derived::slot_offset(before, after), 0,
                                                          recorded_type_view(inst.kind),
                                                          is_alloca ? ValueEntry::Alloca : ValueEntry::Slot});
    });
    // The whole adjustment, saved registers included, must fit 31 bits.
    if (layout.too_large || layout.frame_size + Derived::kSaveArea > INT32_MAX) {
      return common::err(common::Error::codegen("stack frame too large in function '" + fn.name + "'"));
    }
    frame_size = layout.frame_size;
    total = frame_size + Derived::kSaveArea;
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

  const ValueType* type_of(const ir::Operand& op) const {
    const auto* v = op.as_value();
    const ValueEntry* e = v ? values.find(v->id) : nullptr;
    return e ? &e->type : nullptr;
  }
  // A value an operand named that the frame pass gave no place: the
  // function fails once the instruction or terminator reading it is done.
  void note_missing(uint64_t id) {
    if (!missing_value_) missing_value_ = id;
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
