// Helpers shared by the parser's source files.
#pragma once

#include "parser/parser.h"

namespace parser::parser {

// Hands an error of `expr` up unchanged, else moves its value into `var`.
#define PARSER_TRY(var, expr)                                      \
  auto var##_res = (expr);                                         \
  if (!var##_res) return common::err(std::move(var##_res).error()); \
  auto var = std::move(var##_res).value()

// Consumes a token of kind `kind`, or hands the syntax error up.
#define PARSER_EXPECT(kind)                                \
  if (!at(kind)) return common::err(expected_error(kind)); \
  skip()

// The same, with `var` naming the consumed token's span.
#define PARSER_EXPECT_SPAN(var, kind)                      \
  if (!at(kind)) return common::err(expected_error(kind)); \
  const common::span::Span var = skip_span()

// The same, with `var` naming the value where it lies in the result, so that
// moving it on costs one move less. Not for a value that is then returned.
#define PARSER_TRY_REF(var, expr)                                  \
  auto var##_res = (expr);                                         \
  if (!var##_res) return common::err(std::move(var##_res).error()); \
  auto& var = *var##_res

// The Res<Type> form of a `*_into` method, for callers that want the node
// as a value: fills a fresh `var` through `into_call` and returns it.
#define PARSER_VALUE(Type, var, into_call)                                  \
  Type var;                                                                 \
  if (auto r = (into_call); !r) return common::err(std::move(r).error()); \
  return var

// One level of nesting for as long as it lives.
struct Nest {
  Parser& p;
  explicit Nest(Parser& parser) : p(parser) { ++p.nesting_; }
  ~Nest() { --p.nesting_; }
  bool too_deep() const { return p.nesting_ > Parser::kMaxNesting; }
  Nest(const Nest&) = delete;
  Nest& operator=(const Nest&) = delete;
};

// Declarator steps (each '*', '[]' and '()' of a declarator or type name)
// held as nesting for as long as the declarator is being read: the type they
// build is as deep as they are many.
struct Steps {
  Parser& p;
  int count = 0;
  explicit Steps(Parser& parser) : p(parser) {}
  ~Steps() { p.nesting_ -= count; }
  // Adds one step; false once the nesting is too deep.
  bool add() {
    ++count;
    ++p.nesting_;
    return p.nesting_ <= Parser::kMaxNesting;
  }
  Steps(const Steps&) = delete;
  Steps& operator=(const Steps&) = delete;
};

inline common::Error syntax_error(std::string message, common::span::Span span) {
  return common::Error::parser(std::move(message), span);
}

}  // namespace parser::parser
