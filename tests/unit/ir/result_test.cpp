// An instruction's result: at most one word that reads as an optional value number.
#include <gtest/gtest.h>

#include <optional>

#include "ir/ir.h"

using ir::ir::Instruction;
using ir::ir::Result;
using ir::ir::Value;

TEST(Result, ReadsAsAnOptionalValueNumber) {
  const Result none, from_nullopt = std::nullopt, from_empty = std::optional<Value>();
  for (const Result& r : {none, from_nullopt, from_empty}) {
    EXPECT_FALSE(r);
    EXPECT_FALSE(std::optional<Value>(r).has_value());
  }
  // Value 0 is a function's first number, not the absence of one.
  for (uint64_t id : {uint64_t{0}, uint64_t{1}, uint64_t{1} << 40, (uint64_t{1} << 56) - 2}) {
    const Result r = Value{id}, from_optional = std::optional<Value>(Value{id});
    ASSERT_TRUE(r);
    EXPECT_EQ(r->id, id);
    EXPECT_EQ((*from_optional).id, id);
    EXPECT_EQ(std::optional<Value>(r), std::optional<Value>(Value{id}));
  }
  Result r = Value{5};
  r.reset();
  EXPECT_FALSE(r);
}

TEST(Result, KeepsAnInstructionSmall) {
  // A big function holds millions of instructions: the result costs at
  // most one word, not an optional's two.
  EXPECT_LE(sizeof(Result), sizeof(uint64_t));
  EXPECT_LE(sizeof(Instruction), 104u);
}
