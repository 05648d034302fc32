/*
 * Looks a target up by exact name in a constant table whose rows also hold an error prefix and a
 * function that makes the target's stream; an unknown name gives null.
 */
#include "as/target.h"


namespace as::target {

namespace {

constexpr Target kTargets[] = {
    {"x86_64", "assembly failed: ", [] { return Stream(std::in_place_type<x86_64::assemble::Stream>); }},
    {"riscv64", "riscv64 assembly failed: ",
     [] { return Stream(std::in_place_type<riscv64::assemble::Stream>); }},
    {"aarch64", "aarch64 assembly failed: ",
     [] { return Stream(std::in_place_type<aarch64::assemble::Stream>); }},
};

}  // namespace

const Target* find(std::string_view name) {
  for (const Target& t : kTargets)
    if (t.name == name) return &t;
  return nullptr;
}

}  // namespace as::target
