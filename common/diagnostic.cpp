#include "common/diagnostic.h"

#include <algorithm>
#include <cstdio>
#include <tuple>

namespace common::diagnostic {

void DiagnosticEmitter::emit(Diagnostic d) {
  if (d.level == Level::Error && full()) {
    stopped = true;
    return;
  }
  if (d.level == Level::Error) ++error_count;
  else if (d.level == Level::Warning) ++warning_count;
  diagnostics.push_back(std::move(d));
}

// Bytes of a source line shown around the caret.
constexpr size_t kEchoWidth = 160;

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
      const auto& starts = file->line_starts();
      // Last line start at or below the span's start.
      size_t idx = static_cast<size_t>(std::upper_bound(starts.begin(), starts.end(), s.start) - starts.begin());
      idx = idx == 0 ? 0 : idx - 1;
      uint32_t line = static_cast<uint32_t>(idx + 1);
      uint32_t col = s.start - starts[idx] + 1;
      // Preprocessed text names the file and line the user wrote.
      std::string_view name = file->name;
      uint32_t shown_line = line;
      if (auto origin = file->origins.find(static_cast<uint32_t>(idx))) std::tie(name, shown_line) = *origin;
      std::string line_s = std::to_string(shown_line);
      out += std::string(name) + ":" + line_s + ":" + std::to_string(col) + ": " + word + ": " + d.message + "\n";
      if (auto text = file->line_content(line)) {
        // A long line is shown as a window around the caret, so that the
        // output stays in proportion to the input however long its lines.
        const size_t caret = col - 1;
        size_t from = 0, to = text->size();
        if (to > kEchoWidth) {
          from = caret > kEchoWidth / 2 ? caret - kEchoWidth / 2 : 0;
          to = std::min(text->size(), from + kEchoWidth);
          if (to - from < kEchoWidth && to == text->size()) from = to > kEchoWidth ? to - kEchoWidth : 0;
          // Cut between characters, not inside one.
          auto continuation = [&](size_t i) { return i < text->size() && ((*text)[i] & 0xC0) == 0x80; };
          while (from > 0 && continuation(from)) --from;
          while (to < text->size() && continuation(to)) ++to;
        }
        const std::string_view before = from > 0 ? "..." : "", after = to < text->size() ? "..." : "";
        out += " " + line_s + " | ";
        out += before;
        // Control characters would move the cursor or ring: shown as spaces.
        for (char c : text->substr(from, to - from))
          out += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? ' ' : c;
        out += after;
        out += "\n";
        out.append(line_s.size() + 4 + before.size(), ' ');
        const size_t shown = caret > from ? std::min(caret, to) - from : 0;
        out.append(shown, ' ');
        int64_t len = s.end > s.start ? int64_t(s.end) - int64_t(s.start) : 1;
        int64_t room = int64_t(to) - int64_t(from + shown);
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
  if (stopped) out += "error: too many errors, stopped after " + std::to_string(kMaxErrors) + "\n";
  return out;
}

void DiagnosticEmitter::print_diagnostics(const source::SourceMap& map) const {
  std::string text = render(map);
  std::fwrite(text.data(), 1, text.size(), stderr);
}

}  // namespace common::diagnostic
