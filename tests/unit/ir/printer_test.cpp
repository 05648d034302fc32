/*
 * Builds small IR modules by hand and compares their printed text with the expected text character
 * by character, so spacing, blank lines and the order of sections are fixed here too. Short
 * helpers make operands and wrap an instruction kind with or without a result number. The tests
 * put these into blocks, blocks into functions and functions into a module, which goes to
 * print_module. The modules need not make sense as programs, since the printer is expected to show
 * what it is given. The last tests call format_constant and escape_string directly, to reach
 * numbers and bytes that the modules leave out.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ir/ir.h"
#include "ir/printer.h"

using namespace ir::ir;
using ir::printer::IrPrinter;

namespace {

Instruction inst(uint64_t result, InstructionKind kind) { return Instruction{Value{result}, std::move(kind)}; }
// A store yields no value, so its result is nullopt and its line must start without a "%n = "
// part.
Instruction store(IrType ty, Operand value, Operand ptr) {
  return Instruction{std::nullopt, InstructionKind::Store{std::move(ty), std::move(value), std::move(ptr)}};
}
Operand v(uint64_t id) { return Operand::value(id); }
Operand c(int64_t n) { return Operand::int_(n); }

// With no strings, globals or functions there is nothing to separate, so not even a blank line may
// appear.
TEST(IrPrinterTest, EmptyModuleIsEmptyText) { EXPECT_EQ(IrPrinter::print_module(Module{}), ""); }

// int main() { return 1 + 2; } as lowered without optimization.
TEST(IrPrinterTest, SmallFunction) {
  Function f;
  f.name = "main";
  f.return_type = IrType::I32{};
  f.blocks.push_back(BasicBlock{"entry",
                                {inst(0, InstructionKind::BinOp{BinOpKind::Add, IrType::I32{}, c(1), c(2)})},
                                Terminator::Ret{v(0)}});
  // Nothing branches to this block, yet it must still be printed: the printer follows the block
  // list, not the control flow.
  f.blocks.push_back(BasicBlock{"post_goto0", {}, Terminator::Ret{c(0)}});
  Module m;
  m.functions.push_back(std::move(f));
  EXPECT_EQ(IrPrinter::print_module(m),
            "define i32 @main() {\n"
            "entry:\n"
            "    %0 = add i32 1, 2\n"
            "    ret %0\n"
            "post_goto0:\n"
            "    ret 0\n"
            "}\n"
            "\n");
}

// One module holds all three sections, strings, globals and functions, so the blank lines between
// them are checked together with the instruction forms.
TEST(IrPrinterTest, StringsGlobalsAndEveryInstructionForm) {
  Module m;
  // Twelve bytes, with the two bytes of the UTF-8 letter counted apart; the closing NUL makes the
  // printed length 13. Tab, quote, backslash, newline, return and both bytes above 0x7F come out
  // as a backslash and two hex digits.
  m.string_constants.push_back(StringConstant{"hi\t\"q\"\\\n\r\xC3\xA9~", 0});
  // The number 7 is not the string's place in the list, which is 1. The name @.str.7 must come
  // from the stored number, as StringAddr below refers to it that way.
  m.string_constants.push_back(StringConstant{"", 7});
  // Without an initial value the line ends after the type. The next global, set to 0, must still
  // print its 0, so "no value" and "zero" stay apart.
  m.globals.push_back(Global{std::nullopt, "g", IrType::array(IrType::I32{}, 4)});
  m.globals.push_back(Global{Constant::int_(0), "zero", IrType::I64{}});
  m.globals.push_back(Global{Constant::int_(-5), "neg", IrType::I32{}});

  Function decl;
  decl.name = "puts";
  decl.return_type = IrType::I32{};
  decl.params = {{"s", IrType::ptr(IrType::I8{})}};
  // This flag alone selects the "declare" form with no body, even though the function has a block.
  decl.is_declaration = true;
  decl.blocks.push_back(BasicBlock{"entry", {}, Terminator::Ret{}});  // never printed
  m.functions.push_back(decl);

  using K = InstructionKind;
  Function f;
  f.name = "f";
  f.return_type = IrType::F64{};
  f.params = {{"a", IrType::I32{}}, {"p", IrType::ptr(IrType::I8{})}};
  BasicBlock entry{"entry", {}, std::nullopt};
  auto& is = entry.instructions;
  is.push_back(inst(0, K::Alloca{IrType::I32{}}));
  is.push_back(inst(1, K::Alloca{IrType::ptr(IrType::I8{})}));
  // The instruction stores only the loaded type; the printer derives the pointer type from it,
  // giving "i32, i32* %0". The store below prints a plain "ptr" instead.
  is.push_back(inst(2, K::Load{IrType::I32{}, v(0)}));
  is.push_back(store(IrType::I32{}, c(-3), v(0)));
  is.push_back(inst(3, K::ICmp{CmpPredicate::Uge, IrType::I32{}, v(2), c(10)}));
  // The variadic flag is set here but leaves no mark in the text, and arguments are printed
  // without their types.
  is.push_back(inst(4, K::Call{IrType::I32{}, "puts", {v(1), c(2)}, true}));
  // The result number is printed whenever there is one, so even a void call reads "%5 = call void
  // @g()".
  is.push_back(inst(5, K::Call{IrType::Void{}, "g", {}, false}));
  is.push_back(inst(6, K::StringAddr{7}));
  is.push_back(inst(7, K::GlobalAddr{"g"}));
  is.push_back(inst(8, K::GetElementPtr{v(7), {c(4), v(2)}}));
  // An empty index list must leave no comma behind the base pointer.
  is.push_back(inst(9, K::GetElementPtr{v(7), {}}));
  is.push_back(inst(10, K::SExt{IrType::I64{}, v(2)}));
  is.push_back(inst(11, K::ZExt{IrType::I64{}, v(2)}));
  is.push_back(inst(12, K::Trunc{IrType::I8{}, v(10)}));
  is.push_back(inst(13, K::Bitcast{IrType::ptr(IrType::I32{}), v(1)}));
  is.push_back(inst(14, K::PtrToInt{IrType::I64{}, v(1)}));
  is.push_back(inst(15, K::IntToPtr{IrType::ptr(IrType::I8{}), v(14)}));
  is.push_back(inst(16, K::SIToFP{IrType::F64{}, v(2)}));
  is.push_back(inst(17, K::FPToSI{IrType::I32{}, v(16)}));
  is.push_back(inst(18, K::BinOp{BinOpKind::Mul, IrType::F64{}, v(16), Operand::float_(2.5)}));
  // Without a result the line starts at the operation's name. The two operands also cover null and
  // undef inside an instruction.
  is.push_back(Instruction{std::nullopt, K::BinOp{BinOpKind::Sub, IrType::Void{}, Operand(Constant(Constant::Null{})),
                                                  Operand(Constant(Constant::Undef{}))}});
  entry.terminator = Terminator::CondBr{v(3), "then1", "else2"};
  f.blocks.push_back(std::move(entry));
  f.blocks.push_back(BasicBlock{"then1", {}, Terminator::Br{"end3"}});
  // A block still without a terminator prints as its label alone, and the next label follows at
  // once.
  f.blocks.push_back(BasicBlock{"else2", {}, std::nullopt});
  // Number 19 is skipped on purpose: the text shows the stored numbers, so the printer must not
  // count them anew.
  f.blocks.push_back(BasicBlock{"end3", {inst(20, K::BinOp{BinOpKind::LShr, IrType::I64{}, c(1), c(2)})},
                                Terminator::Ret{v(18)}});
  f.blocks.push_back(BasicBlock{"dead4", {}, Terminator::Unreachable{}});
  f.blocks.push_back(BasicBlock{"void5", {}, Terminator::Ret{}});
  m.functions.push_back(std::move(f));

  EXPECT_EQ(IrPrinter::print_module(m),
            "@.str.0 = private constant [13 x i8] c\"hi\\09\\22q\\22\\5C\\0A\\0D\\C3\\A9~\\00\"\n"
            "@.str.7 = private constant [1 x i8] c\"\\00\"\n"
            "\n"
            "@g = global [4 x i32]\n"
            "@zero = global i64 0\n"
            "@neg = global i32 -5\n"
            "\n"
            "declare i32 @puts(i8* %s)\n"
            "\n"
            "define f64 @f(i32 %a, i8* %p) {\n"
            "entry:\n"
            "    %0 = alloca i32\n"
            "    %1 = alloca i8*\n"
            "    %2 = load i32, i32* %0\n"
            "    store i32 -3, ptr %0\n"
            "    %3 = icmp uge i32 %2, 10\n"
            "    %4 = call i32 @puts(%1, 2)\n"
            "    %5 = call void @g()\n"
            "    %6 = getelementptr @.str.7\n"
            "    %7 = getglobaladdr @g\n"
            "    %8 = getelementptr %7, 4, %2\n"
            "    %9 = getelementptr %7\n"
            "    %10 = sext %2 to i64\n"
            "    %11 = zext %2 to i64\n"
            "    %12 = trunc %10 to i8\n"
            "    %13 = bitcast %1 to i32*\n"
            "    %14 = ptrtoint %1 to i64\n"
            "    %15 = inttoptr %14 to i8*\n"
            "    %16 = sitofp %2 to f64\n"
            "    %17 = fptosi %16 to i32\n"
            "    %18 = mul f64 %16, 2.5\n"
            "    sub void null, undef\n"
            "    br i1 %3, label %then1, label %else2\n"
            "then1:\n"
            "    br label %end3\n"
            "else2:\n"
            "end3:\n"
            "    %20 = lshr i64 1, 2\n"
            "    ret %18\n"
            "dead4:\n"
            "    unreachable\n"
            "void5:\n"
            "    ret void\n"
            "}\n"
            "\n");
}

// The blank line after the strings must not be doubled when the globals section is empty. The
// function's return type is left at its default, which prints as void.
TEST(IrPrinterTest, StringsWithoutGlobalsHaveOneBlankLineBeforeFunctions) {
  Module m;
  m.string_constants.push_back(StringConstant{"a", 0});
  Function f;
  f.name = "f";
  f.blocks.push_back(BasicBlock{"entry", {}, Terminator::Ret{}});
  m.functions.push_back(f);
  EXPECT_EQ(IrPrinter::print_module(m),
            "@.str.0 = private constant [2 x i8] c\"a\\00\"\n"
            "\n"
            "define void @f() {\n"
            "entry:\n"
            "    ret void\n"
            "}\n"
            "\n");
}

// Floats print with just enough digits to tell them from their neighbours, and never with an
// exponent: 0.1 stays "0.1", while 0.1 + 0.2 is a different double and needs 17 digits. A whole
// number has no ".0", so 2.0 reads like the integer 2. Zero and infinity keep their minus sign,
// but a NaN loses it.
TEST(IrPrinterTest, ConstantText) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::pair<Constant, const char*> cases[] = {
      {Constant::int_(0), "0"},
      {Constant::int_(-42), "-42"},
      {Constant::int_(INT64_MIN), "-9223372036854775808"},
      {Constant::int_(INT64_MAX), "9223372036854775807"},
      {Constant::float_(2.0), "2"},
      {Constant::float_(3.0), "3"},
      {Constant::float_(0.0), "0"},
      {Constant::float_(-0.0), "-0"},
      {Constant::float_(0.1), "0.1"},
      {Constant::float_(1.5), "1.5"},
      {Constant::float_(-2.25), "-2.25"},
      {Constant::float_(0.1 + 0.2), "0.30000000000000004"},
      {Constant::float_(1e-7), "0.0000001"},
      {Constant::float_(1e21), "1000000000000000000000"},
      {Constant::float_(inf), "inf"},
      {Constant::float_(-inf), "-inf"},
      {Constant::float_(std::nan("")), "NaN"},
      {Constant::float_(-std::nan("")), "NaN"},
      {Constant(Constant::Null{}), "null"},
      {Constant(Constant::Undef{}), "undef"},
  };
  for (const auto& [constant, text] : cases) EXPECT_EQ(ir::printer::format_constant(constant), text) << text;
}

// The two ends of the double range show that no fixed-size buffer or digit limit cuts the text
// short.
TEST(IrPrinterTest, ExtremeFloatsPrintInFull) {
  std::string tiny = ir::printer::format_constant(Constant::float_(std::numeric_limits<double>::denorm_min()));
  EXPECT_EQ(tiny.substr(0, 6), "0.0000");
  // The smallest double is about 4.94e-324. One digit is enough to identify it, so it is rounded
  // to a 5 in decimal place 324.
  EXPECT_EQ(tiny.back(), '5');
  EXPECT_EQ(tiny.size(), 2u + 323u + 1u);  // "0." then 323 zeros then "5"
  std::string huge = ir::printer::format_constant(Constant::float_(std::numeric_limits<double>::max()));
  // The largest double is about 1.797e308, which has 309 digits before the point and no fraction.
  EXPECT_EQ(huge.size(), 309u);
  EXPECT_EQ(huge.substr(0, 5), "17976");
}

TEST(IrPrinterTest, EscapeEveryByteOutsidePrintableAscii) {
  std::string all;
  // The counter is an int because a char could not reach 256 and the loop would not end.
  for (int b = 0; b < 256; ++b) all += static_cast<char>(b);
  std::string escaped = ir::printer::escape_string(all);
  // 95 printable bytes, two of which are escaped, and 161 escaped others.
  EXPECT_EQ(escaped.size(), 93u + 163u * 3u);
  // The NUL comes first, so this also shows that the string's length is used and the text does not
  // stop at a zero byte.
  EXPECT_EQ(escaped.substr(0, 6), "\\00\\01");
  EXPECT_EQ(escaped.substr(escaped.size() - 6), "\\FE\\FF");
  // The bytes are in rising order, so each search also checks the plain neighbours: space, "!" and
  // "#" stay as they are around the escaped quote. The next two do the same for the backslash and
  // for the upper edge, where "~" is the last plain byte.
  EXPECT_NE(escaped.find(" !\\22#"), std::string::npos);
  EXPECT_NE(escaped.find("[\\5C]"), std::string::npos);
  EXPECT_NE(escaped.find("}~\\7F\\80"), std::string::npos);
}

}  // namespace
