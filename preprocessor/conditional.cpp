#include "preprocessor/conditional.h"

namespace preprocessor::conditional {

void ConditionalStack::push_if(bool cond) { entries.push_back(Entry{cond && is_active(), cond}); }

void ConditionalStack::push_elif(bool cond) {
  if (entries.empty()) return;
  bool parent = parent_active();
  Entry& e = entries.back();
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
  e.taken = true;
}

void ConditionalStack::pop() {
  if (!entries.empty()) entries.pop_back();
}

}  // namespace preprocessor::conditional
