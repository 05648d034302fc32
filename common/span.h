// Byte ranges into registered source texts.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

namespace common::span {

struct FileId {
  static constexpr uint32_t kNone = 0xFFFFFFFFu;
  uint32_t value = kNone;

  constexpr FileId() = default;
  constexpr explicit FileId(uint32_t v) : value(v) {}
  static constexpr FileId none() { return FileId(kNone); }
  constexpr bool is_none() const { return value == kNone; }
  friend constexpr bool operator==(FileId a, FileId b) = default;

  // "FileId(0)"
  std::string debug() const;
};

struct Span {
  uint32_t start = 0;
  uint32_t end = 0;
  FileId file_id = FileId::none();

  constexpr Span() = default;
  constexpr Span(uint32_t s, uint32_t e, FileId f) : start(s), end(e), file_id(f) {}

  // The no-location span: 0..0 in no file.
  static constexpr Span none() { return Span(0, 0, FileId::none()); }
  constexpr bool has_location() const { return !file_id.is_none(); }

  // Covering range; a no-location side yields the other side unchanged.
  // Inline: the parser merges spans for nearly every node it builds.
  constexpr Span merge(const Span& other) const {
    if (file_id.is_none()) return other;
    if (other.file_id.is_none()) return *this;
    return Span(start < other.start ? start : other.start, end > other.end ? end : other.end, file_id);
  }

  friend constexpr bool operator==(const Span&, const Span&) = default;

  // "Span { start: 12, end: 15, file_id: FileId(0) }"
  std::string debug() const;
};

}  // namespace common::span

template <>
struct std::hash<common::span::FileId> {
  size_t operator()(common::span::FileId f) const noexcept { return std::hash<uint32_t>()(f.value); }
};
