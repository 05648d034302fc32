// Semantic checker: resolves declarations and records expression types.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "ast/ast.h"
#include "common/diagnostic.h"
#include "common/error.h"
#include "sema/symbol.h"

namespace sema {

// Completes the tree in place; problems become diagnostics in `diag`.
common::Res<void> analyze(ast::TranslationUnit& unit, common::diagnostic::DiagnosticEmitter& diag);

}  // namespace sema

namespace sema::checker {

using ast::types::StructField;
using ast::types::Type;
using FieldList = std::vector<StructField>;
using ast::Shared;

// Walks the tree once in source order with scoped symbols. It writes resolved
// types into the `ty` fields of declarations, definitions, parameters and
// expressions; everything it finds wrong becomes an error diagnostic, so its
// operations only ever pass errors on.
struct SemanticChecker {
  symbol::SymbolTable symbols;
  // Struct and union bodies by tag (one namespace for both, not scoped).
  std::unordered_map<std::string, Shared<FieldList>> struct_defs;
  common::diagnostic::DiagnosticEmitter& emitter;

  explicit SemanticChecker(common::diagnostic::DiagnosticEmitter& emitter);

  // Declarations and types.
  void add_builtins();
  common::Res<void> check(ast::TranslationUnit& unit);
  common::Res<void> check_external_decl(ast::ExternalDecl& decl);
  common::Res<void> check_function_def(ast::decl::FunctionDef& def);
  common::Res<void> check_declaration(ast::decl::Declaration& decl);
  // Struct/union references by tag and typedef names; records the
  // incomplete-type diagnostic when `report` is set and the tag has no body.
  Type resolve_base_type(const Type& t, bool report = true);
  Type build_declarator_type(const Type& spec, const std::vector<ast::decl::DerivedDeclarator>& steps);
  // The type of a function declared by `steps` (which hold a Function step)
  // over the already resolved specifier type `ret_base`.
  Type build_function_type(const Type& ret_base, const std::vector<ast::decl::DerivedDeclarator>& steps,
                           bool report_return);
  // The body of the struct or union that `t` denotes (typedef names are
  // followed), or null. Valid until the next definition.
  const FieldList* resolve_struct_union_fields(const Type& t) const;
  // The same, as the holder of the list.
  const Shared<FieldList>* struct_union_body(const Type& t) const;
  std::optional<Type> find_field_type(const FieldList& fields, const std::string& name) const;

  // Statements and expressions.
  common::Res<void> check_stmt(ast::stmt::Stmt& stmt);
  common::Res<void> check_expr(ast::expr::Expr& expr);
  common::Res<void> check_initializer(ast::expr::InitializerValue& init);
  // C's usual arithmetic conversions; operands that are not arithmetic count
  // as neither integer nor floating.
  Type usual_arithmetic_type(const Shared<Type>& a, const Shared<Type>& b) const;

  // Replaces every typedef name reachable through pointers, arrays, function
  // types and written struct/union bodies by the type it names in scope.
  Type resolve_typedefs(const Type& t) const;
  // The same, or nothing when `t` holds no typedef name to replace.
  std::optional<Type> resolve_typedefs_changed(const Type& t) const;
  // `t` as an expression type: unqualified arithmetic types are held once
  // and shared by every expression that has them.
  Shared<Type> share(const Type& t);
  Shared<Type> share(Type&& t);
  // The type of the expressions naming `sym`: the one the symbol holds.
  const Shared<Type>& share_symbol(const symbol::Symbol& sym);
  // Value of an integer constant expression (literals, enumeration
  // constants, operators), or nothing.
  std::optional<int64_t> eval_const(const ast::expr::Expr& e) const;

 private:
  // share's arithmetic types: the six integer kinds by signedness, then the
  // three floating kinds.
  std::array<Shared<Type>, 15> arithmetic_types_;
  // The entry of arithmetic_types_ for `t`, or null when `t` is not an
  // unqualified arithmetic type.
  Shared<Type>* arithmetic_slot(const Type& t);
  // Held arithmetic types.
  const Shared<Type>& shared_int(ast::types::IntKind kind, ast::types::Signedness sign) const {
    return arithmetic_types_[static_cast<size_t>(kind) * 2 + static_cast<size_t>(sign)];
  }
  const Shared<Type>& shared_float(ast::types::FloatKind kind) const {
    return arithmetic_types_[12 + static_cast<size_t>(kind)];
  }
  const Shared<Type>& shared_double() const { return shared_float(ast::types::FloatKind::Double); }
  // usual_arithmetic_type as a held type.
  const Shared<Type>& usual_arithmetic_shared(const Shared<Type>& a, const Shared<Type>& b);
  // Member name to index, per member list met in a member access.
  struct MemberIndex {
    Shared<FieldList> body;
    // Only for long lists (short ones are read through).
    std::unordered_map<std::string_view, size_t, symbol::NameHash, symbol::NameEq> by_name;
    // Per member, made on its first access: its type as an expression type
    // when it holds no typedef name (which would be looked up in the scope
    // of each access), else empty.
    std::vector<Shared<Type>> plain;
    std::vector<uint8_t> looked;  // 1 once `plain` says
  };
  std::unordered_map<const FieldList*, MemberIndex> member_index_;
  // How many lists' entries of member_index_ may outlast a function.
  static constexpr size_t kKeptMemberIndexes = 64;
  // The entry of member_index_ used last: accesses come in runs on one list.
  const FieldList* last_fields_ = nullptr;
  MemberIndex* last_index_ = nullptr;
  // How many struct or union bodies deep each member list met in a
  // declaration nests by value (1 for members of plain types); the body is
  // held so that its address stays its own.
  std::unordered_map<const FieldList*, std::pair<Shared<FieldList>, size_t>> body_depth_;
  // body_depth_ for `fields`, computed from its members' entries; `level`
  // counts the bodies written inside one another that led here.
  size_t body_depth(const Shared<FieldList>& fields, size_t level = 0);
  // The left spines of the operator chains being checked, innermost chain
  // last; one list for all, so a chain costs no allocation.
  std::vector<ast::expr::Expr*> spine_;
  // Room for this many links is kept from chain to chain.
  static constexpr size_t kKeptSpine = 4096;
  void walk_stmt(ast::stmt::Stmt& stmt);
  void walk_other_stmt(ast::stmt::Stmt& stmt);
  // A block's declarations and statements, in the current scope.
  void walk_block_items(ast::stmt::StmtKind::Compound& block);
  void walk_expr(ast::expr::Expr& e);
  void walk_initializer(ast::expr::InitializerValue& init);
  void walk_declaration(ast::decl::Declaration& decl);
  void walk_node(ast::expr::Expr& e, bool link_walked);
  void walk_conditional(ast::expr::Expr& e);
  void type_conditional(ast::expr::Expr& e);
  // The links of the ?: chains being walked, innermost chain last.
  std::vector<ast::expr::Expr*> conditionals_;
  void walk_assign(ast::expr::Expr& e);
  // The links of the assignment chains being walked, with what named their
  // targets; innermost chain last.
  struct PendingAssign {
    ast::expr::Expr* e;
    const ast::expr::Expr* named;
    const symbol::Symbol* sym;
  };
  std::vector<PendingAssign> assigns_;
  void walk_binary(ast::expr::Expr& e, ast::expr::ExprKind::Binary& b, bool link_walked);
  void type_binary(ast::expr::Expr& e, const ast::expr::ExprKind::Binary& b);
  void walk_unary(ast::expr::Expr& e, ast::expr::ExprKind::Unary& u);
  void check_member(ast::expr::Expr& e, const ast::expr::Expr& object, const std::string& field, bool arrow);
  // Reports an enumerator whose name the scope has already.
  void define_enumerators(const Type& t, common::span::Span span);
  // Reports a declaration of `name` as a `kind` of type `t` that disagrees
  // with the symbol `old` of the same scope; true when they agree.
  bool check_redeclaration(const std::string& name, const symbol::Symbol& old, symbol::SymbolKind kind, const Type& t,
                           common::span::Span span);
  ast::ArrayLengthFn array_length_fn() const;
  // The incomplete-type diagnostic for an object (or array of objects) of a
  // struct or union type whose body is not known.
  void report_if_incomplete(const Type& t, const std::unordered_set<std::string>* also_known);
  // Also checks the members' bit-field widths against their types.
  void report_incomplete_members(const FieldList& fields, bool is_union);
  // What a typedef can make of a member that its written form cannot be;
  // gives the type below the member's array steps.
  const Type* check_member_shape(const ast::types::StructField& f, bool is_union, bool named_before, bool last);
  void check_bit_field(const StructField& f);
  // Reports what a for loop's first clause may not declare.
  void check_for_declaration(const ast::decl::Declaration& d);
  // report_incomplete_members for a body written in a type outside a
  // declaration's specifiers (a cast, sizeof, a parameter).
  void check_written_body(const Type& t);
  void define_function(const std::string& name, Type fn_type, common::span::Span span, bool is_static);
  // Gives `sym` the function type `fn_type`. A type of plain parts (see
  // spell_plain) is held once for the file, by its spelling, and lent to
  // every function of that type as the type of expressions naming it.
  void hold_function_type(symbol::Symbol& sym, Type&& fn_type);
  std::unordered_map<std::string, Shared<Type>> function_types_;
  std::string function_type_key_;  // kept, so that a spelling costs no allocation
  // The name's symbol in the innermost scope, and whether it is new (false
  // when the scope held the name already); with a `span`,
  // a declaration that disagrees with that one is reported there.
  std::pair<symbol::Symbol*, bool> define_variable(const std::string& name, Type t, common::span::Span span,
                                                   bool is_static, bool is_extern);
  // Reports a file-scope declaration whose linkage contradicts the first
  // one's: `static` after a declaration without it, or an object declared
  // without `static` or `extern` after a `static` one.
  void check_linkage(const std::string& name, const symbol::Symbol& old, bool is_static, bool keeps_linkage,
                     common::span::Span span);
  // An `extern` object or a function declared in a block names what the
  // file scope's declaration of the name names, or, without one, what the
  // other blocks' such declarations name: reports a declaration that
  // disagrees with those before it, in a block (`in_block`) or at file scope.
  void check_linked(const std::string& name, symbol::SymbolKind kind, const Type& t, bool is_static, bool in_block,
                    common::span::Span span);
  // The names declared `extern` or as functions in blocks only, so far,
  // with the kind and type of the first such declaration.
  std::unordered_map<std::string, symbol::Symbol> block_linked_;
  // Set once the file declares printf: the predefined one may be declared
  // in any form, but the file's own declarations must agree.
  bool printf_declared_ = false;
  // Reports `name` when it was given a body or an initialized definition at
  // file scope before; records that it has one otherwise.
  void note_definition(const std::string& name, common::span::Span span);
  // Struct, union and enum tags by scope, innermost last, with the keyword
  // that declared them: one tag names one kind of type in a scope.
  enum class TagKind : uint8_t { Struct, Union, Enum };
  struct Tag {
    TagKind kind;
    bool has_body;
  };
  std::vector<std::unordered_map<std::string, Tag>> tag_scopes_{1};
  // The tags being noted are those of a definition's parameters.
  bool in_parameters_ = false;
  // Opens and closes a scope for names and tags together.
  void push_scope();
  void pop_scope();
  // Records the tags that the specifier type `t` uses or declares (in
  // bodies written in it too), reporting a tag used with another keyword
  // than the one visible for it, and a typedef name no longer in scope.
  // `alone`: `struct T;`, which declares T in the current scope even when
  // an outer scope has one.
  void note_tags(const Type& t, common::span::Span span, bool alone = false);
  // Reports a typedef name in `t` (under its pointers and arrays) that is
  // no longer in scope.
  void note_typedef_name(const Type& t, common::span::Span span);
  // For a parameter of a prototype: a typedef name out of scope, an enum
  // that was never defined.
  void note_prototype_parameter(const Type& t, common::span::Span span);
  void check_parameter_sizes(ast::decl::ParamDecl& p);
  // What a declaration's specifier type stands for when it is a typedef:
  // a function type, an array (perhaps without its outermost size), void.
  // A declarator may not make a function of the first two, nor an array of
  // a function or of an array without its size.
  struct BaseShape {
    bool function = false;
    bool array = false;
    bool void_type = false;
    bool unsized = false;
  };
  BaseShape base_shape(const Type& base) const;
  // Reports a function returning an array or a function, or an array of
  // functions, that a typedef makes.
  void check_shape(BaseShape base, const ast::decl::Declarator& d);
  // check_shape for a parameter, which may not have a function type either.
  void check_parameter_shape(const ast::decl::ParamDecl& p, bool alone);
  // A prototype parameter's type, adjusted as parameters are.
  Type prototype_parameter_type(const ast::decl::ParamDecl& p);
  // Whether a declarator over `base` makes an array whose element has no
  // length: an inner size left out, or an array of a typedef of one.
  bool incomplete_element(BaseShape base, const std::vector<ast::decl::DerivedDeclarator>& steps) const;
  // `body`: the use gives the tag its body, which may happen once a scope.
  void note_tag(const std::string& tag, TagKind kind, bool declares, bool body, common::span::Span span);
  // Reports a struct or union body given to a tag that an outer scope has.
  void refuse_inner_body(const std::string& tag, common::span::Span span);
  // Whether a member access `e` names a bit-field.
  bool is_bit_field_member(const ast::expr::Expr& e) const;
  // Operand checks of C's constraints on operators, reported at `e`.
  void check_binary_operands(const ast::expr::Expr& e, ast::expr::BinaryOp op, const Shared<Type>& l,
                             const Shared<Type>& r);
  void require_scalar(const ast::expr::Expr& e);
  // Reports a void expression whose value is used (initialized from,
  // assigned, passed, returned).
  void require_value(const ast::expr::Expr& e);
  // Whether a value of type `from` may be stored in an object of type `to`
  // as far as its kind goes: both scalars, but not a pointer and a floating
  // value, or both the same struct or union.
  bool storable(const Shared<Type>& to, const Shared<Type>& from) const;
  // A pointer to be made from a floating value or the other way round,
  // which C does not convert.
  bool pointer_float_mix(const Shared<Type>& to, const Shared<Type>& from) const;
  // Reports a call that gives a prototype's parameters too few or too many
  // arguments, or a pointer for a floating one or the other way round.
  void check_arguments(const ast::expr::Expr& call, const ast::types::FunctionType& f, size_t given);
  // The function being walked returns void: its return statements may
  // hand on a void call.
  bool returns_void_ = false;
  Shared<Type> returns_;  // the function's return type
  // The identifier node walked last and the symbol it named (null when
  // undeclared): the checks that follow on the same node take it from here
  // rather than looking the name up again.
  const ast::expr::Expr* named_expr_ = nullptr;
  const symbol::Symbol* named_sym_ = nullptr;
  // The operand of the `sizeof` being walked: a register array named there
  // is not turned into its address.
  const ast::expr::Expr* sizeof_operand_ = nullptr;
  // How many sizeof operands enclose the expression being walked: the IR
  // lowering never sees them, so the calls there are checked here.
  unsigned sizeof_depth_ = 0;
  const symbol::Symbol* symbol_of(const ast::expr::Expr& ident, std::string_view name) const {
    return &ident == named_expr_ ? named_sym_ : symbols.lookup(name);
  }
  // Whether `e` designates an object (may be assigned to, given its type).
  bool designates_object(const ast::expr::Expr& e) const;
  // Reports an operand of =, ++ or -- (the `action`) that designates no
  // object, or a const one.
  void require_object(const ast::expr::Expr& e, const char* action);
  // Reports the operand type of a `sizeof` at `span` that has no size:
  // void or a function.
  void report_sizeless(const Type& t, common::span::Span span);
  // Whether `t` is const-qualified, on a typedef name or in what it names.
  bool is_const(const Shared<Type>& t) const;
  // Whether `e` is a member or element of a const struct, union or array.
  bool within_const(const ast::expr::Expr& e) const;
};

}  // namespace sema::checker
