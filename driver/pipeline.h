// Compiling one file-scope declaration at a time: each is parsed, checked,
// lowered, optimized, turned into IR text or the target's assembly and
// assembled, then dropped. Nothing but the object being built grows with the
// program, so a large program never holds its whole syntax tree, IR or assembly text.
//
// The outcome is the one the stages give when each takes the whole unit in
// turn: the same diagnostics, the same first error of the earliest stage
// that fails, and the same assembly text and object bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "codegen/target.h"
#include "common/diagnostic.h"
#include "common/span.h"
#include "driver/output.h"

namespace driver::pipeline {

// The stage that stopped the compile, earliest first.
enum class Stop : uint8_t {
  None,
  SyntaxErrors,      // diagnostics from the parser
  SemanticFailure,   // the checker could not go on: `message`
  SemanticErrors,    // diagnostics from the checker
  Lowering,          // the IR builder's error: `message`
  Codegen,           // the code generator's error: `message`
  Assembly,          // the assembler's error: `message`
};

// What the run makes.
enum class Product : uint8_t {
  Ir,        // the IR text (optimized unless opt_level is 0)
  Assembly,  // the target's assembly text
  Object,    // the target's ELF object
};

struct Options {
  uint32_t opt_level = 1;
  Product product = Product::Object;
  codegen::Target target = codegen::kDefaultTarget;
  // Told, when an object is made, once the text is read to its end and
  // nothing more can be said about it: the caller may free it.
  std::function<void()> text_done;
  // Told, now and then, that the text before an offset has been parsed.
  std::function<void(size_t)> text_read;
};

struct Outcome {
  Stop stop = Stop::None;
  std::string message;
  // The parser's diagnostics, then the checker's; after a lowering failure,
  // that failure when it has a location.
  common::diagnostic::DiagnosticEmitter diagnostics;
  // The IR or assembly text in pieces, in output order. For assembly: the
  // prelude (string literals, globals), the functions, the float pool.
  std::vector<std::string> text;
  // A long text's functions, put aside as they come: they stand just
  // before `text[spooled_at]`. A long object's bytes are in the spool,
  // then in `text` (all of a short one).
  driver::output::Spool spooled;
  size_t spooled_at = 0;
};

// Parses the whole text, a declaration at a time, for its syntax errors
// only; returns their number. `text_read` as in Options.
size_t check_syntax(std::string_view text, common::span::FileId file_id, common::diagnostic::DiagnosticEmitter& diag,
                    const std::function<void(size_t)>& text_read = nullptr);

Outcome compile(std::string_view text, common::span::FileId file_id, const Options& options);

}  // namespace driver::pipeline
