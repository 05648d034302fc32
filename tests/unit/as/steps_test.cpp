// The step list keeps some steps in fewer bytes than others; every step
// must come back as it was given (a definition kept at its name's place
// without its section and offset), in order, also after steps are dropped.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "as/steps.h"

namespace {

using as::steps::ShortBranch;
using as::steps::StepList;
using as::steps::SymbolStep;
using Kind = SymbolStep::Kind;

bool same(const SymbolStep& a, const SymbolStep& b) {
  return a.kind == b.kind && a.r_type == b.r_type && a.section == b.section && a.id == b.id && a.offset == b.offset &&
         a.addend == b.addend && a.aux == b.aux;
}

// A step as `each` gives it back: a definition at its place carries only
// its name.
struct Given {
  SymbolStep step;
  bool at_place;
  SymbolStep back() const {
    return at_place ? SymbolStep{Kind::Define, 0, 0, step.id, 0, 0, StepList::kAtPlace} : step;
  }
};

// Every form, short and long, next to one another: a branch of the short
// type with the wrong addend or an aux, a relocation of a short type with
// an addend or an aux, relocations of the other short types, a definition
// beyond 32-bit offsets, and steps whose section or offset is too wide to
// be packed.
const std::vector<Given> kSteps = {
    {{Kind::Define, 0, 1, 10, 0x10, 0, 0}, true},
    {{Kind::Branch, 4, 1, 11, 0x20, 0x24, 0}, false},
    {{Kind::Branch, 4, 1, 12, 0x30, 0x30, 0}, false},
    {{Kind::Branch, 4, 1, 13, 0x40, 0x44, 7}, false},
    {{Kind::Relocation, 19, 1, 14, 0x50, 0, 0}, false},
    {{Kind::Relocation, 19, 2, 15, 0x60, -8, 0}, false},
    {{Kind::Relocation, 19, 1, 16, 0x70, 0, 3}, false},
    {{Kind::Relocation, 2, 3, 17, 0x80, 0, 0}, false},
    {{Kind::Define, 0, 5, 18, uint64_t{1} << 40, 0, 0}, false},
    {{Kind::Define, 0, 1, 19, 0x90, 0, 0}, true},
    {{Kind::Branch, 17, 1, 20, 0xa0, 0, 9}, false},
    {{Kind::Relocation, 23, 1, 21, 0xb0, 0, 0}, false},
    {{Kind::Relocation, 24, 1, 22, 0xb4, 0, 0}, false},
    {{Kind::Relocation, 24, 1, 23, 0xb8, 4, 0}, false},
    {{Kind::Define, 0, 70000, 24, 0x10, 0, 0}, false},
    {{Kind::Relocation, 19, 2, 25, uint64_t{1} << 50, 0, 0}, false},
    {{Kind::Branch, 4, 70001, 26, 0xc0, 0xc4, 0}, false},
};

void push(StepList& list, const Given& g) {
  if (g.at_place) list.push_placed(g.step.id);
  else list.push_back(g.step);
}

std::vector<SymbolStep> back(const StepList& list) {
  std::vector<SymbolStep> out;
  list.each([&](const SymbolStep& s) { out.push_back(s); });
  return out;
}

TEST(AsStepList, GivesBackEveryFormInOrder) {
  for (const ShortBranch shape : {ShortBranch{}, ShortBranch{4, 4, {}}, ShortBranch{0, 0, {19}},
                                  ShortBranch{4, 4, {19}}, ShortBranch{4, 4, {23, 19, 24}}}) {
    StepList list(shape);
    for (const Given& g : kSteps) push(list, g);
    const std::vector<SymbolStep> out = back(list);
    ASSERT_EQ(out.size(), kSteps.size());
    EXPECT_EQ(list.size(), kSteps.size());
    for (size_t i = 0; i < kSteps.size(); ++i) EXPECT_TRUE(same(out[i], kSteps[i].back())) << "step " << i;
  }
}

TEST(AsStepList, KeepsTheChosenStepsAfterAMark) {
  StepList list({4, 4, {19, 24, 23}});
  for (size_t i = 0; i < 3; ++i) push(list, kSteps[i]);
  const StepList::Mark mark = list.mark();
  for (size_t i = 3; i < kSteps.size(); ++i) push(list, kSteps[i]);
  // Odd names go: a definition at its place, long and short ones among them.
  std::vector<uint32_t> kept;
  list.keep_from(mark, [](Kind, uint32_t id) { return id % 2 == 0; }, kept);
  std::vector<SymbolStep> want;
  for (size_t i = 0; i < kSteps.size(); ++i)
    if (i < 3 || kSteps[i].step.id % 2 == 0) want.push_back(kSteps[i].back());
  const std::vector<SymbolStep> out = back(list);
  ASSERT_EQ(out.size(), want.size());
  for (size_t i = 0; i < want.size(); ++i) EXPECT_TRUE(same(out[i], want[i])) << "step " << i;
  EXPECT_EQ(kept, (std::vector<uint32_t>{0, 0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 5, 6, 6, 7}));
  // Steps pushed after the dropping follow the kept ones.
  push(list, kSteps[9]);
  EXPECT_TRUE(same(back(list).back(), kSteps[9].back()));
}

}  // namespace
