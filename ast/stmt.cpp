/*
 * Renders statement trees as text and implements copying, counting and indexed access for
 * BlockItems, which keeps its items in a linked list of chunks. Printing goes from a Stmt to its
 * kind and on to nested statements, while expressions and declarations are handed to the debug
 * functions of their own namespaces. A compound statement prints its BlockItems, and those lead
 * back to statements or declarations, so nested blocks recurse.
 */
#include "ast/stmt.h"

#include <stdexcept>

#include "ast/debug_format.h"

namespace ast::stmt {

namespace df = ast::debug_format;

namespace {

std::string s(const Box<Stmt>& b) { return debug(*b); }
// Gives expr::debug a single signature, so that it can be passed by name to df::optional.
std::string e(const expr::Expr& x) { return expr::debug(x); }
std::string opt_e(const std::optional<expr::Expr>& x) { return df::optional(x, e); }
std::string opt_be(const std::optional<Box<expr::Expr>>& x) {
  return df::optional(x, [](const Box<expr::Expr>& b) { return expr::debug(*b); });
}

}  // namespace

// Asks for one chunk with room for all the items, however many chunks the source has, then
// copy-constructs each item in place. An empty source returns before any chunk is requested.
BlockItems::BlockItems(const BlockItems& o) {
  if (o.empty()) return;
  BlockItem* out = add_chunk(o.size());
  for (const auto& item : o) new (out++) BlockItem(item);
}

// Walks the chunks on each call, so the cost grows with their number: chunks of 4 and 3 items give
// 7.
size_t BlockItems::size() const {
  size_t n = 0;
  for (const Chunk* c = head_; c; c = c->next) n += c->size;
  return n;
}

// Takes the size of each chunk passed off the index until it falls inside one. With chunks of 4
// and 3 items, at(5) skips the first and reads index 1 of the second.
const BlockItem& BlockItems::at(size_t i) const {
  for (Chunk* c = head_; c; c = c->next) {
    if (i < c->size) return items_of(c)[i];
    i -= c->size;
  }
  // Reached when the index is not below size(), which includes any index into an empty list.
  throw std::out_of_range("BlockItems::at");
}

std::string debug(const StmtKind& k) {
  using K = StmtKind;
  struct V {
    std::string operator()(const K::Expr& x) const { return "Expr(" + e(x.expr) + ")"; }
    std::string operator()(const K::Compound& x) const {
      return "Compound(" + df::list(x.items, [](const BlockItem& i) { return debug(i); }) + ")";
    }
    std::string operator()(const K::If& x) const {
      return "If { cond: " + e(x.cond) + ", then_branch: " + s(x.then_branch) +
             ", else_branch: " + df::optional(x.else_branch, s) + " }";
    }
    std::string operator()(const K::While& x) const {
      return "While { cond: " + e(x.cond) + ", body: " + s(x.body) + " }";
    }
    std::string operator()(const K::DoWhile& x) const {
      return "DoWhile { body: " + s(x.body) + ", cond: " + e(x.cond) + " }";
    }
    std::string operator()(const K::For& x) const {
      // The init, cond and step clauses are each optional, so "for (;;)" prints with all three
      // absent.
      return "For { init: " + df::optional(x.init, [](const Box<ForInit>& i) { return debug(*i); }) +
             ", cond: " + opt_be(x.cond) + ", step: " + opt_be(x.step) + ", body: " + s(x.body) + " }";
    }
    std::string operator()(const K::Switch& x) const {
      return "Switch { expr: " + e(x.expr) + ", body: " + s(x.body) + " }";
    }
    std::string operator()(const K::Case& x) const {
      return "Case { expr: " + e(x.expr) + ", body: " + s(x.body) + " }";
    }
    std::string operator()(const K::Default& x) const { return "Default(" + s(x.body) + ")"; }
    std::string operator()(const K::Break&) const { return "Break"; }
    std::string operator()(const K::Continue&) const { return "Continue"; }
    std::string operator()(const K::Return& x) const { return "Return(" + opt_e(x.value) + ")"; }
    std::string operator()(const K::Goto& x) const { return "Goto(" + df::quote_str(x.label) + ")"; }
    std::string operator()(const K::Label& x) const {
      return "Label(" + df::quote_str(x.name) + ", " + s(x.body) + ")";
    }
    std::string operator()(const K::Empty&) const { return "Empty"; }
  };
  return std::visit(V{}, k.v);
}

std::string debug(const Stmt& x) { return "Stmt { kind: " + debug(x.kind) + ", span: " + x.span.debug() + " }"; }

std::string debug(const BlockItem& item) {
  if (auto* d = std::get_if<decl::Declaration>(&item)) return "Declaration(" + decl::debug(*d) + ")";
  // std::get throws std::bad_variant_access if the item is not a Stmt, so an added alternative
  // would not be printed as one.
  return "Stmt(" + debug(std::get<Stmt>(item)) + ")";
}

std::string debug(const ForInit& init) {
  if (auto* d = std::get_if<decl::Declaration>(&init)) return "Declaration(" + decl::debug(*d) + ")";
  return "Expr(" + expr::debug(std::get<expr::Expr>(init)) + ")";
}

}  // namespace ast::stmt
