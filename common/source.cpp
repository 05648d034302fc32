/*
 * Keeps source texts under rising ids and turns line numbers into text or original locations. A
 * text arrives as a string or as a mapped spool, and text() hides which. The line table is built
 * from it on first request, and line_content cuts lines out by that table. LineOrigins separately
 * leads preprocessed lines back to their files.
 */
#include "common/source.h"

#include <algorithm>
#include <cstring>

namespace common::source {

const std::vector<uint32_t>& SourceFile::line_starts() const {
  // A built table holds at least the entry 0, so empty means not built yet. The text "ab\ncd"
  // gives 0 and 3.
  if (!line_starts_.empty()) return line_starts_;
  line_starts_.push_back(0);
  const std::string_view all = text();
  const char* begin = all.data();
  const char* end = begin + all.size();
  for (const char* p = begin; (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)))); ++p)
    line_starts_.push_back(static_cast<uint32_t>(p - begin + 1));
  return line_starts_;
}

void SourceFile::drop_text() {
  std::string().swap(content);
  spool_ = spool::Spool();
  spooled_ = {};
  // The offsets belong to the dropped text; a later call builds them anew from the empty one.
  std::vector<uint32_t>().swap(line_starts_);
  origins = {};
}

std::optional<std::string_view> SourceFile::line_content(uint32_t line) const {
  const std::vector<uint32_t>& line_starts = this->line_starts();
  if (line == 0 || line > line_starts.size()) return std::nullopt;
  size_t begin = line_starts[line - 1];
  const std::string_view all = this->text();
  size_t end = line < line_starts.size() ? line_starts[line] : all.size();
  std::string_view text(all.data() + begin, end - begin);
  while (!text.empty() && text.back() == '\n') text.remove_suffix(1);
  return text;
}

void LineOrigins::mark(uint32_t line, uint32_t file, uint32_t source_line) {
  // A mark that gave no line before this one is replaced.
  if (!runs.empty() && runs.back().line == line) runs.pop_back();
  if (!runs.empty()) {
    const Run& last = runs.back();
    // Still the same run: nothing to record.
    if (last.file == file && source_line >= last.source_line && line - last.line == source_line - last.source_line)
      return;
  }
  runs.push_back({line, file, source_line});
}

std::optional<std::pair<std::string_view, uint32_t>> LineOrigins::find(uint32_t line) const {
  // Finds the first run starting after the line; the one before it covers the line. This needs
  // runs sorted by line.
  auto it = std::upper_bound(runs.begin(), runs.end(), line, [](uint32_t l, const Run& r) { return l < r.line; });
  if (it == runs.begin()) return std::nullopt;
  --it;
  return std::make_pair(std::string_view(files[it->file]), it->source_line + (line - it->line));
}

span::FileId SourceMap::add_file(const std::string& name, std::string content) {
  span::FileId id(next_id++);
  SourceFile file;
  file.name = name;
  file.content = std::move(content);
  file.id = id;
  files.insert_or_assign(id, std::move(file));
  return id;
}

span::FileId SourceMap::add_file(const std::string& name, spool::Spool text) {
  span::FileId id = add_file(name, std::string());
  SourceFile& file = files.at(id);
  // The view stays valid across the move below, because moving a Spool hands over its mapping
  // without remapping.
  file.spooled_ = text.map();
  file.spool_ = std::move(text);
  return id;
}

const SourceFile* SourceMap::get_file(span::FileId id) const {
  auto it = files.find(id);
  return it == files.end() ? nullptr : &it->second;
}

}  // namespace common::source
