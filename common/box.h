// Shared pieces of the plain-data trees (syntax tree, IR): an owning,
// deep-copying pointer for recursive members, and variant accessors.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <type_traits>
#include <utility>
#include <variant>

namespace common {

template <typename T>
class Box;

// The child through which a T may head a long flat chain (the left operand of
// a+b+c, the else branch of an else-if chain). A Box frees such a chain link
// by link instead of recursing; types without chains use this default.
template <typename T>
Box<T>* chain_link(T&) {
  return nullptr;
}

// The child a Box frees after its T with the same loop: the chain link, or
// another child through which a type forms long chains that are not walked
// operand first (the else operand of c1 ? a : c2 ? b : ...).
template <typename T>
Box<T>* freed_link(T& t) {
  return chain_link(t);
}

// Holds one heap T; copying a Box copies the T. Empty only when moved from
// or made from std::nullopt: a child that may be absent (an if's else
// branch) is a Box tested like an optional, half the size of an optional
// Box. T may be incomplete where the Box is declared.
template <typename T>
class Box {
 public:
  Box() : p_(std::make_unique<T>()) {}
  Box(std::nullopt_t) {}
  Box(const T& value) : p_(std::make_unique<T>(value)) {}
  Box(T&& value) : p_(std::make_unique<T>(std::move(value))) {}
  Box(const Box& o) : p_(o.p_ ? std::make_unique<T>(*o.p_) : nullptr) {}
  Box(Box&&) noexcept = default;
  Box& operator=(const Box& o) {
    if (this != &o) p_ = o.p_ ? std::make_unique<T>(*o.p_) : nullptr;
    return *this;
  }
  Box& operator=(Box&&) noexcept = default;
  // Inline for the many boxes that are empty by then (moved from while a
  // tree was built); freeing a value stays out of line.
  ~Box() {
    if (p_) free_chain();
  }

  explicit operator bool() const { return p_ != nullptr; }
  bool has_value() const { return p_ != nullptr; }
  // Fills an empty Box (or replaces its value) with a new T.
  T& emplace() {
    p_ = std::make_unique<T>();
    return *p_;
  }

  T& operator*() { return *p_; }
  const T& operator*() const { return *p_; }
  T* operator->() { return p_.get(); }
  const T* operator->() const { return p_.get(); }
  T* get() { return p_.get(); }
  const T* get() const { return p_.get(); }

 private:
  [[gnu::noinline]] void free_chain() {
    while (p_) {
      Box* next = freed_link(*p_);
      std::unique_ptr<T> doomed = std::move(p_);
      if (next) p_ = std::move(next->p_);
    }
  }

  std::unique_ptr<T> p_;
};

// The index of alternative T in std::variant V, for a switch on a tag that
// names its cases by type.
template <typename T, typename V>
struct VariantIndex;
template <typename T, typename... Ts>
struct VariantIndex<T, std::variant<Ts...>> {
  static constexpr std::size_t value = [] {
    std::size_t i = 0;
    (void)((std::is_same_v<T, Ts> ? false : (++i, true)) && ...);
    return i;
  }();
  static_assert(value < sizeof...(Ts), "not an alternative of the variant");
};

}  // namespace common

// is<T>() and as<T>() for a struct that holds its alternatives in a
// std::variant member named `v`.
#define VORN_VARIANT_ACCESSORS            \
  template <typename T_>                  \
  bool is() const {                       \
    return std::holds_alternative<T_>(v); \
  }                                       \
  template <typename T_>                  \
  T_* as() {                              \
    return std::get_if<T_>(&v);           \
  }                                       \
  template <typename T_>                  \
  const T_* as() const {                  \
    return std::get_if<T_>(&v);           \
  }
