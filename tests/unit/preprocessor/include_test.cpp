#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

#include "preprocessor/include.h"
#include "preprocessor/preprocessor.h"

namespace include = preprocessor::include;

TEST(Include, PathHelpers) {
  struct Join { const char* dir; const char* name; const char* out; };
  for (const auto& c : {Join{"", "a.h", "a.h"}, Join{"inc", "a.h", "inc/a.h"}, Join{"inc/", "a.h", "inc/a.h"},
                        Join{"inc", "/abs/a.h", "/abs/a.h"}, Join{"/", "a.h", "/a.h"}})
    EXPECT_EQ(include::join_path(c.dir, c.name), c.out) << c.dir << " + " << c.name;

  struct Parent { const char* path; const char* parent; };  // nullptr: no parent
  for (const auto& c : {Parent{"a.h", ""}, Parent{"inc/a.h", "inc"}, Parent{"/a.h", "/"}, Parent{"x//y/a.h", "x//y"},
                        Parent{"inc/a.h/", "inc"}, Parent{"/", nullptr}, Parent{"", nullptr}}) {
    auto p = include::parent_dir(c.path);
    if (c.parent) {
      ASSERT_TRUE(p) << c.path;
      EXPECT_EQ(*p, c.parent) << c.path;
    } else {
      EXPECT_FALSE(p) << c.path;
    }
  }

  struct Key { const char* a; const char* b; bool same; };
  for (const auto& c : {Key{"inc/a.h", "inc//a.h", true}, Key{"inc/./a.h", "inc/a.h", true},
                        Key{"inc/a.h/", "inc/a.h", true}, Key{"./a.h", "a.h", false},
                        Key{"inc/../inc/a.h", "inc/a.h", false}, Key{"/a.h", "a.h", false}})
    EXPECT_EQ(include::path_key(c.a) == include::path_key(c.b), c.same) << c.a << " vs " << c.b;

  EXPECT_EQ(include::display_path("a\xff" "b.h"), "a\xEF\xBF\xBD" "b.h");
}

class IncludeFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/vorn-include-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    root_ = tmpl;
    mkdir((root_ + "/cur").c_str(), 0755);
    mkdir((root_ + "/inc").c_str(), 0755);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + root_ + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0);
  }
  void write(const std::string& rel, const std::string& text) { std::ofstream(root_ + "/" + rel) << text; }
  std::string run(const std::string& src) {
    ::preprocessor::preprocessor::Preprocessor p;
    p.include_dirs = {root_ + "/inc"};
    auto r = p.process(src, root_ + "/cur", 0);
    return r ? *r : "error: " + r.error();
  }
  std::string root_;
};

TEST_F(IncludeFiles, SearchOrder) {
  write("cur/both.h", "cur\n");
  write("inc/both.h", "inc\n");
  write("inc/only.h", "only-inc\n");
  EXPECT_EQ(run("#include \"both.h\"\n#include <both.h>\n#include \"only.h\"\n"), "cur\ninc\nonly-inc\n");
  // The angle form never looks in the current directory.
  write("cur/here.h", "x\n");
  EXPECT_EQ(run("#include <here.h>\n"), "error: include not found: here.h");
  // Absolute names stand alone.
  EXPECT_EQ(run("#include \"" + root_ + "/cur/here.h\"\n"), "x\n");
}

TEST_F(IncludeFiles, OpenFilesAreSkipped) {
  // Two headers that include each other: each is read once along the chain.
  write("cur/a.h", "a1\n#include \"b.h\"\na2\n");
  write("cur/b.h", "b1\n#include \"a.h\"\nb2\n");
  EXPECT_EQ(run("#include \"a.h\"\n#include \"b.h\"\n"), "a1\nb1\nb2\na2\nb1\na1\na2\nb2\n");
  // A different spelling of an open file's path is another file.
  write("cur/c.h", "#ifndef C\n#define C\n#include \"../cur/c.h\"\nc\n#endif\nafter\n");
  EXPECT_EQ(run("#include \"c.h\"\n"), "after\nc\nafter\n");
}

// A group a header leaves open goes on in the file that includes it; only a
// group still open at the end of the input is an error.
TEST_F(IncludeFiles, GroupsOpenAtTheEnd) {
  write("cur/open.h", "#if 0\nhidden\n");
  EXPECT_EQ(run("#include \"open.h\"\nhidden too\n#endif\nshown\n"), "shown\n");
  EXPECT_EQ(run("#include \"open.h\"\nhidden too\n"), "error: missing #endif");
}

TEST_F(IncludeFiles, MessagesStopEverything) {
  write("cur/deep.h", "before\n#include \"x/\n");
  EXPECT_EQ(run("#include \"deep.h\"\nnever\n"), "error: unclosed \" in #include");
  EXPECT_EQ(run("#include <x.h\n"), "error: unclosed < in #include");
  EXPECT_EQ(run("#include x.h\n"), "error: expected \" or < after #include");
  // A quoted name found nowhere is tried as it stands, relative to the working directory.
  EXPECT_EQ(run("#include \"none.h\"\n"), "error: cannot read none.h: No such file or directory (os error 2)");
  EXPECT_EQ(run("#include \"../inc\"\n"), "error: cannot read " + root_ + "/cur/../inc: Is a directory (os error 21)");
}
