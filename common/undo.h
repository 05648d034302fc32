// Undo logs for names that a scope hides: before a scope binds a name it
// records what the name had (nothing when it had no entry), and when the
// scope ends the table gets those back, newest first. Likewise a stack of
// pending work drops, when a scope ends, what the scope put on it.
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

// Gives a stack back the size it had when this was made, once the scope
// ends (also on an early return): a chain walked by a loop keeps its links
// on a shared stack, above those of the chains it lies in.
template <typename Stack>
class SizeGuard {
 public:
  explicit SizeGuard(Stack& stack) : stack_(stack), size_(stack.size()) {}
  ~SizeGuard() { stack_.erase(stack_.begin() + static_cast<std::ptrdiff_t>(size_), stack_.end()); }
  SizeGuard(const SizeGuard&) = delete;
  SizeGuard& operator=(const SizeGuard&) = delete;
  std::size_t size() const { return size_; }

 private:
  Stack& stack_;
  std::size_t size_;
};

}  // namespace common::undo
