#include "as/target.h"

#include <algorithm>

#include "as/aarch64/assemble.h"
#include "as/riscv64/assemble.h"

namespace as::target {

namespace {

constexpr Target kTargets[] = {
    {"x86_64", "assembly failed: ", [] { return Stream(std::in_place_type<x86_64::assemble::Stream>); }},
    {"riscv64", "riscv64 assembly failed: ",
     [] { return Stream(std::in_place_type<WholeText>, riscv64::assemble::assemble); }},
    {"aarch64", "aarch64 assembly failed: ",
     [] { return Stream(std::in_place_type<WholeText>, aarch64::assemble::assemble); }},
};

}  // namespace

Object WholeText::finish() {
  size_t size = back_.size();
  for (const std::string& f : fronts_) size += f.size();
  std::string text;
  text.reserve(size);
  for (auto it = fronts_.rbegin(); it != fronts_.rend(); ++it) text += *it;
  text += back_;
  fronts_ = {};
  std::string().swap(back_);
  return assemble_(text);
}

const Target* find(std::string_view name) {
  for (const Target& t : kTargets)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace as::target
