// Preprocessor entry: directives, includes and macro expansion.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "common/fs.h"
#include "common/result.h"
#include "common/source.h"
#include "common/spool.h"
#include "preprocessor/conditional.h"
#include "preprocessor/macros.h"

namespace preprocessor::preprocessor {

class Preprocessor {
 public:
  // -I directories, searched after the including file's directory.
  std::vector<std::string> include_dirs;
  // Open conditional groups; shared with included files.
  conditional::ConditionalStack conditionals;
  // Macro table; there are no predefined macros.
  macros::MacroTable macros;
  // Files being included right now, by path key (the input is never in it).
  std::unordered_set<std::string> include_stack;
  uint32_t max_include_depth = 64;
  // Work that macro expansion may do in one run before it gives up, a
  // backstop against exponential expansion: each byte of replacement text
  // counts 1, its bookkeeping (hide-set segments) 8 bytes a piece, and each
  // function-like call kExpansionCallCost more. This also bounds the memory
  // that pending rescans hold. Every byte of source read (input and headers)
  // adds kBudgetPerSourceByte, so large ordinary files never hit the limit.
  static constexpr uint64_t kExpansionCallCost = 256;
  static constexpr uint64_t kBudgetPerSourceByte = 128;
  uint64_t expansion_budget = uint64_t{64} << 20;
  // Offsets within a line and the text it expands to are 32 bits wide: a
  // longer line is refused ("line too long"), and so is a longer expansion
  // of one line ("macro expansion too large").
  uint64_t max_line_text = UINT32_MAX;
  // The name the input is shown by; included files go by their path.
  std::string input_name;
  // Where each line of the output came from, filled in by process().
  common::source::LineOrigins origins;
  // Where the output of a long input goes, a part at a time once it
  // passes kSpillAt bytes, so that it is not held whole: the text returned
  // is then what follows the spool's bytes. Should the spool fail, the rest
  // is held after all. (The spool writes a step at a time: holding more
  // before a write only holds more memory.)
  common::spool::Spool* spill = nullptr;
  static constexpr size_t kSpillAt = common::spool::kStep;

  // Preprocesses `source`, whose includes resolve relative to `dir`.
  // Returns the preprocessed text or a one-line message.
  common::Result<std::string, std::string> process(std::string_view source, const std::string& dir,
                                                   uint32_t line_base);

  // The same for the file `reader` reads, a block at a time (kBlock bytes),
  // `first` being the first block read. A failed read stops it;
  // `reader.error()` tells. A block is memory written whole as it is read,
  // also for a short file, and more blocks cost no more time.
  common::Result<std::string, std::string> process_file(common::fs::TextReader& reader, std::string first,
                                                        const std::string& dir, uint32_t line_base);
  static constexpr size_t kBlock = size_t{64} << 10;

  // Expands the macros of one text line. Fails only when the expansion
  // budget runs out ("macro expansion too large").
  common::Result<std::string, std::string> expand_line(std::string_view text, uint32_t line);

 private:
  struct Input;
  common::Result<std::string, std::string> process_input(Input& input, const std::string& dir, uint32_t line_base);
  // `file` indexes origins.files.
  common::Result<std::string, std::string> process_text(Input& input,
                                                        const std::optional<std::string>& dir, uint32_t line,
                                                        uint32_t file);
  // Runs one directive; appends an included file's text to `out`.
  common::Result<void, std::string> directive(std::string_view name, std::string_view arg,
                                              const std::optional<std::string>& dir, std::string& out);
  // What is wrong with `word` as the macro name of `directive`: none given,
  // not an identifier, or (when it `defines` or undefines one) `defined`.
  static std::optional<std::string> misnamed(std::string_view word, std::string_view directive, bool defines);
  // The value of an #if or #elif (`directive`) condition.
  common::Result<bool, std::string> condition(std::string_view directive, std::string_view arg);
  common::Result<void, std::string> include(std::string_view arg, const std::optional<std::string>& dir,
                                            std::string& out);
  bool expands_to_itself(std::string_view text) const;
  // expand_line for a line that expands_to_itself has turned down.
  common::Result<std::string, std::string> expand_scanned(std::string_view text, uint32_t line);
  // The expansion itself; `early` expands calls met in arguments as they are
  // collected, and fails with kRetry where that could differ from rescanning.
  common::Result<std::string, std::string> expand_calls(std::string_view text, uint32_t line, bool early);
  static constexpr std::string_view kRetry = "expand again without early calls";
  // Set while an #if condition expands: object-like replacements are
  // rescanned too.
  bool rescan_objects_ = false;
  uint64_t expansion_used_ = 0;
  uint32_t output_lines_ = 0;  // line feeds written so far, in output order
  uint64_t source_bytes_ = 0;
  // A table of this many bytes is large (see common/heap.h); set once it is.
  static constexpr size_t kLargeTable = size_t{512} << 10;
  bool large_table_ = false;
};

}  // namespace preprocessor::preprocessor
