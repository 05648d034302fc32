// Register names are recognised by their letters, without a table: every
// name maps to its register and size, and nothing else is a register.
#include <gtest/gtest.h>

#include <string>

#include "as/x86_64/parser.h"

namespace {

using as::x86_64::types::Register;
using as::x86_64::types::RegSize;
using as::x86_64::types::SizedReg;

// The casts from int tie this test to the order of the Register enumerators: 0 to 7 must follow
// the order of the legacy array (ax, cx, dx, bx, sp, bp, si, di), 8 to 15 are the numbered
// registers, and the xmm ones start at 16.
TEST(AsRegisterNames, EveryNameAndItsSize) {
  const char* const legacy[] = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
  const char* const bytes[] = {"al", "cl", "dl", "bl", "spl", "bpl", "sil", "dil"};
  struct Want {
    std::string name;
    SizedReg reg;
  };
  std::vector<Want> want;
  for (int i = 0; i < 8; ++i) {
    const Register r = static_cast<Register>(i);
    want.push_back({std::string("r") + legacy[i], {r, RegSize::B64}});
    want.push_back({std::string("e") + legacy[i], {r, RegSize::B32}});
    want.push_back({legacy[i], {r, RegSize::B16}});
    want.push_back({bytes[i], {r, RegSize::B8}});
  }
  for (int n = 8; n <= 15; ++n) {
    const Register r = static_cast<Register>(n);
    const std::string base = "r" + std::to_string(n);
    want.push_back({base, {r, RegSize::B64}});
    want.push_back({base + "d", {r, RegSize::B32}});
    want.push_back({base + "w", {r, RegSize::B16}});
    want.push_back({base + "b", {r, RegSize::B8}});
  }
  for (int n = 0; n <= 15; ++n)
    want.push_back({"xmm" + std::to_string(n), {static_cast<Register>(16 + n), RegSize::B64}});
  want.push_back({"rip", {Register::Rip, RegSize::B64}});
  // Eight legacy and eight numbered registers with four sizes each make 64 names; 16 xmm registers
  // and rip bring that to 81.
  ASSERT_EQ(want.size(), 81u);
  for (const Want& w : want) {
    // The tail ", x" checks that reading stops right after the name and hands back the rest
    // untouched.
    const std::string text = "%" + w.name + ", x";
    auto r = as::x86_64::parser::parse_register(text);
    ASSERT_TRUE(r.ok()) << w.name << ": " << r.error();
    EXPECT_EQ(r->first, w.reg) << w.name;
    EXPECT_EQ(r->second, ", x") << w.name;
  }
}

// Each name breaks one detail of a valid one, such as a wrong suffix (r10q), a number out of range
// (r16), a leading zero (xmm01) or upper case (RAX). The error must quote the whole name, not just
// the part that matched.
TEST(AsRegisterNames, NearMissesAreUnknown) {
  for (const char* name : {"ah", "bh", "axl", "eal", "esl", "rsl", "r7", "r16", "r1", "r10q", "r8l", "r16d", "xmm",
                           "xmm16", "xmm01", "xmm1a", "ymm0", "ip", "eip", "RAX", "Rax", "e8", "sl", "pl", "r"}) {
    auto r = as::x86_64::parser::parse_register(std::string("%") + name);
    ASSERT_FALSE(r.ok()) << name;
    EXPECT_EQ(r.error(), std::string("unknown register: %") + name);
  }
}

}  // namespace
