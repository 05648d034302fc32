#include "preprocessor/preprocessor.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "common/bytes.h"
#include "common/fs.h"
#include "common/heap.h"
#include "common/unicode.h"
#include "preprocessor/directives.h"
#include "preprocessor/include.h"
#include "preprocessor/pp_lexer.h"

namespace preprocessor::preprocessor {

namespace {

// Whether `#pragma <arg>` is a pack pragma that asks for a packing below
// the natural alignment of every type (8 bytes): (), (push), (pop) and
// larger values leave every layout as it is.
bool pack_changes_layout(std::string_view written) {
  // Comments are blanks here too: `pack(/* c */ 1)` packs.
  const std::string spaced = directives::comments_as_blanks(written);
  std::string_view arg = common::unicode::trim(spaced);
  if (!arg.starts_with("pack")) return false;
  arg = common::unicode::trim(arg.substr(4));
  if (arg.empty() || arg[0] != '(') return false;
  size_t close = arg.find(')');
  std::string_view inner = arg.substr(1, close == std::string_view::npos ? std::string_view::npos : close - 1);
  while (!inner.empty()) {
    size_t comma = inner.find(',');
    std::string_view item = common::unicode::trim(inner.substr(0, comma));
    inner = comma == std::string_view::npos ? std::string_view() : inner.substr(comma + 1);
    if (item.empty() || item[0] < '0' || item[0] > '9') continue;  // push, pop, an identifier
    uint64_t n = 0;
    for (char c : item) {
      if (c < '0' || c > '9') return true;  // a number vorn cannot read
      n = n > 1000 ? n : n * 10 + static_cast<uint64_t>(c - '0');
    }
    if (n < 8) return true;
  }
  return false;
}

}  // namespace

// What one process_text call reads: a whole text, or a window onto a file
// read a block at a time, whose read part goes as the window moves on.
struct Preprocessor::Input {
  std::string_view text;
  common::fs::TextReader* reader = nullptr;
  std::string window;

  // Drops the bytes before `pos` and reads the next block after the rest;
  // `pos` then starts the window. False at the end of the file or when the
  // read fails.
  bool more(size_t& pos) {
    if (!reader) return false;
    window.erase(0, pos);
    pos = 0;
    // The window keeps its size, unless one line is longer than it.
    auto got = reader->read(window, window.size() < kBlock / 2 ? kBlock - window.size() : window.size());
    text = window;
    return got && *got != 0;
  }
};

common::Result<std::string, std::string> Preprocessor::process(std::string_view source, const std::string& dir,
                                                               uint32_t line_base) {
  Input input{source, nullptr, {}};
  return process_input(input, dir, line_base);
}

common::Result<std::string, std::string> Preprocessor::process_file(common::fs::TextReader& reader, std::string first,
                                                                    const std::string& dir, uint32_t line_base) {
  Input input{{}, &reader, std::move(first)};
  input.text = input.window;
  return process_input(input, dir, line_base);
}

common::Result<std::string, std::string> Preprocessor::process_input(Input& input, const std::string& dir,
                                                                     uint32_t line_base) {
  origins = {};
  origins.files.push_back(input_name);
  output_lines_ = 0;
  auto text = process_text(input, dir, line_base, 0);
  // A group still open at the end hides or keeps the rest of the input by
  // a condition that was never closed: C has no such text.
  if (text && !conditionals.entries.empty()) text = common::err(std::string("missing #endif"));
  conditionals = conditional::ConditionalStack();
  // The macros are of no use once the text is out: a long table should not
  // stay for the rest of the compile.
  macros = macros::MacroTable();
  if (large_table_) common::heap::large_ahead(common::heap::Large::None);
  large_table_ = false;
  if (input.reader && input.reader->error()) return common::err(std::string());
  return text;
}

namespace {

uint32_t count_lines(std::string_view text) {
  return static_cast<uint32_t>(std::count(text.begin(), text.end(), '\n'));
}

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// The length of `line` before the backslash that continues it, or npos
// when it does not end in one. Blanks after the backslash still continue
// the line, as they are invisible.
size_t continued_length(std::string_view line) {
  size_t end = line.size();
  while (end > 0 && (line[end - 1] == ' ' || line[end - 1] == '\t' || line[end - 1] == '\f' ||
                     line[end - 1] == '\v' || line[end - 1] == '\r'))
    --end;
  return end > 0 && line[end - 1] == '\\' ? end - 1 : std::string_view::npos;
}

// Where a block comment opens on `line` that does not close on it, or npos.
// Most lines hold no "/*" and are not lexed.
size_t open_comment_at(std::string_view line) {
  if (line.find("/*") == std::string_view::npos) return std::string_view::npos;
  pp_lexer::PpLexer lexer(line, 0);
  for (pp_lexer::PpToken t = lexer.next_token(); t.kind != pp_lexer::PpTokenKind::Eof; t = lexer.next_token())
    if (t.kind == pp_lexer::PpTokenKind::BlockComment && (t.text.size() < 4 || !t.text.ends_with("*/"))) return t.start;
  return std::string_view::npos;
}

// The end of the whole lines from `pos` on that hold no byte a line that
// comes out of the preprocessor as it went in (with no macro defined) may
// not hold, and in `lines` how many they are: a '#' may start a directive,
// a backslash continue a line, quotes and '/' open literals and comments,
// a carriage return goes before its line feed, and a non-ASCII byte needs
// a careful look. Eight bytes at a time: the lowest mark of each test is
// exact, and so is the lowest of them all.
size_t plain_lines_end(std::string_view source, size_t pos, uint32_t& lines) {
  using common::byte_marks;
  constexpr uint64_t kOnes = common::kByteOnes;
  constexpr uint64_t kHigh = common::kByteHighs;
  const char* const p = source.data();
  const size_t n = source.size();
  size_t end = pos;
  uint32_t count = 0;
  for (size_t i = pos; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, p + i, 8);
    const uint64_t stops = (w | byte_marks(w, '#') | byte_marks(w, '\\') | byte_marks(w, '"') | byte_marks(w, '\'') |
                            byte_marks(w, '/') | byte_marks(w, '\r')) &
                           kHigh;
    if (((byte_marks(w, '\n') & kHigh) | stops) == 0) continue;
    // Every line feed of the word, exactly; those after a stop do not count.
    const uint64_t t = w ^ (kOnes * '\n');
    uint64_t feeds = ~(((t & ~kHigh) + ~kHigh) | t) & kHigh;
    if (stops != 0) feeds &= (stops & (0 - stops)) - 1;
    if (feeds != 0) end = i + static_cast<size_t>(std::bit_width(feeds)) / 8;
    for (; feeds != 0; feeds &= feeds - 1) ++count;
    if (stops != 0) break;
  }
  lines = count;
  return end;
}

// The bytes of the lines that start with '#' (after blanks), line feeds
// included; a fast search for '#' skips the lines that hold none.
size_t directive_bytes(std::string_view source) {
  size_t total = 0;
  size_t i = source.find('#');
  while (i != std::string_view::npos) {
    size_t start = i;
    while (start > 0 && (source[start - 1] == ' ' || source[start - 1] == '\t')) --start;
    if (start != 0 && source[start - 1] != '\n') {
      i = source.find('#', i + 1);
      continue;
    }
    const size_t end = std::min(source.find('\n', i), source.size());
    total += end - start + (end < source.size() ? 1 : 0);
    i = source.find('#', end);
  }
  return total;
}

// The directives that do nothing here but are not mistakes: #line and a
// line marker (# 12 "file"), #warning, #ident and their kin, #include_next
// and #import (which include nothing), and the lone "#".
bool known_directive(std::string_view name, std::string_view arg) {
  if (name.empty()) return arg.empty();
  if (name[0] >= '0' && name[0] <= '9') return true;
  for (std::string_view known : {"pragma", "line", "warning", "ident", "sccs", "include_next", "import", "assert",
                                 "unassert"})
    if (name == known) return true;
  return false;
}

}  // namespace

common::Result<std::string, std::string> Preprocessor::process_text(Input& input,
                                                                    const std::optional<std::string>& dir,
                                                                    uint32_t line, uint32_t file) {
  std::string_view source = input.text;
  size_t pos = 0;
  // A UTF-8 byte-order mark says nothing to C.
  if (source.starts_with(kByteOrderMark)) pos = kByteOrderMark.size();
  source_bytes_ += input.reader ? input.reader->size_hint() : source.size() - pos;
  // Reads on once the window is used up; the views into it go.
  const auto more = [&] {
    const bool got = input.more(pos);
    source = input.text;
    return got;
  };
  uint32_t source_line = 0;
  std::string out;
  // The output is about as long as the input less its directives: growing
  // it by doubling would copy it over and over and touch twice the memory,
  // and room for a long table of #define lines would never be filled. Where
  // expansions outgrow it, it grows by half at least.
  const size_t expected = source.size() - pos - directive_bytes(source.substr(pos));
  out.reserve(expected + expected / 8 + 64);
  // (Lines that name no macro put out no more than they take in.)
  auto make_room = [&](size_t n) {
    if (out.capacity() - out.size() < n) out.reserve(std::max(out.size() + n, out.capacity() + out.capacity() / 2));
  };
  // The input's output leaves a long text's bytes in the spool as it goes.
  bool spills = file == 0 && spill != nullptr;
  // Puts `bytes` in the spool; false, and no more spilling, when it fails.
  const auto to_spool = [&](std::string_view bytes) {
    if (bytes.empty() || spill->append(bytes) == 0) return true;
    spill = nullptr;
    spills = false;
    return false;
  };
  std::string joined;  // a line continued over several source lines
  // The next source line, without its line feed and one carriage return
  // before it.
  auto next_source_line = [&]() {
    ++source_line;
    std::string_view text;
    size_t nl = source.find('\n', pos);
    while (nl == std::string_view::npos && input.reader) {
      const size_t seen = source.size() - pos;
      if (seen > max_line_text || !more()) break;  // too long: refused below
      nl = source.find('\n', pos + seen);
    }
    if (nl == std::string_view::npos) {
      text = source.substr(pos);
      pos = source.size();
    } else {
      text = source.substr(pos, nl - pos);
      pos = nl + 1;
      if (text.ends_with('\r')) text.remove_suffix(1);
    }
    return text;
  };
  // Only a directive defines macros or opens and closes groups.
  bool plain_runs = macros.empty() && conditionals.is_active();
  // Set while a block comment opened on an earlier line is still open: a
  // line inside it is no directive, and its text up to the comment's end
  // is not expanded. (Plain runs hold no '/', so they leave it as it is.)
  bool in_comment = false;
  bool comment_shown = false;  // the open comment started in the output
  bool comment_first = false;  // no token came before it on its line
  while (pos < source.size() || more()) {
    if (spills && out.size() >= kSpillAt && to_spool(out)) out.clear();
    // With no macro defined, a run of plain lines comes out as it went in:
    // one copy and one origin mark for the whole run.
    if (plain_runs) {
      uint32_t lines;
      const size_t end = plain_lines_end(source, pos, lines);
      if (lines != 0) {
        origins.mark(output_lines_, file, source_line + 1);
        // Once the output is long, a run goes to the spool straight from
        // the input.
        const std::string_view run = source.substr(pos, end - pos);
        bool spooled = false;
        if (spills && out.size() + run.size() >= kSpillAt && to_spool(out)) {
          out.clear();
          spooled = to_spool(run);
        }
        if (!spooled) out += run;
        source_line += lines;
        output_lines_ += lines;
        pos = end;
        if (pos == source.size()) continue;
      }
    }
    std::string_view text = next_source_line();
    const uint32_t first_line = source_line;
    // A backslash at the end of a line (blanks after it are forgiven)
    // joins the next line to it, before anything else looks at the text:
    // inside a token, a literal, a comment or a directive alike.
    uint32_t joins = 0;  // source lines joined to the first
    if (size_t cut = continued_length(text); cut != std::string_view::npos) {
      joined.assign(text.substr(0, cut));
      while (pos < source.size() || more()) {
        std::string_view more_text = next_source_line();
        ++joins;
        cut = continued_length(more_text);
        if (cut == std::string_view::npos) {
          joined += more_text;
          break;
        }
        joined += more_text.substr(0, cut);
      }
      text = joined;
    }
    if (text.size() > max_line_text) return common::err(std::string("line too long"));

    // The part of a line that an open comment covers goes out as it is,
    // if the comment's start went out.
    std::string_view covered;
    const bool after_token = in_comment && !comment_first;
    if (in_comment) {
      const size_t close = text.find("*/");
      covered = text.substr(0, close == std::string_view::npos ? text.size() : close + 2);
      text.remove_prefix(covered.size());
      in_comment = close == std::string_view::npos;
      if (!comment_shown) covered = {};
    }
    // Only a line whose first token is '#' can be a directive (comments
    // before it separate as blanks do, also one that began on an earlier
    // line with no token before it).
    const size_t first = directives::skip_space_and_comments(text, 0);
    const bool directive_line = !in_comment && !after_token && first < text.size() && text[first] == '#';
    // Notes a comment that opens at `open` and stays open past the line.
    const auto opens = [&](size_t open, bool shown) {
      in_comment = true;
      comment_shown = shown;
      comment_first = first == open && !after_token;
    };
    if (directive_line) {
      // The end of a comment the output holds goes out on a line of its own.
      if (!covered.empty() && conditionals.is_active()) {
        origins.mark(output_lines_, file, first_line);
        out += covered;
        out += '\n';
        output_lines_ += 1;
      }
      // A comment that the directive opens is a blank in it, and the
      // directive goes on after the comment's end, on the line where it ends.
      std::string_view dtext = text.substr(first);
      if (size_t open = open_comment_at(dtext); open != std::string_view::npos) {
        std::string whole(dtext.substr(0, open));
        std::string_view rest;
        do {
          size_t close = std::string_view::npos;
          while (close == std::string_view::npos && (pos < source.size() || more())) {
            rest = next_source_line();
            close = rest.find("*/");
          }
          whole += ' ';
          if (close == std::string_view::npos) break;  // the comment never ends
          rest.remove_prefix(close + 2);
          open = open_comment_at(rest);
          whole += rest.substr(0, open);
        } while (open != std::string_view::npos);
        joined = std::move(whole);
        dtext = joined;
      }
      auto d = directives::parse_directive_line(dtext);
      auto r = directive(d->first, d->second, dir, out);
      if (!r) return common::err(std::move(r).error());
      plain_runs = macros.empty() && conditionals.is_active();
      continue;
    }
    if (!conditionals.is_active()) {
      if (!in_comment)
        if (const size_t open = open_comment_at(text); open != std::string_view::npos) opens(open, false);
      continue;
    }
    origins.mark(output_lines_, file, first_line);
    if (!covered.empty()) out += covered;
    // Most lines name no macro: they go to the output as they are, and
    // hold no line feed of their own. Such a line opens no comment.
    if (in_comment || expands_to_itself(text)) {
      out += text;
      out += '\n';
      output_lines_ += 1;
    } else {
      if (const size_t open = open_comment_at(text); open != std::string_view::npos) opens(open, true);
      auto expanded = expand_scanned(text, line);
      if (!expanded) return common::err(std::move(expanded).error());
      make_room(expanded->size() + 1 + joins);
      out += *expanded;
      // Every text line ends with exactly one line feed, also when the line
      // ended inside a macro call that swallowed the one it had.
      const bool ended = !expanded->empty() && expanded->back() == '\n';
      if (!ended) out += '\n';
      output_lines_ += count_lines(*expanded) + (ended ? 0 : 1);
    }
    // One empty line for each line joined to this one, so that the lines
    // after it keep their places.
    out.append(joins, '\n');
    output_lines_ += joins;
  }
  return out;
}

common::Result<void, std::string> Preprocessor::directive(std::string_view name, std::string_view arg,
                                                          const std::optional<std::string>& dir, std::string& out) {
  // An #elif, #else or #endif that belongs to no group, or follows the
  // group's #else, would leave the groups kept or dropped by no condition.
  if (name == "elif" || name == "else" || name == "endif")
    if (const char* wrong = conditionals.misplaced(name == "else", name == "endif")) return common::err(std::string(wrong));
  if (name == "if" || name == "elif") {
    // A condition that cannot choose the branch is not evaluated: inside a
    // skipped group, or after the group's branch was taken.
    const bool decides = name == "if" ? conditionals.is_active() : conditionals.elif_decides();
    bool cond = false;
    if (decides) {
      auto r = condition(name, arg);
      if (!r) return common::err(std::move(r).error());
      cond = *r;
    }
    if (name == "if") conditionals.push_if(cond);
    else conditionals.push_elif(cond);
  } else if (name == "ifdef" || name == "ifndef") {
    // Without a name the group would be kept or dropped by no condition.
    const std::string_view macro = macros::first_word(arg);
    if (conditionals.is_active())
      if (auto wrong = misnamed(macro, name, false)) return common::err(std::move(*wrong));
    bool defined = macros.find(macro) != nullptr;
    conditionals.push_if(name == "ifdef" ? defined : !defined);
  } else if (name == "else") {
    conditionals.push_else();
  } else if (name == "endif") {
    conditionals.pop();
  } else if (name == "elifdef" || name == "elifndef") {
    // Passed over, its branch would be dropped or kept by no condition.
    if (conditionals.elif_decides()) return common::err("#" + std::string(name) + " is not supported");
  } else if (!conditionals.is_active()) {
    // #define, #undef and #include do nothing inside an inactive group.
  } else if (name == "define") {
    // A macro named by no identifier, or by `defined`, would replace
    // numbers or the operator of #if.
    if (auto wrong = misnamed(macros::first_word(arg), name, true)) return common::err(std::move(*wrong));
    if (auto wrong = macros.define(arg)) return common::err(std::move(*wrong));
    // The heap is told early, while most of a long table is still to come.
    if (!large_table_ && macros.bytes() >= kLargeTable) [[unlikely]] {
      large_table_ = true;
      common::heap::large_ahead(common::heap::Large::Returned);
    }
  } else if (name == "undef") {
    if (auto wrong = misnamed(macros::first_word(arg), name, true)) return common::err(std::move(*wrong));
    macros.undef(macros::first_word(arg));
  } else if (name == "include") {
    return include(arg, dir, out);
  } else if (name == "error") {
    // The directive is there to stop a build that must not go on.
    return common::err("#error " + std::string(common::unicode::trim(arg)));
  } else if (name == "pragma" && pack_changes_layout(arg)) {
    return common::err(std::string("#pragma pack is not supported"));
  } else if (!known_directive(name, arg)) {
    // Passed over, it could hide what it was meant to do (an #if written
    // wrongly would leave its #endif to close the group around it).
    return common::err("invalid preprocessing directive #" + std::string(name.empty() ? arg.substr(0, 1) : name));
  }
  // Any other directive (#pragma, #line, #warning, a lone "#") is ignored.
  return {};
}

std::optional<std::string> Preprocessor::misnamed(std::string_view word, std::string_view directive,
                                                   bool defines) {
  if (word.empty()) return "no macro name given in #" + std::string(directive) + " directive";
  if (!macros::starts_name(word[0]) && static_cast<unsigned char>(word[0]) < 0x80)
    return std::string("macro names must be identifiers");
  if (defines && word.substr(0, macros::name_length(word)) == "defined")
    return std::string("\"defined\" cannot be used as a macro name");
  return std::nullopt;
}

common::Result<bool, std::string> Preprocessor::condition(std::string_view directive, std::string_view arg) {
  // `defined X` first, so that X is not expanded; then the macros.
  auto resolved = directives::resolve_defined(arg, macros, directive);
  if (!resolved) return common::err(std::move(resolved).error());
  rescan_objects_ = true;
  auto expanded = expand_line(*resolved, 0);
  rescan_objects_ = false;
  if (!expanded) return common::err(std::move(expanded).error());
  return directives::eval_pp_expr(*expanded, macros, directive);
}

common::Result<void, std::string> Preprocessor::include(std::string_view arg, const std::optional<std::string>& dir,
                                                        std::string& out) {
  arg = common::unicode::trim(arg);
  if (arg.empty() || (arg[0] != '"' && arg[0] != '<')) return common::err(std::string("expected \" or < after #include"));
  bool angle = arg[0] == '<';
  size_t close = arg.find(angle ? '>' : '"', 1);
  if (close == std::string_view::npos)
    return common::err(std::string(angle ? "unclosed < in #include" : "unclosed \" in #include"));
  std::string_view name = arg.substr(1, close - 1);

  auto path = include::resolve_include(include_dirs, name, angle, dir);
  if (!path) return common::err("include not found: " + std::string(name));
  if (include_stack.size() >= max_include_depth) return common::err(std::string("max include depth exceeded"));
  std::string key = include::path_key(*path);
  if (include_stack.contains(key)) return {};
  include_stack.insert(key);

  auto content = common::fs::read_text_file(*path);
  if (!content) return common::err("cannot read " + include::display_path(*path) + ": " + content.error().text());
  origins.files.push_back(include::display_path(*path));
  Input input{*content, nullptr, {}};
  auto text = process_text(input, include::parent_dir(*path), 0, static_cast<uint32_t>(origins.files.size() - 1));
  if (!text) return common::err(std::move(text).error());
  out += *text;
  include_stack.erase(key);
  return {};
}

}  // namespace preprocessor::preprocessor
