// A value or an error: what every stage returns instead of throwing.
#pragma once

#include <cassert>
#include <utility>
#include <variant>

namespace common {

// Carries an outcome as a value or an error in one variant, index 0 for success and 1 for failure.
// err() wraps an error in Err, which a return statement then converts to a Result of whatever
// value type the function has. Callers test ok() before they touch value() or error().
template <typename E>
struct Err {
  E error;
};

// Decaying E makes the wrapper own its error: an lvalue is copied and stays usable, an rvalue is
// moved from.
template <typename E>
Err<std::decay_t<E>> err(E&& e) {
  return Err<std::decay_t<E>>{std::forward<E>(e)};
}

struct Unit {};

template <typename T, typename E>
class [[nodiscard]] Result {
 public:
  // Choosing the alternative by index keeps value and error apart even when T and E are the same
  // type.
  Result(const T& value) : v_(std::in_place_index<0>, value) {}
  Result(T&& value) : v_(std::in_place_index<0>, std::move(value)) {}
  template <typename F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }

  T& value() & { assert(ok()); return std::get<0>(v_); }
  const T& value() const& { assert(ok()); return std::get<0>(v_); }
  T&& value() && { assert(ok()); return std::get<0>(std::move(v_)); }
  T* operator->() { return &value(); }
  const T* operator->() const { return &value(); }
  T& operator*() & { return value(); }
  const T& operator*() const& { return value(); }

  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<T, E> v_;
};

// Success without a value.
template <typename E>
class [[nodiscard]] Result<void, E> {
 public:
  // The variant starts on its first alternative, Unit, so a default-made result is a success.
  Result() = default;
  Result(Unit) {}
  template <typename F>
  Result(Err<F> e) : v_(std::in_place_index<1>, E(std::move(e.error))) {}

  bool ok() const { return v_.index() == 0; }
  explicit operator bool() const { return ok(); }
  E& error() & { assert(!ok()); return std::get<1>(v_); }
  const E& error() const& { assert(!ok()); return std::get<1>(v_); }
  E&& error() && { assert(!ok()); return std::get<1>(std::move(v_)); }

 private:
  std::variant<Unit, E> v_;
};

}  // namespace common
