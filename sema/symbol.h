// Scoped table of names for the semantic checker.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "ast/types.h"
#include "common/block_list.h"
#include "common/hash.h"
#include "common/short_text.h"
#include "common/result.h"

namespace sema::symbol {

enum class SymbolKind : uint8_t { Variable, Function, Typedef };

// What a name is bound to; the name itself is the table's.
struct Symbol {
  // Held, so that every expression naming the symbol shares it.
  ast::Shared<ast::types::Type> ty;
  // An enumeration constant's value, so array sizes can be folded.
  int64_t value = 0;
  SymbolKind kind = SymbolKind::Variable;
  bool is_constant = false;
  // Declared `static` at file scope (internal linkage).
  bool is_static = false;
  // Declared `register`: its address may not be taken.
  bool is_register = false;
  // An object declared in a block without `extern`: an `extern` declaration
  // in that block would name another object.
  bool no_linkage = false;
  // A typedef of an array whose outermost size is not written (typedef int
  // R[];): its length is unknown, so it cannot be an array's element.
  bool unsized_array = false;
  // A typedef of a function type (typedef int F(void);), which the types
  // here hold as the function's return type.
  bool function_type = false;
};

// A name with its hash, computed once for a lookup that may visit every
// scope.
struct HashedName {
  std::string_view text;
  size_t hash;
  explicit HashedName(std::string_view t) : text(t), hash(common::hash::bytes(t)) {}
};

// Hashes names, taking a HashedName's hash as it stands;
// names are found without building a key string.
struct NameHash : common::hash::Text {
  using Text::operator();
  size_t operator()(const std::string& s) const { return common::hash::bytes(s); }
  size_t operator()(const HashedName& n) const { return n.hash; }
};

struct NameEq {
  using is_transparent = void;
  static std::string_view text(std::string_view s) { return s; }
  static std::string_view text(const HashedName& n) { return n.text; }
  template <typename A, typename B>
  bool operator()(const A& a, const B& b) const {
    return text(a) == text(b);
  }
};

// One table for every open scope: each name maps to its innermost binding,
// which links to the one it hides, so a lookup is one search however deep
// the scopes nest. Closing a scope unlinks the bindings it made. The file
// scope's symbol of a name, kept to the end of the file, lives in the
// name's entry, without the links of an inner binding.
struct SymbolTable {
  SymbolTable();

  void push_scope();
  // Leaves the global scope in place.
  void pop_scope();
  // How many scopes are open, the global one included (never 0).
  size_t depth() const { return marks_.size() + 1; }
  // Fails with "redefinition of '{name}'" when the innermost scope already
  // holds the name; the first symbol then stays.
  common::Result<void, std::string> define(std::string_view name, Symbol sym);
  // The innermost scope's symbol for `name`, made (named, otherwise
  // default) when it has none; the flag says whether it was made.
  std::pair<Symbol*, bool> try_emplace(std::string_view name);
  // Innermost first; null when no scope holds the name.
  const Symbol* lookup(std::string_view name) const;
  // The file scope's symbol for `name`, hidden or not; null when it has none.
  const Symbol* file_scope(std::string_view name) const;
  // Records that `name` has a definition in the file (a body, or an
  // initialized file-scope object), in or out of scope; false when it had
  // one already.
  bool note_definition(std::string_view name);

 private:
  struct Entry;
  // A binding of an inner scope.
  struct Binding {
    Symbol sym;
    size_t depth = 0;
    Binding* hidden = nullptr;  // the outer inner-scope binding of the same name, or null
    Entry* entry = nullptr;     // the table's entry for the name
  };
  // A name ever defined, with its innermost binding (null once the scopes
  // that bound it have closed; entries are never removed). The low half of
  // its hash is kept here rather than in the table, whose slots are then a
  // number each.
  struct Entry {
    common::ShortText name;
    Binding* head = nullptr;  // the innermost inner-scope binding, or null
    Symbol global;            // the file scope's, when `bound`
    uint32_t hash = 0;
    bool defined = false;  // see note_definition
    bool bound = false;
    const Symbol* innermost() const { return head ? &head->sym : bound ? &global : nullptr; }
  };
  // The entry for `name` (hashed as `hash`), made when there is none.
  Entry& entry_for(std::string_view name, size_t hash);
  // The number + 1 of the entry for `name` (hashed as `hash`), or 0.
  uint32_t find(std::string_view name, size_t hash) const;
  // Open addressing over a power-of-two table kept at most half full: a
  // slot holds an entry's number + 1 (0: free).
  std::vector<uint32_t> slots_ = std::vector<uint32_t>(64);
  // In blocks: entries never move, and no room is kept beyond a block.
  common::block_list::BlockList<Entry, 8> entries_;
  // Every open inner-scope binding, outermost first, in blocks that keep
  // symbols in place; the block in use stays from one function to the next.
  common::block_list::BlockList<Binding, 6> bindings_;
  // Per open inner scope, the size of bindings_ when it opened.
  std::vector<size_t> marks_;
};

}  // namespace sema::symbol
