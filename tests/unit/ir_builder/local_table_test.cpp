// The table of locals against a plain map: binding, rebinding, erasing and
// clearing in random order over a small set of names, so that erased slots,
// probes past them and regrowth are all exercised.
#include <gtest/gtest.h>

#include <map>
#include <random>
#include <string>

#include "ir/builder.h"

namespace {

using ir::builder::LocalTable;
using ir::builder::LocalVar;

LocalVar var(uint64_t id) {
  LocalVar v;
  v.slot.id = id;
  v.ty = ir::ir::IrType::I64{};
  return v;
}

TEST(LocalTableTest, BehavesLikeAMap) {
  std::mt19937 rng(12345);
  std::vector<std::string> names;
  for (int i = 0; i < 300; ++i) names.push_back((i % 3 == 0 ? "x" : "var_") + std::to_string(i));
  LocalTable table;
  std::map<std::string, uint64_t> model;
  for (uint64_t step = 1; step <= 60000; ++step) {
    const std::string& name = names[rng() % (step < 30000 ? 40 : names.size())];
    switch (rng() % 10) {
      case 0: case 1: case 2:
        table.insert_or_assign(name, var(step));
        model[name] = step;
        break;
      case 3:
        if (!model.count(name)) {
          table.insert_new(name, var(step));
          model[name] = step;
        }
        break;
      case 4: case 5:
        table.erase(name);
        model.erase(name);
        break;
      case 6:
        if (auto* e = table.find(name)) {
          table.erase(e);
          model.erase(name);
        }
        break;
      default:
        if (rng() % 5000 == 0) {
          table.clear();
          model.clear();
        }
        break;
    }
    auto* e = table.find(name);
    auto it = model.find(name);
    ASSERT_EQ(e != nullptr, it != model.end()) << step << " " << name;
    if (e) {
      ASSERT_EQ(e->first, name);
      ASSERT_EQ(e->second.slot.id, it->second) << step;
      ASSERT_EQ(table.at(name).slot.id, it->second);
    }
  }
  for (const std::string& name : names) EXPECT_EQ(table.count(name), model.count(name)) << name;
}

}  // namespace
