// The inline encoder of plain memory operands gives exactly the bytes and
// REX bits of the general one, and declines every other operand.
#include <gtest/gtest.h>

#include <cstring>

#include "as/x86_64/modrm.h"

namespace {

using as::x86_64::modrm::MemEncoding;
using as::x86_64::types::DisplacementView;
using as::x86_64::types::MemOperandView;
using as::x86_64::types::Register;
using as::x86_64::types::RegSize;
using as::x86_64::types::SizedReg;

// The size check is an ASSERT, so on a mismatch this helper returns before memcmp compares bytes
// that only one side has written. It returns only from the helper; the caller's loops go on to the
// next operand.
void expect_same(const MemEncoding& a, const MemEncoding& b) {
  ASSERT_EQ(a.size, b.size);
  EXPECT_EQ(std::memcmp(a.bytes, b.bytes, a.size), 0);
  EXPECT_EQ(a.rex_b, b.rex_b);
  EXPECT_EQ(a.rex_x, b.rex_x);
  EXPECT_EQ(a.has_symbol, b.has_symbol);
}

TEST(AsModrm, PlainOperandsMatchTheGeneralEncoder) {
  // These sit on both sides of the signed 8-bit range (127 and 128, -128 and -129) and at both
  // ends of the 32-bit one, where the length of the displacement field changes or runs out.
  const int64_t disps[] = {0, 1, -1, 127, 128, -128, -129, 4096, INT32_MAX, INT32_MIN};
  for (int base = 0; base < 16; ++base)
    for (uint8_t reg : {0, 5, 7, 12})
      for (int with_disp = 0; with_disp < 2; ++with_disp)
        for (int64_t d : disps) {
          MemOperandView m;
          m.base = SizedReg{static_cast<Register>(base), RegSize::B64};
          // When with_disp is 0 the displacement stays absent, which is a different operand from
          // an explicit literal 0.
          if (with_disp) m.disp = DisplacementView{DisplacementView::Kind::Literal, d, {}};
          MemEncoding plain, general;
          ASSERT_TRUE(as::x86_64::modrm::encode_plain_memory(m, reg, plain));
          ASSERT_TRUE(as::x86_64::modrm::encode_memory(m, reg, general));
          SCOPED_TRACE(testing::Message() << "base " << base << " reg " << int(reg) << " disp " << d);
          expect_same(plain, general);
        }
}

TEST(AsModrm, OtherOperandsAreLeftToTheGeneralEncoder) {
  const SizedReg rax{Register::Rax, RegSize::B64};
  MemOperandView no_base, rip, eax, xmm, indexed, scaled, symbol, wide;
  rip.base = SizedReg{Register::Rip, RegSize::B64};
  eax.base = SizedReg{Register::Rax, RegSize::B32};
  xmm.base = SizedReg{Register::Xmm1, RegSize::B64};
  indexed.base = rax;
  indexed.index = SizedReg{Register::Rcx, RegSize::B64};
  scaled.base = rax;
  scaled.scale = 4;
  symbol.base = rax;
  symbol.disp = DisplacementView{DisplacementView::Kind::Symbol, 0, "sym"};
  wide.base = rax;
  // INT32_MAX is widened before the addition; adding 1 in 32 bits would overflow.
  wide.disp = DisplacementView{DisplacementView::Kind::Literal, int64_t{INT32_MAX} + 1, {}};
  for (const MemOperandView* m : {&no_base, &rip, &eax, &xmm, &indexed, &scaled, &symbol, &wide}) {
    MemEncoding enc;
    EXPECT_FALSE(as::x86_64::modrm::encode_plain_memory(*m, 0, enc));
    // A declined operand must also leave the size at 0, not just return false.
    EXPECT_EQ(enc.size, 0);
  }
}

}  // namespace
