// Registry of source texts, with line tables for turning spans into lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "common/span.h"

namespace common::source {

struct SourceFile {
  std::string name;
  std::string content;
  std::vector<uint32_t> line_starts;  // 0, then the offset after every '\n'
  span::FileId id;

  // Text of 1-based line `line` without trailing '\n's, or nothing.
  std::optional<std::string_view> line_content(uint32_t line) const;
};

struct SourceMap {
  std::unordered_map<span::FileId, SourceFile> files;
  uint32_t next_id = 0;

  span::FileId add_file(const std::string& name, std::string content);
  const SourceFile* get_file(span::FileId id) const;
};

}  // namespace common::source
