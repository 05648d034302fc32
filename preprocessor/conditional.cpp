/*
 * Tracks which branch of each nested #if group is live, keeping one entry per open group and
 * updating the innermost.
 */
#include "preprocessor/conditional.h"

namespace preprocessor::conditional {

void ConditionalStack::push_if(bool cond) { entries.push_back(Entry{cond && is_active(), cond}); }

void ConditionalStack::push_elif(bool cond) {
  if (entries.empty()) return;
  bool parent = parent_active();
  Entry& e = entries.back();
  // For #if 0, #elif 1, #elif 1, the first #elif sets `taken`, so the second goes inactive.
  if (cond && !e.taken) {
    e.taken = true;
    e.active = parent;
  } else {
    e.active = false;
  }
}

void ConditionalStack::push_else() {
  if (entries.empty()) return;
  Entry& e = entries.back();
  e.active = parent_active() && !e.taken;
  // Marking the group taken keeps any #elif after the #else inactive.
  e.taken = true;
  e.in_else = true;
}

const char* ConditionalStack::misplaced(bool is_else, bool is_endif) const {
  if (entries.empty()) return is_endif ? "#endif without #if" : is_else ? "#else without #if" : "#elif without #if";
  if (!is_endif && entries.back().in_else) return is_else ? "#else after #else" : "#elif after #else";
  return nullptr;
}

void ConditionalStack::pop() {
  if (!entries.empty()) entries.pop_back();
}

}  // namespace preprocessor::conditional
