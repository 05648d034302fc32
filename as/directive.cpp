/*
 * Reads one directive line into a Directive record, with the target's Dialect supplying the
 * spellings. The name is looked up by its packed key, and the kind found decides whether the
 * argument is kept as text or read as a count, a string or an integer. A Data8 argument goes to
 * the dialect's address hook first; read_gnu_address reads the GNU form of such an address. The
 * record's text points into the line or into scratch, so a caller that needs it longer takes a
 * copy through owned.
 */
#include "as/directive.h"

#include "as/line.h"

namespace as::directive {

using line::fail;

Owned owned(const Directive& d) { return Owned{d.kind, std::string(d.text), d.value, d.count}; }

Status read_gnu_address(std::string_view arg, const char* what, Directive& d, bool& read) {
  read = false;
  if (arg.empty() || !line::in_class(arg[0], line::kAlpha | line::kLabelPunct)) return {};
  read = true;
  size_t i = 0;
  while (i < arg.size() && line::is_symbol_char(arg[i])) ++i;
  d.text = arg.substr(0, i);
  const std::string_view tail = line::trim(arg.substr(i));
  if (tail.empty()) return {};
  if (tail[0] != '+' && tail[0] != '-')
    return fail(std::string("invalid .") + what + " value: '" + std::string(arg) + "'");
  auto off = line::parse_integer(tail.substr(1));
  if (!off) return fail(std::move(off.error()));
  // Subtracting as unsigned wraps where negating INT64_MIN would overflow; "x-8" stores -8.
  d.value = tail[0] == '+' ? *off : static_cast<int64_t>(0 - static_cast<uint64_t>(*off));
  return {};
}

Status parse(std::string_view line, const Dialect& dialect, Directive& out, std::string& scratch) {
  auto [name, rest] = line::split_first_word(line.substr(1));
  const std::string_view arg = line::trim(rest);
  out = Directive{};
  const Spelling* s = dialect.spellings;
  const Spelling* const end = s + dialect.count;
  // A key has room for seven bytes, so a longer name goes straight to the error.
  if (name.size() <= 7) {
    const uint64_t key = spelling_key(name);
    while (s != end && s->key != key) ++s;
  } else {
    s = end;
  }
  if (s == end) return line::fail_around("unknown directive: .", name, "");
  out.kind = s->kind;
  switch (s->kind) {
    case Kind::Text:
    case Kind::Data:
    case Kind::Bss: return {};
    case Kind::Section:
    case Kind::Global: out.text = arg; return {};
    case Kind::Balign:
    case Kind::Align:
    case Kind::Zero:
      if (!line::read_unsigned(arg, 10, out.count))
        return fail("invalid ." + std::string(name) + " value: '" + std::string(arg) + "'");
      return {};
    case Kind::String: {
      auto bytes = line::parse_string_literal(arg);
      if (!bytes) return fail(std::move(bytes.error()));
      scratch = std::move(*bytes);
      // The view is taken after the move, which may replace the buffer of scratch.
      out.text = scratch;
      return {};
    }
    case Kind::Data8: {
      bool read = false;
      // Stops on an error or a completed address; otherwise the argument is read as an integer
      // below.
      if (auto st = dialect.address(arg, out, read); !st || read) return st;
      [[fallthrough]];
    }
    case Kind::Data1:
    case Kind::Data2:
    case Kind::Data4: {
      // Up to 18 decimal digits cannot overflow: read in place.
      const size_t neg = !arg.empty() && arg[0] == '-';
      if (arg.size() > neg && arg.size() - neg <= 18) {
        uint64_t v = 0;
        size_t i = neg;
        for (; i < arg.size() && line::is_digit(arg[i]); ++i) v = v * 10 + static_cast<uint64_t>(arg[i] - '0');
        // "-12" gets here with neg 1 and v 12 and yields -12. In "0x10" the loop stops at the 'x',
        // so parse_integer reads the whole argument instead.
        if (i == arg.size()) {
          out.value = static_cast<int64_t>(neg ? 0 - v : v);
          return {};
        }
      }
      auto v = line::parse_integer(arg);
      if (!v) return fail(std::move(v.error()));
      out.value = *v;
      return {};
    }
  }
  return {};
}

}  // namespace as::directive
