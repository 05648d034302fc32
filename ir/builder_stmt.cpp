// Statements and switch.
#include "common/undo.h"
#include "ir/builder.h"

#include <unordered_set>

namespace ir::builder {

using namespace ::ir::ir;
using SK = ast::stmt::StmtKind;

namespace {

// Restores the visible locals, enumerators and typedefs when a scope ends
// (on success and on error), undoing only the bindings made inside it.
struct ScopeGuard {
  IrBuilder& b;
  size_t mark;
  size_t enum_mark;
  size_t typedef_mark;
  explicit ScopeGuard(IrBuilder& builder)
      : b(builder),
        mark(builder.local_undo.size()),
        enum_mark(builder.enum_undo.size()),
        typedef_mark(builder.typedef_undo.size()) {
    ++b.open_scopes;
  }
  ~ScopeGuard() {
    common::undo::restore_to(b.locals, b.local_undo, mark);
    common::undo::restore_to(b.enum_constants, b.enum_undo, enum_mark);
    if (b.typedef_undo.size() > typedef_mark) {
      ++b.type_names_version;
      b.type_name_changed();
    }
    common::undo::restore_to(b.typedefs, b.typedef_undo, typedef_mark);
    --b.open_scopes;
  }
  ScopeGuard(const ScopeGuard&) = delete;
  ScopeGuard& operator=(const ScopeGuard&) = delete;
};

}  // namespace

// Opens the block that follows a jump: nothing branches to it.
static void open_after_jump(IrBuilder& b) {
  b.open_block(b.new_label("post_goto"));
  b.current_block_unreachable = true;
}

// Opens the block of a case or default label, falling into it from an open
// block before it.
static void open_label_block(IrBuilder& b, const std::string& label) {
  if (b.block_is_open()) b.jump_to(label);
  b.open_block(label);
}

common::Res<void> IrBuilder::lower_stmt(const ast::stmt::Stmt& top) {
  // An else-if chain and a run of labels are lowered by this loop: an `if`
  // with an else branch goes on to that branch here and leaves its end
  // label on if_ends_, to be placed once the branch is done.
  const common::undo::SizeGuard restore(if_ends_);
  const size_t ends_base = restore.size();
  for (const ast::stmt::Stmt* stmt = &top; stmt;) {
    const auto& k = stmt->kind;
    const ast::stmt::Stmt* next = nullptr;
    if (const auto* s = k.as<SK::If>()) {
      auto c = lower_condition(s->cond);
      if (!c) return common::err(std::move(c).error());
      std::string then_l = new_label("then");
      std::string end_l = new_label("end");
      std::optional<std::string> else_l;
      if (s->else_branch) else_l = new_label("else");
      branch_on(*c, then_l, else_l ? *else_l : end_l);
      open_block(std::move(then_l));
      auto r = lower_stmt(*s->then_branch);
      if (!r) return r;
      if (block_is_open()) jump_to(end_l);
      if (else_l) {
        open_block(std::move(*else_l));
        if_ends_.push_back(std::move(end_l));
        next = s->else_branch.get();
      } else {
        open_block(std::move(end_l));
      }
    } else if (const auto* s = k.as<SK::Case>()) {
      // A case label nested inside another statement of a switch body.
      if (switch_stack.empty())
        return common::err(common::Error::semantic("case label not within a switch statement", stmt->span));
      auto v = eval_const_expr(s->expr);
      if (!v) return common::err(std::move(v).error());
      auto it = switch_stack.back().labels.find(*v);
      if (it != switch_stack.back().labels.end()) open_label_block(*this, it->second);
      next = s->body.get();
    } else if (const auto* s = k.as<SK::Default>()) {
      if (switch_stack.empty())
        return common::err(common::Error::semantic("default label not within a switch statement", stmt->span));
      if (const auto& d = switch_stack.back().default_label) open_label_block(*this, *d);
      next = s->body.get();
    } else if (const auto* s = k.as<SK::Label>()) {
      if (!defined_labels.insert(s->name).second)
        return common::err(common::Error::semantic("duplicate label '" + s->name + "'", stmt->span));
      std::string label = "lbl_" + s->name;
      if (block_is_open()) jump_to(label);
      open_block(label);
      next = s->body.get();
    } else {
      auto r = lower_other_stmt(*stmt);
      if (!r) return r;
    }
    stmt = next;
  }
  while (if_ends_.size() > ends_base) {
    std::string end_l = std::move(if_ends_.back());
    if_ends_.pop_back();
    if (block_is_open()) jump_to(end_l);
    open_block(std::move(end_l));
  }
  return {};
}

common::Res<void> IrBuilder::lower_other_stmt(const ast::stmt::Stmt& stmt) {
  const auto& k = stmt.kind;

  if (const auto* s = k.as<SK::Expr>()) {
    auto r = lower_expr(s->expr);
    if (!r) return common::err(std::move(r).error());
    return {};
  }

  if (const auto* s = k.as<SK::Compound>()) {
    ScopeGuard scope(*this);
    // When statements are freed once lowered, a chunk of items goes once
    // walked too, unless it holds a declaration: what that declares is
    // referred to until the block ends. The last chunk goes with the tree:
    // a short block is all last chunk.
    auto kept = s->items.end();  // the start of the last chunk kept, if any
    auto chunk = s->items.begin();
    bool only_statements = true;
    for (auto it = s->items.begin(); it != s->items.end();) {
      if (const auto* d = std::get_if<ast::decl::Declaration>(&*it)) {
        only_statements = false;
        auto r = lower_declaration(*d);
        if (!r) return r;
      } else {
        const auto& stmt = std::get<ast::stmt::Stmt>(*it);
        auto r = lower_stmt(stmt);
        if (!r) return r;
        if (release_statements_) release_statement(stmt);
      }
      if (!(++it).starts_chunk() || it == s->items.end() || !release_statements_) continue;
      if (only_statements) release_items(s->items, kept, it);
      else kept = chunk;
      chunk = it;
      only_statements = true;
    }
    return {};
  }

  if (const auto* s = k.as<SK::While>()) {
    std::string cond_l = new_label("cond");
    std::string body_l = new_label("body");
    std::string end_l = new_label("end");
    jump_to(cond_l);
    open_block(cond_l);
    auto c = lower_condition(s->cond);
    if (!c) return common::err(std::move(c).error());
    branch_on(*c, body_l, end_l);
    open_block(std::move(body_l));
    loop_stack.emplace_back(end_l, cond_l);
    auto r = lower_stmt(*s->body);
    if (!r) return r;
    loop_stack.pop_back();
    if (block_is_open()) jump_to(cond_l);
    open_block(std::move(end_l));
    return {};
  }

  if (const auto* s = k.as<SK::DoWhile>()) {
    std::string body_l = new_label("do_body");
    std::string cond_l = new_label("do_cond");
    std::string end_l = new_label("do_end");
    jump_to(body_l);
    open_block(body_l);
    loop_stack.emplace_back(end_l, cond_l);
    auto r = lower_stmt(*s->body);
    if (!r) return r;
    loop_stack.pop_back();
    if (block_is_open()) jump_to(cond_l);
    open_block(std::move(cond_l));
    auto c = lower_condition(s->cond);
    if (!c) return common::err(std::move(c).error());
    branch_on(*c, body_l, end_l);
    open_block(std::move(end_l));
    return {};
  }

  if (const auto* s = k.as<SK::For>()) {
    ScopeGuard scope(*this);
    if (s->init) {
      if (const auto* d = std::get_if<ast::decl::Declaration>(&**s->init)) {
        auto r = lower_declaration(*d);
        if (!r) return r;
      } else {
        auto r = lower_expr(std::get<ast::expr::Expr>(**s->init));
        if (!r) return common::err(std::move(r).error());
      }
    }
    std::string cond_l = new_label("cond");
    std::string body_l = new_label("body");
    std::string inc_l = new_label("inc");
    std::string end_l = new_label("end");
    jump_to(cond_l);
    open_block(cond_l);
    if (s->cond) {
      auto c = lower_condition(**s->cond);
      if (!c) return common::err(std::move(c).error());
      branch_on(*c, body_l, end_l);
    } else {
      jump_to(body_l);
    }
    open_block(std::move(body_l));
    loop_stack.emplace_back(end_l, inc_l);
    auto r = lower_stmt(*s->body);
    if (!r) return r;
    loop_stack.pop_back();
    if (block_is_open()) jump_to(inc_l);
    open_block(std::move(inc_l));
    if (s->step) {
      auto st = lower_expr(**s->step);
      if (!st) return common::err(std::move(st).error());
    }
    jump_to(cond_l);
    open_block(std::move(end_l));
    return {};
  }

  if (const auto* s = k.as<SK::Switch>()) {
    // The value is compared in its promoted type.
    auto v = lower_typed(s->expr);
    if (!v) return common::err(std::move(v).error());
    TypedValue value = promote_value(*v);
    std::string end_l = new_label("sw_end");
    SwitchCases cases;
    std::optional<std::string> default_label;
    auto c = collect_switch_cases(*s->body, cases, default_label);
    if (!c) return c;
    // A case constant is converted to the promoted type of the value.
    const unsigned bits = value.ty->is_integer() ? value.ty->int_bits() : 64;
    auto converted = [bits](int64_t cv) { return wrap_int(cv, bits, false); };
    // Two labels for one value (after that conversion: `case 4294967297L`
    // is `case 1` for an int) would leave the second one's block undefined.
    std::unordered_set<int64_t> seen;
    for (const auto& entry : cases)
      if (const int64_t cv = converted(entry.first); !seen.insert(cv).second)
        return common::err(common::Error::semantic("duplicate case value " + std::to_string(cv), stmt.span));
    for (const auto& [case_value, label] : cases) {
      const int64_t cv = converted(case_value);
      Value r = emit_value(InstructionKind::ICmp{CmpPredicate::Eq, *value.ty, value.op, Operand::int_(cv)});
      std::string next_l = new_label("sw_next");
      branch_on(Operand(r), label, next_l);
      open_block(std::move(next_l));
    }
    jump_to(default_label ? *default_label : end_l);

    SwitchContext ctx;
    for (const auto& [case_value, label] : cases) ctx.labels.emplace(case_value, label);  // first one wins
    ctx.default_label = default_label;
    switch_stack.push_back(std::move(ctx));
    loop_stack.emplace_back(end_l, loop_stack.empty() ? std::string() : loop_stack.back().second);
    {
      ScopeGuard scope(*this);
      auto r = lower_switch_body(*s->body, cases, default_label);
      if (!r) return r;
    }
    loop_stack.pop_back();
    switch_stack.pop_back();
    if (block_is_open()) jump_to(end_l);
    open_block(std::move(end_l));
    return {};
  }

  if (k.is<SK::Break>() || k.is<SK::Continue>()) {
    bool is_break = k.is<SK::Break>();
    if (loop_stack.empty() || (!is_break && loop_stack.back().second.empty()))
      return common::err(common::Error::semantic(
          is_break ? "break statement not within loop or switch" : "continue statement not within a loop", stmt.span));
    jump_to(is_break ? loop_stack.back().first : loop_stack.back().second);
    open_after_jump(*this);
    return {};
  }

  if (const auto* s = k.as<SK::Return>()) {
    if (!s->value) {
      terminate(Terminator::Ret{std::nullopt});
    } else {
      bool void_fn = !current_return_type || lower_type(*current_return_type).is<IrType::Void>();
      auto v = void_fn ? lower_expr(*s->value) : lower_expr_to(*s->value, *current_return_type);
      if (!v) return common::err(std::move(v).error());
      if (!void_fn) *v = widen_across_call(*v, lower_type(*current_return_type), is_unsigned_c_type(*current_return_type));
      terminate(Terminator::Ret{*v});
    }
    open_after_jump(*this);
    return {};
  }

  if (const auto* s = k.as<SK::Goto>()) {
    goto_targets.emplace_back(s->label, stmt.span);
    jump_to("lbl_" + s->label);
    open_after_jump(*this);
    return {};
  }

  return {};  // Empty
}

common::Res<void> IrBuilder::collect_switch_cases(const ast::stmt::Stmt& top, SwitchCases& cases,
                                                  std::optional<std::string>& default_label) {
  auto walk = [&](const ast::stmt::Stmt& s) { return collect_switch_cases(s, cases, default_label); };
  // Runs of labels and else-if chains are followed by this loop.
  for (const ast::stmt::Stmt* stmt = &top; stmt;) {
    const auto& k = stmt->kind;
    const ast::stmt::Stmt* next = nullptr;
    if (const auto* s = k.as<SK::Compound>()) {
      for (const auto& item : s->items)
        if (const auto* st = std::get_if<ast::stmt::Stmt>(&item)) {
          auto r = walk(*st);
          if (!r) return r;
        }
    } else if (const auto* s = k.as<SK::Case>()) {
      auto v = eval_const_expr(s->expr);
      if (!v) return common::err(std::move(v).error());
      cases.emplace_back(*v, new_label("case"));
      next = s->body.get();
    } else if (const auto* s = k.as<SK::Default>()) {
      if (default_label)
        return common::err(common::Error::semantic("multiple default labels in one switch", stmt->span));
      default_label = new_label("default");
      next = s->body.get();
    } else if (const auto* s = k.as<SK::If>()) {
      // Labels inside nested statements belong to this switch too; a nested
      // switch keeps its own.
      auto r = walk(*s->then_branch);
      if (!r) return r;
      if (s->else_branch) next = s->else_branch.get();
    } else if (const auto* s = k.as<SK::While>()) {
      next = s->body.get();
    } else if (const auto* s = k.as<SK::DoWhile>()) {
      next = s->body.get();
    } else if (const auto* s = k.as<SK::For>()) {
      next = s->body.get();
    } else if (const auto* s = k.as<SK::Label>()) {
      next = s->body.get();
    }
    stmt = next;
  }
  return {};
}

common::Res<void> IrBuilder::lower_switch_body(const ast::stmt::Stmt& stmt, const SwitchCases& cases,
                                               const std::optional<std::string>& default_label) {
  const auto& k = stmt.kind;
  if (const auto* s = k.as<SK::Compound>()) {
    ScopeGuard scope(*this);
    for (const auto& item : s->items) {
      if (const auto* d = std::get_if<ast::decl::Declaration>(&item)) {
        // Code before the first label never runs: an initializer there goes
        // into a block that nothing reaches (the slot still exists).
        bool has_init = false;
        for (const auto& id : d->init_declarators) has_init = has_init || id.init.has_value();
        if (has_init && !block_is_open()) open_after_jump(*this);
        auto r = lower_declaration(*d);
        if (!r) return r;
      } else {
        auto r = lower_switch_body(std::get<ast::stmt::Stmt>(item), cases, default_label);
        if (!r) return r;
      }
    }
    return {};
  }
  if (k.is<SK::Case>() || k.is<SK::Default>()) {
    // A run of labels in front of one statement, followed by a loop.
    const ast::stmt::Stmt* cur = &stmt;
    for (;;) {
      if (const auto* s = cur->kind.as<SK::Case>()) {
        auto v = eval_const_expr(s->expr);
        if (!v) return common::err(std::move(v).error());
        const auto& labels = switch_stack.back().labels;
        if (auto it = labels.find(*v); it != labels.end()) open_label_block(*this, it->second);
        cur = s->body.get();
      } else if (const auto* s = cur->kind.as<SK::Default>()) {
        if (default_label) open_label_block(*this, *default_label);
        cur = s->body.get();
      } else {
        return lower_switch_body(*cur, cases, default_label);
      }
    }
  }
  // A statement standing where no label leads (before the first case) must
  // not run on the way to the chain's jump: it goes into an unreachable
  // block. A label statement opens its own block.
  if (!k.is<SK::Empty>() && !k.is<SK::Label>() && !block_is_open()) open_after_jump(*this);
  return lower_stmt(stmt);
}

}  // namespace ir::builder
