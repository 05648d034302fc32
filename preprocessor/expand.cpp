// Macro expansion of text lines (Preprocessor::expand_line).
//
// A function-like macro's replacement is rescanned by itself: macro calls in
// it are expanded, but a call cannot reach past its end into the text that
// follows. Rescans are frames on an explicit stack, so deep nesting uses no
// native stack. To make expansion end, every piece of text carries a hide set,
// the macro names that may not expand in it: text from M's body carries the
// invoking name's set plus M, argument text keeps its own.
//
// A call met while the arguments of another are collected is expanded right
// away, and its expansion goes into the argument as finished text that no
// later scan looks into. Since a call's expansion does not depend on the text
// around it, this gives what rescanning the argument would, without copying
// and scanning the call's text again at every level of a nest. Where finished
// text would meet a neighbour that rescanning would have joined to it into
// one token, the line is expanded again without this shortcut.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <unordered_map>

#include "common/block_list.h"
#include "common/bytes.h"
#include "common/hash.h"
#include "common/unicode.h"
#include "preprocessor/pp_lexer.h"
#include "preprocessor/preprocessor.h"

namespace preprocessor::preprocessor {

namespace {

using pp_lexer::PpToken;
using pp_lexer::PpTokenKind;

// Hide sets as persistent lists: a set is a node naming one macro (by its
// table key's address, stable during one expansion) and its parent set.
// Id 0 is the empty set. A chain of macros each calling the next makes sets
// as long as the chain, so membership is not found by walking the list: a
// set holds a name when one of the nodes naming it is the set's node or an
// ancestor of it, which jump pointers tell in logarithmic time. A nest makes
// a node per level, so nodes are small and found through two flat hash
// tables of node ids: by (parent, name), and by name for the newest node
// naming it, from which the older ones are linked.
//
// A name that many nodes carry (one called at every level of a chain) is
// not tested node by node: its answer for a set is that of the set's
// parent unless the set's own node names it. Answers found on the way up
// are kept for the set asked about and for every kStride-th level, so a
// walk ends within kStride steps of where one went before, and the answers
// kept for many such names stay a fraction of the nodes per name.
class HideSets {
 public:
  HideSets() { nodes_.push_back({0, 0, 0, 0, nullptr}); }

  bool contains(uint32_t set, const macros::Macro* name) {
    if (by_name_.empty()) return false;
    uint32_t node = by_name_[find_name(name)];
    for (int tested = 0; node != 0 && tested < kFewNodes; node = nodes_[node].older, ++tested)
      if (nodes_[node].depth <= nodes_[set].depth && ancestor_at(set, nodes_[node].depth) == node) return true;
    return node != 0 && contains_far(set, name);
  }

  uint32_t add(uint32_t set, const macros::Macro* name) {
    if (!by_key_.empty()) {
      if (uint32_t found = by_key_[find_key(set, name)]; found != 0) return found;
    }
    auto id = static_cast<uint32_t>(nodes_.size());
    // The jump of a node skips ahead so that any ancestor is reached in
    // logarithmically many steps.
    const Node& p = nodes_[set];
    const Node& pj = nodes_[p.jump];
    uint32_t jump = set != 0 && p.depth - pj.depth == pj.depth - nodes_[pj.jump].depth ? pj.jump : set;
    const uint32_t depth = p.depth + 1;
    nodes_.push_back({set, jump, depth, 0, name});
    // Both tables hold at most as many ids as there are nodes; at three
    // quarters full they double.
    if (4 * nodes_.size() > 3 * by_key_.size()) grow();
    by_key_[find_key(set, name)] = id;
    uint32_t& newest = by_name_[find_name(name)];
    nodes_[id].older = newest;
    newest = id;
    return id;
  }

 private:
  // Up to this many nodes naming a macro are tested one by one.
  static constexpr int kFewNodes = 8;
  struct Answer {
    uint32_t set;  // 0: an empty slot
    bool holds;
    const macros::Macro* name;
  };
  static constexpr uint32_t kStride = 16;
  // contains() for a name many nodes carry: up from `set` to its first
  // node that names it or whose answer is known.
  bool contains_far(uint32_t set, const macros::Macro* name) {
    walked_.clear();
    bool holds = false;
    for (uint32_t at = set; at != 0; at = nodes_[at].parent) {
      if (nodes_[at].name == name) {
        holds = true;
        break;
      }
      const bool kept = at == set || nodes_[at].depth % kStride == 0;
      if (!kept) continue;
      if (!answers_.empty()) {
        if (const Answer& a = answers_[find_answer(at, name)]; a.set != 0) {
          holds = a.holds;
          break;
        }
      }
      walked_.push_back(at);
    }
    for (uint32_t at : walked_) {
      if (4 * (answer_count_ + 1) > 3 * answers_.size()) grow_answers();
      answers_[find_answer(at, name)] = {at, holds, name};
      ++answer_count_;
    }
    return holds;
  }
  // The slot of (set, name) in answers_: its answer or an empty one.
  size_t find_answer(uint32_t set, const macros::Macro* name) const {
    const size_t mask = answers_.size() - 1;
    for (size_t i = mix(name_hash(name) + set) & mask;; i = (i + 1) & mask) {
      const Answer& a = answers_[i];
      if (a.set == 0 || (a.set == set && a.name == name)) return i;
    }
  }
  void grow_answers() {
    std::vector<Answer> old(std::max<size_t>(64, 2 * answers_.size()), Answer{0, false, nullptr});
    answers_.swap(old);
    for (const Answer& a : old)
      if (a.set != 0) answers_[find_answer(a.set, a.name)] = a;
  }

  struct Node {
    uint32_t parent;
    uint32_t jump;
    uint32_t depth;
    uint32_t older;  // the node made before this one that names the same macro
    const macros::Macro* name;
  };
  // The ancestor of `set` (or `set` itself) at `depth`.
  uint32_t ancestor_at(uint32_t set, uint32_t depth) const {
    while (nodes_[set].depth > depth)
      set = nodes_[nodes_[set].jump].depth >= depth ? nodes_[set].jump : nodes_[set].parent;
    return set;
  }
  static size_t mix(uint64_t x) { return static_cast<size_t>(common::hash::mix(x)); }
  static size_t name_hash(const macros::Macro* name) { return mix(reinterpret_cast<uintptr_t>(name) >> 3); }
  // The slot of (parent, name) in by_key_: its node or an empty one.
  size_t find_key(uint32_t set, const macros::Macro* name) const {
    const size_t mask = by_key_.size() - 1;
    for (size_t i = mix(name_hash(name) + set) & mask;; i = (i + 1) & mask) {
      const uint32_t id = by_key_[i];
      if (id == 0 || (nodes_[id].parent == set && nodes_[id].name == name)) return i;
    }
  }
  // The slot of `name` in by_name_: its newest node or an empty one.
  size_t find_name(const macros::Macro* name) const {
    const size_t mask = by_name_.size() - 1;
    for (size_t i = name_hash(name) & mask;; i = (i + 1) & mask) {
      const uint32_t id = by_name_[i];
      if (id == 0 || nodes_[id].name == name) return i;
    }
  }
  void grow() {
    const size_t size = std::max<size_t>(16, 2 * by_key_.size());
    std::vector<uint32_t> by_name(size, 0);
    by_name_.swap(by_name);
    for (uint32_t id : by_name)
      if (id != 0) by_name_[find_name(nodes_[id].name)] = id;
    by_key_.assign(size, 0);
    // The node being added is not in the tables yet.
    for (uint32_t id = 1; id + 1 < nodes_.size(); ++id) by_key_[find_key(nodes_[id].parent, nodes_[id].name)] = id;
  }
  // A nest adds a node per level: a list grown a block at a time holds no
  // old copy beside the new one, as a doubling vector would.
  common::block_list::BlockList<Node> nodes_;
  std::vector<uint32_t> by_key_;
  std::vector<uint32_t> by_name_;
  std::vector<Answer> answers_;  // by (set, name), for names many nodes carry
  size_t answer_count_ = 0;
  std::vector<uint32_t> walked_;
};

// The hide set id of finished text: the expansion of an argument's call.
constexpr uint32_t kFinished = ~uint32_t{0};

// Whether a token ending in `l` written right before one starting with `r`
// would read as one token (or as another pair): a name or number running
// on, or two punctuation characters that the lexers take together, or a
// comment opened. A replacement and the text beside it are separate tokens
// in C, so where they meet like this a space keeps them apart.
bool joins(int l, int r) {
  const auto word = [](int c) { return c >= 0 && macros::is_name_byte(static_cast<char>(c)); };
  if (word(l)) return word(r);
  switch (l) {
    case '+': return r == '+' || r == '=';
    case '-': return r == '-' || r == '=' || r == '>';
    case '/': return r == '/' || r == '*' || r == '=';
    case '&': return r == '&' || r == '=';
    case '|': return r == '|' || r == '=';
    case '<': return r == '<' || r == '=';
    case '>': return r == '>' || r == '=';
    case '*':
    case '%':
    case '^':
    case '=':
    case '!': return r == '=';
    default: return false;
  }
}

// Finished text: bytes with earlier pieces placed between them, so that a
// nest passes each level's expansion on without copying it.
struct Piece {
  std::string text;
  std::vector<std::pair<size_t, uint32_t>> refs;  // (offset in text, piece), offsets ascending
  uint64_t size = 0;                              // with the pieces placed
  // The first and last bytes with the pieces placed; -1 while there are none.
  int16_t first = -1;
  int16_t last = -1;
  // Set where a replacement starts or ends: the next bytes come from other
  // text than the last ones.
  bool boundary = false;

  void add(std::string_view s) {
    if (s.empty()) return;
    if (open_comment_ != std::string::npos) {
      const size_t at = s.find_first_not_of(kBlanks);
      if (at != std::string_view::npos) settle_comment(s[at] != '\n');
    }
    meet(s.front());
    text += s;
    size += s.size();
    last = static_cast<int16_t>(static_cast<unsigned char>(s.back()));
  }
  void add(char c) { add(std::string_view(&c, 1)); }
  // `s` read from its end to its start.
  void add_backwards(std::string_view s) {
    if (s.empty()) return;
    // Text added backwards is plain text on one line.
    if (open_comment_ != std::string::npos && s.find_first_not_of(kBlanks) != std::string_view::npos)
      settle_comment(true);
    meet(s.back());
    const size_t at = text.size();
    text.resize(at + s.size());
    std::reverse_copy(s.begin(), s.end(), text.begin() + static_cast<std::ptrdiff_t>(at));
    size += s.size();
    last = static_cast<int16_t>(static_cast<unsigned char>(s.front()));
  }
  // A piece is a call's expansion: a replacement on both of its sides.
  void place(uint32_t id, const Piece& piece) {
    if (piece.size != 0) close_comment();
    boundary = true;
    if (piece.first >= 0) meet(static_cast<char>(piece.first));
    refs.push_back({text.size(), id});
    size += piece.size;
    if (piece.last >= 0) last = piece.last;
    boundary = true;
  }

  // The last `length` bytes added are a line comment without its line
  // feed: one that a replacement ends with. In C it ends there, so text
  // that follows it on the line must not become part of it.
  void opened_comment(size_t length) { open_comment_ = text.size() - length; }
  // The open line comment, if any, becomes a block comment (or a space,
  // when its text would end one early).
  void close_comment() { settle_comment(true); }

 private:
  static constexpr std::string_view kBlanks = " \t\f\r";
  // Where the open line comment starts; npos when there is none (or a
  // line feed has followed it). Only blanks have been added after it, and
  // the comment itself ends in another byte.
  size_t open_comment_ = std::string::npos;

  void settle_comment(bool text_follows) {
    if (open_comment_ == std::string::npos) return;
    if (text_follows) {
      size_t end = text.size();
      while (end > open_comment_ + 2 && kBlanks.find(text[end - 1]) != std::string_view::npos) --end;
      const std::string_view body = std::string_view(text).substr(open_comment_ + 2, end - open_comment_ - 2);
      const std::string block = body.find("*/") == std::string_view::npos ? "/*" + std::string(body) + " */" : " ";
      text.replace(open_comment_, end - open_comment_, block);
      size = size + block.size() - (end - open_comment_);
    }
    open_comment_ = std::string::npos;
  }

  // Bytes starting with `c` are about to follow.
  void meet(char c) {
    const int16_t b = static_cast<unsigned char>(c);
    if (boundary && joins(last, b)) {
      text += ' ';
      ++size;
    }
    boundary = false;
    if (first < 0) first = b;
  }
};

// The bytes of `top` with every piece placed, without recursion; `top`
// gives up its text.
std::string flatten(Piece& top, const std::deque<Piece>& pieces) {
  if (top.refs.empty()) return std::move(top.text);
  std::string out;
  out.reserve(top.size);
  struct At {
    const Piece* p;
    size_t ref;
    size_t pos;
  };
  std::vector<At> stack{{&top, 0, 0}};
  while (!stack.empty()) {
    At& a = stack.back();
    if (a.ref < a.p->refs.size()) {
      auto [offset, id] = a.p->refs[a.ref++];
      out.append(a.p->text, a.pos, offset - a.pos);
      a.pos = offset;
      stack.push_back({&pieces[id], 0, 0});
      continue;
    }
    out.append(a.p->text, a.pos, std::string::npos);
    stack.pop_back();
  }
  return out;
}

// Adds a token of scanned text to `out`. A line comment without its line
// feed is the end of a replacement.
void put(Piece& out, const PpToken& t) {
  out.add(t.text);
  if (t.kind == PpTokenKind::LineComment && !t.text.empty() && t.text.back() != '\n') out.opened_comment(t.text.size());
}

// The length of the line comment that a replacement text ends with, or 0.
size_t trailing_line_comment(std::string_view text) {
  if (text.find("//") == std::string_view::npos) return 0;
  pp_lexer::PpLexer lexer(text, 0);
  for (PpToken t = lexer.next_token(); t.kind != PpTokenKind::Eof; t = lexer.next_token())
    if (t.kind == PpTokenKind::LineComment) return t.end == text.size() && text.back() != '\n' ? t.text.size() : 0;
  return 0;
}

bool is_word_byte(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '.';
}

// Text with the hide set of each of its pieces: segment i covers the bytes
// from the previous segment's end up to `end`. Finished pieces stay whole
// (also when empty) and never merge with a neighbour.
struct MarkedText {
  struct Segment {
    uint32_t end;
    uint32_t set;
  };
  std::string text;
  std::vector<Segment> segments;
  bool has_finished = false;
  // Each finished segment's piece, in order, and their total size.
  std::vector<uint32_t> pieces;
  uint64_t finished_bytes = 0;

  uint64_t size() const { return text.size() + finished_bytes; }

  void append(std::string_view s, uint32_t set) {
    if (s.empty()) return;
    text += s;
    auto end = static_cast<uint32_t>(text.size());
    if (!segments.empty() && segments.back().set == set) segments.back().end = end;
    else segments.push_back({end, set});
  }

  // Finished segments hold no bytes here, only their piece.
  void append_finished(uint32_t id, uint64_t piece_size) {
    segments.push_back({static_cast<uint32_t>(text.size()), kFinished});
    pieces.push_back(id);
    finished_bytes += piece_size;
    has_finished = true;
  }

  void append(const MarkedText& other) {
    if (other.segments.empty()) return;
    const size_t base = text.size();
    const bool merge = !segments.empty() && segments.back().set == other.segments.front().set &&
                       other.segments.front().set != kFinished;
    text += other.text;
    for (size_t i = 0; i < other.segments.size(); ++i) {
      auto seg = other.segments[i];
      seg.end += static_cast<uint32_t>(base);
      if (i == 0 && merge) segments.back().end = seg.end;
      else segments.push_back(seg);
    }
    pieces.insert(pieces.end(), other.pieces.begin(), other.pieces.end());
    finished_bytes += other.finished_bytes;
    has_finished |= other.has_finished;
  }

  bool starts_finished() const { return !segments.empty() && segments.front().set == kFinished; }
  // Whether the text ends in a byte that an identifier or number would
  // continue through (not in finished text).
  bool ends_in_word() const {
    return !segments.empty() && segments.back().set != kFinished && is_word_byte(text.back());
  }

  // The same text without white space at either end; finished text is
  // never cut.
  MarkedText trimmed() const {
    std::string_view all(text);
    size_t first = all.size(), last = 0, from = 0;
    for (const auto& seg : segments) {
      if (seg.set == kFinished) {
        first = std::min<size_t>(first, from);
        last = seg.end;
      }
      from = seg.end;
    }
    const size_t lo = first - common::unicode::trim_start(all.substr(0, first)).size();
    const size_t tail = has_finished ? last : lo;
    const size_t hi = tail + common::unicode::trim_end(all.substr(tail)).size();
    MarkedText out;
    out.finished_bytes = finished_bytes;
    from = 0;
    size_t piece = 0;
    for (const auto& seg : segments) {
      if (seg.set == kFinished) {
        out.segments.push_back({static_cast<uint32_t>(out.text.size()), kFinished});
        out.pieces.push_back(pieces[piece++]);
        out.has_finished = true;
      } else {
        size_t a = std::max<size_t>(from, lo), b = std::min<size_t>(seg.end, hi);
        if (a < b) out.append(all.substr(a, b - a), seg.set);
      }
      from = seg.end;
    }
    return out;
  }
};

// The texts being scanned: the line itself and the replacements being
// rescanned, each a frame whose expansion goes to `out`. A nest of calls
// holds one frame per level, so a frame is small: all frames' bytes, hide
// set segments and finished pieces lie one after another in three shared
// arrays, and a frame is where its share of them ends and how far it has
// been scanned. The lexer sees a frame only up to its next finished piece,
// so no token runs into one.
//
// A frame whose rest would come out as it stands (it names no macro and
// holds nothing the scan treats specially) need not stay below the rescan
// of a call made in it: its rest becomes a tail of the frame that takes
// its place, text that goes to `out` as it is once that frame is done. A
// chain of calls each followed by such text then holds one frame and a few
// bytes per level instead of a frame per level. A frame's tails lie just
// before its own bytes, each byte for byte backwards, the newest last: read
// backwards, they are the text in the order it goes out, with no record of
// where one ends.
struct Frame {
  uint32_t pos;            // the next byte to scan
  uint32_t end;            // the end of the frame's bytes
  uint32_t segment;        // the first segment that may hold `pos`
  uint32_t segments_end;   // the end of the frame's segments
  uint32_t next_finished;  // the next finished piece
  uint32_t finished_end;   // the end of the frame's finished pieces
  uint32_t tails_end;      // the end of the frame's tails: where its own bytes start
  Piece* out;
};

class Frames {
 public:
  explicit Frames(uint32_t line) : line_(line) {}

  bool empty() const { return frames_.empty(); }
  size_t size() const { return frames_.size(); }
  Frame& top() { return frames_.back(); }
  const std::string& text() const { return text_; }
  const std::vector<MarkedText::Segment>& segments() const { return segments_; }

  // Starts a frame on top; its text is appended with append() and
  // append_finished() and ended with close(). What lies between the frame
  // below and it (left by retire_top) are its tails.
  void open(Piece* out) {
    const auto at = static_cast<uint32_t>(text_.size());
    const auto seg = static_cast<uint32_t>(segments_.size());
    const auto fin = static_cast<uint32_t>(finished_.size());
    frames_.push_back({at, at, seg, seg, fin, fin, at, out});
    finished_bytes_ = 0;
    out->boundary = true;
  }
  void close() {
    Frame& f = frames_.back();
    f.end = static_cast<uint32_t>(text_.size());
    f.segments_end = static_cast<uint32_t>(segments_.size());
    f.finished_end = static_cast<uint32_t>(finished_.size());
  }
  // Ends the top frame: its tails go out, newest first, and its bytes are
  // dropped.
  void pop() {
    const Frame& top = frames_.back();
    const uint32_t tails = below_end();
    // The frame's text ends here, and so does each tail.
    top.out->boundary = true;
    top.out->add_backwards(std::string_view(text_).substr(tails, top.tails_end - tails));
    top.out->boundary = true;
    frames_.pop_back();
    const Frame* f = frames_.empty() ? nullptr : &frames_.back();
    text_.resize(f ? f->end : 0);
    segments_.resize(f ? f->segments_end : 0);
    finished_.resize(f ? f->finished_end : 0);
  }

  // The open frame, as MarkedText counts it: its bytes with its finished
  // pieces' sizes, and its segments.
  uint64_t open_size() const { return text_.size() - frames_.back().pos + finished_bytes_; }
  size_t open_segments() const { return segments_.size() - frames_.back().segment; }
  bool open_ends_in_word() const {
    return segments_.size() > frames_.back().segment && segments_.back().set != kFinished &&
           is_word_byte(text_.back());
  }
  // The open frame's last byte, or -1 when it has none or ends in a
  // finished piece.
  int open_last() const {
    if (segments_.size() <= frames_.back().segment || segments_.back().set == kFinished) return -1;
    return static_cast<unsigned char>(text_.back());
  }
  bool open_ends_in_slash() const {
    return segments_.size() > frames_.back().segment && segments_.back().set != kFinished && text_.back() == '/';
  }

  // As MarkedText::append, within the open frame.
  void append(std::string_view s, uint32_t set) {
    if (s.empty()) return;
    text_ += s;
    auto end = static_cast<uint32_t>(text_.size());
    if (segments_.size() > frames_.back().segment && segments_.back().set == set) segments_.back().end = end;
    else segments_.push_back({end, set});
  }
  void append(const MarkedText& other) {
    if (other.segments.empty()) return;
    const auto base = static_cast<uint32_t>(text_.size());
    const bool merge = segments_.size() > frames_.back().segment && segments_.back().set == other.segments.front().set &&
                       other.segments.front().set != kFinished;
    text_ += other.text;
    size_t piece = 0;
    for (size_t i = 0; i < other.segments.size(); ++i) {
      auto seg = other.segments[i];
      seg.end += base;
      if (seg.set == kFinished) finished_.push_back({seg.end, other.pieces[piece++]});
      if (i == 0 && merge) segments_.back().end = seg.end;
      else segments_.push_back(seg);
    }
    finished_bytes_ += other.finished_bytes;
  }

  // Whether the rest of the top frame may become a tail (see Frame): no
  // finished piece is left in it, and `plain` holds for its bytes.
  template <class Plain>
  bool rest_is_plain(const Plain& plain) const {
    const Frame& f = frames_.back();
    if (f.next_finished < f.finished_end) return false;
    return f.pos >= f.end || plain(std::string_view(text_).substr(f.pos, f.end - f.pos));
  }
  // Takes the top frame away; its rest (moved down to its tails) becomes
  // a tail, and its tails go to the next frame opened.
  void retire_top() {
    const Frame& f = frames_.back();
    const uint32_t base = f.tails_end;
    // Where the rest ends, the tails before it (read backwards) go on, with
    // a space between where the two would join.
    const bool apart = f.pos < f.end && base > below_end() && joins(static_cast<unsigned char>(text_[f.end - 1]),
                                                                  static_cast<unsigned char>(text_[base - 1]));
    text_.erase(base, f.pos - base);
    if (apart) text_ += ' ';
    std::reverse(text_.begin() + base, text_.end());
    frames_.pop_back();
    segments_.resize(frames_.empty() ? 0 : frames_.back().segments_end);
    finished_.resize(frames_.empty() ? 0 : frames_.back().finished_end);
  }

  // Drops the scanned part of the top frame when what is left is no larger,
  // so that a frame waiting below a rescan holds only its rest. Each unit
  // moved is no more than the units dropped for good, so this is linear.
  void compact_top() {
    Frame& f = frames_.back();
    const size_t below = frames_.size() - 1;
    const uint32_t base = f.tails_end;
    const uint32_t seg_base = below ? frames_[below - 1].segments_end : 0;
    const uint32_t fin_base = below ? frames_[below - 1].finished_end : 0;
    uint32_t seg = f.segment;
    while (seg < f.segments_end && segments_[seg].end <= f.pos) ++seg;
    const uint64_t gone = (f.pos - base) + (seg - seg_base) + (f.next_finished - fin_base);
    const uint64_t left = (f.end - f.pos) + (f.segments_end - seg) + (f.finished_end - f.next_finished);
    if (gone == 0 || left > gone) return;
    const uint32_t shift = f.pos - base;
    text_.erase(base, shift);
    segments_.erase(segments_.begin() + seg_base, segments_.begin() + seg);
    for (size_t i = seg_base; i < segments_.size(); ++i) segments_[i].end -= shift;
    finished_.erase(finished_.begin() + fin_base, finished_.begin() + f.next_finished);
    for (size_t i = fin_base; i < finished_.size(); ++i) finished_[i].first -= shift;
    f.pos = base;
    f.end -= shift;
    f.segment = seg_base;
    f.segments_end = static_cast<uint32_t>(segments_.size());
    f.next_finished = fin_base;
    f.finished_end = static_cast<uint32_t>(finished_.size());
  }

  // What the lexer of `f` sees: up to the next finished piece.
  std::string_view src(const Frame& f) const {
    const uint32_t limit = f.next_finished < f.finished_end ? finished_[f.next_finished].first : f.end;
    return std::string_view(text_.data(), limit);
  }
  bool at_finished(const Frame& f) const {
    return f.next_finished < f.finished_end && f.pos == finished_[f.next_finished].first;
  }

  // The hide set of the byte at `offset`; offsets only grow within a frame.
  uint32_t set_at(Frame& f, uint32_t offset) const {
    while (f.segment < f.segments_end && segments_[f.segment].end <= offset) ++f.segment;
    return f.segment < f.segments_end ? segments_[f.segment].set : 0;
  }

  // A token of a frame; `finished` marks a finished piece (`piece`).
  struct Tok {
    PpToken t;
    bool finished = false;
    uint32_t piece = 0;
  };

  Tok next_tok(Frame& f) const {
    Tok k;
    if (at_finished(f)) {
      auto [at, piece] = finished_[f.next_finished++];
      k.t.kind = PpTokenKind::StringLiteral;  // any kind that is not looked into
      k.t.start = k.t.end = at;
      k.finished = true;
      k.piece = piece;
      return k;
    }
    pp_lexer::PpLexer lexer(src(f), line_);
    lexer.pos = f.pos;
    k.t = lexer.next_token();
    f.pos = static_cast<uint32_t>(lexer.pos);
    return k;
  }

 private:
  // Where the frame below the top one ends; the top frame's tails (then its
  // own bytes) start there.
  uint32_t below_end() const { return frames_.size() > 1 ? frames_[frames_.size() - 2].end : 0; }

  uint32_t line_;
  std::string text_;
  std::vector<MarkedText::Segment> segments_;
  std::vector<std::pair<uint32_t, uint32_t>> finished_;  // (offset in text_, piece) of each finished piece
  std::vector<Frame> frames_;
  uint64_t finished_bytes_ = 0;  // of the open frame
};

using Tok = Frames::Tok;

// A function-like call whose arguments are being collected from `frame`.
struct Call {
  const macros::Macro* fm;
  uint32_t set;
  size_t frame;
  // Started while the caller below collected its arguments from the same
  // frame: the expansion goes into the caller's argument.
  bool in_argument;
  std::vector<MarkedText> args;
  MarkedText cur;
  size_t depth = 1;
  // While the expansion of a call in the current argument runs: that
  // expansion, and the index of the frame it started with.
  Piece expanded;
  size_t waiting = SIZE_MAX;
};

// Whether the body puts argument `index` anywhere (the variadic part after
// the named parameters).
bool argument_used(const macros::Macro& fm, size_t index) {
  for (const auto& hole : fm.holes()) {
    if (hole.param == macros::Hole::kVaArgs ? index >= fm.param_count() : hole.param == index) return true;
  }
  return false;
}

// Blanks between a function-like macro's name and its "(": white space and
// block comments, which C reads as white space.
bool is_blank(const PpToken& t) {
  return t.kind == PpTokenKind::Whitespace || t.kind == PpTokenKind::BlockComment;
}

}  // namespace

// Bytes that the expansion scan treats specially: literals, line
// continuations, line feeds and every non-ASCII byte. A '/' is special only
// where it opens a comment (see opens_comment).
constexpr std::array<bool, 256> kSpecialBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  for (unsigned char c : {'\\', '"', '\'', '\n'}) t[c] = true;
  return t;
}();

// Whether the '/' at `i` starts a comment; any other '/' is a plain
// punctuator, which the scan copies as it is.
bool opens_comment(std::string_view text, size_t i) {
  return i + 1 < text.size() && (text[i + 1] == '/' || text[i + 1] == '*');
}

// Bytes that end a run of plain argument text: those that open or end a
// token the argument scan looks at (parentheses, commas, literals, comments,
// line feeds, line continuations), and non-ASCII bytes, which stay whole.
constexpr std::array<bool, 256> kArgumentBytes = [] {
  std::array<bool, 256> t{};
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  for (unsigned char c : {'(', ')', ',', '\\', '"', '\'', '/', '\n'}) t[c] = true;
  return t;
}();

// Whether one of the eight bytes of `w` is non-ASCII, a special byte or '/'
// (false positives are allowed: the caller then looks byte by byte).
bool may_be_special(uint64_t w) {
  using common::byte_marks;
  return ((w | byte_marks(w, '\\') | byte_marks(w, '"') | byte_marks(w, '\'') | byte_marks(w, '/') |
           byte_marks(w, '\n')) &
          common::kByteHighs) != 0;
}

// Whether the line would come out of expansion unchanged: it names no macro
// and holds nothing the scan treats specially (comments, literals, line
// continuations, non-ASCII bytes). Identifiers are cut as the scan cuts them,
// so a suffix inside a number is never looked up.
bool Preprocessor::expands_to_itself(std::string_view text) const {
  const size_t n = text.size();
  if (macros.empty()) {
    // No name to look up: only the special characters matter. Eight bytes
    // at a time (the last eight overlapping those before them); from the
    // first word that may hold a special byte or a '/', byte by byte.
    auto from = [&](size_t i) {
      for (; i < n; ++i) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (kSpecialBytes[c] || (c == '/' && opens_comment(text, i))) return false;
      }
      return true;
    };
    if (n < 8) return from(0);
    uint64_t w;
    for (size_t i = 0; i + 8 <= n; i += 8) {
      std::memcpy(&w, text.data() + i, 8);
      if (may_be_special(w)) return from(i);
    }
    std::memcpy(&w, text.data() + n - 8, 8);
    return !may_be_special(w) || from(n - 8);
  }
  size_t i = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (kSpecialBytes[c] || (c == '/' && opens_comment(text, i))) return false;
    const bool alpha = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    const bool digit = c >= '0' && c <= '9';
    if (!alpha && !digit && c != '_') {
      ++i;
      continue;
    }
    const size_t from = i++;
    while (i < n) {
      const auto d = static_cast<unsigned char>(text[i]);
      const bool word = (d >= 'a' && d <= 'z') || (d >= 'A' && d <= 'Z') || (d >= '0' && d <= '9');
      if (!(word || (digit ? d == '.' : d == '_'))) break;
      ++i;
    }
    if (!digit && macros.find(text.substr(from, i - from)) != nullptr) return false;
  }
  return true;
}

common::Result<std::string, std::string> Preprocessor::expand_line(std::string_view line_text, uint32_t line) {
  // Most lines name no macro: skip the scanner and its bookkeeping for them.
  if (expands_to_itself(line_text)) return std::string(line_text);
  return expand_scanned(line_text, line);
}

common::Result<std::string, std::string> Preprocessor::expand_scanned(std::string_view line_text, uint32_t line) {
  const uint64_t used_before = expansion_used_;
  auto first = expand_calls(line_text, line, true);
  if (first || first.error() != kRetry) return first;
  expansion_used_ = used_before;
  return expand_calls(line_text, line, false);
}

common::Result<std::string, std::string> Preprocessor::expand_calls(std::string_view line_text, uint32_t line,
                                                                    bool early) {
  const std::string kTooLarge = "macro expansion too large";
  Piece out;
  std::deque<Piece> pieces;  // finished pieces by id
  HideSets hide;
  Frames frames(line);
  // A deque: frames point into the calls' `expanded`, which must not move.
  std::deque<Call> calls;
  frames.open(&out);
  frames.append(line_text, 0);
  frames.close();

  // Everything this line's expansion holds is its own text and what is
  // charged for it, which must stay within a line's offsets.
  const uint64_t used_before = expansion_used_;
  auto charge = [&](size_t bytes) {
    expansion_used_ += bytes;
    return expansion_used_ <= expansion_budget + kBudgetPerSourceByte * source_bytes_ &&
           expansion_used_ - used_before + line_text.size() <= max_line_text;
  };

  // The call on top of `calls` has its arguments: substitute and start the
  // rescan of the replacement. False when the shortcut must be given up.
  auto finish_call = [&]() -> common::Result<bool, std::string> {
    Call c = std::move(calls.back());
    calls.pop_back();
    const auto& fm = *c.fm;
    // Each named parameter takes one argument (a variadic macro takes the
    // rest as one more); a missing or surplus one would silently change
    // the text. F() gives a macro of no parameters no argument.
    size_t given = c.args.size();
    if (given == 1 && fm.param_count() == 0 && c.args[0].text.empty() && !c.args[0].has_finished) given = 0;
    if (given < fm.param_count() || (given > fm.param_count() && !fm.variadic())) {
      const std::string name(fm.name());
      const std::string want = std::to_string(fm.param_count()) + (fm.param_count() == 1 ? " argument" : " arguments");
      if (given < fm.param_count())
        return common::err("macro '" + name + "' requires " + want + ", but only " + std::to_string(given) + " given");
      return common::err("macro '" + name + "' passed " + std::to_string(given) + " arguments, but takes just " +
                         std::to_string(fm.param_count()));
    }
    uint32_t body_set = hide.add(c.set, c.fm);
    Piece* target;
    if (c.in_argument) {
      Call& caller = calls.back();
      target = &caller.expanded;
      caller.waiting = frames.size();
    } else {
      target = frames.top().out;
    }
    // A frame whose rest would come out as it stands need not stay below
    // its rescan.
    if (!c.in_argument && frames.rest_is_plain([&](std::string_view rest) { return expands_to_itself(rest); }))
      frames.retire_top();
    else frames.compact_top();
    frames.open(target);
    // Body and argument texts are separate tokens where they meet (a
    // finished piece keeps apart from its neighbours when it is placed).
    auto keep_apart = [&](int next) {
      if (next >= 0 && joins(frames.open_last(), next)) frames.append(" ", body_set);
    };
    auto put_argument = [&](const MarkedText& a) {
      if (!a.starts_finished() && !a.text.empty()) keep_apart(static_cast<unsigned char>(a.text[0]));
      // Finished text must not meet a neighbour that would have joined the
      // call's own text into another token.
      if (a.has_finished && !a.segments.empty()) {
        if (a.starts_finished() ? frames.open_ends_in_word()
                                : frames.open_ends_in_slash() && (a.text[0] == '/' || a.text[0] == '*'))
          return false;
      }
      frames.append(a);
      return true;
    };
    const std::string_view body = fm.text();
    uint32_t done = 0;
    bool after_hole = false;
    for (const auto& hole : fm.holes()) {
      if (hole.at > done) {
        if (after_hole) keep_apart(static_cast<unsigned char>(body[done]));
        frames.append(body.substr(done, hole.at - done), body_set);
      }
      done = hole.at;
      after_hole = true;
      bool fine = true;
      if (hole.param == macros::Hole::kVaArgs) {
        // The variadic part follows the named arguments; without it, nothing.
        if (c.args.size() > fm.param_count()) fine = put_argument(c.args.back());
      } else if (hole.param < c.args.size()) {
        fine = put_argument(c.args[hole.param]);
      }
      if (!fine) return false;
    }
    if (after_hole && done < body.size()) keep_apart(static_cast<unsigned char>(body[done]));
    frames.append(body.substr(done), body_set);
    frames.close();
    // Argument text put in once is only moved, not made: only the body and
    // further copies of arguments count, so nested calls cost in proportion
    // to their text while doubling bodies still run out.
    size_t arg_bytes = 0;
    for (const auto& a : c.args) arg_bytes += a.size();
    const uint64_t size = frames.open_size();
    const size_t made = size > arg_bytes ? size - arg_bytes : 0;
    if (!charge(made + 8 * frames.open_segments() + kExpansionCallCost)) return common::err(kTooLarge);
    return true;
  };

  // The hide set of token `t` (found at `tset`) in an argument of `c`. The
  // name of c's macro with no call made of it within the argument is never
  // replaced again, as in C (`h(h)` with `#define h(a) a(1)` gives `h(1)`);
  // a name followed by "(", also after blanks or a line break, makes a
  // call, now or in the rescan.
  auto argument_set = [&](Frame& f, const PpToken& t, uint32_t tset, const Call& c) {
    if (t.kind != PpTokenKind::Identifier || t.text != c.fm->name() || hide.contains(tset, c.fm)) return tset;
    const Frame saved = f;
    Tok n = frames.next_tok(f);
    while (!n.finished &&
           (is_blank(n.t) || n.t.kind == PpTokenKind::LineContinuation || n.t.kind == PpTokenKind::Newline))
      n = frames.next_tok(f);
    f = saved;
    return n.finished || !n.t.is_punct('(') ? hide.add(tset, c.fm) : tset;
  };

  while (!frames.empty()) {
    Frame& f = frames.top();
    Call* c = !calls.empty() && calls.back().waiting == SIZE_MAX && calls.back().frame == frames.size() - 1
                  ? &calls.back()
                  : nullptr;
    if (c) {
      // Collecting arguments, within this frame only. The plain bytes between
      // the ones that matter here go over in runs rather than token by token.
      {
        // A run also ends before a name (a letter after a byte that could
        // not be in the same token), which may start a call or be the
        // macro's own name.
        const std::string_view src = frames.src(f);
        auto stops = [&](size_t j) {
          const auto b = static_cast<unsigned char>(src[j]);
          if (kArgumentBytes[b]) return true;
          if (!((b >= 'a' && b <= 'z') || (b >= 'A' && b <= 'Z') || b == '_')) return false;
          return j == f.pos || !is_word_byte(src[j - 1]);
        };
        size_t i = f.pos;
        while (i < src.size() && !stops(i)) {
          const uint32_t run_set = frames.set_at(f, static_cast<uint32_t>(i));
          const size_t seg_end = std::min<size_t>(
              f.segment < f.segments_end ? frames.segments()[f.segment].end : src.size(), src.size());
          size_t j = i + 1;
          while (j < seg_end && !stops(j)) ++j;
          c->cur.append(src.substr(i, j - i), run_set);
          i = j;
        }
        f.pos = static_cast<uint32_t>(i);
      }
      Tok k = frames.next_tok(f);
      const PpToken& t = k.t;
      if (k.finished) {
        if (c->cur.ends_in_word()) return common::err(std::string(kRetry));
        c->cur.append_finished(k.piece, pieces[k.piece].size);
        continue;
      }
      if (t.kind == PpTokenKind::Eof)  // a call is read within its line (or replacement)
        return common::err("unterminated argument list invoking macro '" + std::string(c->fm->name()) + "'");
      if (t.kind == PpTokenKind::LineContinuation) continue;
      uint32_t tset = frames.set_at(f, t.start);
      if (t.kind == PpTokenKind::Newline) {
        c->cur.append(" ", tset);
      } else if (t.is_punct('(')) {
        ++c->depth;
        c->cur.append("(", tset);
      } else if (t.is_punct(')')) {
        if (--c->depth == 0) {
          c->args.push_back(c->cur.trimmed());
          auto r = finish_call();
          if (!r) return common::err(r.error());
          if (!*r) return common::err(std::string(kRetry));
          continue;
        }
        c->cur.append(")", tset);
      } else if (t.is_punct(',') && c->depth == 1) {
        if (c->fm->variadic() && c->args.size() == c->fm->param_count()) {
          c->cur.append(",", tset);
        } else {
          c->args.push_back(c->cur.trimmed());
          c->cur = MarkedText();
        }
      } else {
        if (t.kind == PpTokenKind::Identifier && early && !c->cur.ends_in_word() &&
            argument_used(*c->fm, c->args.size())) {
          // A call in the argument is expanded now, when "(" follows.
          const macros::Macro* inner = macros.find(t.text);
          if (inner && (!inner->function() || hide.contains(tset, inner))) inner = nullptr;
          if (inner) {
            const Frame saved = f;
            Tok n = frames.next_tok(f);
            while (!n.finished && is_blank(n.t)) n = frames.next_tok(f);
            if (!n.finished && n.t.is_punct('(')) {
              calls.push_back(Call{inner, tset, frames.size() - 1, true, {}, {}, 1, {}, SIZE_MAX});
              continue;
            }
            f = saved;
          }
        }
        c->cur.append(t.text, argument_set(f, t, tset, *c));
      }
      continue;
    }

    Tok k = frames.next_tok(f);
    const PpToken& tok = k.t;
    if (k.finished) {
      f.out->place(k.piece, pieces[k.piece]);
      continue;
    }
    switch (tok.kind) {
      case PpTokenKind::Eof:
        frames.pop();
        if (!calls.empty() && calls.back().waiting == frames.size()) {
          Call& caller = calls.back();
          const auto id = static_cast<uint32_t>(pieces.size());
          // An expansion placed in an argument always has text after it.
          caller.expanded.close_comment();
          pieces.push_back(std::move(caller.expanded));
          caller.expanded = Piece();
          caller.cur.append_finished(id, pieces.back().size);
          caller.waiting = SIZE_MAX;
        }
        continue;
      case PpTokenKind::Newline: f.out->add('\n'); continue;
      case PpTokenKind::LineContinuation: continue;
      case PpTokenKind::Identifier: break;
      default: put(*f.out, tok); continue;
    }

    uint32_t set = frames.set_at(f, tok.start);
    const macros::Macro* m = macros.find(tok.text);
    if (!m || hide.contains(set, m)) {
      f.out->add(tok.text);
      continue;
    }
    if (!m->function()) {
      // In text lines object-like replacements are inserted as they stand;
      // #if conditions rescan them, as C does, since a name left in one
      // would silently count as 0.
      if (!charge(m->text().size())) return common::err(kTooLarge);
      if (!rescan_objects_) {
        f.out->boundary = true;
        f.out->add(m->text());
        if (const size_t n = trailing_line_comment(m->text())) f.out->opened_comment(n);
        f.out->boundary = true;
        continue;
      }
      const uint32_t repl_set = hide.add(set, m);
      Piece* target = f.out;
      frames.compact_top();
      frames.open(target);
      frames.append(m->text(), repl_set);
      frames.close();
      continue;
    }

    // Only "(" after optional blanks (block comments among them) makes a call.
    Tok next = frames.next_tok(f);
    uint32_t ws_start = tok.end;
    while (!next.finished && is_blank(next.t)) next = frames.next_tok(f);
    // The token after a name that makes no call goes out as it stands; a
    // call expanded early in its place would not have.
    if (next.finished) return common::err(std::string(kRetry));
    if (!next.t.is_punct('(')) {
      std::string_view ws = std::string_view(frames.text()).substr(ws_start, next.t.start - ws_start);
      f.out->add(tok.text);
      f.out->add(ws);
      if (next.t.kind == PpTokenKind::Newline) f.out->add('\n');
      else if (next.t.kind != PpTokenKind::Eof && next.t.kind != PpTokenKind::LineContinuation) put(*f.out, next.t);
      continue;
    }
    calls.push_back(Call{m, set, frames.size() - 1, false, {}, {}, 1, {}, SIZE_MAX});
  }
  return flatten(out, pieces);
}

}  // namespace preprocessor::preprocessor
