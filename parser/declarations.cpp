// Declaration specifiers, struct/union/enum bodies, declarators, parameter
// lists, block declarations, initializers and type names.
#include <algorithm>
#include <utility>

#include "common/undo.h"
#include "parser/internal.h"

namespace parser::parser {

using lexer::token::TokenKind;
using Tag = TokenKind::Tag;
namespace types = ast::types;
using ast::decl::DerivedDeclarator;

common::Res<DeclSpecifiers> Parser::parse_declaration_specifiers() {
  // The type kind is written straight into the result; `kind` says whether
  // a specifier gave one.
  DeclSpecifiers specs;
  bool kind = false;
  std::optional<types::IntKind> size;
  std::optional<types::Signedness> sign;
  types::TypeQualifiers quals;
  // C allows only certain multisets of type words (long double, unsigned
  // long long int, ...); any other would silently pick one of the types
  // named. The kind, size and sign say which words came, but for an int
  // after short or long.
  bool has_int = false;
  auto fits = [&](Tag t) {
    using types::IntKind;
    const auto* fl = kind ? specs.ty.kind.as<types::TypeKind::Float>() : nullptr;
    const bool is_double = fl && fl->kind == types::FloatKind::Double;
    const unsigned longs = size == IntKind::Long ? 1 : size == IntKind::LongLong ? 2 : 0;
    switch (t) {
      case Tag::Void:
      case Tag::Float:
      case Tag::Bool:
      case Tag::Struct:
      case Tag::Union:
      case Tag::Enum: return !kind && !size && !sign;
      case Tag::Double: return !kind && !sign && !has_int && (!size || size == IntKind::Long);
      case Tag::Char: return !kind && !size;
      case Tag::Short: return !kind && (!size || size == IntKind::Int);
      case Tag::Int: return !kind && !has_int && size != IntKind::Char && size != IntKind::Bool;
      case Tag::Long:
        return (!kind || is_double) && size != IntKind::Char && size != IntKind::Short && size != IntKind::Bool &&
               longs < (is_double ? 1u : 2u);
      case Tag::Signed:
      case Tag::Unsigned: return !kind && !sign && size != IntKind::Bool;
      default: return true;
    }
  };

  unsigned storage = 0;  // C allows one storage class
  for (bool more = true; more;) {
    if (!fits(current.kind.tag))
      return common::err(syntax_error("invalid combination of type specifiers", current.span));
    if (current.kind.tag >= Tag::Auto && current.kind.tag <= Tag::Typedef && ++storage > 1)
      return common::err(syntax_error("multiple storage classes in declaration specifiers", current.span));
    switch (current.kind.tag) {
      case Tag::Auto: specs.is_auto = true; break;
      case Tag::Register: specs.is_register = true; break;
      case Tag::Static: specs.is_static = true; break;
      case Tag::Extern: specs.is_extern = true; break;
      case Tag::Typedef: specs.is_typedef = true; break;
      case Tag::Const: quals.is_const = true; break;
      case Tag::Volatile: quals.is_volatile = true; break;
      case Tag::Restrict: quals.is_restrict = true; break;
      case Tag::Void: specs.ty.kind = types::TypeKind::Void{}; kind = true; break;
      case Tag::Float: specs.ty.kind = types::TypeKind::Float{types::FloatKind::Float}; kind = true; break;
      case Tag::Double: specs.ty.kind = types::TypeKind::Float{types::FloatKind::Double}; kind = true; break;
      case Tag::Bool: size = types::IntKind::Bool; break;
      case Tag::Char: size = types::IntKind::Char; break;
      case Tag::Short: size = types::IntKind::Short; break;
      case Tag::Int:
        has_int = true;
        if (!size) size = types::IntKind::Int;  // short int and long int keep their size
        break;
      case Tag::Long: size = size == types::IntKind::Long ? types::IntKind::LongLong : types::IntKind::Long; break;
      case Tag::Signed: sign = types::Signedness::Signed; break;
      case Tag::Unsigned: sign = types::Signedness::Unsigned; break;
      case Tag::Struct:
      case Tag::Union: {
        const bool is_struct = at(Tag::Struct);
        skip();
        PARSER_TRY(k, parse_struct_or_union_specifier(is_struct));
        specs.ty.kind = std::move(k);
        kind = true;
        more = false;
        continue;
      }
      case Tag::Enum: {
        skip();
        PARSER_TRY(k, parse_enum_specifier());
        specs.ty.kind = std::move(k);
        kind = true;
        more = false;
        continue;
      }
      case Tag::Ident:
        if (!kind && !size && !sign && is_type_name(name())) {
          specs.ty.kind = types::TypeKind::TypedefName{take_text()};
          kind = true;
        }
        more = false;
        continue;
      default:
        more = false;
        continue;
    }
    skip();
  }

  if (!kind)
    specs.ty.kind = types::TypeKind::Int{size.value_or(types::IntKind::Int), sign.value_or(types::Signedness::Signed)};
  specs.ty.qualifiers = quals;
  return specs;
}

common::Res<types::TypeKind> Parser::parse_enum_specifier() {
  std::optional<std::string> tag;
  if (at(Tag::Ident)) tag = take_text();
  if (!at(Tag::LBrace)) return types::TypeKind(types::TypeKind::Enum{std::move(tag), std::nullopt});
  skip();

  std::vector<types::EnumVariant> variants;
  int64_t next = 0;  // value of an enumerator written without "="
  while (!at(Tag::RBrace) && !at(Tag::Eof)) {
    if (!at(Tag::Ident)) return common::err(syntax_error("expected enum variant name", current.span));
    std::string name = take_text();
    std::optional<int64_t> value;
    if (at(Tag::Eq)) {
      skip();
      PARSER_TRY(e, parse_conditional_expr());
      value = fold(e);
      if (!value)
        emitter.emit(common::diagnostic::Diagnostic::error("enumerator value is not an integer constant", e.span));
    }
    const int64_t actual = value.value_or(next);
    next = static_cast<int64_t>(static_cast<uint64_t>(actual) + 1);
    if (open_blocks_ > 0) {
      bind_name(name, false);
      auto it = enum_values_.find(name);
      enum_undo_.emplace_back(name, it == enum_values_.end() ? std::nullopt : std::optional<int64_t>(it->second));
    }
    enum_values_[name] = actual;
    variants.push_back(types::EnumVariant{std::move(name), value});
    if (!at(Tag::Comma)) break;
    skip();
  }
  PARSER_EXPECT(Tag::RBrace);
  variants.shrink_to_fit();  // kept with the tag for the rest of the file
  return types::TypeKind(types::TypeKind::Enum{std::move(tag), std::move(variants)});
}

common::Res<types::TypeKind> Parser::parse_struct_or_union_specifier(bool is_struct) {
  std::optional<std::string> tag;
  if (at(Tag::Ident)) tag = take_text();
  // Neither a tag nor a body: there is no type to name.
  if (!tag && !at(Tag::LBrace))
    return common::err(syntax_error("expected LBrace, found " + describe(current), current.span));
  std::optional<std::vector<types::StructField>> fields;
  if (at(Tag::LBrace)) {
    Nest nest(*this);
    if (nest.too_deep()) return common::err(too_deep());
    PARSER_EXPECT(Tag::LBrace);
    PARSER_TRY(members, parse_struct_member_list(is_struct));
    PARSER_EXPECT(Tag::RBrace);
    fields = std::move(members);
  }
  if (is_struct) return types::TypeKind(types::TypeKind::Struct{std::move(tag), std::move(fields)});
  return types::TypeKind(types::TypeKind::Union{std::move(tag), std::move(fields)});
}

common::Res<std::vector<types::StructField>> Parser::parse_struct_member_list(bool is_struct) {
  std::vector<types::StructField> members;
  // An array written without a length takes no room: only as a struct's
  // last member does it mean the elements that follow the struct.
  std::optional<common::span::Span> flexible;
  const auto flexible_error = [this](const char* message, common::span::Span at) {
    emitter.emit(common::diagnostic::Diagnostic::error(message, at));
  };
  while (!at(Tag::RBrace) && !at(Tag::Eof)) {
    // A stray ";" declares nothing (it made an unnamed int that took room).
    if (at(Tag::Semicolon)) {
      skip();
      continue;
    }
    // A member without a type would silently be an int.
    if (!is_declaration_start())
      return common::err(syntax_error("expected a member type, found " + describe(current), current.span));
    common::span::Span span = current.span;
    PARSER_TRY_REF(specs, parse_declaration_specifiers());
    // A member is part of each object: `static` (or any storage class)
    // would give it storage of its own, and was read past.
    if (specs.storage_class()) return common::err(syntax_error("storage class specified for member", current.span));
    PARSER_TRY(declarator, parse_declarator());
    span = span.merge(declarator.span);
    // A member holds a value: a function there took the room of its
    // return type.
    if (ast::decl::first_step<DerivedDeclarator::Function>(declarator.derived)) {
      const std::string who = declarator.name ? "field '" + *declarator.name + "'" : std::string("field");
      return common::err(syntax_error(who + " declared as a function", current.span));
    }
    // Nor does void: such a member took no room and had no value.
    if (specs.ty.kind.is<types::TypeKind::Void>() && declarator.name &&
        !ast::decl::first_step<DerivedDeclarator::Pointer>(declarator.derived))
      return common::err(syntax_error("field '" + *declarator.name + "' declared void", current.span));
    std::optional<uint64_t> width;
    if (at(Tag::Colon)) {
      skip();
      // The width is an integer constant expression. Whether it fits the
      // member's type is checked where typedef names are known.
      PARSER_TRY(w, parse_conditional_expr());
      span = span.merge(w.span);
      width = bit_width(w, declarator.name, span);
    }
    if (!declarator.name && !width) {
      // `char [4];` has no name to reach it by; `int;` declares nothing and
      // takes no room, as in C; only a struct or union body written here
      // is a member without a name.
      if (!declarator.derived.empty())
        return common::err(syntax_error("expected a member name, found " + describe(current), current.span));
      const auto* st = specs.ty.kind.as<types::TypeKind::Struct>();
      const auto* un = specs.ty.kind.as<types::TypeKind::Union>();
      if (!(st && st->fields) && !(un && un->fields)) {
        PARSER_EXPECT(Tag::Semicolon);
        continue;
      }
    }
    PARSER_EXPECT(Tag::Semicolon);
    if (flexible) flexible_error("flexible array member not at end of struct", *std::exchange(flexible, std::nullopt));
    // The first array step is the outermost.
    if (const auto* outer = ast::decl::first_step<DerivedDeclarator::Array>(declarator.derived); outer && !outer->size) {
      // Anything named before it (an anonymous struct or union body names
      // its members) gives the struct a size of its own.
      const bool alone = std::none_of(members.begin(), members.end(),
                                      [](const types::StructField& m) { return m.name || !m.bit_width; });
      if (!is_struct) flexible_error("flexible array member in union", span);
      else if (alone) flexible_error("flexible array member in a struct with no named members", span);
      else flexible = span;
    }
    types::Type ty = build_type_from_declarator(specs.ty, declarator);
    members.push_back(types::StructField{std::move(declarator.name), std::move(ty), width, span});
  }
  members.shrink_to_fit();  // kept with the tag for the rest of the file
  return members;
}

std::optional<uint64_t> Parser::bit_width(const ast::expr::Expr& w, const std::optional<std::string>& name,
                                          common::span::Span member) {
  auto error = [this, member](const std::string& message) {
    emitter.emit(common::diagnostic::Diagnostic::error(message, member));
    return std::optional<uint64_t>();
  };
  const std::string who = name ? "bit-field '" + *name + "'" : "anonymous bit-field";
  std::optional<int64_t> n = fold(w);
  if (!n) return error("bit-field width is not an integer constant");
  if (*n < 0) return error(who + " has negative width (" + std::to_string(*n) + ")");
  if (*n == 0 && name) return error("named " + who + " has zero width");
  return static_cast<uint64_t>(*n);
}

types::Type Parser::build_type_from_declarator(types::Type base, const ast::decl::Declarator& declarator) {
  // Member array sizes are folded as constant expressions: a size the
  // compiler cannot compute must not become a silently empty member.
  return ast::declared_type(std::move(base), declarator.derived, [this](const ast::expr::Expr& size) {
    std::optional<int64_t> n = fold(size);
    if (!n) {
      emitter.emit(common::diagnostic::Diagnostic::error("array size is not an integer constant", size.span));
      return std::optional<uint64_t>();
    }
    if (*n < 0) {
      emitter.emit(common::diagnostic::Diagnostic::error("array size is negative", size.span));
      return std::optional<uint64_t>();
    }
    return std::optional<uint64_t>(static_cast<uint64_t>(*n));
  });
}

common::Res<ast::decl::Declarator> Parser::parse_declarator() {
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  const common::span::Span start = current.span;
  ast::decl::Declarator d;
  Steps steps(*this);

  while (at(Tag::Star)) {
    if (!steps.add()) return common::err(too_deep());
    skip();
    types::TypeQualifiers q;
    for (;; skip()) {
      if (at(Tag::Const)) q.is_const = true;
      else if (at(Tag::Volatile)) q.is_volatile = true;
      else if (at(Tag::Restrict)) q.is_restrict = true;
      else break;
    }
    d.derived.push_back(DerivedDeclarator::Pointer{q});
  }

  if (at(Tag::Ident)) {
    d.name = take_text();
  } else if (at(Tag::LParen)) {
    return parse_paren_declarator(std::move(d.derived));
  }

  // A function returns neither an array nor a function, and there are no
  // arrays of functions (with no function pointers, no parentheses help).
  bool function = false, array = false;
  const auto shape_error = [&](const char* shape) {
    const std::string who = d.name ? "'" + *d.name + "' " : "";
    return common::err(syntax_error(who + "declared as " + shape, current.span));
  };
  for (;;) {
    if ((at(Tag::LBracket) || at(Tag::LParen)) && !steps.add()) return common::err(too_deep());
    if (at(Tag::LBracket) && function) return shape_error("function returning an array");
    if (at(Tag::LParen) && function) return shape_error("function returning a function");
    if (at(Tag::LParen) && array) return shape_error("array of functions");
    array = array || at(Tag::LBracket);
    function = function || at(Tag::LParen);
    if (at(Tag::LBracket)) {
      skip();
      std::optional<ast::expr::Expr> size;
      if (!at(Tag::RBracket)) {
        PARSER_TRY(e, parse_expr());
        size = std::move(e);
      }
      PARSER_EXPECT(Tag::RBracket);
      d.derived.push_back(DerivedDeclarator::Array{std::move(size)});
    } else if (at(Tag::LParen)) {
      skip();
      PARSER_TRY(params, parse_parameter_list());
      d.derived.push_back(DerivedDeclarator::Function{std::move(params.first), params.second});
    } else {
      break;
    }
  }
  d.span = start.merge(current.span);
  return d;
}

common::Res<ast::decl::Declarator> Parser::parse_paren_declarator(std::vector<DerivedDeclarator> pointers) {
  skip();
  PARSER_TRY(inner, parse_declarator());
  // Empty parentheses name nothing: `char ();` declares nothing, and a
  // parameter `int ()` would be a function.
  if (!inner.name && inner.derived.empty() && at(Tag::RParen))
    return common::err(syntax_error("expected a declared name, found RParen", current.span));
  PARSER_EXPECT(Tag::RParen);
  // The pointer steps written before the parenthesis still apply: int *(p)
  // declares a pointer. All pointer steps come before the suffix steps.
  if (!pointers.empty()) {
    pointers.insert(pointers.end(), std::make_move_iterator(inner.derived.begin()),
                    std::make_move_iterator(inner.derived.end()));
    inner.derived = std::move(pointers);
  }
  return inner;
}

common::Res<std::pair<std::vector<ast::decl::ParamDecl>, bool>> Parser::parse_parameter_list() {
  std::vector<ast::decl::ParamDecl> params;
  bool variadic = false;
  // Parameters written without a type: an old-style list of names is all
  // of them, and has no "..."; among typed ones such a parameter would
  // silently be an int.
  bool untyped = false, typed = false;
  if (at(Tag::Void) && peek_next().tag == Tag::RParen) {
    skip();
  } else if (!at(Tag::RParen)) {
    for (;;) {
      if (at(Tag::Dot)) {
        if (untyped) return common::err(syntax_error("a parameter before '...' has no type", current.span));
        // "..." arrives as three Dot tokens.
        for (int dot = 0; dot < 3; ++dot) {
          if (!at(Tag::Dot)) return common::err(unexpected(Tag::Dot, current));
          skip();
        }
        variadic = true;
        break;
      }
      const common::span::Span start = current.span;
      // A parameter of nothing at all, as in f(int, , char).
      if (at(Tag::Comma) || (at(Tag::RParen) && !params.empty()))
        return common::err(syntax_error("expected a parameter, found " + describe(current), current.span));
      const bool has_type = is_declaration_start();
      (has_type ? typed : untyped) = true;
      if (typed && untyped)
        return common::err(
            syntax_error(has_type ? "an earlier parameter has no type" : "parameter has no type", current.span));
      PARSER_TRY_REF(specs, parse_declaration_specifiers());
      std::optional<ast::decl::Declarator> declarator;
      if (!at(Tag::Comma) && !at(Tag::RParen)) {
        PARSER_TRY(d, parse_declarator());
        declarator = std::move(d);
      }
      // A parameter's only storage class is `register`: `static` or
      // `extern` there would be read past, and `f(static)` would take an int.
      if (specs.storage_class() && !specs.is_register) {
        const std::string who = declarator && declarator->name ? "parameter '" + *declarator->name + "'"
                                                               : std::string("unnamed parameter");
        return common::err(syntax_error("storage class specified for " + who, current.span));
      }
      // A parameter of function type is, in C, a pointer to a function:
      // there are none here, so it is refused where it is declared rather
      // than where it is used.
      if (declarator && ast::decl::first_step<DerivedDeclarator::Function>(declarator->derived)) {
        const std::string who = declarator->name ? "'" + *declarator->name + "' " : "";
        return common::err(syntax_error("parameter " + who + "has function type (function pointers are not supported)",
                                        current.span));
      }
      // `void` stands alone for no parameters; a void parameter has no value.
      if (specs.ty.kind.is<types::TypeKind::Void>() &&
          !(declarator && ast::decl::first_step<DerivedDeclarator::Pointer>(declarator->derived))) {
        if (declarator && declarator->name)
          return common::err(syntax_error("parameter '" + *declarator->name + "' has void type", current.span));
        return common::err(syntax_error("'void' must be the only parameter", current.span));
      }
      params.push_back(ast::decl::ParamDecl{std::move(declarator), std::move(specs.ty), start.merge(current.span)});
      if (!at(Tag::Comma)) break;
      skip();
    }
  }
  PARSER_EXPECT(Tag::RParen);
  return std::make_pair(std::move(params), variadic);
}

bool Parser::is_declaration_start() const {
  switch (current.kind.tag) {
    case Tag::Auto: case Tag::Register: case Tag::Static: case Tag::Extern: case Tag::Typedef:
    case Tag::Void: case Tag::Char: case Tag::Short: case Tag::Int: case Tag::Long: case Tag::Float:
    case Tag::Double: case Tag::Signed: case Tag::Unsigned: case Tag::Bool: case Tag::Const:
    case Tag::Volatile: case Tag::Struct: case Tag::Union: case Tag::Enum:
      return true;
    case Tag::Ident:
      return is_type_name(name());
    default:
      return false;
  }
}

bool Parser::starts_type_name(const TokenKind& kind) const {
  if (kind.tag >= Tag::Void && kind.tag <= Tag::Enum) return true;
  return kind.tag == Tag::Ident && is_type_name(kind.text);
}

bool Parser::is_type_name(std::string_view name) const {
  if (!rebound_.empty())
    if (const auto it = rebound_.find(name); it != rebound_.end()) return it->second;
  return typedef_names.count(name) != 0;
}

void Parser::bind_name(const std::string& name, bool is_type) {
  if (is_type_name(name) == is_type) return;
  const auto it = rebound_.find(name);
  rebound_undo_.emplace_back(name, it == rebound_.end() ? std::nullopt : std::optional<bool>(it->second));
  rebound_.insert_or_assign(name, is_type);
}

Parser::NameScope::~NameScope() { common::undo::restore_to(p.rebound_, p.rebound_undo_, mark); }

common::Res<std::vector<ast::decl::InitDeclarator>> Parser::parse_init_declarators(ast::decl::Declarator first,
                                                                                     bool hides_types) {
  std::vector<ast::decl::InitDeclarator> inits;
  inits.push_back(ast::decl::InitDeclarator{std::move(first), std::nullopt});
  for (;;) {
    // The name is in scope from the end of its declarator: its initializer
    // and the declarators after it see the object, not the type.
    if (hides_types && inits.back().declarator.name) bind_name(*inits.back().declarator.name, false);
    // A declarator without a name takes no initializer, is not one of
    // several and has no steps: `int = 5;` would declare nothing and drop
    // the value, `int *;` or `char ();` declare nothing. `int;` and
    // `struct S;` stay, as the specifiers alone are what they say.
    const ast::decl::Declarator& last = inits.back().declarator;
    if (!last.name && (at(Tag::Eq) || at(Tag::Comma) ||
                       (at(Tag::Semicolon) && (inits.size() > 1 || !last.derived.empty()))))
      return common::err(syntax_error("expected a declared name, found " + describe(current), current.span));
    if (at(Tag::Eq)) {
      skip();
      PARSER_TRY_REF(init, parse_initializer());
      inits.back().init = std::move(init);
    }
    if (!at(Tag::Comma)) break;
    skip();
    PARSER_TRY_REF(d, parse_declarator());
    inits.push_back(ast::decl::InitDeclarator{std::move(d), std::nullopt});
  }
  return inits;
}

common::Res<ast::decl::Declaration> Parser::parse_declaration() {
  PARSER_TRY_REF(specs, parse_declaration_specifiers());
  std::vector<ast::decl::InitDeclarator> inits;
  if (!at(Tag::Semicolon)) {
    PARSER_TRY_REF(d, parse_declarator());
    PARSER_TRY_REF(list, parse_init_declarators(std::move(d), !specs.is_typedef));
    inits = std::move(list);
  }
  PARSER_EXPECT_SPAN(semi, Tag::Semicolon);
  const common::span::Span span = current.span.merge(semi);
  if (specs.is_typedef)
    for (const auto& id : inits)
      if (id.declarator.name) {
        typedef_names.insert(*id.declarator.name);
        bind_name(*id.declarator.name, true);
      }
  return ast::decl::Declaration{std::move(inits), std::move(specs.ty), span,          specs.is_typedef,
                                specs.is_extern,  specs.is_static,     specs.is_auto, specs.is_register};
}

common::Res<ast::expr::InitializerValue> Parser::parse_initializer() {
  using IV = ast::expr::InitializerValue;
  if (!at(Tag::LBrace)) {
    PARSER_TRY_REF(e, parse_assignment_expr());
    return IV(IV::Expr{ast::Box<ast::expr::Expr>(std::move(e))});
  }
  return parse_initializer_list();
}

common::Res<ast::expr::InitializerValue> Parser::parse_initializer_list() {
  using IV = ast::expr::InitializerValue;
  Nest nest(*this);
  if (nest.too_deep()) return common::err(too_deep());
  skip();
  std::vector<ast::expr::Initializer> items;
  while (!at(Tag::RBrace) && !at(Tag::Eof)) {
    PARSER_TRY_REF(v, parse_initializer());
    items.push_back(ast::expr::Initializer{{}, std::move(v)});
    if (!at(Tag::Comma)) break;
    skip();
  }
  PARSER_EXPECT(Tag::RBrace);
  return IV(IV::List{std::move(items)});
}

common::Res<types::Type> Parser::parse_type_name() {
  PARSER_TRY_REF(specs, parse_declaration_specifiers());
  // A type name names a type only: `(unsigned extern)x` read past the word.
  if (specs.storage_class()) return common::err(syntax_error("storage class specified in a type name", current.span));
  types::Type ty = std::move(specs.ty);
  Steps steps(*this);
  while (at(Tag::Star)) {
    if (!steps.add()) return common::err(too_deep());
    skip();
    ty = types::Type::pointer_to(std::move(ty));
  }
  return ty;
}

}  // namespace parser::parser
