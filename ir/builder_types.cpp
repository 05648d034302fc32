// Type lowering and member layout queries.
#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using TK = ast::types::TypeKind;

namespace {

bool has_bitfield(const std::vector<ast::types::StructField>& fields) {
  for (const auto& f : fields)
    if (f.bit_width) return true;
  return false;
}

bool is_signed_int(const ast::types::Type& t) {
  const auto* i = t.kind.as<TK::Int>();
  return i && i->kind != ast::types::IntKind::Bool && i->signedness == ast::types::Signedness::Signed;
}

bool is_bool_int(const ast::types::Type& t) {
  const auto* i = t.kind.as<TK::Int>();
  return i && i->kind == ast::types::IntKind::Bool;
}

// Marks a tag as being lowered for the lifetime of the guard.
struct TagGuard {
  std::vector<std::string_view>& tags;
  bool active;
  TagGuard(std::vector<std::string_view>& s, const ast::Shared<std::string>& t) : tags(s), active(t.has_value()) {
    if (active) tags.push_back(*t);
  }
  ~TagGuard() {
    if (active) tags.pop_back();
  }
  TagGuard(const TagGuard&) = delete;
  TagGuard& operator=(const TagGuard&) = delete;
};

// Where `tag` is in the stack of tags being lowered, or -1.
ptrdiff_t in_progress(const std::vector<std::string_view>& tags, std::string_view tag) {
  for (size_t i = 0; i < tags.size(); ++i)
    if (tags[i] == tag) return static_cast<ptrdiff_t>(i);
  return -1;
}

}  // namespace

const ast::types::Type& IrBuilder::resolve_typedef_name(const ast::types::Type& ty) {
  const ast::types::Type* t = &ty;
  // A typedef chain is finite (each name is defined from earlier ones); the
  // bound only guards against a malformed table.
  for (int i = 0; i < 1000; ++i) {
    const auto* td = t->kind.as<TK::TypedefName>();
    if (!td) break;
    auto it = typedefs.find(*td->name);
    if (it == typedefs.end()) break;
    t = &it->second.c_type;
  }
  return *t;
}

const std::vector<ast::types::StructField>* IrBuilder::struct_members(const ast::types::Type& ty) {
  const auto* body = struct_body(ty);
  return body ? body->get() : nullptr;
}

const ast::Shared<std::vector<ast::types::StructField>>* IrBuilder::struct_body(const ast::types::Type& ty) {
  const ast::types::Type& t = resolve_typedef(ty);
  const ast::Shared<std::string>* name = nullptr;
  const ast::Shared<std::vector<ast::types::StructField>>* fields = nullptr;
  if (const auto* s = t.kind.as<TK::Struct>()) {
    name = &s->name;
    fields = &s->fields;
  } else if (const auto* u = t.kind.as<TK::Union>()) {
    name = &u->name;
    fields = &u->fields;
  } else {
    return nullptr;
  }
  if (*fields) return fields;
  if (!*name) return nullptr;
  auto it = struct_defs.find(**name);
  if (it == struct_defs.end()) return nullptr;
  return &it->second;
}

// Member types of a struct in storage order. Without bit-fields these are the
// members' own types. With bit-fields, each run of bit-fields that shares a
// 4-byte unit becomes one I32, so the type's size covers every unit that the
// member accesses touch.
static std::vector<IrType> struct_storage(IrBuilder& b, const std::vector<ast::types::StructField>& fields) {
  std::vector<IrType> out;
  out.reserve(fields.size());
  if (!has_bitfield(fields)) {
    for (const auto& f : fields) out.push_back(b.lower_type(f.ty));
    return out;
  }
  bool unit_open = false;
  uint64_t bits_used = 0;
  for (const auto& f : fields) {
    if (f.bit_width) {
      uint64_t w = *f.bit_width;
      if (w == 0) {
        unit_open = false;
        continue;
      }
      if (unit_open && bits_used + w <= 32) {
        bits_used += w;
        continue;
      }
      out.push_back(IrType::I32{});
      unit_open = true;
      bits_used = w;
      continue;
    }
    unit_open = false;
    out.push_back(b.lower_type(f.ty));
  }
  return out;
}

IrType IrBuilder::lower_type(const ast::types::Type& ty) {
  const auto& k = ty.kind;
  if (k.is<TK::Void>()) return IrType::Void{};
  if (const auto* i = k.as<TK::Int>()) {
    switch (i->kind) {
      case ast::types::IntKind::Bool: return IrType::I1{};
      case ast::types::IntKind::Char: return IrType::I8{};
      case ast::types::IntKind::Short: return IrType::I16{};
      case ast::types::IntKind::Int: return IrType::I32{};
      case ast::types::IntKind::Long:
      case ast::types::IntKind::LongLong: return IrType::I64{};
    }
    return IrType::I32{};
  }
  if (const auto* f = k.as<TK::Float>()) {
    if (f->kind == ast::types::FloatKind::Float) return IrType::F32{};
    return IrType::F64{};
  }
  if (const auto* p = k.as<TK::Pointer>()) {
    if (lowering_depth >= kMaxLoweringDepth) {
      lowest_cut = 0;  // below every place: nothing on the way is kept
      return IrType::ptr(IrType::I8{});
    }
    ++lowering_depth;
    IrType pointee = lower_type(*p->pointee);
    --lowering_depth;
    return IrType::ptr(std::move(pointee));
  }
  if (const auto* a = k.as<TK::Array>()) return IrType::array(lower_type(*a->element), a->length.value_or(0));
  if (k.is<TK::Function>()) return IrType::ptr(IrType::I8{});
  if (k.is<TK::Enum>()) return IrType::I32{};
  if (const auto* td = k.as<TK::TypedefName>()) {
    const ast::types::Type& named = resolve_typedef(ty);
    if (!named.kind.is<TK::TypedefName>()) return lower_type(named);
    auto jt = typedefs.find(*td->name);
    if (jt != typedefs.end()) return jt->second.ty;
    lowering_misses.insert(*td->name);
    if (const auto* last = named.kind.as<TK::TypedefName>()) lowering_misses.insert(*last->name);
    return IrType::I32{};
  }

  bool is_union = k.is<TK::Union>();
  const ast::Shared<std::string>& tag = is_union ? k.as<TK::Union>()->name : k.as<TK::Struct>()->name;
  const auto& own = is_union ? k.as<TK::Union>()->fields : k.as<TK::Struct>()->fields;
  // A tag met again while its own members are being lowered can only be
  // reached through a pointer: that pointer gets an opaque pointee, which
  // keeps every size and offset.
  if (tag) {
    if (ptrdiff_t at = in_progress(tags_in_progress, *tag); at >= 0) {
      lowest_cut = std::min(lowest_cut, static_cast<size_t>(at) + 1);
      return IrType::I8{};
    }
  }
  const ast::Shared<std::vector<ast::types::StructField>>* body = nullptr;
  if (own) {
    body = &own;
  } else if (tag) {
    auto it = struct_defs.find(*tag);
    if (it != struct_defs.end()) body = &it->second;
    else lowering_misses.insert(tag_key(*tag));
  }
  if (!body) return IrType::I32{};
  const std::vector<ast::types::StructField>* fields = body->get();
  const uintptr_t key = reinterpret_cast<uintptr_t>(fields) | (is_union ? 1 : 0);
  if (auto it = lowered_tags.find(key); it != lowered_tags.end()) return it->second.ty;
  // Cuts at tags this lowering marks itself are its own; one at this tag
  // or an outer one makes the result depend on where the type is met.
  const size_t own_cuts_from = tags_in_progress.size() + (tag ? 1 : 0) + 1;
  const size_t outer_lowest = lowest_cut;
  lowest_cut = SIZE_MAX;
  IrType out;
  {
    TagGuard guard(tags_in_progress, tag);
    if (is_union) {
      std::vector<IrType> members;
      members.reserve(fields->size());
      // A bit-field is read and written as its 32-bit unit, which the union
      // must hold.
      for (const auto& f : *fields) members.push_back(f.bit_width ? IrType(IrType::I32{}) : lower_type(f.ty));
      out = IrType::union_of(std::move(members));
    } else {
      out = IrType::structure(struct_storage(*this, *fields));
    }
  }
  if (lowest_cut >= own_cuts_from) lowered_tags.emplace(key, LoweredTag{*body, out});
  lowest_cut = std::min(lowest_cut, outer_lowest);
  return out;
}

common::Res<ast::types::Type> IrBuilder::declarator_ast_type(const ast::types::Type& base,
                                                             const std::vector<ast::decl::DerivedDeclarator>& derived) {
  // Most declarators add nothing to their specifier type.
  if (derived.empty()) return base;
  std::optional<common::Error> failure;
  auto length = [&](const ast::expr::Expr& size) -> std::optional<uint64_t> {
    if (failure) return std::nullopt;
    auto v = eval_array_size(size);
    if (!v) {
      failure = std::move(v).error();
      return std::nullopt;
    }
    return *v;
  };
  ast::types::Type t = ast::declared_type(base, derived, length);
  if (failure) return common::err(std::move(*failure));
  return t;
}

// Whether an array is anywhere in `t` (pointees, members, parameters
// included). Only an array multiplies a size: a type without one always
// fits, which spares the full size check for most written types.
static bool holds_array(const IrType& t) {
  if (t.tag() < 8) return false;
  if (t.is<IrType::Array>()) return true;
  if (const auto* p = t.as<IrType::Ptr>()) return holds_array(*p->pointee);
  const TypeList* list = nullptr;
  if (const auto* s = t.as<IrType::Struct>()) list = &s->members;
  else if (const auto* u = t.as<IrType::Union>()) list = &u->members;
  else if (const auto* f = t.as<IrType::Function>()) {
    if (holds_array(*f->ret)) return true;
    list = &f->params;
  }
  TypeList::Memo* memo = list ? list->memo() : nullptr;
  if (!memo) return false;
  if (memo->holds_array < 0) {
    memo->holds_array = 0;
    for (const IrType& m : *list)
      if (holds_array(m)) {
        memo->holds_array = 1;
        break;
      }
  }
  return memo->holds_array == 1;
}

common::Res<IrType> IrBuilder::lower_written_type(const ast::types::Type& ty, common::span::Span span) {
  IrType t = lower_type(ty);
  if (holds_array(t) && !t.fits()) return common::err(common::Error::semantic("type too large", span));
  return t;
}

common::Res<IrType> IrBuilder::declarator_type(const ast::types::Type& base,
                                               const std::vector<ast::decl::DerivedDeclarator>& derived) {
  auto t = declarator_ast_type(base, derived);
  if (!t) return common::err(std::move(t).error());
  return lower_type(*t);
}

common::Res<ast::types::Type> IrBuilder::param_c_type(const ast::types::Type& ty,
                                                      const std::vector<ast::decl::DerivedDeclarator>& derived) {
  // C adjusts only the outermost array step to a pointer: int m[][4] is a
  // pointer to arrays of four ints. The outermost size is dropped, so any
  // expression will do there; an inner one sizes the rows, and one that is
  // not a constant (int n, long b[][n]) would be a variable-length array.
  const auto* outermost = ast::decl::first_step<ast::decl::DerivedDeclarator::Array>(derived);
  const ast::expr::Expr* dropped = outermost && outermost->size ? &*outermost->size : nullptr;
  std::optional<common::Error> failure;
  auto length = [&](const ast::expr::Expr& size) -> std::optional<uint64_t> {
    auto v = eval_array_size(size);
    if (v) return *v;
    if (!failure && &size != dropped) failure = std::move(v).error();
    return uint64_t{0};
  };
  ast::types::Type t = ast::declared_type(ty, derived, length);
  if (failure) return common::err(std::move(*failure));
  if (auto* arr = t.kind.as<TK::Array>()) return ast::types::Type::pointer_to(*arr->element);
  return t;
}

common::Res<IrType> IrBuilder::build_param_type(const ast::types::Type& ty,
                                                const std::vector<ast::decl::DerivedDeclarator>& derived) {
  auto t = param_c_type(ty, derived);
  if (!t) return common::err(std::move(t).error());
  return lower_type(*t);
}

std::vector<FieldInfo> IrBuilder::member_layout(const ast::types::Type& ty) {
  std::vector<FieldInfo> out;
  const ast::types::Type& t = resolve_typedef(ty);
  bool is_union = t.kind.is<TK::Union>();
  if (!is_union && !t.kind.is<TK::Struct>()) return out;
  const std::vector<ast::types::StructField>* fields = struct_members(t);
  if (!fields) return out;
  out.reserve(fields->size());

  if (is_union) {
    // Every member starts at 0; a bit-field is the low bits of a 32-bit unit.
    for (const auto& f : *fields) {
      const ast::types::Type& ft = resolve_typedef(f.ty);
      bool is_signed = is_signed_int(ft);
      if (f.bit_width)
        out.push_back(FieldInfo{IrType::I32{}, 0, std::make_pair(uint8_t{0}, static_cast<uint8_t>(*f.bit_width)),
                                is_signed, is_bool_int(ft)});
      else
        out.push_back(FieldInfo{lower_type(f.ty), 0, std::nullopt, is_signed});
    }
    return out;
  }
  if (!has_bitfield(*fields)) {
    std::vector<IrType> members;
    members.reserve(fields->size());
    for (const auto& f : *fields) members.push_back(lower_type(f.ty));
    auto layout = struct_layout(members);
    for (size_t i = 0; i < fields->size(); ++i)
      out.push_back(FieldInfo{std::move(members[i]), layout.second[i], std::nullopt,
                              is_signed_int(resolve_typedef((*fields)[i].ty))});
    return out;
  }

  // Bit-fields share 4-byte units; a width of 0, or a member that is not a
  // bit-field, closes the open unit.
  uint64_t offset = 0;
  bool unit_open = false;
  uint64_t unit_start = 0;
  uint64_t bits_used = 0;
  auto close_unit = [&] {
    if (unit_open) {
      offset = unit_start + 4;
      unit_open = false;
    }
  };
  for (const auto& f : *fields) {
    const ast::types::Type& ft = resolve_typedef(f.ty);
    bool is_signed = is_signed_int(ft);
    if (f.bit_width) {
      uint64_t w = *f.bit_width;
      if (w == 0) {
        close_unit();
        out.push_back(FieldInfo{IrType::I32{}, offset, std::make_pair(uint8_t{0}, uint8_t{0}), is_signed});
        continue;
      }
      if (!(unit_open && bits_used + w <= 32)) {
        uint64_t from = unit_open ? unit_start + 4 : offset;
        unit_start = (from + 3) & ~uint64_t{3};
        offset = unit_start;
        unit_open = true;
        bits_used = 0;
      }
      out.push_back(FieldInfo{IrType::I32{}, unit_start,
                              std::make_pair(static_cast<uint8_t>(bits_used), static_cast<uint8_t>(w)), is_signed,
                              is_bool_int(ft)});
      bits_used += w;
      continue;
    }
    close_unit();
    IrType mt = lower_type(f.ty);
    uint64_t a = mt.alignment();
    uint64_t pos = (offset + a - 1) & ~(a - 1);
    offset = pos + mt.size();
    out.push_back(FieldInfo{std::move(mt), pos, std::nullopt, is_signed});
  }
  return out;
}

std::optional<FieldInfo> IrBuilder::struct_field_offset(const ast::types::Type& ty, std::string_view name) {
  const FieldInfo* f = find_field(ty, name);
  if (!f) return std::nullopt;
  return *f;
}

const FieldInfo* IrBuilder::find_field(const ast::types::Type& ty, std::string_view name) {
  const auto* body = struct_body(ty);
  if (!body) return nullptr;
  const std::vector<ast::types::StructField>* fields = body->get();
  const ast::types::Type& t = resolve_typedef(ty);
  if (!t.kind.is<TK::Struct>() && !t.kind.is<TK::Union>()) return nullptr;
  // A layout found while tags are being lowered depends on them: only the
  // plain case is cached, the other is built for this one query.
  const bool cached = tags_in_progress.empty();
  CachedLayout* c;
  if (cached && last_layout_ && last_layout_->fields.get() == fields) {
    // Member accesses come in runs on one type: the last layout asked for
    // is taken without a lookup (entries of layout_cache never move).
    c = last_layout_;
  } else {
    c = cached ? &layout_cache[fields] : &uncached_layouts.emplace_back();
    if (cached) last_layout_ = c;
  }
  if (!cached || !c->fields || c->version != type_names_version) {
    c->fields = *body;
    c->version = type_names_version;
    c->layout = member_layout(t);
    c->names.clear();
    c->by_name.clear();
    for (size_t i = 0; i < fields->size() && i < c->layout.size(); ++i) {
      const auto& f = (*fields)[i];
      // A zero-width bit-field only closes a unit; it is never a member.
      if (f.bit_width && *f.bit_width == 0) continue;
      if (f.name) c->names.emplace_back(*f.name, i);
    }
    // A few names are compared in turn; many are hashed (the first member
    // of a name wins either way).
    if (c->names.size() > kScannedMembers)
      for (const auto& [n, i] : c->names) c->by_name.emplace(n, i);
  }
  if (c->names.size() <= kScannedMembers) {
    for (const auto& [n, i] : c->names)
      if (n == name) return &c->layout[i];
    return nullptr;
  }
  auto it = c->by_name.find(name);
  if (it == c->by_name.end()) return nullptr;
  return &c->layout[it->second];
}

IrType IrBuilder::get_index_element_type(const ast::expr::Expr& e) {
  if (const auto* id = e.kind.as<ast::expr::ExprKind::Ident>()) {
    // A name's own type, as it is looked up (array sizes in declarators
    // have no recorded types).
    const IrType* t = nullptr;
    if (auto it = locals.find(id->name); it != locals.end()) t = &*it->second.ty;
    else if (auto g = globals.find(id->name); g != globals.end() && !enum_constants.count(id->name)) t = &g->second.ty;
    if (t) {
      if (const auto* p = t->as<IrType::Ptr>()) return *p->pointee;
      if (const auto* a = t->as<IrType::Array>()) return *a->element;
      return IrType::I32{};
    }
  }
  if (!e.ty) return IrType::I32{};
  IrType t = lower_type(*e.ty);
  if (auto* p = t.as<IrType::Ptr>()) return std::move(*p->pointee);
  if (auto* a = t.as<IrType::Array>()) return std::move(*a->element);
  return IrType::I32{};
}

uint64_t IrBuilder::get_index_element_size(const ast::expr::Expr& e) { return get_index_element_type(e).size(); }

uint64_t IrBuilder::sizeof_operand(const ast::expr::Expr& x) {
  using EK = ast::expr::ExprKind;
  if (const auto* s = x.kind.as<EK::StringLiteral>()) return s->value.size() + 1;  // the array with its NUL
  if (const auto* id = x.kind.as<EK::Ident>()) {
    // As the name is looked up: a local, an enumerator, a global.
    if (auto it = locals.find(id->name); it != locals.end()) return it->second.ty->size();
    if (enum_constants.count(id->name)) return 4;
    if (auto it = globals.find(id->name); it != globals.end()) return it->second.ty.size();
  }
  if (const auto* ix = x.kind.as<EK::Index>()) return get_index_element_size(*ix->array);
  if (x.ty) return lower_type(*x.ty).size();
  return 4;
}

IrType IrBuilder::get_deref_element_type(const ast::expr::Expr& e) {
  if (e.ty) {
    IrType t = lower_type(*e.ty);
    if (auto* p = t.as<IrType::Ptr>()) return std::move(*p->pointee);
  }
  if (const auto* id = e.kind.as<ast::expr::ExprKind::Ident>()) {
    auto it = locals.find(id->name);
    if (it != locals.end())
      if (const auto* p = it->second.ty->as<IrType::Ptr>()) return *p->pointee;
  }
  return IrType::I32{};
}

uint64_t IrBuilder::get_pointer_element_size(const ast::Shared<ast::types::Type>& ty) {
  if (!ty) return 1;
  IrType t = lower_type(*ty);
  if (const auto* p = t.as<IrType::Ptr>()) return p->pointee->size();
  return 1;
}

}  // namespace ir::builder
