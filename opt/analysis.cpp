#include "opt/analysis.h"

#include <string>
#include <unordered_map>
#include <vector>

#include "ir/visit.h"

namespace opt::analysis {

using namespace ::ir::ir;

ValueSet used_values(const Function& function) {
  ValueSet used;
  for (const BasicBlock& block : function.blocks) {
    ::ir::visit::for_each_operand(block, [&](const Operand& op) {
      if (const Value* v = op.as_value()) used.insert(*v);
    });
  }
  return used;
}

BlockSet reachable_blocks(const Function& function) {
  std::unordered_map<std::string, std::size_t> label_map;
  label_map.reserve(function.blocks.size());
  for (std::size_t i = 0; i < function.blocks.size(); ++i) label_map[function.blocks[i].label] = i;

  BlockSet reachable;
  std::vector<std::size_t> stack{0};
  auto push_label = [&](const std::string& label) {
    auto it = label_map.find(label);
    if (it != label_map.end()) stack.push_back(it->second);
  };
  while (!stack.empty()) {
    std::size_t index = stack.back();
    stack.pop_back();
    if (index >= function.blocks.size() || !reachable.insert(index).second) continue;
    const auto& term = function.blocks[index].terminator;
    if (!term) continue;
    if (const auto* br = term->as<Terminator::Br>()) {
      push_label(br->target);
    } else if (const auto* cbr = term->as<Terminator::CondBr>()) {
      push_label(cbr->then_label);
      push_label(cbr->else_label);
    }
  }
  return reachable;
}

}  // namespace opt::analysis
