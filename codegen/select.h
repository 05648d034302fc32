// The walk's dispatch of one instruction to the back end's selection. It is
// included only by a back end's instruction selection (its isel.cpp), which
// instantiates it once:
//
//   template common::Res<common::Unit> model::FunctionWalk<Codegen>::generate_instruction(
//       const ir::Instruction&);
//
// Compiled there, beside the selection of the common instructions, the
// hooks it calls are direct calls the compiler may inline, as in a dispatch
// the back end wrote itself.
#pragma once

#include "codegen/model.h"
#include "codegen/walk.h"
#include "common/error.h"
#include "ir/ir.h"

namespace codegen::model {

template <typename Derived>
common::Res<common::Unit> FunctionWalk<Derived>::generate_instruction(const ir::Instruction& inst) {
  using K = ir::InstructionKind;
  Derived& d = self();
  const auto& kind = inst.kind;
  bool is_float = false;
  bool from_call = false;
  switch (kind.tag()) {
    case K::tag_of<K::Alloca>():  // the frame pass reserved the slot
      return common::Unit{};
    case K::tag_of<K::Load>(): {
      const auto& l = *kind.as<K::Load>();
      if (!is_float_type(l.ty) && !scalar_size(type_size(l.ty))) {
        // Copied straight into its slot; there is nothing in a register to
        // store.
        load_memory_value(inst, l);
        return common::Unit{};
      }
      d.select_load(l);
      is_float = is_float_type(l.ty);
      break;
    }
    case K::tag_of<K::Store>():
      return d.select_store(*kind.as<K::Store>());
    case K::tag_of<K::BinOp>(): {
      const auto& b = *kind.as<K::BinOp>();
      auto r = d.select_binop(b);
      if (!r) return r;
      is_float = is_float_type(b.ty);
      break;
    }
    case K::tag_of<K::ICmp>():
      d.select_icmp(*kind.as<K::ICmp>());
      break;
    case K::tag_of<K::Call>(): {
      const auto& c = *kind.as<K::Call>();
      auto r = d.select_call(c);
      if (!r) return r;
      is_float = is_float_type(c.ret_ty);
      from_call = true;
      break;
    }
    default:  // addresses and conversions
      is_float = walk_other(inst);
      break;
  }
  d.store_result(inst, is_float, from_call);
  return common::Unit{};
}

}  // namespace codegen::model
