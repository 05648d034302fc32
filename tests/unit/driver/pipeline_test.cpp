// Compiling a declaration at a time must give what the stages give when each
// takes the whole unit: the same IR text, assembly text, object bytes and
// errors.
#include "driver/pipeline.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "as/x86_64/assemble.h"
#include "codegen/codegen.h"
#include "ir/builder.h"
#include "ir/printer.h"
#include "opt/opt.h"
#include "parser/parser.h"
#include "sema/checker.h"

namespace {

using driver::pipeline::Product;
using driver::pipeline::Stop;

// Everything that lives outside the functions: string literals met in
// bodies, globals before and after functions, a file-scope array completed
// at the end, static locals, float constants, a prototype defined later.
constexpr const char* kProgram = R"(
int printf(char *fmt, ...);
int counter = 3;
int table[];
struct point { int x; long y; };
struct point origin = {1, 2};
int later(int n);
double scale(double v) { return v * 2.5 + 0.25; }
int count(void) {
  static int calls;
  calls = calls + 1;
  return calls;
}
int main(void) {
  char *s = "hello";
  int i;
  int sum = 0;
  for (i = 0; i < 10; i++) {
    if (i % 3 == 0) continue;
    sum += later(i) + table[0];
  }
  printf("%s %d %f\n", s, sum + count(), scale(1.5));
  return origin.x + counter;
}
char *names[] = {"a", "bc"};
int later(int n) { return n * counter; }
float half = 0.5f;
)";

struct Whole {
  std::string ir;
  std::string text;
  std::vector<uint8_t> object;
};

Whole compile_whole(const std::string& source, uint32_t opt_level) {
  common::diagnostic::DiagnosticEmitter diag;
  auto unit = parser::parse(source, common::span::FileId(0), diag);
  EXPECT_TRUE(unit && diag.error_count == 0);
  EXPECT_TRUE(sema::analyze(*unit, diag) && diag.error_count == 0);
  auto module = ir::lower(*unit);
  EXPECT_TRUE(module);
  if (opt_level != 0) {
    EXPECT_TRUE(opt::optimize(*module));
  }
  std::string ir = ir::printer::IrPrinter::print_module(*module);
  auto text = codegen::generate(*module, codegen::Target::X86_64);
  EXPECT_TRUE(text);
  auto object = as::x86_64::assemble::assemble(*text);
  EXPECT_TRUE(object);
  return {ir, *text, *object};
}

driver::pipeline::Outcome compile_streamed(const std::string& source, uint32_t opt_level, Product product) {
  driver::pipeline::Options options;
  options.opt_level = opt_level;
  options.product = product;
  return driver::pipeline::compile(source, common::span::FileId(0), options);
}

std::string joined(const driver::pipeline::Outcome& out) {
  std::string all;
  for (const std::string& piece : out.text) all += piece;
  return all;
}

TEST(PipelineTest, GivesTheWholeUnitsIrTextAndObject) {
  for (uint32_t level : {0u, 1u}) {
    Whole whole = compile_whole(kProgram, level);
    auto ir = compile_streamed(kProgram, level, Product::Ir);
    ASSERT_EQ(ir.stop, Stop::None) << ir.message;
    EXPECT_EQ(joined(ir), whole.ir) << "-O" << level;
    auto text = compile_streamed(kProgram, level, Product::Assembly);
    ASSERT_EQ(text.stop, Stop::None) << text.message;
    EXPECT_EQ(joined(text), whole.text) << "-O" << level;
    auto object = compile_streamed(kProgram, level, Product::Object);
    ASSERT_EQ(object.stop, Stop::None) << object.message;
    EXPECT_EQ(object.spooled.size(), 0u);  // a short object stays in memory
    EXPECT_EQ(joined(object), std::string(whole.object.begin(), whole.object.end())) << "-O" << level;
  }
}

// A function whose text is many pieces long is assembled on the compiling
// thread, the functions around it on the assembler's: the object is still
// the whole unit's. The small functions before it are many pieces long
// too, so that some still wait for the assembler when it starts.
TEST(PipelineTest, AssemblesABigFunctionAmongSmallOnesAsAWhole) {
  std::string source = "int printf(char *fmt, ...);\nint small(int n) { return n * 3; }\n";
  for (int k = 0; k < 2000; ++k)
    source += "int s" + std::to_string(k) + "(int n) { return n > " + std::to_string(k) + " ? small(n) : n; }\n";
  source += "long big(int c) {\n  long a = 0;\n";
  for (int k = 0; k < 1500; ++k)
    source += "  if (c > " + std::to_string(k) + ") a += small(" + std::to_string(k) + ");\n";
  source += "  return a;\n}\nint after(int n) { return n + 1; }\n"
            "int main(void) { printf(\"%ld %d\\n\", big(700), after(2)); return 0; }\n";
  Whole whole = compile_whole(source, 0);
  ASSERT_GT(whole.text.size(), size_t{8} << 16);  // many pieces
  auto object = compile_streamed(source, 0, Product::Object);
  ASSERT_EQ(object.stop, Stop::None) << object.message;
  // A long object's bytes start in the spool.
  std::string got(object.spooled.size(), '\0');
  ASSERT_EQ(object.spooled.read(0, reinterpret_cast<uint8_t*>(got.data()), got.size()), 0);
  got += joined(object);
  EXPECT_EQ(got, std::string(whole.object.begin(), whole.object.end()));
}

// The earliest stage's failure wins, wherever in the file the later
// stage's failure stands.
TEST(PipelineTest, ReportsTheEarliestStagesFailure) {
  struct Case {
    const char* source;
    Stop stop;
    size_t errors;
  };
  const Case cases[] = {
      // A checker error after a function the IR builder refuses.
      {"int h;\nint f(int x) { return x(1); }\nint g(void) { return nope; }\n",
       Stop::SemanticErrors, 1},
      // A syntax error after a checker error: only the syntax error counts.
      {"int g(void) { return nope; }\nint x int y;\nint h(void) { return also_nope; }\n", Stop::SyntaxErrors, 1},
      // Two checker errors in different functions are both reported.
      {"int g(void) { return nope; }\nint h(void) { return also_nope; }\n", Stop::SemanticErrors, 2},
      // A lowering error alone, as a diagnostic at its place.
      {"int h;\nint f(int x) { return x(1); }\nint g(void) { return 1; }\n", Stop::Lowering, 1},
  };
  for (const Case& c : cases) {
    auto out = compile_streamed(c.source, 1, Product::Object);
    EXPECT_EQ(out.stop, c.stop) << c.source;
    EXPECT_EQ(out.diagnostics.error_count, c.errors) << c.source;
    EXPECT_TRUE(out.text.empty() && out.spooled.size() == 0) << c.source;
  }
}

}  // namespace
