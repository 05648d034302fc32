// Finding the file an #include names, and the path helpers it needs.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace preprocessor::include {

// Angle form: the first include directory holding `name` (file or directory).
// Quote form: the current directory first, then the include directories,
// and finally `name` itself as a path, unchecked.
std::optional<std::string> resolve_include(const std::vector<std::string>& include_dirs, std::string_view name,
                                           bool angle, const std::optional<std::string>& current_dir);

// `name` under `dir`: an absolute name stands alone; otherwise one "/" joins
// them unless `dir` is empty or already ends in "/".
std::string join_path(std::string_view dir, std::string_view name);

// The directory part of `path` ("" for a bare name), or nothing for a path
// without a parent ("/" or "").
std::optional<std::string> parent_dir(std::string_view path);

// The key under which a path is compared: repeated separators, inner "."
// components and a trailing separator do not matter.
std::string path_key(std::string_view path);

// The path as text, with bytes that are not valid UTF-8 shown as U+FFFD.
std::string display_path(std::string_view path);

}  // namespace preprocessor::include
