/*
 * Formats file ids and spans as debug text, a span nesting the text of its id.
 */
#include "common/span.h"


namespace common::span {

std::string FileId::debug() const { return "FileId(" + std::to_string(value) + ")"; }

std::string Span::debug() const {
  return "Span { start: " + std::to_string(start) + ", end: " + std::to_string(end) +
         ", file_id: " + file_id.debug() + " }";
}

}  // namespace common::span
