#include "common/span.h"

#include <algorithm>

namespace common::span {

std::string FileId::debug() const { return "FileId(" + std::to_string(value) + ")"; }

Span Span::merge(const Span& other) const {
  if (file_id.is_none()) return other;
  if (other.file_id.is_none()) return *this;
  return Span(std::min(start, other.start), std::max(end, other.end), file_id);
}

std::string Span::debug() const {
  return "Span { start: " + std::to_string(start) + ", end: " + std::to_string(end) +
         ", file_id: " + file_id.debug() + " }";
}

}  // namespace common::span
