// Reading source files: whole contents whatever their size, and the UTF-8
// check wherever in the text a bad byte stands.
#include "common/fs.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <unistd.h>

namespace {

TEST(FsTest, Utf8CheckFindsBadBytesAnywhere) {
  const std::string ascii = "int main(void) { return 0; }\nint main(void) { return 1; }\n";
  struct Case {
    std::string tail;
    bool valid;
  };
  const Case cases[] = {
      {"", true},           {"\xC3\xA9", true},     {"\xE2\x82\xAC", true}, {"\xF0\x9F\x98\x80", true},
      {"\xFF", false},      {"\x80", false},        {"\xC3", false},        {"\xC0\x80", false},
      {"\xED\xA0\x80", false}, {"\xE2\x82", false},
  };
  // Every offset from 0 to 40 puts the tail at each place within and across
  // the 32-byte and eight-byte steps.
  for (const Case& c : cases) {
    for (size_t n = 0; n <= 40; ++n) {
      std::string s = ascii.substr(0, n) + c.tail + ascii.substr(n);
      EXPECT_EQ(common::fs::is_valid_utf8(s), c.valid) << n;
    }
  }
}

TEST(FsTest, ReadsWholeFilesOfAnySize) {
  char path[] = "/tmp/vorn_fs_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  for (size_t size : {size_t{0}, size_t{1}, size_t{65535}, size_t{65536}, size_t{200001}}) {
    std::string text(size, 'x');
    for (size_t i = 0; i < size; i += 97) text[i] = static_cast<char>('a' + i % 26);
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, text.data(), text.size(), 0), static_cast<ssize_t>(text.size()));
    auto got = common::fs::read_text_file(path);
    ASSERT_TRUE(got.ok()) << size;
    EXPECT_EQ(*got, text) << size;
  }
  close(fd);
  std::remove(path);
}

// A file read in blocks comes out whole, each block ending on a whole
// character; a malformed character fails the block it is in, wherever the
// blocks are cut.
TEST(FsTest, BlocksEndOnWholeCharacters) {
  char path[] = "/tmp/vorn_fs_test_XXXXXX";
  int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  std::string text;
  for (int i = 0; i < 500; ++i) text += i % 3 ? "ab\xC3\xA9" : "\xE2\x82\xAC\xF0\x9F\x98\x80\n";
  struct Case {
    std::string tail;
    bool valid;
  };
  const Case cases[] = {{"", true}, {"\xE2\x82", false}, {"\xFF", false}};
  for (const Case& c : cases) {
    const std::string file = text + c.tail;
    ASSERT_EQ(ftruncate(fd, 0), 0);
    ASSERT_EQ(pwrite(fd, file.data(), file.size(), 0), static_cast<ssize_t>(file.size()));
    for (size_t block : {size_t{1}, size_t{2}, size_t{3}, size_t{5}, size_t{64}, size_t{4096}}) {
      auto reader = common::fs::TextReader::open(path);
      ASSERT_TRUE(reader.ok());
      EXPECT_EQ(reader->size_hint(), file.size());
      std::string got;
      bool failed = false;
      for (;;) {
        const size_t before = got.size();
        auto r = reader->read(got, block);
        if (!r) {
          failed = true;
          EXPECT_EQ(got.size(), before) << "a failed block is not kept";
          EXPECT_TRUE(reader->error().has_value());
          break;
        }
        if (*r == 0) break;
        EXPECT_TRUE(common::fs::is_valid_utf8(std::string_view(got).substr(before))) << block;
      }
      EXPECT_EQ(failed, !c.valid) << block;
      if (c.valid) EXPECT_EQ(got, file) << block;
      else EXPECT_TRUE(file.starts_with(got)) << block;
    }
  }
  // What is left after a first block is checked to the end.
  auto reader = common::fs::TextReader::open(path);
  std::string first;
  ASSERT_TRUE(reader->read(first, 16).ok());
  EXPECT_TRUE(reader->drain().has_value());
  close(fd);
  std::remove(path);
  EXPECT_FALSE(common::fs::TextReader::open(path).ok());
}

}  // namespace
