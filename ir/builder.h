// IR builder: lowers the checked syntax tree to an IR module.
//
// One IrBuilder lives for one call of ir::lower. Its member functions are
// spread over several files:
//   builder.cpp        core primitives, labels, translation unit, functions
//   builder_types.cpp  type lowering and member layout queries
//   builder_stmt.cpp   statements and switch
//   builder_decl.cpp   declarations, initializers, constant expressions
//   builder_expr.cpp, builder_lvalue.cpp, builder_logical.cpp,
//   builder_assign.cpp, builder_convert.cpp   expressions
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <variant>
#include <vector>

#include "ast/ast.h"
#include "common/error.h"
#include "common/hash.h"
#include "ir/ir.h"

namespace ir {

common::Res<ir::Module> lower(const ast::TranslationUnit& unit);
// The same, dropping each function's syntax tree as soon as it is lowered, so
// that the tree and the IR never take their full size together. The unit is
// left with its declarations but without function definitions' contents.
common::Res<ir::Module> lower(ast::TranslationUnit&& unit);

}  // namespace ir

namespace ir::builder {

// The IR types that hold nothing (Void to F64), one shared instance each,
// indexed by tag.
inline const ir::IrType kPlainTypes[8] = {
    ir::IrType::Void{}, ir::IrType::I1{},  ir::IrType::I8{},  ir::IrType::I16{},
    ir::IrType::I32{},  ir::IrType::I64{}, ir::IrType::F32{}, ir::IrType::F64{}};

// A borrowed IR type. Lowering passes types around with every value, and a
// pointer or struct IrType allocates on each copy; this costs a pointer
// copy instead. It points at one of kPlainTypes, or at a type that outlives
// the expression being lowered (a local's or global's entry, or the
// builder's store of made types, IrBuilder::keep).
class TyRef {
 public:
  TyRef() : t_(&kPlainTypes[0]) {}
  template <typename T, typename = std::enable_if_t<(ir::IrType::tag_of<T>() < 8)>>
  TyRef(T) : t_(&kPlainTypes[ir::IrType::tag_of<T>()]) {}
  // A type whose storage outlives every use of the reference.
  static TyRef of(const ir::IrType& t) { return TyRef(&t); }
  // The shared instance when `t` holds nothing, else nothing.
  static std::optional<TyRef> plain(const ir::IrType& t) {
    if (t.tag() < 8) return TyRef(&kPlainTypes[t.tag()]);
    return std::nullopt;
  }

  const ir::IrType& operator*() const { return *t_; }
  const ir::IrType* operator->() const { return t_; }
  operator const ir::IrType&() const { return *t_; }

 private:
  explicit TyRef(const ir::IrType* t) : t_(t) {}
  const ir::IrType* t_;
};

// A variable visible by name inside a function: the address of its storage
// (an Alloca for ordinary locals and parameters; the global's address for a
// `static` local) and its IR type.
// Its types are borrowed from stores that the builder keeps until the
// function is done, so that binding and unbinding copy no type.
struct LocalVar {
  ir::Value slot;
  TyRef ty;
  // The C type as declared (typedef names resolved where known); null when
  // the variable was bound without one.
  const ast::types::Type* c_ty = nullptr;
  // For a `static` local: the name of the global that holds it.
  std::string static_symbol;
};

// A table by name that a name of the syntax tree (a std::string_view, a
// common::ShortText) looks up as it is, without a std::string made for it.
template <typename V>
using NameMap = std::unordered_map<std::string, V, common::hash::Text, std::equal_to<>>;

// The locals visible by name. Names are short and looked up at every use,
// so the table hashes a name once, probes a flat array of
// (hash, entry) slots and compares the bytes only on a matching hash.
// Entries never move while bound, so a LocalVar may be referred to while an
// expression is lowered. find() gives nullptr (end()) for an unbound name.
class LocalTable {
 public:
  struct Entry {
    std::string first;
    LocalVar second;
  };

  Entry* find(std::string_view name) {
    if (slots_.empty()) return nullptr;
    const uint64_t h = hash(name);
    const size_t mask = slots_.size() - 1;
    for (size_t i = h & mask;; i = (i + 1) & mask) {
      const Slot& s = slots_[i];
      if (s.entry) {
        if (s.hash == h && s.entry->first == name) return s.entry;
      } else if (!s.erased) {
        return nullptr;
      }
    }
  }
  Entry* end() const { return nullptr; }
  size_t count(std::string_view name) { return find(name) ? 1 : 0; }
  // The variable bound to `name`, which must be bound.
  LocalVar& at(std::string_view name);
  // Binds `name` (replacing any binding).
  void insert_or_assign(const std::string& name, LocalVar var);
  // Binds `name`, which is not bound; gives its entry.
  Entry* insert_new(const std::string& name, LocalVar&& var);
  void erase(std::string_view name);
  void erase(Entry* e);
  void clear();

 private:
  struct Slot {
    uint64_t hash = 0;
    Entry* entry = nullptr;  // nullptr: empty, or erased
    bool erased = false;     // keeps probing going past an erased entry
  };
  static uint64_t hash(std::string_view s) { return common::hash::bytes(s); }
  void rehash(size_t capacity);

  std::vector<Slot> slots_;
  size_t used_ = 0;  // slots that are not empty (live or erased)
  std::deque<Entry> store_;
  std::vector<Entry*> free_;
};

// Where a named member of a struct or union lies.
struct FieldInfo {
  ir::IrType ty;  // I32 for a bit-field (its 32-bit unit)
  uint64_t offset = 0;  // byte offset from the start of the object
  // (bit offset within the unit, bit width) for a bit-field.
  std::optional<std::pair<uint8_t, uint8_t>> bitfield;
  bool is_signed = false;  // the member's declared integer type is signed
  bool is_bool = false;    // a _Bool bit-field: a value stored is 0 or 1
};

// Constant conversions, shared by expression lowering and the evaluation of
// constant expressions so that both give what the generated code computes.
// `x` held in `bits` bits (1 to 64), read back as signed or unsigned.
int64_t wrap_int(int64_t x, unsigned bits, bool is_unsigned);
// A floating value converted to an integer of `bits` bits (8 to 64), toward
// zero. Values outside the target's range (undefined in C) take the low bits
// of the most negative 64-bit value, as a 64-bit hardware conversion gives,
// instead of undefined behaviour in the compiler.
int64_t float_to_int(double f, unsigned bits, bool is_unsigned);

// The cases of one switch statement: (value, block label) in source order.
using SwitchCases = std::vector<std::pair<int64_t, std::string>>;

// Whether K is one of the instruction kinds (not InstructionKind itself).
template <typename K, typename V = ir::InstructionKind::Variant>
struct IsKindAlternative;
template <typename K, typename... Ts>
struct IsKindAlternative<K, std::variant<Ts...>>
    : std::bool_constant<(std::is_same_v<std::decay_t<K>, Ts> || ...)> {};

class IrBuilder {
 public:
  IrBuilder();

  // Lowers the whole unit; the module is moved out of the builder.
  common::Res<ir::Module> lower_translation_unit(const ast::TranslationUnit& unit);
  // Lowers `unit`; when `owned` is the same unit, each function definition is
  // released once lowered.
  common::Res<ir::Module> lower_translation_unit(const ast::TranslationUnit& unit, ast::TranslationUnit* owned);
  // The same a declaration at a time, for a caller that hands over the unit
  // piece by piece: lowers one file-scope declaration (a function definition
  // becomes the last of module.functions, which the caller may take away),
  // then finish() completes the module's globals and moves the module out.
  // `released_after` says that the declaration's tree is freed once lowered:
  // the caller owns it (it is not const) and reads nothing of it meanwhile,
  // so each statement of a function body is freed as soon as its IR is made.
  common::Res<void> lower_external_decl(const ast::ExternalDecl& ext, bool released_after);
  // Whether the function just lowered, its tree released, was long enough
  // that the heap was asked to give back what its statements left: its
  // caller asks again once the rest of the tree is freed.
  bool gave_back_memory() const { return released_chunks_ >= kGiveBackEvery; }
  ir::Module finish();
  // Takes back the block list of a function its caller took from the
  // module and is done with: the next function's blocks go in its array.
  // Lists grown anew for every function would leave behind arrays of each
  // size they passed through, each kept by the heap for its size alone.
  void recycle_blocks(ir::BlockList&& blocks);
  // The array recycle_blocks kept, empty (or none), taken away.
  ir::BlockList take_spare_blocks() { return std::exchange(spare_blocks_, {}); }

  // ---- Core primitives (builder.cpp) ----
  // Appends an instruction to the current block; every kind but Store gets
  // the next value number.
  // Taken by reference so that the kind is moved once, into its place.
  std::optional<ir::Value> emit(ir::InstructionKind&& kind);
  // Like emit, for kinds that always produce a value.
  ir::Value emit_value(ir::InstructionKind&& kind);
  // The same for one alternative, built straight into the instruction's
  // place without an InstructionKind in between.
  template <typename K, typename = std::enable_if_t<IsKindAlternative<K>::value>>
  std::optional<ir::Value> emit(K&& kind) {
    using Kind = std::decay_t<K>;
    std::optional<ir::Value> result;
    if constexpr (!std::is_same_v<Kind, ir::InstructionKind::Store>) result = ir::Value{next_value++};
    instruction_list(std::is_same_v<Kind, ir::InstructionKind::Alloca>).emplace_back(result, std::forward<K>(kind));
    return result;
  }
  template <typename K, typename = std::enable_if_t<IsKindAlternative<K>::value &&
                                                    !std::is_same_v<std::decay_t<K>, ir::InstructionKind::Store>>>
  ir::Value emit_value(K&& kind) {
    ir::Value result{next_value++};
    instruction_list(std::is_same_v<std::decay_t<K>, ir::InstructionKind::Alloca>)
        .emplace_back(result, std::forward<K>(kind));
    return result;
  }
  // The instruction list the next instruction goes to: the current block's,
  // or the entry block's for a slot made in a block nothing reaches; with
  // room made for it. Inline: it runs for every instruction.
  ir::InstructionList& instruction_list(bool is_alloca) {
    if (!current_function_index || !current_block_index) no_current_block();
    // A slot made in a block that nothing reaches (after a jump) would vanish
    // with that block while later labelled code still uses it: keep it in the
    // entry block instead.
    size_t target = current_block_unreachable && is_alloca ? 0 : *current_block_index;
    auto& insts = module.functions[*current_function_index].blocks[target].instructions;
    if (insts.size() == insts.capacity()) make_room(insts);
    return insts;
  }
  [[noreturn]] static void no_current_block();
  // Blocks are short: room for 8 holds most of them without the slack
  // of a deeper first reserve (an instruction is 128 bytes); a longer one
  // goes to 32 in one step, not two, then grows by doubling.
  static void make_room(ir::InstructionList& insts);
  // Called as the current block is left for another.
  void leave_block(ir::Function& f);
  // Sets (or replaces) the current block's terminator.
  void terminate(ir::Terminator term);
  // Appends an empty block to the current function; returns its index.
  size_t add_block(std::string label);
  ir::BasicBlock& current_block();
  // Adds a block and makes it current.
  void open_block(std::string label);
  // Whether the current block still lacks a terminator.
  bool block_is_open();
  // "prefix" followed by the next number of label_counter.
  std::string new_label(std::string_view prefix);
  // Terminates the current block with a Br to `label`.
  void jump_to(const std::string& label);
  // Terminates the current block with a CondBr.
  void branch_on(ir::Operand cond, const std::string& then_label, const std::string& else_label);
  // The function being lowered.
  ir::Function& current_function();

  // ---- Type lowering and member layout (builder_types.cpp) ----
  ir::IrType lower_type(const ast::types::Type& ty);
  // lower_type of a type written in the source: "type too large" at `span`
  // when its size, or that of a type inside it, does not fit in 63 bits.
  common::Res<ir::IrType> lower_written_type(const ast::types::Type& ty, common::span::Span span);
  // The C type of a parameter: its outermost array step becomes a pointer;
  // an inner array size must be a constant.
  common::Res<ast::types::Type> param_c_type(const ast::types::Type& ty,
                                             const std::vector<ast::decl::DerivedDeclarator>& derived);
  // The IR type of a parameter: the lowered param_c_type.
  common::Res<ir::IrType> build_param_type(const ast::types::Type& ty,
                                           const std::vector<ast::decl::DerivedDeclarator>& derived);
  // The IR type of a declared object: pointer steps, then array steps from the
  // last to the first; array sizes are constant expressions (an error for one
  // that is not). An array step without a size gives count 0.
  common::Res<ir::IrType> declarator_type(const ast::types::Type& base,
                                                const std::vector<ast::decl::DerivedDeclarator>& derived);
  // The same, as a syntax-tree type (typedef names keep the C type they name).
  common::Res<ast::types::Type> declarator_ast_type(const ast::types::Type& base,
                                                    const std::vector<ast::decl::DerivedDeclarator>& derived);
  // Follows typedef names (registered in `typedefs`) to the type named.
  const ast::types::Type& resolve_typedef(const ast::types::Type& ty) {
    return ty.kind.is<ast::types::TypeKind::TypedefName>() ? resolve_typedef_name(ty) : ty;
  }
  const ast::types::Type& resolve_typedef_name(const ast::types::Type& ty);
  // Whether initializing an object of type `ty` from `e` makes a pointer
  // from a floating value or the other way round: C has no such
  // conversion, and the bits would be taken as they are.
  bool pointer_float_mix(const ast::expr::Expr& e, const ir::IrType& ty);
  std::optional<FieldInfo> struct_field_offset(const ast::types::Type& ty, std::string_view name);
  // The same, kept by the builder: valid while no type name changes (for
  // the whole of an expression, say) and for the rest of the function.
  const FieldInfo* find_field(const ast::types::Type& ty, std::string_view name);
  ir::IrType get_index_element_type(const ast::expr::Expr& array_expr);
  uint64_t get_index_element_size(const ast::expr::Expr& array_expr);
  // The size `sizeof` gives for an expression, which is not evaluated. A
  // name and an element are sized by the builder's own types: the
  // checker's lack the length of an array whose size it cannot fold.
  uint64_t sizeof_operand(const ast::expr::Expr& x);
  ir::IrType get_deref_element_type(const ast::expr::Expr& ptr_expr);
  // Size of what a value of the recorded type points to (1 when the type is
  // absent or not a pointer).
  uint64_t get_pointer_element_size(const ast::Shared<ast::types::Type>& ty);
  // The member list of a struct or union type (its own, else its tag's).
  const std::vector<ast::types::StructField>* struct_members(const ast::types::Type& ty);
  // The same, as the holder of the list (null when there is none).
  const ast::Shared<std::vector<ast::types::StructField>>* struct_body(const ast::types::Type& ty);

  // ---- Statements and switch (builder_stmt.cpp) ----
  common::Res<void> lower_stmt(const ast::stmt::Stmt& stmt);
  // A statement that heads no chain (see lower_stmt).
  common::Res<void> lower_other_stmt(const ast::stmt::Stmt& stmt);
  // End labels of the if statements whose else branch is being lowered.
  std::vector<std::string> if_ends_;
  common::Res<void> collect_switch_cases(const ast::stmt::Stmt& stmt, SwitchCases& cases,
                                         std::optional<std::string>& default_label);
  common::Res<void> lower_switch_body(const ast::stmt::Stmt& stmt, const SwitchCases& cases,
                                      const std::optional<std::string>& default_label);

  // ---- Declarations and initializers (builder_decl.cpp) ----
  common::Res<void> lower_declaration(const ast::decl::Declaration& decl);
  common::Res<void> lower_initializer_to(const ast::expr::InitializerValue& init, const ir::IrType& ty,
                                         ir::Operand addr);
  // The value of a case label's integer constant expression; division by
  // zero and a form that is not an integer constant are errors.
  common::Res<int64_t> eval_const_expr(const ast::expr::Expr& expr);
  // File-scope declarations (enumerators, tags, typedefs, globals).
  common::Res<void> lower_global_declaration(const ast::decl::Declaration& decl);
  // Registers enumerators and struct/union tags of a specifier type.
  void register_type_names(const ast::types::Type& ty);
  // Copies `size` bytes from `src` to `dst` in 8/4/2/1-byte pieces (by a
  // call of memcpy above 64 bytes).
  void copy_bytes(ir::Operand dst, ir::Operand src, uint64_t size);
  // Stores zero over `size` bytes at `dst` in 8/4/2/1-byte pieces (by a
  // call of memset above 64 bytes).
  void zero_bytes(ir::Operand dst, uint64_t size);
  // `base` plus a byte offset (base itself when the offset is 0).
  ir::Operand offset_addr(ir::Operand base, uint64_t offset);

  // ---- Internals of declarations and constants (builder_decl.cpp) ----
  // A compile-time constant: an integer of a given width and signedness, or
  // a floating value.
  struct ConstValue {
    bool is_float = false;
    double f = 0.0;
    int64_t i = 0;
    unsigned bits = 32;
    bool is_unsigned = false;
  };
  // The value of a constant expression, or nothing for a form that is not
  // constant; division by zero is an error.
  common::Res<std::optional<ConstValue>> try_eval_const(const ast::expr::Expr& expr);
  common::Res<std::optional<ConstValue>> try_eval_conditional(const ast::expr::Expr& expr);
  std::optional<ConstValue> recorded_const(const ast::expr::Expr& expr, std::optional<ConstValue> out);
  // Left operands of a binary chain folded ahead, innermost first (see
  // try_eval_const).
  std::vector<std::pair<const ast::expr::Expr*, std::optional<ConstValue>>> folded_links_;
  // An array size: a non-negative integer constant expression.
  common::Res<uint64_t> eval_array_size(const ast::expr::Expr& size);
  // Layout of every member of a struct or union type, one entry per member
  // in list order (empty when the type has no members).
  std::vector<FieldInfo> member_layout(const ast::types::Type& ty);
  // Emits into the entry block of the current function.
  ir::Value emit_in_entry(ir::InstructionKind&& kind);
  // Stores an initializer into the object of C type `cty` (may be null:
  // then only the IR type is known) at `addr`.
  common::Res<void> init_object(const ast::expr::InitializerValue& init, const ir::IrType& ty,
                                const ast::types::Type* cty, ir::Operand addr);

  // ---- Global initializers (builder_global_init.cpp) ----
  // The initial value of a global of C type `cty`: a scalar constant, or
  // (aggregates, addresses) its bytes piece by piece. A value that is not
  // constant is an error naming `name`. `symbol` is the global's own name
  // (a `static` local's differs from its C name), which its initializer may
  // take the address of.
  struct GlobalInit {
    std::optional<ir::Constant> scalar;
    std::vector<ir::InitPiece> data;
  };
  common::Res<GlobalInit> lower_global_init(const std::string& name, const std::string& symbol,
                                            const ast::types::Type& cty, const ast::expr::InitializerValue& init);
  // A scalar constant converted to the type `cty` (builder_decl.cpp).
  common::Res<std::optional<ir::Constant>> scalar_global_init(const std::string& name,
                                                                    const ast::types::Type& cty,
                                                                    const ast::expr::InitializerValue& init);

  // ---- State ----
  std::optional<size_t> current_function_index;
  std::optional<size_t> current_block_index;
  ir::Module module;
  // (break label, continue label), innermost last; a switch outside any
  // loop has no continue label.
  std::vector<std::pair<std::string, std::string>> loop_stack;
  // C labels of the current function: defined ones, and every goto target
  // with the goto's place, checked when the function ends.
  std::unordered_set<std::string> defined_labels;
  std::vector<std::pair<std::string, common::span::Span>> goto_targets;
  LocalTable locals;
  // What is known of each file-scope object by name: one record, since the
  // table lasts the whole file.
  struct GlobalInfo {
    ir::IrType ty;
    ast::types::Type c_type;  // as declared
    // Index in module.globals when it has storage, else kNoStorage.
    size_t index = kNoStorage;
    bool initialized = false;  // its global has its initializer already
    bool internal = false;     // some file-scope declaration made it static
    static constexpr size_t kNoStorage = ~size_t{0};
  };
  NameMap<GlobalInfo> globals;
  NameMap<int64_t> enum_constants;
  std::unordered_map<std::string, ast::Shared<std::vector<ast::types::StructField>>> struct_defs;
  // Each typedef name's type, lowered and as the C type it names (for
  // member lookups through typedefs): one record, as the table lasts the
  // whole file.
  struct TypedefInfo {
    ir::IrType ty;
    ast::types::Type c_type;
  };
  NameMap<TypedefInfo> typedefs;
  // What enumerators and typedefs declared in open block scopes replaced,
  // innermost last, to come back when their block ends: a name declared in
  // a block hides an outer one only there. An enumerator with no outer
  // namesake goes with its block; a typedef without one stays registered.
  std::vector<std::pair<std::string, std::optional<int64_t>>> enum_undo;
  std::vector<std::pair<std::string, std::optional<TypedefInfo>>> typedef_undo;
  // Changes whenever struct_defs or typedefs do: a member
  // layout computed under another value may be stale.
  uint64_t type_names_version = 0;
  // Member layouts with a name index, by member list. Each entry holds its
  // list, so no other list can take the same address while it is cached.
  struct CachedLayout {
    ast::Shared<std::vector<ast::types::StructField>> fields;
    uint64_t version = 0;
    std::vector<FieldInfo> layout;
    // The named members with their index in `layout`, in order; and, for a
    // type with more than kScannedMembers of them, name to index (the first
    // member of that name).
    std::vector<std::pair<std::string_view, size_t>> names;
    std::unordered_map<std::string_view, size_t> by_name;
  };
  static constexpr size_t kScannedMembers = 8;
  // How many types' entries of layout_cache and bodies_fitting may outlast
  // a function.
  static constexpr size_t kKeptTypes = 64;
  std::unordered_map<const std::vector<ast::types::StructField>*, CachedLayout> layout_cache;
  // The entry of layout_cache found last (null before the first).
  CachedLayout* last_layout_ = nullptr;
  // Struct and union bodies written in declarations and found to fit, with
  // the type_names_version they were checked under; each entry holds its
  // list, so no other list can take the same address.
  std::unordered_map<const std::vector<ast::types::StructField>*,
                     std::pair<ast::Shared<std::vector<ast::types::StructField>>, uint64_t>>
      bodies_fitting;
  // Layouts found while tags are being lowered, which the cache does not
  // keep; held until the function is done, like the cached ones.
  std::deque<CachedLayout> uncached_layouts;
  // Binds a local name, or unbinds it given nothing. Inside a block scope the
  // old binding is recorded first, to come back when the block ends.
  void set_local(const std::string& name, std::optional<LocalVar> var);
  // set_local with a variable; gives the binding made.
  LocalVar& bind_local(const std::string& name, LocalVar&& var);
  // What set_local replaced in the open block scopes, innermost last.
  std::vector<std::pair<std::string, std::optional<LocalVar>>> local_undo;
  size_t open_scopes = 0;
  uint64_t next_value = 0;
  uint64_t label_counter = 0;
  uint64_t string_counter = 0;

  // Struct/union tags being lowered right now: a pointer reaching one of
  // them again gets an opaque pointee, so recursive types terminate.
  // A short stack (nesting depth), searched in place: marking a tag costs
  // no allocation. The names are the lowered types' own.
  std::vector<std::string_view> tags_in_progress;
  // Struct and union types lowered whole, by member list (its address, and
  // 1 for a union). Only a type whose lowering cut no tag but those it
  // marked below itself is kept: nothing it reaches leads back to it or to
  // a tag met on the way to it, so it lowers the same wherever it is met,
  // and lowering a chain or a web of such types takes each once. Each
  // entry holds its list, so no other list can take the same address.
  struct LoweredTag {
    ast::Shared<std::vector<ast::types::StructField>> fields;
    ir::IrType ty;
  };
  std::unordered_map<uintptr_t, LoweredTag> lowered_tags;
  // The size of lowered_tags after its last trim (see lower_function).
  size_t lowered_tags_kept = kKeptTypes;
  // lower_type calls under way, and how many may be: a chain of struct
  // types through pointers lowered afresh (after a type name changed) is
  // walked one call per pointer, and past this depth a pointer gets an
  // opaque pointee, which keeps every size and offset.
  size_t lowering_depth = 0;
  static constexpr size_t kMaxLoweringDepth = 4096;
  // Tags and typedef names lower_type looked up and did not find: their
  // later definition changes what met them, as does any redefinition.
  std::unordered_set<std::string> lowering_misses;
  // One past the lowest place in tags_in_progress where a tag was found
  // again (and cut) within the lowering under way, 0 once a pointer was cut
  // for depth, SIZE_MAX for neither.
  size_t lowest_cut = SIZE_MAX;
  // A tag's name among lowering_misses, apart from typedef names.
  static std::string tag_key(std::string_view tag) { return "struct " + std::string(tag); }
  // Forgets lowered_tags once a name a lowering may have met changes.
  void type_name_changed() {
    lowered_tags.clear();
    lowering_misses.clear();
  }
  // A tag (its tag_key) or typedef name given a meaning, a new one or
  // another.
  void type_name_registered(const std::string& name, bool replaced) {
    if (replaced || (!lowering_misses.empty() && lowering_misses.count(name))) type_name_changed();
  }
  // C return type of the function being lowered.
  std::optional<ast::types::Type> current_return_type;
  // Name of the function being lowered (for names of `static` locals).
  std::string current_function_name;
  // Suffix that keeps the globals made for `static` locals unique.
  uint64_t static_local_counter = 0;
  // The functions a file-scope declaration made static: a definition
  // without `static` after such a prototype is internal too, as in C.
  NameMap<bool> static_functions;
  // The switch statements whose bodies are being lowered, innermost last:
  // case value to the label of its first case, and the default label. A
  // `case` anywhere in a body (inside ifs, loops, blocks) finds its block here.
  struct SwitchContext {
    std::unordered_map<int64_t, std::string> labels;
    std::optional<std::string> default_label;
  };
  std::vector<SwitchContext> switch_stack;
  // True while the current block is one opened after a jump and not yet
  // reachable: an Alloca emitted there goes to the entry block instead, so
  // the slot survives removal of the unreachable block.
  bool current_block_unreachable = false;

  // Expression lowering (builder_expr.cpp, builder_lvalue.cpp, builder_logical.cpp, builder_assign.cpp, builder_convert.cpp)
  common::Res<ir::Operand> lower_expr(const ast::expr::Expr& expr);
  common::Res<ir::Operand> get_lvalue_addr(const ast::expr::Expr& expr);
  ir::IrType get_lvalue_type(const ast::expr::Expr& expr);
  common::Res<ir::Operand> get_array_base_addr(const ast::expr::Expr& expr);
  // `&&` or `||` at `e`, with the chain of them that nests to its left.
  common::Res<ir::Operand> lower_logical(const ast::expr::Expr& e);
  struct LogicalLink {
    const ast::expr::Expr* expr;
    ir::Value slot;
  };
  std::vector<LogicalLink> logical_spine_;

  // A lowered value with the C facts that decide how it converts and
  // operates: its IR type (arrays already decayed to pointers) and whether it
  // is an unsigned integer.
  struct TypedValue {
    ir::Operand op;
    TyRef ty;
    bool is_unsigned = false;
  };
  // A reference to `t` that stays valid until the current function is done:
  // the shared instance for a type that holds nothing, else a copy kept in
  // `type_store`.
  TyRef keep(ir::IrType&& t) {
    if (auto p = TyRef::plain(t)) return *p;
    type_store.push_back(std::move(t));
    return TyRef::of(type_store.back());
  }
  TyRef keep(const ir::IrType& t) {
    if (auto p = TyRef::plain(t)) return *p;
    type_store.push_back(t);
    return TyRef::of(type_store.back());
  }
  // Types made while lowering the current function, for TyRef; a deque so
  // that growing it moves none of them.
  std::deque<ir::IrType> type_store;
  // The C types of the current function's locals (LocalVar::c_ty), likewise.
  std::deque<ast::types::Type> c_type_store;
  const ast::types::Type* keep_c_type(ast::types::Type&& t) { return &c_type_store.emplace_back(std::move(t)); }
  common::Res<TypedValue> lower_typed(const ast::expr::Expr& expr);
  // The error for a name that is neither a local, an enumerator nor a
  // global: a function named other than in a call (there are no function
  // pointers), or else an undeclared name, with `context` after it.
  common::Error unknown_name(const ast::expr::Expr& e, const std::string& name, std::string_view context);
  // lower_typed for one node, whose chain operand may be lowered already.
  common::Res<TypedValue> lower_node(const ast::expr::Expr& expr);
  // Whether lowering `e` starts by lowering its chain operand (see
  // ast::expr::chain_link) through lower_typed, before emitting anything:
  // then a long chain of such nodes is lowered innermost first by a loop.
  bool lowers_link_first(const ast::expr::Expr& e);
  // i[p]: the array operand is the integer, the index the pointer.
  bool index_operands_swapped(const ast::expr::ExprKind::Index& ix);
  // Chain operands lowered ahead, innermost chain last, each taken by the
  // lower_typed call that asks for it; and the spine being collected.
  std::vector<std::pair<const ast::expr::Expr*, TypedValue>> lowered_links_;
  std::vector<const ast::expr::Expr*> link_spine_;
  // Frees the operands of `link`, an arithmetic operator of a chain just
  // lowered, when `next`, the link that takes its value, is one too. Only
  // for chains of kReleasedChainLinks links or more while statements are
  // released: a short chain goes with its statement.
  void release_operands(const ast::expr::Expr& link, const ast::expr::Expr& next);
  static constexpr size_t kReleasedChainLinks = 1024;
  // Lowers `expr` converted as C converts a value stored into an object of
  // C type `to` (initializers, `return`, arguments). Struct, union and array
  // targets take the value unchanged.
  common::Res<ir::Operand> lower_expr_to(const ast::expr::Expr& expr, const ast::types::Type& to);
  // The same for a target known only by its IR type.
  common::Res<ir::Operand> lower_expr_as(const ast::expr::Expr& expr, const ir::IrType& to,
                                               bool to_unsigned = false);
  // Lowers a condition (`if`, loops, `!`, `&&`, `||`, `?:`) to a value that is
  // non-zero exactly when `expr` compares unequal to zero in its own type.
  common::Res<ir::Operand> lower_condition(const ast::expr::Expr& expr);

  // ---- C conversions (builder_convert.cpp) ----
  // Converts `v` to `to`; integer constants are folded, no instruction made.
  ir::Operand convert_value(const TypedValue& v, const ir::IrType& to, bool to_unsigned) {
    // Most conversions are between equal plain types, which need nothing
    // (a constant may still change its value: see the general case).
    if (v.ty->tag() == to.tag() && to.tag() < 8 && v.op.as_value()) return v.op;
    return convert_value_general(v, to, to_unsigned);
  }
  ir::Operand convert_value_general(const TypedValue& v, const ir::IrType& to, bool to_unsigned);
  TypedValue convert_typed(const TypedValue& v, TyRef to, bool to_unsigned);
  // Integer promotion: I1/I8/I16 widen to a signed I32.
  TypedValue promote_value(const TypedValue& v);
  // A _Bool, char or short argument or result crosses a call as an int of
  // the same value: code from other compilers may read the whole register.
  // A 32-bit constant comes back in its sign-extended form.
  ir::Operand widen_across_call(const ir::Operand& v, const ir::IrType& ty, bool is_unsigned);
  // Non-zero exactly when `v` is not zero (compares unless `v` is a narrow integer).
  ir::Operand truth_value(const TypedValue& v);
  // Whether a C type (typedef names followed) is an unsigned integer or _Bool.
  bool is_unsigned_c_type(const ast::types::Type* ty);
  bool is_unsigned_c_type(const ast::types::Type& ty) { return is_unsigned_c_type(&ty); }
  bool is_unsigned_c_type(const std::optional<ast::types::Type>& ty) { return is_unsigned_c_type(ty ? &*ty : nullptr); }
  bool is_unsigned_c_type(const ast::Shared<ast::types::Type>& ty) { return is_unsigned_c_type(ty.get()); }
  // The usual arithmetic conversions: the common IR type and signedness.
  std::pair<TyRef, bool> usual_arithmetic(const TypedValue& a, const TypedValue& b);

  // ---- Expression helpers (builder_expr.cpp, builder_lvalue.cpp, ...) ----
  // A binary operator (not && or ||) applied to two lowered operands.
  common::Res<TypedValue> apply_binary(ast::expr::BinaryOp op, TypedValue l, TypedValue r);
  // The value of a bit-field from the address of its 32-bit unit.
  TypedValue read_bitfield(ir::Operand unit_addr, const FieldInfo& field);
  // The member described by `field` of the object at `addr`, read per C.
  TypedValue read_member(ir::Operand addr, const FieldInfo& field, const ast::expr::Expr& member_expr);
  // The member a `.` or `->` expression names, or nothing (no type, no member).
  const FieldInfo* member_field(const ast::expr::Expr& member_expr);
  // Address of an indexed element (either operand order) and its type.
  common::Res<std::pair<ir::Operand, ir::IrType>> element_address(const ast::expr::Expr& index_expr);
  // Address of the member (of its 32-bit unit for a bit-field) that a `.` or
  // `->` expression names, and the member.
  common::Res<std::pair<ir::Operand, const FieldInfo*>> member_address(const ast::expr::Expr& member_expr);
  common::Res<TypedValue> lower_conditional(const ast::expr::Expr& expr);
  // A link of a ?: chain between its else block and its end block.
  struct ConditionalLink {
    ir::IrType ty;
    bool uns, aggregate, is_void;
    ir::IrType slot_ty;
    ir::Value slot;
    std::string end_label;
  };
  std::vector<ConditionalLink> conditional_links_;
  void store_arm(const TypedValue& v, const ConditionalLink& link);
  common::Res<TypedValue> lower_assign(const ast::expr::Expr& expr);
  common::Res<TypedValue> assign_value(const ast::expr::Expr& e, TypedValue&& lowered);
  common::Res<TypedValue> lower_incdec(const ast::expr::Expr& operand, bool increment, bool post);
  // C type of an expression without lowering it (for the `?:` result slot).
  std::pair<ir::IrType, bool> static_type(const ast::expr::Expr& expr);
  std::unordered_map<const ast::expr::Expr*, std::pair<ir::IrType, bool>> static_type_memo;
  // Set while a function whose tree is freed afterwards is lowered: a
  // statement of a block is then freed once lowered.
  bool release_statements_ = false;
  // Frees a lowered statement's tree (see release_statements_).
  void release_statement(const ast::stmt::Stmt& stmt);
  // Frees the chunks of a block's items between `kept` and `it` (see
  // BlockItems::release_between) once their statements are released;
  // every kGiveBackEvery chunks the heap gives back what it holds free.
  void release_items(const ast::stmt::BlockItems& items, ast::stmt::BlockItems::const_iterator kept,
                     ast::stmt::BlockItems::const_iterator it);
  static constexpr size_t kGiveBackEvery = 64;
  size_t released_chunks_ = 0;  // in the function being lowered
  ir::BlockList spare_blocks_;  // see recycle_blocks
};

}  // namespace ir::builder
