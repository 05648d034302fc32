// Registry of source texts, with line tables for turning spans into lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/span.h"
#include "common/spool.h"

namespace common::source {

// Where the lines of a preprocessed text came from: runs of lines that
// follow one another in one source file, each run starting at `line` of the
// preprocessed text (0-based) with line `source_line` (1-based) of
// `files[file]`.
struct LineOrigins {
  struct Run {
    uint32_t line;
    uint32_t file;
    uint32_t source_line;
  };
  std::vector<std::string> files;
  std::vector<Run> runs;

  // Records that preprocessed line `line` comes from `source_line` of
  // `file`; lines recorded must not go down.
  void mark(uint32_t line, uint32_t file, uint32_t source_line);
  // The file name and line that preprocessed line `line` (0-based) came
  // from, or nothing when no run covers it.
  std::optional<std::pair<std::string_view, uint32_t>> find(uint32_t line) const;
};

struct SourceFile {
  std::string name;
  std::string content;  // the text, unless it was put in a spool
  span::FileId id;
  // Empty when the text's own lines are the ones to show.
  LineOrigins origins;

  // 0, then the offset after every '\n' of `content`. Only a diagnostic
  // needs them, so they are found when first asked for.
  const std::vector<uint32_t>& line_starts() const;
  // Text of 1-based line `line` without trailing '\n's, or nothing.
  std::optional<std::string_view> line_content(uint32_t line) const;
  // Gives back the memory of the text and its lines.
  void drop_text();
  // The text: `content`, or the spool's bytes.
  std::string_view text() const { return spooled_.empty() ? std::string_view(content) : spooled_; }
  // The text before `offset` has been read: a spooled text's pages there
  // may leave memory (they come back if a diagnostic quotes them).
  void read_up_to(size_t offset) { spool_.forget_before(offset); }

 private:
  friend struct SourceMap;
  mutable std::vector<uint32_t> line_starts_;
  spool::Spool spool_;
  std::string_view spooled_;  // spool_'s mapped bytes
};

struct SourceMap {
  std::unordered_map<span::FileId, SourceFile> files;
  uint32_t next_id = 0;

  span::FileId add_file(const std::string& name, std::string content);
  // A long text, read from the spool that holds it (mapped: see Spool::map)
  // rather than held in memory.
  span::FileId add_file(const std::string& name, spool::Spool text);
  const SourceFile* get_file(span::FileId id) const;
};

}  // namespace common::source
