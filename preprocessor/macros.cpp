#include "preprocessor/macros.h"

#include <cstring>
#include <unordered_map>

#include "common/unicode.h"
#include "preprocessor/directives.h"
#include "preprocessor/pp_lexer.h"

namespace preprocessor::macros {

namespace {

size_t find_ascii_space(std::string_view s) {
  for (size_t i = 0; i < s.size(); ++i)
    if (directives::is_ascii_space(s[i])) return i;
  return std::string_view::npos;
}

// Reads a function-like body: its bytes without parameters into `text`,
// where the arguments go into `holes`. Returns the first parameter name
// given twice, or nothing.
std::string_view read_body(std::string_view body, const std::vector<std::string_view>& params, bool variadic,
                           std::string& text, std::vector<Hole>& holes) {
  using pp_lexer::PpTokenKind;
  // Names to parameter numbers by hash, so that a body naming many
  // parameters stays linear; a name given twice means its first place.
  std::unordered_map<std::string_view, uint32_t> index;
  index.reserve(params.size());
  std::string_view twice;
  for (size_t i = 0; i < params.size(); ++i)
    if (!index.emplace(params[i], static_cast<uint32_t>(i)).second && twice.empty()) twice = params[i];
  pp_lexer::PpLexer lx(body, 0);
  for (;;) {
    pp_lexer::PpToken t = lx.next_token();
    switch (t.kind) {
      case PpTokenKind::Eof: return twice;
      case PpTokenKind::Newline: text += ' '; break;
      case PpTokenKind::Identifier: {
        if (variadic && t.text == "__VA_ARGS__") {
          holes.push_back({static_cast<uint32_t>(text.size()), Hole::kVaArgs});
          break;
        }
        if (auto found = index.find(t.text); found != index.end()) {
          holes.push_back({static_cast<uint32_t>(text.size()), found->second});
          break;
        }
        text += t.text;
        break;
      }
      case PpTokenKind::LineContinuation:
      case PpTokenKind::LineComment:
      case PpTokenKind::BlockComment: break;
      default: text += t.text; break;
    }
  }
}

}  // namespace

std::string_view first_word(std::string_view arg) {
  // A macro name is an identifier: where the argument starts with one, the
  // name ends with it (#ifdef X/* c */, #define X-1).
  const size_t n = name_length(arg);
  return arg.substr(0, n != 0 ? n : find_ascii_space(arg));
}

std::optional<std::string> MacroTable::define(std::string_view arg) {
  arg = common::unicode::trim(arg);
  text_.clear();
  holes_.clear();
  Macro m;
  std::string_view name;
  std::string_view text;
  size_t paren = arg.find('(');
  size_t space = find_ascii_space(arg);
  if (const size_t n = name_length(arg); n != 0) {
    // Function-like when "(" follows the name right away.
    paren = n < arg.size() && arg[n] == '(' ? n : std::string_view::npos;
    space = n;
  }
  if (paren == std::string_view::npos || (space != std::string_view::npos && space < paren)) {
    name = arg.substr(0, space);
    std::string_view repl = space == std::string_view::npos ? std::string_view() : arg.substr(space);
    text = common::unicode::trim(repl);
  } else {
    name = arg.substr(0, paren);
    // Matching ")" by depth; quotes are not special, comments are passed
    // over. Without one, everything after "(" is the parameter text and the
    // body is empty.
    size_t depth = 1, close = std::string_view::npos;
    for (size_t i = paren + 1; i < arg.size(); ++i) {
      if (const size_t past = directives::past_closed_comment(arg, i); past != i) i = past - 1;
      else if (arg[i] == '(') ++depth;
      else if (arg[i] == ')' && --depth == 0) {
        close = i;
        break;
      }
    }
    std::string_view param_text, body;
    if (close == std::string_view::npos) {
      param_text = arg.substr(paren + 1);
    } else {
      param_text = arg.substr(paren + 1, close - paren - 1);
      body = common::unicode::trim(arg.substr(close + 1));
    }
    m.function_ = true;
    // A comment among the parameters separates as white space does, so
    // `F(/* x */ a)` names `a`; the names point into `spaced` then.
    std::string spaced;
    if (param_text.find("/*") != std::string_view::npos) {
      spaced = directives::comments_as_blanks(param_text);
      param_text = spaced;
    }
    const bool variadic = param_text.find("...") != std::string_view::npos;
    m.variadic_ = variadic;
    std::vector<std::string_view> params;
    // Each parameter is a name, given once, and "..." comes last: a name the
    // body cannot match would leave its argument out without a word.
    // (A list never closed is read as the text allows.)
    const bool check = close != std::string_view::npos;
    const bool no_params = common::unicode::trim(param_text).empty();
    size_t from = 0;
    for (bool ended = false; !no_params;) {
      size_t comma = param_text.find(',', from);
      std::string_view piece = common::unicode::trim(
          param_text.substr(from, comma == std::string_view::npos ? std::string_view::npos : comma - from));
      if (check) {
        if (ended) return std::string("expected ')' after \"...\"");
        const bool name = !piece.empty() && starts_name(piece[0]) && name_length(piece) == piece.size();
        if (!name && piece != "...")
          return "expected parameter name, found \"" +
                 std::string(piece.empty() ? (comma == std::string_view::npos ? ")" : ",") : piece) + "\"";
      }
      if (piece == "...") ended = true;
      else if (!piece.empty()) params.push_back(piece);
      if (comma == std::string_view::npos) break;
      from = comma + 1;
    }
    m.param_count_ = static_cast<uint32_t>(params.size());
    const std::string_view twice = read_body(body, params, variadic, text_, holes_);
    if (check && !twice.empty()) return "duplicate macro parameter \"" + std::string(twice) + "\"";
    text = text_;
  }

  const uint32_t hash = hash_name(name);
  m.name_size_ = static_cast<uint32_t>(name.size());
  m.text_size_ = static_cast<uint32_t>(text.size());
  m.hole_count_ = static_cast<uint32_t>(holes_.size());
  const size_t holes_size = holes_.size() * sizeof(Hole);
  char* bytes = allocate(holes_size + name.size() + text.size());
  if (holes_size != 0) std::memcpy(bytes, holes_.data(), holes_size);
  if (!name.empty()) std::memcpy(bytes + holes_size, name.data(), name.size());
  if (!text.empty()) std::memcpy(bytes + holes_size + name.size(), text.data(), text.size());
  m.data_ = bytes;

  size_t free = 0;
  size_t slot = slot_of(name, hash, &free);
  if (slots_.empty() || slots_[slot] == 0) {
    // A new name. It takes a removed slot if its run has one; an empty
    // slot is taken only while the table stays at most half full (names
    // and removed slots), and a rehash leaves the live names a quarter of
    // it at most, so that it comes again only after as many new names.
    if (slots_.empty() || (slots_[free] == 0 && 2 * (used_slots_ + 1) > slots_.size())) {
      size_t size = 64;
      while (size < 4 * (live_ + 1)) size *= 2;
      rehash(size);
      slot_of(name, hash, &free);
    }
    if (entry_count_ % kEntriesPerChunk == 0) entries_.push_back(std::make_unique<Macro[]>(kEntriesPerChunk));
    if (slots_[free] == 0) ++used_slots_;
    slot = free;
    slots_[slot] = (uint64_t{hash} << 32) | ++entry_count_;
    ++live_;
  }
  entry(static_cast<uint32_t>(slots_[slot]) - 1) = m;
  return std::nullopt;
}

void MacroTable::undef(std::string_view name) {
  if (slots_.empty()) return;
  const uint32_t hash = hash_name(name);
  size_t slot = slot_of(name, hash);
  if (slots_[slot] == 0) return;
  slots_[slot] = (uint64_t{hash} << 32) | kRemoved;
  --live_;
}

void MacroTable::rehash(size_t size) {
  std::vector<uint64_t> old(size, 0);
  old.swap(slots_);
  used_slots_ = 0;
  const size_t mask = size - 1;
  for (uint64_t s : old) {
    if (s == 0 || static_cast<uint32_t>(s) == kRemoved) continue;
    size_t i = static_cast<uint32_t>(s >> 32) & mask;
    while (slots_[i] != 0) i = (i + 1) & mask;
    slots_[i] = s;
    ++used_slots_;
  }
}

char* MacroTable::allocate(size_t size) {
  size = (size + alignof(Hole) - 1) & ~(alignof(Hole) - 1);
  // A large definition gets a block of its own, so that a block's unused
  // end stays small.
  if (size > kBlockSize / 8) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
    block_bytes_ += size;
    return blocks_.back().get();
  }
  if (block_used_ + size > kBlockSize) {
    blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlockSize));
    block_bytes_ += kBlockSize;
    block_ = blocks_.back().get();
    block_used_ = 0;
  }
  char* p = block_ + block_used_;
  block_used_ += size;
  return p;
}

}  // namespace preprocessor::macros
