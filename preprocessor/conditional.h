// The stack of open conditional groups (#if ... #endif) that decides whether
// text lines are emitted and directives run.
#pragma once

#include <vector>

namespace preprocessor::conditional {

struct ConditionalStack {
  struct Entry {
    bool active = false;  // the current branch's lines are emitted
    bool taken = false;   // some branch of the group has been chosen
    bool in_else = false;  // the group's #else has been met
  };
  std::vector<Entry> entries;  // innermost last

  void push_if(bool cond);
  void push_elif(bool cond);
  void push_else();
  void pop();
  // What is wrong with an #elif, #else (`is_else`) or #endif (`is_endif`)
  // here: no group is open, or the group's #else came already; null when
  // nothing is.
  const char* misplaced(bool is_else, bool is_endif) const;
  // Every open group is active (true when none is open). Inactive entries
  // always form the top of the stack, so the innermost one tells.
  bool is_active() const { return entries.empty() || entries.back().active; }
  // Whether an #elif condition now can choose its branch: a group is open,
  // no branch of it was taken, and the groups around it are active.
  bool elif_decides() const { return !entries.empty() && !entries.back().taken && parent_active(); }

 private:
  // Every group but the innermost is active.
  bool parent_active() const { return entries.size() < 2 || entries[entries.size() - 2].active; }
};

}  // namespace preprocessor::conditional
