// Spooled output: bytes put aside in a temporary file come out in their
// place among the pieces held in memory.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "driver/output.h"

namespace {

using driver::output::Pieces;
using driver::output::Spool;

std::string read_all(const std::string& path) {
  std::ifstream in(path);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST(SpoolTest, WritesItsBytesBeforeTheirPiece) {
  char folder[] = "/tmp/vorn-output-test-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/out.s";
  Spool spool;
  ASSERT_EQ(spool.append("bb\n"), 0);
  ASSERT_EQ(spool.append(std::string(3u << 20, 'x')), 0);  // more than one copy chunk
  ASSERT_EQ(spool.append("cc\n"), 0);
  Spool moved = std::move(spool);
  EXPECT_EQ(spool.size(), 0u);
  const std::vector<std::string_view> pieces = {"a\n", "d\n"};
  ASSERT_FALSE(driver::output::write_file(path, Pieces{pieces, &moved, 1}));
  EXPECT_EQ(read_all(path), "a\nbb\n" + std::string(3u << 20, 'x') + "cc\nd\n");
  // At the end, and empty.
  Spool empty;
  ASSERT_FALSE(driver::output::write_file(path, Pieces{pieces, &empty, 2}));
  EXPECT_EQ(read_all(path), "a\nd\n");
  ::unlink(path.c_str());
  ::rmdir(folder);
}

// A mapped spool reads as its bytes, also after the pages before an offset
// have been let go.
TEST(SpoolTest, MappedBytesSurviveBeingLetGo) {
  Spool spool;
  std::string text;
  for (int i = 0; i < 100000; ++i) text += std::to_string(i) + '\n';
  ASSERT_EQ(spool.append(text), 0);
  const std::string_view mapped = spool.map();
  ASSERT_EQ(mapped, text);
  for (uint64_t at : {uint64_t{1}, uint64_t{5000}, uint64_t{300000}, uint64_t{1} << 40}) {
    spool.forget_before(at);
    EXPECT_EQ(mapped, text) << at;
  }
  Spool moved = std::move(spool);
  EXPECT_EQ(moved.map(), text);
  EXPECT_EQ(moved.map().data(), mapped.data());
  EXPECT_TRUE(Spool().map().empty());
}

// Without a temporary folder nothing is held, and the caller keeps the text.
TEST(SpoolTest, FailsWithoutItsFolder) {
  const char* old = getenv("TMPDIR");
  const std::string saved = old ? old : "";
  setenv("TMPDIR", "/nonexistent-vorn-folder", 1);
  Spool spool;
  EXPECT_NE(spool.append("text"), 0);
  EXPECT_EQ(spool.size(), 0u);
  if (old) setenv("TMPDIR", saved.c_str(), 1);
  else unsetenv("TMPDIR");
}

}  // namespace
