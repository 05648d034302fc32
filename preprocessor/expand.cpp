// Macro expansion of text lines (Preprocessor::expand_line).
//
// A function-like macro's replacement is rescanned by itself: macro calls in
// it are expanded, but a call cannot reach past its end into the text that
// follows. Rescans are frames on an explicit stack, so deep nesting uses no
// native stack. To make expansion end, every piece of text carries a hide set,
// the macro names that may not expand in it: text from M's body carries the
// invoking name's set plus M, argument text keeps its own.
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <unordered_map>

#include "common/unicode.h"
#include "preprocessor/pp_lexer.h"
#include "preprocessor/preprocessor.h"

namespace preprocessor::preprocessor {

namespace {

using pp_lexer::PpToken;
using pp_lexer::PpTokenKind;

// Hide sets as persistent lists: a set is a node naming one macro (by its
// table key's address, stable during one expansion) and its parent set.
// Id 0 is the empty set.
class HideSets {
 public:
  HideSets() { nodes_.push_back({0, nullptr}); }

  bool contains(uint32_t set, const std::string* name) const {
    for (; set != 0; set = nodes_[set].parent)
      if (nodes_[set].name == name) return true;
    return false;
  }

  uint32_t add(uint32_t set, const std::string* name) {
    auto key = std::make_pair(set, name);
    auto it = cache_.find(key);
    if (it != cache_.end()) return it->second;
    auto id = static_cast<uint32_t>(nodes_.size());
    nodes_.push_back({set, name});
    cache_.emplace(key, id);
    return id;
  }

 private:
  struct Node {
    uint32_t parent;
    const std::string* name;
  };
  struct KeyHash {
    size_t operator()(const std::pair<uint32_t, const std::string*>& k) const {
      return std::hash<const void*>()(k.second) * 31 + k.first;
    }
  };
  std::vector<Node> nodes_;
  std::unordered_map<std::pair<uint32_t, const std::string*>, uint32_t, KeyHash> cache_;
};

// Text with the hide set of each of its pieces: segment i covers the bytes
// from the previous segment's end up to `end`.
struct MarkedText {
  struct Segment {
    uint32_t end;
    uint32_t set;
  };
  std::string text;
  std::vector<Segment> segments;

  void append(std::string_view s, uint32_t set) {
    if (s.empty()) return;
    text += s;
    auto end = static_cast<uint32_t>(text.size());
    if (!segments.empty() && segments.back().set == set) segments.back().end = end;
    else segments.push_back({end, set});
  }

  void append(const MarkedText& other) {
    size_t from = 0;
    for (const auto& seg : other.segments) {
      append(std::string_view(other.text).substr(from, seg.end - from), seg.set);
      from = seg.end;
    }
  }

  // The same text without white space at either end.
  MarkedText trimmed() const {
    std::string_view all(text);
    std::string_view t = common::unicode::trim(all);
    size_t lo = static_cast<size_t>(t.data() - all.data()), hi = lo + t.size();
    MarkedText out;
    size_t from = 0;
    for (const auto& seg : segments) {
      size_t a = std::max<size_t>(from, lo), b = std::min<size_t>(seg.end, hi);
      if (a < b) out.append(all.substr(a, b - a), seg.set);
      from = seg.end;
    }
    return out;
  }
};

// One text being scanned: the line itself or a replacement being rescanned.
struct Frame {
  MarkedText text;
  pp_lexer::PpLexer lexer;
  size_t segment = 0;

  Frame(MarkedText t, uint32_t line) : text(std::move(t)), lexer(text.text, line) {}

  // The hide set of the byte at `offset`; offsets only grow within a frame.
  uint32_t set_at(uint32_t offset) {
    const auto& segs = text.segments;
    while (segment < segs.size() && segs[segment].end <= offset) ++segment;
    return segment < segs.size() ? segs[segment].set : 0;
  }
};

}  // namespace

// Bytes that the expansion scan treats specially: comments, literals, line
// continuations, line feeds and every non-ASCII byte.
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  for (unsigned char c : {'\\', '"', '\'', '/', '\n'}) t[c] = true;
  return t;
}();

// Bytes that end a run of plain argument text: those that open or end a
// token the argument scan looks at (parentheses, commas, literals, comments,
// line feeds, line continuations), and non-ASCII bytes, which stay whole.
constexpr std::array<bool, 256> kArgumentBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  for (unsigned char c : {'(', ')', ',', '\\', '"', '\'', '/', '\n'}) t[c] = true;
  return t;
}();

// Whether one of the eight ASCII bytes of `w` is `c`.
bool has_byte(uint64_t w, char c) {
  const uint64_t x = w ^ (0x0101010101010101u * static_cast<unsigned char>(c));
  return ((x - 0x0101010101010101u) & ~x & 0x8080808080808080u) != 0;
}

// Whether the line would come out of expansion unchanged: it names no macro
// and holds nothing the scan treats specially (comments, literals, line
// continuations, non-ASCII bytes). Identifiers are cut as the scan cuts them,
// so a suffix inside a number is never looked up.
bool Preprocessor::expands_to_itself(std::string_view text) const {
  if (macros.empty()) {
    // No name to look up: only the special characters matter. Eight bytes
    // at a time: a byte with its high bit set, or equal to one of the
    // special ASCII bytes, stops the quick pass.
    size_t i = 0;
    for (; i + 8 <= text.size(); i += 8) {
      uint64_t w;
      std::memcpy(&w, text.data() + i, 8);
      if (w & 0x8080808080808080u || has_byte(w, '\\') || has_byte(w, '"') || has_byte(w, '\'') || has_byte(w, '/') ||
          has_byte(w, '\n'))
        break;
    }
    for (; i < text.size(); ++i)
      if (kSpecialBytes[static_cast<unsigned char>(text[i])]) return false;
    return true;
  }
  size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kSpecialBytes[c]) return false;
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!alpha && !digit && c != '_') {
      ++i;
      continue;
    }
    const size_t from = i++;
    while (i < text.size()) {
      const auto d = static_cast<unsigned char>(text[i]);
      const bool word = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9');
      if (!(word || (digit ? d == '.' : d == '_'))) break;
      ++i;
    }
    if (!digit && !macros.empty() && macros.find(text.substr(from, i - from)) != macros.end()) return false;
  }
  return true;
}

common::Result<std::string, std::string> Preprocessor::expand_line(std::string_view line_text, uint32_t line) {
  // Most lines name no macro: skip the scanner and its bookkeeping for them.
  if (expands_to_itself(line_text)) return std::string(line_text);
  return expand_scanned(line_text, line);
}

common::Result<std::string, std::string> Preprocessor::expand_scanned(std::string_view line_text, uint32_t line) {
  const std::string kTooLarge = "macro expansion too large";
  std::string out;
  HideSets hide;
  std::vector<std::unique_ptr<Frame>> frames;
  {
    MarkedText first;
    first.append(line_text, 0);
    frames.push_back(std::make_unique<Frame>(std::move(first), line));
  }

  auto charge = [&](size_t bytes) {
    expansion_used_ += bytes;
    return expansion_used_ <= expansion_budget + kBudgetPerSourceByte * source_bytes_;
  };

  while (!frames.empty()) {
    Frame& f = *frames.back();
    PpToken tok = f.lexer.next_token();
    switch (tok.kind) {
      case PpTokenKind::Eof: frames.pop_back(); continue;
      case PpTokenKind::Newline: out += '\n'; continue;
      case PpTokenKind::LineContinuation: continue;
      case PpTokenKind::Identifier: break;
      default: out += tok.text; continue;
    }

    uint32_t set = f.set_at(tok.start);
    auto it = macros.find(tok.text);
    if (it == macros.end() || hide.contains(set, &it->first)) {
      out += tok.text;
      continue;
    }
    if (const auto* obj = std::get_if<macros::ObjectMacro>(&it->second)) {
      // Object-like replacements are inserted as they stand, not rescanned.
      if (!charge(obj->replacement.size())) return common::err(kTooLarge);
      out += obj->replacement;
      continue;
    }
    const auto& fm = std::get<macros::FunctionMacro>(it->second);

    // Only "(" after optional blanks makes a call.
    PpToken next = f.lexer.next_token();
    uint32_t ws_start = tok.end;
    while (next.kind == PpTokenKind::Whitespace) next = f.lexer.next_token();
    std::string_view ws = std::string_view(f.text.text).substr(ws_start, next.start - ws_start);
    if (!next.is_punct('(')) {
      out += tok.text;
      out += ws;
      if (next.kind == PpTokenKind::Newline) out += '\n';
      else if (next.kind != PpTokenKind::Eof && next.kind != PpTokenKind::LineContinuation) out += next.text;
      continue;
    }

    // Collect the arguments, within this frame only. Nested calls make the
    // same text be collected once per level, so the plain bytes between the
    // ones that matter here go over in runs rather than token by token.
    std::vector<MarkedText> args;
    MarkedText cur;
    size_t depth = 1;
    for (;;) {
      {
        const std::string_view src = f.text.text;
        size_t i = f.lexer.pos;
        while (i < src.size() && !kArgumentBytes[static_cast<unsigned char>(src[i])]) {
          const uint32_t run_set = f.set_at(static_cast<uint32_t>(i));
          const size_t seg_end = f.segment < f.text.segments.size() ? f.text.segments[f.segment].end : src.size();
          size_t j = i + 1;
          while (j < seg_end && !kArgumentBytes[static_cast<unsigned char>(src[j])]) ++j;
          cur.append(src.substr(i, j - i), run_set);
          i = j;
        }
        f.lexer.pos = i;
      }
      PpToken t = f.lexer.next_token();
      if (t.kind == PpTokenKind::Eof) break;  // unclosed call: the unfinished argument is dropped
      if (t.kind == PpTokenKind::LineContinuation) continue;
      uint32_t tset = f.set_at(t.start);
      if (t.kind == PpTokenKind::Newline) {
        cur.append(" ", tset);
      } else if (t.is_punct('(')) {
        ++depth;
        cur.append("(", tset);
      } else if (t.is_punct(')')) {
        if (--depth == 0) {
          args.push_back(cur.trimmed());
          break;
        }
        cur.append(")", tset);
      } else if (t.is_punct(',') && depth == 1) {
        if (fm.variadic && args.size() == fm.params.size()) {
          cur.append(",", tset);
        } else {
          args.push_back(cur.trimmed());
          cur = MarkedText();
        }
      } else {
        cur.append(t.text, tset);
      }
    }

    // Substitute; arguments go in as collected and expand in the rescan.
    uint32_t body_set = hide.add(set, &it->first);
    MarkedText repl;
    for (const auto& bt : fm.body) {
      switch (bt.kind) {
        case macros::MacroToken::Kind::Param:
          if (bt.param < args.size()) repl.append(args[bt.param]);
          break;
        case macros::MacroToken::Kind::VaArgs:
          if (!args.empty()) repl.append(args.back());
          break;
        default: repl.append(bt.text, body_set); break;
      }
    }
    // Argument text put in once is only moved, not made: only the body and
    // further copies of arguments count, so nested calls cost in proportion
    // to their text while doubling bodies still run out.
    size_t arg_bytes = 0;
    for (const auto& a : args) arg_bytes += a.text.size();
    const size_t made = repl.text.size() > arg_bytes ? repl.text.size() - arg_bytes : 0;
    if (!charge(made + 8 * repl.segments.size() + kExpansionCallCost)) return common::err(kTooLarge);
    // A frame with nothing left need not stay below its rescan.
    if (f.lexer.pos >= f.text.text.size()) frames.pop_back();
    frames.push_back(std::make_unique<Frame>(std::move(repl), line));
  }
  return out;
}

}  // namespace preprocessor::preprocessor
