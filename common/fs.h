// File reading with the system error text of the failing call.
#pragma once

#include <string>
#include <string_view>

#include "common/error.h"

namespace common::fs {

// Reads the whole file with POSIX calls; fails with the errno of the failing
// call (a directory gives EISDIR) or with the invalid-UTF-8 error.
Result<std::string, IoError> read_text_file(const std::string& path);

// Strict UTF-8 check (no overlongs, no surrogates, nothing above U+10FFFF).
bool is_valid_utf8(std::string_view text);

}  // namespace common::fs
