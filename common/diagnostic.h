// Recoverable problems in the C source, collected and printed with carets.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "common/source.h"
#include "common/span.h"

namespace common::diagnostic {

enum class Level : uint8_t { Error = 0, Warning = 1, Note = 2 };

struct Diagnostic {
  Level level = Level::Error;
  std::string message;
  std::optional<span::Span> span;
  std::vector<std::string> notes;

  static Diagnostic error(std::string message, span::Span span) {
    return Diagnostic{Level::Error, std::move(message), span, {}};
  }
};

struct DiagnosticEmitter {
  // Errors kept; later ones are dropped and the output says it stopped.
  static constexpr size_t kMaxErrors = 100;

  std::vector<Diagnostic> diagnostics;
  size_t error_count = 0;
  size_t warning_count = 0;
  bool stopped = false;  // an error past kMaxErrors was dropped

  void emit(Diagnostic d);
  bool full() const { return error_count >= kMaxErrors; }
  void error(std::string message, span::Span span) { emit(Diagnostic::error(std::move(message), span)); }

  // Renders every diagnostic in emission order (header, source line, carets, notes).
  std::string render(const source::SourceMap& map) const;
  // Writes render() to standard error.
  void print_diagnostics(const source::SourceMap& map) const;
};

}  // namespace common::diagnostic
