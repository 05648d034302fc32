#include "common/diagnostic.h"

#include <algorithm>
#include <cstdio>

namespace common::diagnostic {

void DiagnosticEmitter::emit(Diagnostic d) {
  if (d.level == Level::Error) ++error_count;
  else if (d.level == Level::Warning) ++warning_count;
  diagnostics.push_back(std::move(d));
}

static const char* level_word(Level l) {
  switch (l) {
    case Level::Error: return "error";
    case Level::Warning: return "warning";
    case Level::Note: return "note";
  }
  return "error";
}

std::string DiagnosticEmitter::render(const source::SourceMap& map) const {
  std::string out;
  for (const Diagnostic& d : diagnostics) {
    const char* word = level_word(d.level);
    const source::SourceFile* file = d.span ? map.get_file(d.span->file_id) : nullptr;
    if (file) {
      const span::Span s = *d.span;
      const auto& starts = file->line_starts;
      // Last line start at or below the span's start.
      size_t idx = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), s.start) - starts.begin());
      idx = idx == 0 ? 0 : idx - 1;
      uint32_t line = static_cast<uint32_t>(idx + 1);
      uint32_t col = s.start - starts[idx] + 1;
      std::string line_s = std::to_string(line);
      out += file->name + ":" + line_s + ":" + std::to_string(col) + ": " + word + ": " + d.message + "\n";
      if (auto text = file->line_content(line)) {
        out += " " + line_s + " | " + std::string(*text) + "\n";
        out.append(line_s.size() + 4, ' ');
        out.append(col - 1, ' ');
        int64_t len = s.end > s.start ? int64_t(s.end) - int64_t(s.start) : 1;
        int64_t room = int64_t(text->size()) - int64_t(col - 1);
        if (room < 0) room = 0;
        int64_t n = std::max<int64_t>(1, std::min(len, room));
        out.append(static_cast<size_t>(n), '^');
        out += "\n";
      }
    } else {
      out += std::string(word) + ": " + d.message + "\n";
    }
    for (const std::string& note : d.notes) out += "  note: " + note + "\n";
  }
  return out;
}

void DiagnosticEmitter::print_diagnostics(const source::SourceMap& map) const {
  std::string text = render(map);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace common::diagnostic
