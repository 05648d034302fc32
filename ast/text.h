// Immutable text held by the syntax tree's member names and string
// literals: one pointer in a node where a std::string takes four, so that
// these rarer nodes do not set the size of every expression. Copies share
// the text; the parser shares one Text among the uses of a member name that
// recur close together, so a name used a million times is stored a few
// times at most.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>

#include "ast/shared.h"

namespace ast {

class Text {
 public:
  Text() = default;
  Text(std::string s) : p_(std::move(s)) {}
  Text(std::string_view s) : p_(std::string(s)) {}
  Text(const char* s) : p_(std::string(s)) {}

  const std::string& str() const { return p_ ? *p_ : empty_text(); }
  operator const std::string&() const { return str(); }
  operator std::string_view() const { return str(); }
  std::string_view view() const { return str(); }
  size_t size() const { return str().size(); }
  bool empty() const { return str().empty(); }
  const char* data() const { return str().data(); }
  char operator[](size_t i) const { return str()[i]; }
  auto begin() const { return str().begin(); }
  auto end() const { return str().end(); }

  friend bool operator==(const Text& a, const Text& b) { return a.p_.get() == b.p_.get() || a.str() == b.str(); }
  friend bool operator==(const Text& a, std::string_view b) { return a.str() == b; }
  friend bool operator==(const Text& a, const char* b) { return a.str() == b; }
  friend bool operator==(const Text& a, const std::string& b) { return a.str() == b; }
  friend std::string operator+(const std::string& a, const Text& b) { return a + b.str(); }
  friend std::string operator+(const char* a, const Text& b) { return a + b.str(); }
  friend std::string operator+(const Text& a, const std::string& b) { return a.str() + b; }
  friend std::string operator+(const Text& a, const char* b) { return a.str() + b; }

 private:
  static const std::string& empty_text() {
    static const std::string none;
    return none;
  }

  Shared<std::string> p_;
};

}  // namespace ast
