/*
 * Finds the file an #include means and does the path work around it. resolve_include builds
 * candidates with join_path and takes the first one on disk. The preprocessor then uses path_key
 * to notice a file already being read, and parent_dir for where that file's own quoted includes
 * start. Only the existence check touches the disk; the rest edits text, so ".." and symbolic
 * links stay unresolved.
 */
#include "preprocessor/include.h"

#include <sys/stat.h>

#include "common/unicode.h"

namespace preprocessor::include {

namespace {

bool exists(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace

std::string join_path(std::string_view dir, std::string_view name) {
  if (name.starts_with('/') || dir.empty()) return std::string(name);
  std::string out(dir);
  if (!out.ends_with('/')) out += '/';
  out += name;
  return out;
}

std::optional<std::string> parent_dir(std::string_view path) {
  // Drop trailing separators and inner "." components at the end, as a
  // component-wise view of the path would.
  auto trim_tail = [](std::string_view& p) {
    // Stripping one ending can expose the other: "a/b/./" becomes "a/b/.", then "a/b".
    for (;;) {
      while (p.size() > 1 && p.ends_with('/')) p.remove_suffix(1);
      if (p.size() > 2 && p.ends_with("/.")) p.remove_suffix(2);
      else return;
    }
  };
  trim_tail(path);
  if (path.empty() || path == "/") return std::nullopt;
  size_t slash = path.rfind('/');
  if (slash == std::string_view::npos) return std::string();
  std::string_view dir = path.substr(0, slash);
  if (dir.empty()) return std::string("/");
  trim_tail(dir);
  return std::string(dir);
}

std::string path_key(std::string_view path) {
  bool absolute = path.starts_with('/');
  std::string key = absolute ? "/" : "";
  // `empty` keeps a second "/" from following the root of an absolute path.
  bool first = true, empty = true;
  size_t i = 0;
  while (i <= path.size()) {
    size_t slash = path.find('/', i);
    if (slash == std::string_view::npos) slash = path.size();
    // "./a//b/." gives "./a/b", so "./a" and "a" have different keys.
    std::string_view comp = path.substr(i, slash - i);
    // A leading "." of a relative path is kept; other "." components go.
    if (!comp.empty() && (comp != "." || (first && !absolute))) {
      if (!empty) key += '/';
      key += comp;
      empty = false;
    }
    first = false;
    i = slash + 1;
  }
  return key;
}

std::string display_path(std::string_view path) {
  std::string out;
  out.reserve(path.size());
  for (size_t i = 0; i < path.size();) {
    char32_t c;
    // A U+FFFD written in the path itself is three bytes long, so a length of one marks a bad
    // byte.
    size_t n = common::unicode::decode_utf8(path, i, c);
    if (c == 0xFFFD && n == 1) out += "\xEF\xBF\xBD";
    else out.append(path.substr(i, n));
    i += n;
  }
  return out;
}

std::optional<std::string> resolve_include(const std::vector<std::string>& include_dirs, std::string_view name,
                                           bool angle, const std::optional<std::string>& current_dir) {
  if (!angle && current_dir) {
    std::string p = join_path(*current_dir, name);
    if (exists(p)) return p;
  }
  for (const auto& dir : include_dirs) {
    std::string p = join_path(dir, name);
    if (exists(p)) return p;
  }
  if (angle) return std::nullopt;
  // A missing file surfaces when the caller fails to read it.
  return std::string(name);
}

}  // namespace preprocessor::include
