/*
 * Checks the IR's types as values: their size and alignment, the offsets of members, their text,
 * and equality by structure. Types are built from the inside out with the static makers of IrType,
 * then asked for these facts, mostly in tables of cases. Sizes that pass 64 bits stay at the
 * largest value, and fits() tells whether a type and the types it reaches stay within kMaxSize.
 * The last tests build very deep and heavily shared types, which a plain recursive walk could not
 * handle in reasonable stack or time.
 */
#include <gtest/gtest.h>

#include "ir/ir.h"

using namespace ir::ir;

namespace {

IrType i8() { return IrType::I8{}; }
IrType i16() { return IrType::I16{}; }
IrType i32() { return IrType::I32{}; }
IrType i64() { return IrType::I64{}; }

struct SizeCase {
  const char* name;
  IrType ty;
  uint64_t size;
  uint64_t align;
};

// An aggregate takes the largest alignment among its members, and its size is rounded up to that:
// {i64, i8} ends at byte 9 and takes 16. In the union of [5 x i8] and i32 the longest member has 5
// bytes, rounded up to 8. An array of no elements has size 0 but keeps its element's alignment,
// and a function type measures like a pointer.
TEST(IrTypeTest, SizeAndAlignment) {
  const SizeCase cases[] = {
      {"void", IrType::Void{}, 0, 1},
      {"i1", IrType::I1{}, 1, 1},
      {"i8", i8(), 1, 1},
      {"i16", i16(), 2, 2},
      {"i32", i32(), 4, 4},
      {"i64", i64(), 8, 8},
      {"f32", IrType::F32{}, 4, 4},
      {"f64", IrType::F64{}, 8, 8},
      {"ptr", IrType::ptr(i8()), 8, 8},
      {"function", IrType::function({i32()}, i8()), 8, 8},
      {"array 3 of array 4 of i32", IrType::array(IrType::array(i32(), 4), 3), 48, 4},
      {"array of 0 i32", IrType::array(i32(), 0), 0, 4},
      {"array of 3 structs {i32, i8}", IrType::array(IrType::structure({i32(), i8()}), 3), 24, 4},
      {"struct {i64, i8}", IrType::structure({i64(), i8()}), 16, 8},
      {"empty struct", IrType::structure({}), 0, 1},
      {"empty union", IrType::union_of({}), 0, 1},
      {"union {i8, i32}", IrType::union_of({i8(), i32()}), 4, 4},
      {"union {[5 x i8], i32}", IrType::union_of({IrType::array(i8(), 5), i32()}), 8, 4},
      {"union {i16, [3 x i8]}", IrType::union_of({i16(), IrType::array(i8(), 3)}), 4, 2},
      {"struct of array of i64", IrType::structure({i8(), IrType::array(i64(), 2)}), 24, 8},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.ty.size(), c.size) << c.name;
    EXPECT_EQ(c.ty.alignment(), c.align) << c.name;
  }
}

TEST(IrTypeTest, SizesNeverWrap) {
  // 2^61 * 8 * 4 is 2^66: past 64 bits the size stays at the largest value.
  IrType t = IrType::array(IrType::array(i64(), uint64_t{1} << 61), 4);
  // Plain 64-bit arithmetic would give 0 here, a huge type passing for an empty one.
  EXPECT_EQ(t.size(), ~uint64_t{0});
  EXPECT_FALSE(t.fits());
  // Struct offsets and unions do not wrap either.
  IrType half = IrType::array(IrType::I8{}, uint64_t{1} << 63);
  // Three times 2^63 would wrap round to 2^63; the sum must stop at the largest value instead.
  EXPECT_EQ(IrType::structure({half, half, half}).size(), ~uint64_t{0});
  // A single half is 2^63 bytes, which still fits in 64 bits without wrapping but is already past
  // kMaxSize. So fits() is a stricter test than "did not overflow".
  EXPECT_FALSE(IrType::structure({half}).fits());
  EXPECT_FALSE(IrType::union_of({IrType::I8{}, half}).fits());
}

TEST(IrTypeTest, FitsChecksEveryNestedType) {
  const uint64_t max = IrType::kMaxSize;
  EXPECT_TRUE(IrType::array(IrType::I8{}, max).fits());
  // The limit is odd, so max / 2 + 1 elements of two bytes come to max + 1, one byte too many.
  EXPECT_FALSE(IrType::array(IrType::I16{}, max / 2 + 1).fits());
  // Largest struct that fits: its size is a multiple of 8 below 2^63.
  IrType s = IrType::structure({IrType::array(IrType::I8{}, max - 15), i64()});
  // The array's max - 15 bytes are a multiple of 8, so the i64 follows without padding and ends at
  // max - 7. The next multiple of 8 would be max + 1.
  EXPECT_EQ(s.size(), max - 7);
  EXPECT_TRUE(s.fits());
  IrType big = IrType::array(IrType::array(i64(), uint64_t{1} << 40), uint64_t{1} << 40);
  // The pointer itself has only 8 bytes, and the array of none has 0. They fail because of the
  // type they name, so fits() must look through pointers and at element types, not just at the
  // outer size.
  EXPECT_FALSE(IrType::ptr(big).fits());                 // a pointer to it
  EXPECT_FALSE(IrType::array(big, 0).fits());            // none of it
  EXPECT_FALSE(IrType::structure({IrType::ptr(big)}).fits());
  // A member list answers for every type it reaches, also when met twice
  // in one walk, and not at all after a walk that failed elsewhere.
  const IrType ok = IrType::structure({i32()});
  // The walk meets ok twice before it reaches the member that fails.
  const IrType bad = IrType::structure({IrType::ptr(ok), IrType::array(IrType::ptr(ok), 3), IrType::ptr(big)});
  EXPECT_FALSE(bad.fits());
  // Asked again, the answer must be the same: the first failed walk may not leave the list marked
  // as good.
  EXPECT_FALSE(bad.fits());
  // Having been part of a failed walk must not count against a member that fits by itself.
  EXPECT_TRUE(ok.fits());
  EXPECT_TRUE(IrType::structure({IrType::ptr(ok), IrType::ptr(ok)}).fits());
  // With 8-byte pointers, 2^59 of them take 2^62 bytes and fit, while 2^60 take 2^63 and do not.
  EXPECT_TRUE(IrType::array(IrType::ptr(i64()), uint64_t{1} << 59).fits());
  EXPECT_FALSE(IrType::array(IrType::ptr(i64()), uint64_t{1} << 60).fits());
}

struct LayoutCase {
  const char* name;
  std::vector<IrType> members;
  uint64_t size;
  std::vector<uint64_t> offsets;
};

// In the padding case the i32 moves from byte 1 to 4, the last i8 lands at 8, and the end at 9 is
// rounded up to 12. An empty struct takes no room, so it and the member after it share offset 1.
TEST(IrTypeTest, StructLayout) {
  const LayoutCase cases[] = {
      {"padding", {i8(), i32(), i8()}, 12, {0, 4, 8}},
      {"bytes", {i8(), i8()}, 2, {0, 1}},
      {"empty", {}, 0, {}},
      {"union member", {i8(), IrType::union_of({i16(), IrType::array(i8(), 3)})}, 6, {0, 2}},
      {"empty struct member", {i8(), IrType::structure({}), i8()}, 2, {0, 1, 1}},
      {"nested array", {i8(), IrType::array(IrType::array(i16(), 3), 2), i64()}, 24, {0, 2, 16}},
  };
  for (const auto& c : cases) {
    auto [size, offsets] = struct_layout(c.members);
    EXPECT_EQ(size, c.size) << c.name;
    EXPECT_EQ(offsets, c.offsets) << c.name;
    // The type's own size must agree with the layout function, or offsets and allocated room would
    // drift apart.
    EXPECT_EQ(IrType::structure(c.members).size(), c.size) << c.name;
  }
}

TEST(IrTypeTest, UnionLayoutPutsEveryMemberAtZero) {
  auto [size, offsets] = union_layout({IrType::array(i8(), 5), i32(), i8()});
  EXPECT_EQ(size, 8u);
  EXPECT_EQ(offsets, (std::vector<uint64_t>{0, 0, 0}));
  auto [esize, eoffsets] = union_layout({});
  EXPECT_EQ(esize, 0u);
  EXPECT_TRUE(eoffsets.empty());
}

// A pointer's star follows the whole text of what it points to, so nested types need text both
// before and after their inner type. An empty member list keeps both inner spaces, giving "{  }".
TEST(IrTypeTest, Text) {
  const std::pair<IrType, const char*> cases[] = {
      {IrType::Void{}, "void"},
      {IrType::I1{}, "i1"},
      {IrType::F32{}, "f32"},
      {IrType::F64{}, "f64"},
      {IrType::ptr(IrType::ptr(i8())), "i8**"},
      {IrType::array(i32(), 10), "[10 x i32]"},
      {IrType::array(IrType::array(i8(), 3), 2), "[2 x [3 x i8]]"},
      {IrType::structure({i32(), IrType::ptr(i8())}), "{ i32, i8* }"},
      {IrType::structure({}), "{  }"},
      {IrType::union_of({}), "union {  }"},
      {IrType::union_of({i16(), IrType::structure({i8()})}), "union { i16, { i8 } }"},
      {IrType::function({i32(), IrType::ptr(i8())}, i32()), "i32(i32, i8*)"},
      {IrType::function({}, IrType::Void{}), "void()"},
      {IrType::ptr(IrType::array(IrType::structure({i64()}), 2)), "[2 x { i64 }]*"},
      {IrType::structure({IrType::function({IrType::ptr(IrType::structure({i8()}))},
                                           IrType::ptr(IrType::structure({i32()}))),
                          IrType::array(IrType::ptr(IrType::union_of({i8()})), 2), i16()}),
       "{ { i32 }*({ i8 }*), [2 x union { i8 }*], i16 }"},
      {IrType::ptr(IrType::ptr(IrType::function({}, IrType::structure({})))), "{  }()**"},
  };
  for (const auto& [ty, text] : cases) EXPECT_EQ(ty.text(), text);
}

TEST(IrTypeTest, StructuralEquality) {
  EXPECT_EQ(IrType::structure({i32(), i8()}), IrType::structure({i32(), i8()}));
  EXPECT_FALSE(IrType::structure({i32(), i8()}) == IrType::union_of({i32(), i8()}));
  EXPECT_FALSE(IrType::structure({i32(), i8()}) == IrType::structure({i32()}));
  EXPECT_FALSE(IrType::array(i32(), 3) == IrType::array(i32(), 4));
  EXPECT_FALSE(IrType::ptr(i32()) == IrType::ptr(i64()));
  EXPECT_FALSE(IrType::function({i32()}, i32()) == IrType::function({i32()}, i64()));
  EXPECT_FALSE(IrType::function({i32()}, i32()) == IrType::function({i64()}, i32()));
  // Both have size 1 and alignment 1, so equality may not rest on layout.
  EXPECT_FALSE(i8() == IrType::I1{});
}

// A struct type per level, each holding a pointer to the one before, as C
// struct types through pointers lower: written, compared, checked and freed
// without a call per level.
TEST(IrTypeTest, DeepTypesNeedNoDeepStack) {
  constexpr int kLevels = 200000;
  auto chain = [](IrType bottom) {
    IrType t = IrType::structure({std::move(bottom)});
    // Moving t into the next level avoids a copy and leaves the new type as the only holder of the
    // chain.
    for (int i = 0; i < kLevels; ++i) t = IrType::structure({i32(), IrType::ptr(std::move(t))});
    return t;
  };
  const IrType a = chain(i32());
  // Built separately from a, so the comparison cannot stop early at shared parts and must go down
  // all the levels.
  const IrType b = chain(i32());
  EXPECT_EQ(a, b);
  // The difference lies at the very bottom. The temporary chain is also freed at the end of this
  // statement, which tests deep destruction.
  EXPECT_FALSE(a == chain(i64()));
  EXPECT_TRUE(a.fits());
  // Only the outermost level counts: an i32 at 0 and a pointer at 8 make 16 bytes, whatever the
  // depth.
  EXPECT_EQ(a.size(), 16u);
  const std::string text = a.text();
  // "{ i32, " per level, the innermost "{ i32 }", then "* }" per level.
  EXPECT_EQ(text.size(), 7u + 10u * kLevels);
  EXPECT_EQ(text.substr(0, 14), "{ i32, { i32, ");
  // This offset lies just past the opening parts, where the innermost struct begins and the
  // closing parts follow.
  EXPECT_EQ(text.substr(7u * kLevels, 13), "{ i32 }* }* }");
  EXPECT_EQ(text.substr(text.size() - 6), "* }* }");
}

// Each level holds the two before by value: sizes found once per level,
// not once per path.
TEST(IrTypeTest, TypesHeldByValueInManyPlacesAreSizedOnce) {
  IrType before = IrType::structure({i8()});
  IrType last = IrType::structure({i8()});
  uint64_t size_before = 1, size_last = 1;
  for (int i = 2; i < 90; ++i) {
    // Sizes grow as Fibonacci numbers, and members of alignment 1 add no padding. After the loop
    // the size is about 2.88e18, and a walk along each path would take about as many steps.
    IrType next = IrType::structure({last, before});
    before = std::move(last);
    last = std::move(next);
    const uint64_t sum = size_last + size_before;
    // The old size must be handed on before it is overwritten, in step with the two types above.
    size_before = size_last;
    size_last = sum;
  }
  EXPECT_EQ(last.size(), size_last);
  EXPECT_EQ(last.alignment(), 1u);
  EXPECT_TRUE(last.fits());
  // Four times 2.88e18 is about 1.15e19: still below 2^64, so nothing wraps, but beyond kMaxSize.
  EXPECT_FALSE(IrType::array(last, 4).fits());
}

TEST(IrTypeTest, CopiesAreIndependent) {
  IrType a = IrType::ptr(IrType::structure({i32()}));
  IrType b = a;
  // A member list is shared by the copies and never changes: a copy gets a
  // new one instead.
  std::get<IrType::Struct>(std::get<IrType::Ptr>(b.v).pointee->v).members = ir::ir::TypeList({i32(), i8()});
  // The change went through the pointer held by b, so this holds only if copying a pointer type
  // gives the copy its own pointee.
  EXPECT_EQ(a.text(), "{ i32 }*");
  EXPECT_EQ(b.text(), "{ i32, i8 }*");
}

}  // namespace
