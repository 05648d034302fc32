// Undo logs for names that a scope hides: before a scope binds a name it
// records what the name had (nothing when it had no entry), and when the
// scope ends the table gets those back, newest first.
#pragma once

#include <cstddef>
#include <utility>

namespace common::undo {

// Restores `table` from the entries of `log` past `mark` and drops them.
// `log` holds (name, optional old value) pairs.
template <typename Table, typename Log>
void restore_to(Table& table, Log& log, std::size_t mark) {
  while (log.size() > mark) {
    auto& [name, old] = log.back();
    if (old) table.insert_or_assign(name, std::move(*old));
    else table.erase(name);
    log.pop_back();
  }
}

}  // namespace common::undo
