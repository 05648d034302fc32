// Statement nodes of the syntax tree.
#pragma once

#include <cstddef>
#include <iterator>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "ast/box.h"
#include "ast/decl.h"
#include "ast/expr.h"
#include "ast/tagged.h"
#include "common/span.h"

namespace ast::stmt {

struct Stmt;

using BlockItem = std::variant<decl::Declaration, Stmt>;
using ForInit = std::variant<decl::Declaration, expr::Expr>;

// The items of a block, held in chunks of exactly their size that are never
// moved or regrown: one block may hold hundreds of thousands of statements,
// and a growing vector would have its old and new room alive at once. A
// short block is one chunk, one allocation. Defined below, where an item is
// complete.
class BlockItems {
  struct Chunk {
    Chunk* next;
    size_t size;  // items, which follow the header
  };

 public:
  template <typename Item>
  class Iter {
   public:
    using iterator_category = std::forward_iterator_tag;
    using value_type = BlockItem;
    using difference_type = std::ptrdiff_t;
    using pointer = Item*;
    using reference = Item&;
    Iter() = default;
    Item& operator*() const { return reinterpret_cast<Item*>(chunk_ + 1)[i_]; }
    Item* operator->() const { return &**this; }
    Iter& operator++() {
      if (++i_ == chunk_->size) {
        chunk_ = chunk_->next;
        i_ = 0;
      }
      return *this;
    }
    Iter operator++(int) {
      Iter old = *this;
      ++*this;
      return old;
    }
    friend bool operator==(const Iter& a, const Iter& b) { return a.chunk_ == b.chunk_ && a.i_ == b.i_; }
    // At the first item of a chunk, or the end: every item before is in
    // chunks of their own.
    bool starts_chunk() const { return i_ == 0; }

   private:
    friend class BlockItems;
    Iter(Chunk* c) : chunk_(c) {}
    Chunk* chunk_ = nullptr;
    size_t i_ = 0;
  };
  using iterator = Iter<BlockItem>;
  using const_iterator = Iter<const BlockItem>;

  BlockItems() = default;
  BlockItems(const BlockItems& o);
  BlockItems(BlockItems&& o) noexcept : head_(std::exchange(o.head_, nullptr)), tail_(std::exchange(o.tail_, nullptr)) {}
  BlockItems& operator=(const BlockItems& o) {
    if (this != &o) *this = BlockItems(o);
    return *this;
  }
  BlockItems& operator=(BlockItems&& o) noexcept {
    std::swap(head_, o.head_);
    std::swap(tail_, o.tail_);
    return *this;
  }
  ~BlockItems() { clear(); }

  // Moves `items` to the end as one chunk, leaving `items` empty (its room kept).
  void append(std::vector<BlockItem>& items);
  void push_back(BlockItem item);
  void clear();
  // Frees the chunks after the one `kept` is in (all from the first, when
  // `kept` is the end) up to the one `it` starts (or the end), with their
  // items: a walk that is done with the items behind it gives back their
  // memory as it goes, keeping the chunks it still needs. Iterators into
  // the freed chunks are invalid afterwards.
  void release_between(const_iterator kept, const_iterator it);

  bool empty() const { return !head_; }
  size_t size() const;
  iterator begin() { return iterator(head_); }
  iterator end() { return iterator(); }
  const_iterator begin() const { return const_iterator(head_); }
  const_iterator end() const { return const_iterator(); }
  // The i-th item, found by walking the chunks.
  const BlockItem& at(size_t i) const;
  const BlockItem& operator[](size_t i) const { return at(i); }

 private:
  static BlockItem* items_of(Chunk* c) { return reinterpret_cast<BlockItem*>(c + 1); }
  // A chunk with room for `n` items, none made yet, linked in at the end.
  BlockItem* add_chunk(size_t n);

  Chunk* head_ = nullptr;
  Chunk* tail_ = nullptr;
};

struct StmtKind {
  struct Expr { expr::Expr expr; };
  struct Compound { BlockItems items; };
  struct If { expr::Expr cond; Box<Stmt> then_branch; Box<Stmt> else_branch = std::nullopt; };
  struct While { expr::Expr cond; Box<Stmt> body; };
  struct DoWhile { Box<Stmt> body; expr::Expr cond; };
  // The header's parts are boxed: most statements are not loops, and every
  // statement is as large as the largest alternative.
  struct For {
    std::optional<Box<ForInit>> init;
    std::optional<Box<expr::Expr>> cond;
    std::optional<Box<expr::Expr>> step;
    Box<Stmt> body;
  };
  struct Switch { expr::Expr expr; Box<Stmt> body; };
  struct Case { expr::Expr expr; Box<Stmt> body; };
  struct Default { Box<Stmt> body; };
  struct Break {};
  struct Continue {};
  struct Return { std::optional<expr::Expr> value; };
  struct Goto { std::string label; };
  struct Label { std::string name; Box<Stmt> body; };
  struct Empty {};

  std::variant<Expr, Compound, If, While, DoWhile, For, Switch, Case, Default, Break, Continue, Return, Goto, Label,
               Empty>
      v;

  VORN_AST_TAGGED_UNION(StmtKind)
};

struct Stmt {
  StmtKind kind;
  common::span::Span span;
};
// An if (a condition and two boxes) sets the size of a statement, and a
// statement that of a block item; a long function is mostly block items.
static_assert(sizeof(void*) != 8 || (sizeof(Stmt) == 96 && sizeof(BlockItem) == 104));

inline BlockItem* BlockItems::add_chunk(size_t n) {
  static_assert(alignof(BlockItem) <= alignof(Chunk));
  auto* c = static_cast<Chunk*>(::operator new(sizeof(Chunk) + n * sizeof(BlockItem)));
  c->next = nullptr;
  c->size = n;
  (tail_ ? tail_->next : head_) = c;
  tail_ = c;
  return items_of(c);
}

inline void BlockItems::append(std::vector<BlockItem>& items) {
  if (items.empty()) return;
  BlockItem* out = add_chunk(items.size());
  for (auto& item : items) new (out++) BlockItem(std::move(item));
  items.clear();
}

inline void BlockItems::push_back(BlockItem item) { new (add_chunk(1)) BlockItem(std::move(item)); }

inline void BlockItems::clear() {
  for (Chunk* c = head_; c;) {
    BlockItem* items = items_of(c);
    for (size_t i = 0; i < c->size; ++i) items[i].~BlockItem();
    Chunk* next = c->next;
    ::operator delete(c);
    c = next;
  }
  head_ = tail_ = nullptr;
}

inline void BlockItems::release_between(const_iterator kept, const_iterator it) {
  Chunk*& link = kept.chunk_ ? kept.chunk_->next : head_;
  while (link != it.chunk_) {
    Chunk* c = link;
    link = c->next;
    BlockItem* items = items_of(c);
    for (size_t i = 0; i < c->size; ++i) items[i].~BlockItem();
    ::operator delete(c);
  }
  if (!it.chunk_) tail_ = kept.chunk_;
}

// The substatement through which a statement heads a flat chain (the else
// branch of an else-if chain, the statement after a case or default label).
// Inline: every statement freed asks.
inline Box<Stmt>* chain_link(Stmt& s) {
  using K = StmtKind;
  auto& v = s.kind.v;
  switch (v.index()) {
    case common::VariantIndex<K::If, decltype(K::v)>::value: {
      auto& x = *std::get_if<K::If>(&v);
      return x.else_branch ? &x.else_branch : nullptr;
    }
    case common::VariantIndex<K::Case, decltype(K::v)>::value: return &std::get_if<K::Case>(&v)->body;
    case common::VariantIndex<K::Default, decltype(K::v)>::value: return &std::get_if<K::Default>(&v)->body;
    case common::VariantIndex<K::Label, decltype(K::v)>::value: return &std::get_if<K::Label>(&v)->body;
    default: return nullptr;
  }
}

std::string debug(const StmtKind& k);
std::string debug(const Stmt& s);
std::string debug(const BlockItem& item);
std::string debug(const ForInit& init);

}  // namespace ast::stmt
