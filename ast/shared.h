// A value held behind a reference count, for the parts of a type that are
// copied far more often than changed (pointees, elements, function types,
// struct bodies, names). Copying shares the value. Reading never copies;
// changing goes through mut(), which first takes a private copy when the
// value is shared, so every copy still behaves as an independent deep copy.
// Empty only when made from nothing or moved from. Not for use across threads.
#pragma once

#include <cstddef>
#include <optional>
#include <type_traits>
#include <utility>

#include "common/box.h"

namespace ast {

template <typename T>
class Shared {
 public:
  Shared() = default;
  Shared(std::nullopt_t) {}
  template <typename U,
            typename = std::enable_if_t<std::conjunction_v<std::negation<std::is_same<std::decay_t<U>, Shared>>,
                                                           std::negation<std::is_same<std::decay_t<U>, std::nullopt_t>>,
                                                           std::is_constructible<T, U&&>>>>
  Shared(U&& value) : p_(new Node{T(std::forward<U>(value)), 1}) {}
  template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, U&&>>>
  Shared(std::optional<U>&& value) {
    if (value) p_ = new Node{T(std::move(*value)), 1};
  }
  template <typename U, typename = std::enable_if_t<std::is_constructible_v<T, const U&>>>
  Shared(const std::optional<U>& value) {
    if (value) p_ = new Node{T(*value), 1};
  }
  Shared(common::Box<T>&& b) : p_(new Node{std::move(*b), 1}) {}
  Shared(const common::Box<T>& b) : p_(new Node{*b, 1}) {}

  Shared(const Shared& o) : p_(o.p_) {
    if (p_) ++p_->refs;
  }
  Shared(Shared&& o) noexcept : p_(std::exchange(o.p_, nullptr)) {}
  Shared& operator=(const Shared& o) {
    Shared(o).swap(*this);
    return *this;
  }
  Shared& operator=(Shared&& o) noexcept {
    Shared(std::move(o)).swap(*this);
    return *this;
  }
  ~Shared() { release(); }

  void swap(Shared& o) noexcept { std::swap(p_, o.p_); }

  bool has_value() const { return p_ != nullptr; }
  // Whether this is the value's only holder.
  bool alone() const { return p_ && p_->refs == 1; }
  explicit operator bool() const { return p_ != nullptr; }

  const T& operator*() const { return p_->value; }
  const T* operator->() const { return &p_->value; }
  const T* get() const { return p_ ? &p_->value : nullptr; }

  // Write access to a value held here alone (copied first if shared).
  T& mut() {
    if (p_->refs > 1) {
      Node* own = new Node{p_->value, 1};
      --p_->refs;
      p_ = own;
    }
    return p_->value;
  }

  friend bool operator==(const Shared& s, std::nullopt_t) { return !s.p_; }

 private:
  struct Node {
    T value;
    size_t refs;
  };

  // The count drops inline; freeing the value (which may free a whole type)
  // stays out of line, so that a copy going away costs a few instructions.
  void release() {
    if (p_ && --p_->refs == 0) destroy(p_);
    p_ = nullptr;
  }
  [[gnu::noinline]] static void destroy(Node* p) { delete p; }

  Node* p_ = nullptr;
};

}  // namespace ast
