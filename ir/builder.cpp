// IR builder core: primitives, block labels, the translation unit and
// function definitions.
#include "ir/builder.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>

#include "common/heap.h"

namespace ir {

common::Res<ir::Module> lower(const ast::TranslationUnit& unit) {
  builder::IrBuilder b;
  return b.lower_translation_unit(unit);
}

common::Res<ir::Module> lower(ast::TranslationUnit&& unit) {
  builder::IrBuilder b;
  return b.lower_translation_unit(unit, &unit);
}

}  // namespace ir

namespace ir::builder {

using namespace ::ir::ir;

IrBuilder::IrBuilder() = default;

// ---------------------------------------------------------------- primitives

[[noreturn]] static void internal_failure(const char* what) {
  std::fprintf(stderr, "%s\n", what);
  std::abort();
}

Function& IrBuilder::current_function() {
  if (!current_function_index) internal_failure("no current function");
  return module.functions[*current_function_index];
}

BasicBlock& IrBuilder::current_block() {
  Function& f = current_function();
  if (!current_block_index) internal_failure("no current block");
  return f.blocks[*current_block_index];
}

void IrBuilder::no_current_block() { internal_failure("no current block"); }

void IrBuilder::make_room(InstructionList& insts) {
  const size_t have = insts.capacity();
  insts.reserve(big_alloc::grown_room(have, have < 8 ? 8 : have < 32 ? 32 : 2 * have, sizeof(Instruction),
                                      InstructionList::allocator_type::kMapsFrom));
}

// A function of this many blocks is large: the blocks it leaves give back
// their unused room, and its list of blocks grows by half at a time. A
// smaller one keeps its slack, which is gone with it.
static constexpr size_t kLargeFunctionBlocks = 256;

static void room_for_block(Function& f) {
  const size_t have = f.blocks.capacity();
  if (f.blocks.size() == have && have >= kLargeFunctionBlocks)
    f.blocks.reserve(
        big_alloc::grown_room(have, have + have / 2, sizeof(BasicBlock), BlockList::allocator_type::kMapsFrom));
}

// Called for a large function only; makes room for its next block too.
[[gnu::cold, gnu::noinline]] void IrBuilder::leave_block(Function& f) {
  room_for_block(f);
  if (!current_block_index) return;
  // Only short blocks: a long one has little slack for its size, and
  // moving it would hold it twice for a moment.
  InstructionList& insts = f.blocks[*current_block_index].instructions;
  if (insts.capacity() <= 64 && insts.size() < insts.capacity()) insts.shrink_to_fit();
}

std::optional<Value> IrBuilder::emit(InstructionKind&& kind) {
  std::optional<Value> result;
  if (!kind.is<InstructionKind::Store>()) result = Value{next_value++};
  instruction_list(kind.is<InstructionKind::Alloca>()).emplace_back(result, std::move(kind));
  return result;
}

Value IrBuilder::emit_value(InstructionKind&& kind) {
  std::optional<Value> v = emit(std::move(kind));
  if (!v) internal_failure("instruction without a result");
  return *v;
}

void IrBuilder::recycle_blocks(BlockList&& blocks) {
  // A long function's array (kLarge and up) goes back to the system
  // instead; a middling one, mapped or not, serves the functions after it.
  if (blocks.capacity() * sizeof(BasicBlock) >= big_alloc::kLarge || blocks.capacity() <= spare_blocks_.capacity())
    return;
  blocks.clear();
  spare_blocks_ = std::move(blocks);
}

void IrBuilder::terminate(Terminator term) { current_block().terminator = std::move(term); }

size_t IrBuilder::add_block(std::string label) {
  Function& f = current_function();
  room_for_block(f);
  f.blocks.emplace_back(std::move(label), InstructionList{}, std::nullopt);
  return f.blocks.size() - 1;
}

void IrBuilder::open_block(std::string label) {
  Function& f = current_function();
  if (f.blocks.size() >= kLargeFunctionBlocks) [[unlikely]] leave_block(f);
  f.blocks.emplace_back(std::move(label), InstructionList{}, std::nullopt);
  current_block_index = f.blocks.size() - 1;
  current_block_unreachable = false;
}

bool IrBuilder::block_is_open() { return !current_block().terminator.has_value(); }

std::string IrBuilder::new_label(std::string_view prefix) {
  // The label is written into one buffer, the number two digits at a time
  // from its end, and the string made from it in one go: this runs for
  // every block. Prefixes are short words.
  static constexpr char kPairs[] =
      "00010203040506070809101112131415161718192021222324252627282930313233343536373839"
      "40414243444546474849505152535455565758596061626364656667686970717273747576777879"
      "8081828384858687888990919293949596979899";
  char buf[64];
  const size_t head = prefix.size() < 40 ? prefix.size() : 0;
  char* end = buf + sizeof buf;
  char* p = end;
  uint64_t n = label_counter++;
  while (n >= 100) {
    const unsigned d = static_cast<unsigned>(n % 100) * 2;
    n /= 100;
    *--p = kPairs[d + 1];
    *--p = kPairs[d];
  }
  if (n >= 10) {
    *--p = kPairs[n * 2 + 1];
    *--p = kPairs[n * 2];
  } else {
    *--p = static_cast<char>('0' + n);
  }
  if (head == 0) return std::string(prefix) + std::string(p, end);
  p -= head;
  std::memcpy(p, prefix.data(), head);
  return std::string(p, end);
}

void IrBuilder::set_local(const std::string& name, std::optional<LocalVar> var) {
  if (var) {
    bind_local(name, std::move(*var));
    return;
  }
  auto it = locals.find(name);
  if (open_scopes > 0)
    local_undo.emplace_back(name, it == locals.end() ? std::nullopt : std::optional<LocalVar>(it->second));
  if (it != locals.end()) locals.erase(it);
}

LocalVar& IrBuilder::bind_local(const std::string& name, LocalVar&& var) {
  LocalTable::Entry* e = locals.find(name);
  // The binding replaced goes to the undo record as it is.
  if (open_scopes > 0)
    local_undo.emplace_back(name, e ? std::optional<LocalVar>(std::move(e->second)) : std::nullopt);
  if (!e) return locals.insert_new(name, std::move(var))->second;
  e->second = std::move(var);
  return e->second;
}

LocalVar& LocalTable::at(std::string_view name) {
  Entry* e = find(name);
  if (!e) internal_failure("unbound local");
  return e->second;
}

void LocalTable::insert_or_assign(const std::string& name, LocalVar var) {
  if (Entry* e = find(name)) {
    e->second = std::move(var);
    return;
  }
  insert_new(name, std::move(var));
}

LocalTable::Entry* LocalTable::insert_new(const std::string& name, LocalVar&& var) {
  // At most half the slots in use (live or erased) keeps probes short.
  if (2 * (used_ + 1) > slots_.size()) {
    size_t live = 0;
    for (const Slot& s : slots_) live += s.entry != nullptr;
    size_t capacity = 16;
    while (capacity < 4 * (live + 1)) capacity *= 2;
    rehash(capacity);
  }
  Entry* e;
  if (!free_.empty()) {
    e = free_.back();
    free_.pop_back();
    e->first = name;
    e->second = std::move(var);
  } else {
    e = &store_.emplace_back(name, std::move(var));
  }
  const uint64_t h = hash(name);
  const size_t mask = slots_.size() - 1;
  size_t i = h & mask;
  while (slots_[i].entry || slots_[i].erased) i = (i + 1) & mask;
  slots_[i] = Slot{h, e, false};
  ++used_;
  return e;
}

void LocalTable::erase(std::string_view name) {
  if (Entry* e = find(name)) erase(e);
}

void LocalTable::erase(Entry* e) {
  const uint64_t h = hash(e->first);
  const size_t mask = slots_.size() - 1;
  for (size_t i = h & mask;; i = (i + 1) & mask) {
    if (slots_[i].entry == e) {
      slots_[i] = Slot{0, nullptr, true};
      break;
    }
  }
  // A later binding takes the entry over (what it holds is replaced then).
  free_.push_back(e);
}

void LocalTable::clear() {
  for (Slot& s : slots_) s = Slot{};
  used_ = 0;
  free_.clear();
  store_.clear();
}

void LocalTable::rehash(size_t capacity) {
  std::vector<Slot> old = std::move(slots_);
  slots_.assign(capacity, Slot{});
  used_ = 0;
  const size_t mask = capacity - 1;
  for (const Slot& s : old) {
    if (!s.entry) continue;
    size_t i = s.hash & mask;
    while (slots_[i].entry) i = (i + 1) & mask;
    slots_[i] = s;
    ++used_;
  }
}

// Branches are built in the block's terminator itself: the labels are
// copied once and never moved.
void IrBuilder::jump_to(const std::string& label) {
  auto& term = current_block().terminator;
  term.reset();
  term.emplace(Terminator::Br{label});
}

void IrBuilder::branch_on(Operand cond, const std::string& then_label, const std::string& else_label) {
  auto& term = current_block().terminator;
  term.reset();
  term.emplace(Terminator::CondBr{std::move(cond), then_label, else_label});
}

// ---------------------------------------------------------------- functions

// The return type of a definition: the specifier type with the declarator's
// pointer steps, so a function returning a pointer returns all of it.
static ast::types::Type return_c_type(const ast::decl::FunctionDef& def) {
  ast::types::Type t = def.ty;
  for (const auto& step : def.declarator.derived) {
    if (step.is<ast::decl::DerivedDeclarator::Function>()) break;
    if (step.is<ast::decl::DerivedDeclarator::Pointer>()) t = ast::types::Type::pointer_to(std::move(t));
  }
  return t;
}

static common::Res<void> lower_function(IrBuilder& b, const ast::decl::FunctionDef& def) {
  Function f;
  f.name = def.declarator.name ? *def.declarator.name : "unknown";
  ast::types::Type ret_c = return_c_type(def);
  f.return_type = b.lower_type(ret_c);
  f.is_declaration = false;
  if (def.is_static) b.static_functions[f.name] = true;
  f.internal = b.static_functions.count(f.name) != 0;

  // Every parameter gets a slot, unnamed ones too, so that the i-th slot
  // receives the i-th argument. A lone unnamed `void` means no parameters.
  struct Param {
    std::optional<std::string> name;
    IrType ty;
    ast::types::Type c_ty;
  };
  std::vector<Param> params;
  if (const auto* list = def.params()) {
    bool only_void = list->size() == 1 && !(*list)[0].declarator &&
                     b.lower_type((*list)[0].ty).is<IrType::Void>();
    if (!only_void) {
      for (size_t i = 0; i < list->size(); ++i) {
        const auto& p = (*list)[i];
        static const std::vector<ast::decl::DerivedDeclarator> no_steps;
        const auto& steps = p.declarator ? p.declarator->derived : no_steps;
        Param param;
        if (p.declarator && p.declarator->name) param.name = *p.declarator->name;
        auto c_ty = b.param_c_type(p.ty, steps);
        if (!c_ty) return common::err(std::move(c_ty).error());
        param.c_ty = std::move(*c_ty);
        param.ty = b.lower_type(param.c_ty);
        params.push_back(std::move(param));
      }
    }
  }
  // Aggregates are passed in registers or memory by rules the back ends do
  // not implement: refuse them rather than pass garbage.
  auto aggregate = [](const IrType& t) { return t.is<IrType::Struct>() || t.is<IrType::Union>(); };
  bool by_value = aggregate(f.return_type);
  for (const auto& p : params) by_value = by_value || aggregate(p.ty);
  if (by_value)
    return common::err(common::Error::semantic("passing a struct or union by value is not supported", def.span));
  for (size_t i = 0; i < params.size(); ++i) {
    f.params.emplace_back(params[i].name ? *params[i].name : "arg" + std::to_string(i), params[i].ty);
  }
  // The last function's array where there is one; otherwise room for a
  // typical function's blocks, so that few of them move.
  f.blocks = b.take_spare_blocks();
  if (f.blocks.capacity() == 0) f.blocks.reserve(32);
  f.blocks.push_back(BasicBlock{"entry", {}, std::nullopt});

  b.module.functions.push_back(std::move(f));
  b.current_function_index = b.module.functions.size() - 1;
  b.current_block_index = 0;
  b.current_block_unreachable = false;
  b.locals.clear();
  b.next_value = 0;
  b.loop_stack.clear();
  b.defined_labels.clear();
  b.goto_targets.clear();
  b.current_return_type = ret_c;
  b.current_function_name = b.module.functions.back().name;

  for (auto& p : params) {
    Value slot = b.emit_value(InstructionKind::Alloca{p.ty});
    if (p.name) b.bind_local(*p.name, LocalVar{slot, b.keep(std::move(p.ty)), b.keep_c_type(std::move(p.c_ty)), {}});
  }

  auto body = b.lower_stmt(*def.body);
  if (!body) return common::err(std::move(body).error());

  // A goto to a label the function never defines would only fail at link
  // time, against a symbol the user never wrote.
  for (const auto& [name, span] : b.goto_targets)
    if (!b.defined_labels.count(name))
      return common::err(common::Error::semantic("label '" + name + "' used but not defined", span));

  if (b.block_is_open()) b.terminate(Terminator::Ret{Operand::int_(0)});
  b.current_function_index.reset();
  b.current_block_index.reset();
  b.current_return_type.reset();
  b.locals.clear();
  b.type_store.clear();
  b.c_type_store.clear();
  b.uncached_layouts.clear();
  // What was found of a few types serves the functions to come; that of
  // many (most of them stale once other type names are defined) goes, so
  // that the tables do not grow with the file.
  if (b.layout_cache.size() > IrBuilder::kKeptTypes) {
    b.layout_cache.clear();
    b.last_layout_ = nullptr;
  }
  if (b.bodies_fitting.size() > IrBuilder::kKeptTypes) b.bodies_fitting.clear();
  // A lowered type whose member list nothing else holds any more (a type
  // local to a function just done) cannot be met again. The others stay:
  // lowering them again from the top would walk every type they reach.
  if (b.lowered_tags.size() > 2 * b.lowered_tags_kept) {
    std::erase_if(b.lowered_tags, [](const auto& entry) { return entry.second.fields.alone(); });
    b.lowered_tags_kept = std::max(b.lowered_tags.size(), IrBuilder::kKeptTypes);
  }
  return {};
}

common::Res<Module> IrBuilder::lower_translation_unit(const ast::TranslationUnit& unit) {
  return lower_translation_unit(unit, nullptr);
}

common::Res<Module> IrBuilder::lower_translation_unit(const ast::TranslationUnit& unit, ast::TranslationUnit* owned) {
  for (size_t i = 0; i < unit.decls.size(); ++i) {
    const auto& ext = unit.decls[i];
    const bool is_function = std::holds_alternative<ast::decl::FunctionDef>(ext);
    auto r = lower_external_decl(ext, owned && is_function);
    if (!r) return common::err(std::move(r).error());
    // The whole module stays: blocks give back the room they were built with.
    if (is_function) {
      Function& f = module.functions.back();
      for (BasicBlock& block : f.blocks) block.instructions.shrink_to_fit();
      f.blocks.shrink_to_fit();
    }
    if (owned && is_function) ast::decl::FunctionDef released = std::move(std::get<ast::decl::FunctionDef>(owned->decls[i]));
  }
  return finish();
}

common::Res<void> IrBuilder::lower_external_decl(const ast::ExternalDecl& ext, bool released_after) {
  common::Res<void> r;
  if (const auto* def = std::get_if<ast::decl::FunctionDef>(&ext)) {
    release_statements_ = released_after;
    released_chunks_ = 0;
    r = lower_function(*this, *def);
    release_statements_ = false;
  }
  else if (const auto* decl = std::get_if<ast::decl::Declaration>(&ext)) r = lower_global_declaration(*decl);
  // Nothing refers into a released tree any more but the memo, whose keys
  // could otherwise match nodes allocated later at the same place.
  if (released_after) static_type_memo.clear();
  return r;
}

void IrBuilder::release_items(const ast::stmt::BlockItems& items, ast::stmt::BlockItems::const_iterator kept,
                              ast::stmt::BlockItems::const_iterator it) {
  // Handed over like the statements (see release_statement).
  const_cast<ast::stmt::BlockItems&>(items).release_between(kept, it);
  // The IR grows in arrays of its own, which the heap's freed memory cannot
  // serve: the areas of the heap this leaves wholly empty go back to the
  // system.
  if (++released_chunks_ % kGiveBackEvery == 0) common::heap::give_back();
}

void IrBuilder::release_statement(const ast::stmt::Stmt& stmt) {
  // The tree belongs to the caller, who handed it over to be freed (see
  // lower_external_decl): it is not const, only seen through const here.
  const_cast<ast::stmt::Stmt&>(stmt).kind.v.emplace<ast::stmt::StmtKind::Empty>();
  // The memo's keys could otherwise match nodes allocated later at the same
  // place; a large table is freed rather than swept each time.
  if (static_type_memo.empty()) return;
  if (static_type_memo.bucket_count() > 1024) static_type_memo = {};
  else static_type_memo.clear();
}

void IrBuilder::release_operands(const ast::expr::Expr& link, const ast::expr::Expr& next) {
  // Lowering an arithmetic operator looks at its operands only until its
  // value is made; the next one, if arithmetic too, takes that value and
  // looks no further down. The tree was handed over (see
  // release_statement): it is not const, only seen through const here.
  const auto* op = link.kind.as<ast::expr::ExprKind::Binary>();
  if (!op || !lowers_link_first(next) || !next.kind.is<ast::expr::ExprKind::Binary>()) return;
  auto& freed = const_cast<ast::expr::ExprKind::Binary&>(*op);
  freed.left = std::nullopt;
  freed.right = std::nullopt;
}

Module IrBuilder::finish() {
  // A file-scope array left without a size (int a[];) has one element.
  for (auto& g : module.globals)
    if (auto* arr = g.ty.as<IrType::Array>(); arr && arr->count == 0) {
      arr->count = 1;
      globals[g.name].ty = g.ty;
    }
  Module out = std::move(module);
  module = Module{};
  return out;
}

}  // namespace ir::builder
