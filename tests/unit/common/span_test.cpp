/*
 * Checks with small fixed examples how byte offsets become readable positions: spans merge, texts
 * split into lines, and diagnostics print a quoted line with carets. A span holds only offsets and
 * a file id, so the rendering tests first register their text in a source map and build spans with
 * the id it returns.
 */
#include <gtest/gtest.h>

#include "common/diagnostic.h"
#include "common/error.h"
#include "common/source.h"
#include "common/span.h"

using common::span::FileId;
using common::span::Span;

TEST(Span, MergeRules) {
  Span a(5, 9, FileId(0)), b(2, 7, FileId(0));
  EXPECT_EQ(a.merge(b), Span(2, 9, FileId(0)));
  // The receiver's file id wins: file 1 merged with file 0 stays file 1, with the smaller start
  // and larger end.
  EXPECT_EQ(Span(2, 7, FileId(1)).merge(Span(5, 9, FileId(0))), Span(2, 9, FileId(1)));
  EXPECT_EQ(Span::none().merge(a), a);
  EXPECT_EQ(a.merge(Span::none()), a);
  Span n2(3, 4, FileId::none());
  EXPECT_EQ(Span::none().merge(n2), n2);
  EXPECT_TRUE(Span(0, 0, FileId(0)).has_location());
  EXPECT_EQ(Span(12, 15, FileId(0)).debug(), "Span { start: 12, end: 15, file_id: FileId(0) }");
}

TEST(Error, DisplayText) {
  EXPECT_EQ(common::Error::parser("x", Span(1, 2, FileId(0))).to_string(), "Parser error: x");
  EXPECT_EQ(common::Error::codegen("y").to_string(), "Codegen error: y");
  EXPECT_EQ(common::Error::from_io(common::IoError::from_errno(2)).to_string(),
            "IO error: No such file or directory (os error 2)");
  EXPECT_EQ(common::IoError::invalid_utf8().text(), "stream did not contain valid UTF-8");
}

TEST(SourceMap, LinesAndIds) {
  common::source::SourceMap map;
  EXPECT_EQ(map.add_file("a", "").value, 0u);
  EXPECT_EQ(map.add_file("b", "a\r\nb").value, 1u);
  const auto* empty = map.get_file(FileId(0));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->line_starts(), std::vector<uint32_t>{0});
  EXPECT_EQ(empty->line_content(1), "");
  EXPECT_FALSE(empty->line_content(2));
  // Only the line feed is dropped, so the carriage return stays in the content.
  EXPECT_EQ(map.get_file(FileId(1))->line_content(1), "a\r");
  EXPECT_EQ(map.get_file(FileId(7)), nullptr);
  auto id = map.add_file("c", "a\n");
  EXPECT_EQ(map.get_file(id)->line_content(2), "");
  EXPECT_FALSE(map.get_file(id)->line_content(0));
}

TEST(Diagnostics, RenderFormat) {
  common::source::SourceMap map;
  std::string text = "int x;\nint y;\n}\n";
  auto id = map.add_file("t.c", text);
  common::diagnostic::DiagnosticEmitter em;
  em.error("M", Span(14, 15, id));
  em.error("past end", Span(4, 40, id));
  // An empty span still gets one caret.
  em.error("at start", Span(3, 3, id));
  common::diagnostic::Diagnostic nl{common::diagnostic::Level::Error, "nowhere", Span::none(), {"n1", "n2"}};
  em.emit(nl);
  em.emit({common::diagnostic::Level::Note, "note only", std::nullopt, {}});
  em.emit({common::diagnostic::Level::Warning, "warn", std::nullopt, {}});
  // The error passed to emit counts like the three from error(); the note adds to neither count.
  EXPECT_EQ(em.error_count, 4u);
  EXPECT_EQ(em.warning_count, 1u);
  EXPECT_EQ(em.render(map),
            "t.c:3:1: error: M\n 3 | }\n     ^\n"
            "t.c:1:5: error: past end\n 1 | int x;\n         ^^\n"
            "t.c:1:4: error: at start\n 1 | int x;\n        ^\n"
            "error: nowhere\n  note: n1\n  note: n2\n"
            "note: note only\n"
            "warning: warn\n");
}

TEST(Diagnostics, WideLineNumbers) {
  common::source::SourceMap map;
  std::string text;
  for (int i = 0; i < 120; ++i) text += "abcdef\n";
  auto id = map.add_file("t.c", text);
  common::diagnostic::DiagnosticEmitter em;
  em.error("ten", Span(9 * 7, 9 * 7 + 1, id));
  em.error("hundred", Span(99 * 7 + 6, 99 * 7 + 6, id));
  EXPECT_EQ(em.render(map),
            "t.c:10:1: error: ten\n 10 | abcdef\n      ^\n"
            "t.c:100:7: error: hundred\n 100 | abcdef\n             ^\n");
}
