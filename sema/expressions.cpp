// The checker's expressions: their types, and C's constraints on operands.
#include <string>

#include "common/undo.h"
#include "sema/internal.h"

namespace sema::checker {

namespace {

// The floating type of an operation with a floating operand: the wider of
// the floating operands' kinds (float only when neither is double), else
// nothing.
std::optional<FloatKind> floating_kind(const Shared<Type>& a, const Shared<Type>& b) {
  std::optional<FloatKind> k;
  for (const Shared<Type>* t : {&a, &b})
    if (auto* f = *t ? (*t)->kind.as<TypeKind::Float>() : nullptr)
      if (!k || static_cast<int>(f->kind) > static_cast<int>(*k)) k = f->kind;
  return k;
}

// The usual arithmetic conversions: false for a floating result, else the
// integer kind (int or long) and signedness.
bool usual_arithmetic(const Shared<Type>& a, const Shared<Type>& b, IntKind& kind, Signedness& sign) {
  if (has<TypeKind::Float>(a) || has<TypeKind::Float>(b)) return false;
  IntKind ka, kb;
  Signedness sa, sb;
  const bool ia = promote(a, ka, sa), ib = promote(b, kb, sb);
  const bool wa = ia && ka == IntKind::Long, wb = ib && kb == IntKind::Long;
  const bool ua = ia && sa == Signedness::Unsigned, ub = ib && sb == Signedness::Unsigned;
  if (wa || wb) {
    // long can hold every unsigned int, so only an unsigned 64-bit operand
    // makes the result unsigned.
    bool u = (wa && ua) || (wb && ub);
    kind = IntKind::Long;
    sign = u ? Signedness::Unsigned : Signedness::Signed;
    return true;
  }
  kind = IntKind::Int;
  sign = ua || ub ? Signedness::Unsigned : Signedness::Signed;
  return true;
}

}  // namespace

Type SemanticChecker::usual_arithmetic_type(const Shared<Type>& a, const Shared<Type>& b) const {
  IntKind kind;
  Signedness sign;
  if (!usual_arithmetic(a, b, kind, sign)) return Type{TypeKind::Float{*floating_kind(a, b)}, {}};
  return ast::types::make_int(kind, sign);
}

const Shared<Type>& SemanticChecker::usual_arithmetic_shared(const Shared<Type>& a, const Shared<Type>& b) {
  IntKind kind;
  Signedness sign;
  if (!usual_arithmetic(a, b, kind, sign)) return shared_float(*floating_kind(a, b));
  return shared_int(kind, sign);
}

namespace {

// Whether a typedef name stands anywhere resolve_typedefs would look.
bool holds_typedef_name(const Type& t) {
  const auto& k = t.kind;
  if (k.is<TypeKind::TypedefName>()) return true;
  if (auto* p = k.as<TypeKind::Pointer>()) return holds_typedef_name(*p->pointee);
  if (auto* a = k.as<TypeKind::Array>()) return holds_typedef_name(*a->element);
  if (auto* f = k.as<TypeKind::Function>()) {
    if (holds_typedef_name(f->func->return_type)) return true;
    for (const auto& p : f->func->params)
      if (holds_typedef_name(p)) return true;
    return false;
  }
  auto in_fields = [](const Shared<FieldList>& fields) {
    if (!fields) return false;
    for (const auto& f : *fields)
      if (holds_typedef_name(f.ty)) return true;
    return false;
  };
  if (auto* s = k.as<TypeKind::Struct>()) return in_fields(s->fields);
  if (auto* u = k.as<TypeKind::Union>()) return in_fields(u->fields);
  return false;
}

}  // namespace

void SemanticChecker::walk_binary(Expr& e, ExprKind::Binary& b, bool link_walked) {
  if (!link_walked) walk_expr(*b.left);
  walk_expr(*b.right);
  type_binary(e, b);
}

void SemanticChecker::check_binary_operands(const Expr& e, BinaryOp op, const Shared<Type>& left,
                                            const Shared<Type>& right) {
  // An operand without a type has had its finding already.
  const Shared<Type>& l = follow_top(symbols, left);
  const Shared<Type>& r = follow_top(symbols, right);
  if (!l || !r) return;
  bool ok = !is_aggregate(*l) && !is_aggregate(*r) && !l->kind.is<TypeKind::Void>() && !r->kind.is<TypeKind::Void>();
  if (ok && integer_only(op)) ok = is_integer(*l) && is_integer(*r);
  if (ok && (op == BinaryOp::Mul || op == BinaryOp::Div)) ok = is_arithmetic(*l) && is_arithmetic(*r);
  // Pointer arithmetic: a pointer plus or minus an integer, or the
  // difference of two pointers.
  if (ok && op == BinaryOp::Add)
    ok = (is_arithmetic(*l) && is_arithmetic(*r)) || (is_address(*l) && is_integer(*r)) ||
         (is_integer(*l) && is_address(*r));
  if (ok && op == BinaryOp::Sub)
    ok = (is_arithmetic(*l) && is_arithmetic(*r)) || (is_address(*l) && (is_integer(*r) || is_address(*r)));
  // Two pointers are subtracted in units of one element type.
  if (ok && op == BinaryOp::Sub && is_pointer_like(l) && is_pointer_like(r)) {
    const auto element = [](const Type& t) -> const Type& {
      if (const auto* p = t.kind.as<TypeKind::Pointer>()) return *p->pointee;
      return *t.kind.as<TypeKind::Array>()->element;
    };
    ok = ast::types::compatible(element(*l), element(*r));
  }
  // A pointer compares with another pointer or an integer, never with a
  // floating value.
  if (ok && op >= BinaryOp::Eq && op <= BinaryOp::Ge)
    ok = !(is_address(*l) && r->kind.is<TypeKind::Float>()) && !(l->kind.is<TypeKind::Float>() && is_address(*r));
  if (!ok) emitter.error(std::string("invalid operands to binary ") + binary_symbol(op), e.span);
}

void SemanticChecker::require_scalar(const Expr& e) {
  const Shared<Type>& t = follow_top(symbols, e.ty);
  if (t && is_aggregate(*t)) emitter.error(kNotScalar, e.span);
  else if (t && t->kind.is<TypeKind::Void>()) emitter.error(kVoidValue, e.span);
}

void SemanticChecker::check_arguments(const Expr& call, const ast::types::FunctionType& f, size_t given) {
  // `int f();` and `int f(void);` leave the list empty, saying nothing of
  // the parameters; `int f(V);` with V a typedef of void is none.
  const std::vector<Type>& params = f.params;
  const bool none = params.size() == 1 && params[0].kind.is<TypeKind::Void>();
  if (params.empty() && !none) return;
  const size_t want = none ? 0 : params.size();
  const auto* id = call.kind.as<ExprKind::Call>()->callee->kind.as<ExprKind::Ident>();
  const std::string name = id ? " '" + id->name.str() + "'" : "";
  const auto& args = call.kind.as<ExprKind::Call>()->args;
  for (size_t i = 0; i < want && i < given; ++i)
    if (const Shared<Type>& arg = follow_top(symbols, args[i].ty); arg && pointer_float_pair(params[i], *arg))
      emitter.error("incompatible type for argument " + std::to_string(i + 1) + " of function" + name, args[i].span);
  if (given == want || (given > want && f.is_variadic)) return;
  // The missing ones would be read from whatever the registers held.
  emitter.error(std::string(given < want ? "too few" : "too many") + " arguments to function" + name, call.span);
}

bool SemanticChecker::pointer_float_mix(const Shared<Type>& to, const Shared<Type>& from) const {
  const Shared<Type>& t = follow_top(symbols, to);
  const Shared<Type>& f = follow_top(symbols, from);
  return t && f && pointer_float_pair(*t, *f);  // without a type: reported already
}

bool SemanticChecker::storable(const Shared<Type>& to, const Shared<Type>& from) const {
  const Shared<Type>& t = follow_top(symbols, to);
  const Shared<Type>& f = follow_top(symbols, from);
  if (!t || !f) return true;  // reported already
  // A struct copied from a scalar, or a scalar from a struct's address,
  // would copy from or store whatever the value happens to be.
  if (is_aggregate(*t) != is_aggregate(*f)) return false;
  if (!is_aggregate(*t)) return !pointer_float_pair(*t, *f);
  // Two structs of different tags have different layouts, as have a
  // tagged one and an untagged one.
  return ast::types::compatible(*t, *f);
}

void SemanticChecker::require_value(const Expr& e) {
  // A void expression has no value: the code would read whatever the
  // register or slot held.
  if (has<TypeKind::Void>(follow_top(symbols, e.ty))) emitter.error(kVoidValue, e.span);
}

bool SemanticChecker::is_bit_field_member(const Expr& e) const {
  const Expr* object = nullptr;
  const std::string* field = nullptr;
  bool arrow = false;
  if (auto* m = e.kind.as<ExprKind::Member>()) object = m->object.get(), field = &m->field.str();
  else if (auto* m = e.kind.as<ExprKind::PtrMember>()) object = m->object.get(), field = &m->field.str(), arrow = true;
  if (!object || !object->ty) return false;
  const Shared<Type>& t = follow_top(symbols, object->ty);
  const Type* holder = &*t;
  if (arrow) {
    auto* p = holder->kind.as<TypeKind::Pointer>();
    if (!p) return false;
    holder = p->pointee.get();
  }
  const FieldList* fields = resolve_struct_union_fields(*holder);
  if (!fields) return false;
  for (const auto& f : *fields)
    if (f.name && *f.name == *field) return f.bit_width.has_value();
  return false;
}

void SemanticChecker::type_binary(Expr& e, const ExprKind::Binary& b) {
  const auto& l = b.left->ty;
  const auto& r = b.right->ty;
  Signedness sign;
  check_binary_operands(e, b.op, l, r);
  switch (b.op) {
    case BinaryOp::Add:
      if (is_pointer_like(l)) e.ty = decayed(l);
      else if (is_pointer_like(r)) e.ty = decayed(r);
      else e.ty = usual_arithmetic_shared(l, r);
      break;
    case BinaryOp::Sub:
      if (is_pointer_like(l)) e.ty = is_pointer_like(r) ? shared_int(IntKind::Long, Signedness::Signed) : decayed(l);
      else e.ty = usual_arithmetic_shared(l, r);
      break;
    case BinaryOp::Mul:
    case BinaryOp::Div:
    case BinaryOp::Mod:
    case BinaryOp::BitAnd:
    case BinaryOp::BitOr:
    case BinaryOp::BitXor:
      e.ty = usual_arithmetic_shared(l, r);
      break;
    case BinaryOp::Shl:
    case BinaryOp::Shr:
      // The left operand's promoted type; the right one plays no part.
      if (IntKind pk; promote(l, pk, sign)) e.ty = shared_int(pk, sign);
      else e.ty = l;
      break;
    default:  // comparisons and logical operators
      e.ty = shared_int(IntKind::Int, Signedness::Signed);
      break;
  }
}

void SemanticChecker::walk_unary(Expr& e, ExprKind::Unary& u) {
  walk_expr(*u.operand);
  const auto& t = u.operand->ty;
  Signedness sign;
  if (!t) return;
  const Type& plain = *follow_top(symbols, t);
  switch (u.op) {
    case UnaryOp::AddrOf: {
      const auto* id = u.operand->kind.as<ExprKind::Ident>();
      const Symbol* sym = id ? symbol_of(*u.operand, id->name) : nullptr;
      if (!designates_object(*u.operand) && !(sym && sym->kind == SymbolKind::Function))
        emitter.error("cannot take the address of an rvalue", u.operand->span);
      else if (is_bit_field_member(*u.operand))
        emitter.error("cannot take the address of a bit-field", u.operand->span);
      else if (sym && sym->is_register && !has<TypeKind::Array>(follow_top(symbols, t)))  // an array: reported already
        emitter.error("address of register variable '" + std::string(id->name) + "' requested", u.operand->span);
      e.ty = share(Type::pointer_to(*t));
      break;
    }
    case UnaryOp::Deref:
      if (auto* arr = t->kind.as<TypeKind::Array>()) e.ty = follow_top(symbols, arr->element);
      else if (auto* p = t->kind.as<TypeKind::Pointer>()) e.ty = follow_top(symbols, p->pointee);
      else e.ty = t;
      // A function designator stands for a pointer to itself.
      if (!is_address(plain)) {
        emitter.error("invalid operand to unary *", e.span);
        e.ty = Shared<Type>();  // reported: the expressions around stay quiet
      }
      break;
    case UnaryOp::Not:
      if (!is_scalar(plain)) emitter.error("invalid operand to unary !", e.span);
      e.ty = shared_int(IntKind::Int, Signedness::Signed);
      break;
    case UnaryOp::BitNot:
    case UnaryOp::Neg:
      if (u.op == UnaryOp::BitNot ? !is_integer(plain) : !is_arithmetic(plain)) {
        emitter.error(u.op == UnaryOp::BitNot ? "invalid operand to unary ~" : "invalid operand to unary -", e.span);
        if (!is_scalar(plain)) break;  // no type: the expressions around stay quiet
      }
      if (IntKind pk; promote(t, pk, sign)) e.ty = shared_int(pk, sign);
      else e.ty = t;
      break;
  }
  return;
}

void SemanticChecker::check_member(Expr& e, const Expr& object, const std::string& field, bool arrow) {
  if (!object.ty) return;
  // Looked at in place: a copy would copy a struct's whole member list on
  // every member access.
  const Type* obj = &*object.ty;
  if (auto* n = obj->kind.as<TypeKind::TypedefName>()) {
    const Symbol* sym = symbols.lookup(*n->name);
    if (sym && sym->kind == SymbolKind::Typedef) obj = sym->ty.get();
  }
  const Shared<FieldList>* body = nullptr;
  if (arrow) {
    auto* p = obj->kind.as<TypeKind::Pointer>();
    if (!p) {
      emitter.error("pointer member access (->) requires pointer type", e.span);
      return;
    }
    body = struct_union_body(*p->pointee);
    if (!body) {
      emitter.error("pointer member access requires pointer to struct/union", e.span);
      return;
    }
  } else {
    body = struct_union_body(*obj);
    if (!body) {
      emitter.error("member access requires struct or union type", e.span);
      return;
    }
  }
  // Found through a name index kept per member list (which the index holds,
  // so no other list can take its address).
  if (body->get() != last_fields_) {
    auto [entry, added] = member_index_.try_emplace(body->get());
    last_fields_ = body->get();
    last_index_ = &entry->second;
    if (added) {
      MemberIndex& index = entry->second;
      index.body = *body;
      const FieldList& fields = **body;
      if (fields.size() > kScannedMembers)
        for (size_t i = 0; i < fields.size(); ++i)
          if (fields[i].name) index.by_name.emplace(*fields[i].name, i);
      index.plain.resize(fields.size());
      index.looked.resize(fields.size(), 0);
    }
  }
  MemberIndex& index = *last_index_;
  // A short list is read through, which beats hashing the name; either way
  // the first member of that name is the one.
  const FieldList& fields = **body;
  size_t i = 0;
  if (fields.size() > kScannedMembers) {
    auto found = index.by_name.find(field);
    i = found == index.by_name.end() ? fields.size() : found->second;
  } else {
    while (i < fields.size() && !(fields[i].name && *fields[i].name == field)) ++i;
  }
  if (i == fields.size()) {
    emitter.error("no member named '" + field + "' in struct/union", e.span);
    return;
  }
  // Most member types hold no typedef name: those are shared as they stand,
  // one held type per member.
  const Type& member = (**body)[i].ty;
  if (!index.looked[i]) {
    index.looked[i] = 1;
    if (!holds_typedef_name(member)) index.plain[i] = share(member);
  }
  if (index.plain[i]) e.ty = index.plain[i];
  else if (auto resolved = resolve_typedefs_changed(member)) e.ty = share(std::move(*resolved));
  else e.ty = share(member);
}

void SemanticChecker::walk_expr(Expr& e) {
  // Flat chains (a + b + c, p->a->b, a[1][2]) nest to the left; walk that
  // spine without recursion so their length is not bounded by the stack.
  // Each link's own operand is walked first, so the links are finished
  // from the innermost out. The spine lives on spine_ above the entries of
  // the enclosing chains, which nested calls leave as they found them.
  Box<Expr>* link = ast::expr::chain_link(e);
  if (!link) return walk_node(e, false);
  Expr* inner = link->get();
  Box<Expr>* next = ast::expr::chain_link(*inner);
  if (!next) {  // one link, the common case: no spine needed
    walk_node(*inner, false);
    return walk_node(e, true);
  }
  const size_t base = spine_.size();
  struct Restore {
    std::vector<Expr*>& spine;
    size_t size;
    ~Restore() {
      spine.resize(size);
      // A long chain's spine is not kept for the next: the tree is lowered
      // next, and the room would stay unused beside it.
      if (size == 0 && spine.capacity() > kKeptSpine) std::vector<Expr*>().swap(spine);
    }
  } restore{spine_, base};
  spine_.push_back(&e);
  Expr* cur = inner;
  for (; next; next = ast::expr::chain_link(*cur)) {
    spine_.push_back(cur);
    cur = next->get();
  }
  walk_node(*cur, false);
  for (size_t i = spine_.size(); i-- > base;) walk_node(*spine_[i], true);
}

// One node; `link_walked`: its chain operand (see walk_expr) is done.
void SemanticChecker::walk_node(Expr& e, bool link_walked) {
  auto& k = e.kind;
  if (auto* lit = k.as<ExprKind::IntLiteral>()) {
    auto t = ast::expr::literal_type(*lit);
    auto sign = ast::expr::is_unsigned(t) ? Signedness::Unsigned : Signedness::Signed;
    e.ty = shared_int(ast::expr::is_long(t) ? IntKind::Long : IntKind::Int, sign);
    return;
  }
  if (auto* lit = k.as<ExprKind::FloatLiteral>()) {
    e.ty = lit->single ? shared_float(FloatKind::Float) : shared_double();
    return;
  }
  if (k.is<ExprKind::CharLiteral>()) {
    e.ty = shared_int(IntKind::Int, Signedness::Signed);  // a character constant has type int
    return;
  }
  if (k.is<ExprKind::StringLiteral>()) {
    e.ty = char_pointer();
    return;
  }
  if (auto* id = k.as<ExprKind::Ident>()) {
    const Symbol* sym = symbols.lookup(id->name);
    named_expr_ = &e;
    named_sym_ = sym;
    if (sym) e.ty = share_symbol(*sym);
    else emitter.error("undeclared identifier '" + id->name.str() + "'", e.span);
    // An array used anywhere but as sizeof's operand stands for its first
    // element's address, which a register array has not.
    if (sym && sym->is_register && &e != sizeof_operand_ && has<TypeKind::Array>(follow_top(symbols, e.ty)))
      emitter.error("address of register variable '" + id->name.str() + "' requested", e.span);
    return;
  }
  if (auto* b = k.as<ExprKind::Binary>()) return walk_binary(e, *b, link_walked);
  if (k.is<ExprKind::Assign>()) return walk_assign(e);
  if (auto* m = k.as<ExprKind::Member>()) {
    if (!link_walked) walk_expr(*m->object);
    check_member(e, *m->object, m->field, false);
    return;
  }
  if (auto* m = k.as<ExprKind::PtrMember>()) {
    if (!link_walked) walk_expr(*m->object);
    check_member(e, *m->object, m->field, true);
    return;
  }
  if (auto* u = k.as<ExprKind::Unary>()) return walk_unary(e, *u);
  if (auto* c = k.as<ExprKind::Call>()) {
    if (!link_walked) walk_expr(*c->callee);
    for (auto& a : c->args) {
      walk_expr(a);
      require_value(a);
    }
    const auto& callee = follow_top(symbols, c->callee->ty);
    auto* f = callee ? callee->kind.as<TypeKind::Function>() : nullptr;
    if (f) {
      e.ty = share(f->func->return_type);
      check_arguments(e, *f->func, c->args.size());
    } else {
      e.ty = shared_int(IntKind::Int, Signedness::Signed);
    }
    // What the lowering refuses in a call, for the calls it never sees.
    if (sizeof_depth_ > 0 && callee) {
      if (!f || !c->callee->kind.is<ExprKind::Ident>())
        emitter.error("called object is not a function", c->callee->span);
      for (const auto& a : c->args)
        if (const Shared<Type>& t = follow_top(symbols, a.ty); t && is_aggregate(*t))
          emitter.error("passing a struct or union by value is not supported", a.span);
    }
    return;
  }
  if (auto* ix = k.as<ExprKind::Index>()) {
    if (!link_walked) walk_expr(*ix->array);
    walk_expr(*ix->index);
    const auto& a = ix->array->ty;
    if (!a) return;
    // a[i] is *(a + i), so i[a] names the same element.
    const auto& base = is_pointer_like(a) || !is_pointer_like(ix->index->ty) ? a : ix->index->ty;
    const auto& other = &base == &a ? ix->index->ty : a;
    if (!is_pointer_like(base)) emitter.error("subscripted value is not an array or pointer", e.span);
    else if (other && !is_integer(*follow_top(symbols, other))) emitter.error("array subscript is not an integer", e.span);
    if (auto* p = base->kind.as<TypeKind::Pointer>()) e.ty = follow_top(symbols, p->pointee);
    else if (auto* arr = base->kind.as<TypeKind::Array>()) e.ty = follow_top(symbols, arr->element);
    else e.ty = shared_int(IntKind::Int, Signedness::Signed);
    return;
  }
  auto same_as_operand = [&](Expr& operand, const char* what) {
    if (!link_walked) walk_expr(operand);
    require_object(operand, what[0] == '+' ? "increment" : "decrement");
    // Only a real or pointer object can be stepped.
    const Shared<Type>& t = follow_top(symbols, operand.ty);
    if (t && !(is_arithmetic(*t) || t->kind.is<TypeKind::Pointer>())) {
      emitter.error(std::string("invalid operand to ") + what, e.span);
      return;  // no type: the expressions around stay quiet
    }
    e.ty = operand.ty;
    return;
  };
  if (auto* x = k.as<ExprKind::PostIncrement>()) return same_as_operand(*x->operand, "++");
  if (auto* x = k.as<ExprKind::PostDecrement>()) return same_as_operand(*x->operand, "--");
  if (auto* x = k.as<ExprKind::PreIncrement>()) return same_as_operand(*x->operand, "++");
  if (auto* x = k.as<ExprKind::PreDecrement>()) return same_as_operand(*x->operand, "--");
  if (auto* c = k.as<ExprKind::Cast>()) {
    walk_expr(*c->expr);
    note_tags(*c->ty, e.span);
    check_written_body(*c->ty);
    e.ty = share(resolve_typedefs(*c->ty));
    // A cast converts scalars (or discards a value as void).
    const Shared<Type> to = follow_top(symbols, e.ty);
    // Only a typedef can name an array or a function type here.
    const bool array = to->kind.is<TypeKind::Array>(), function = base_shape(*c->ty).function;
    if (is_aggregate(*to) || array || function) {
      emitter.error(array      ? "cast specifies array type"
                    : function ? "cast specifies function type"
                               : "conversion to non-scalar type requested",
                    e.span);
      e.ty = Shared<Type>();  // reported: the expressions around stay quiet
    } else if (!to->kind.is<TypeKind::Void>()) {
      require_scalar(*c->expr);
      // Between pointers and floating types there is no conversion.
      if (const Shared<Type>& from = follow_top(symbols, c->expr->ty); from && pointer_float_pair(*to, *from))
        emitter.error(to->kind.is<TypeKind::Pointer>() ? "cannot convert to a pointer type"
                                                       : "pointer value used where a floating-point was expected",
                      e.span);
    }
    return;
  }
  if (auto* s = k.as<ExprKind::SizeofExpr>()) {
    const Expr* outer = std::exchange(sizeof_operand_, s->operand.get());
    ++sizeof_depth_;
    walk_expr(*s->operand);
    --sizeof_depth_;
    sizeof_operand_ = outer;
    // A bit-field has no size in bytes (its declared type's would be wrong).
    if (is_bit_field_member(*s->operand)) emitter.error("'sizeof' applied to a bit-field", e.span);
    else if (const Shared<Type>& t = follow_top(symbols, s->operand->ty)) report_sizeless(*t, e.span);
    e.ty = shared_int(IntKind::Long, Signedness::Unsigned);  // size_t
    return;
  }
  if (auto* st = k.as<ExprKind::SizeofType>()) {
    note_tags(*st->ty, e.span);
    check_written_body(*st->ty);
    const Type t = resolve_typedefs(*st->ty);
    report_if_incomplete(t, nullptr);
    report_sizeless(t, e.span);
    // The layout would give an array of unknown length no bytes.
    const BaseShape shape = base_shape(*st->ty);
    if (shape.unsized) emitter.error("invalid application of 'sizeof' to an incomplete type", e.span);
    else if (shape.function) emitter.error("invalid application of 'sizeof' to a function type", e.span);
    e.ty = shared_int(IntKind::Long, Signedness::Unsigned);
    return;
  }
  if (k.is<ExprKind::Conditional>()) return walk_conditional(e);
  if (auto* c = k.as<ExprKind::Comma>()) {
    for (auto& x : c->exprs)
      walk_expr(x);
    if (c->exprs.empty()) return;
    e.ty = c->exprs.back().ty;
    // The value of an array operand is its first element's address:
    // `sizeof(0, c)` is a pointer's size.
    if (const Shared<Type>& t = follow_top(symbols, e.ty); has<TypeKind::Array>(t)) e.ty = decayed(t);
    return;
  }
  return;  // CompoundLiteral: nothing inside is checked
}

// A chain c1 ? a : c2 ? b : ... : z nests to the right: a loop walks it in
// the order of the operands (each condition, then its then operand, the
// last else operand at the end), and the links are typed from the
// innermost out.
void SemanticChecker::walk_conditional(Expr& e) {
  const common::undo::SizeGuard restore(conditionals_);
  const size_t base = restore.size();
  Expr* cur = &e;
  while (auto* c = cur->kind.as<ExprKind::Conditional>()) {
    walk_expr(*c->condition);
    require_scalar(*c->condition);
    walk_expr(*c->then_expr);
    conditionals_.push_back(cur);
    cur = c->else_expr.get();
  }
  walk_expr(*cur);
  for (size_t i = conditionals_.size(); i-- > base;) type_conditional(*conditionals_[i]);
}

bool SemanticChecker::is_const(const Shared<Type>& t) const {
  // The qualifier may stand on a typedef name (`const IP p`) or in the
  // typedef (`typedef const int CI`).
  return t && (t->qualifiers.is_const || follow_top(symbols, t)->qualifiers.is_const);
}

bool SemanticChecker::within_const(const Expr& e) const {
  for (const Expr* cur = &e;;) {
    if (const auto* m = cur->kind.as<ExprKind::Member>()) {
      if (is_const(m->object->ty)) return true;
      cur = m->object.get();
    } else if (const auto* m = cur->kind.as<ExprKind::PtrMember>()) {
      const Shared<Type>& p = follow_top(symbols, m->object->ty);
      const auto* ptr = p ? p->kind.as<TypeKind::Pointer>() : nullptr;
      return ptr && is_const(ptr->pointee);
    } else if (const auto* ix = cur->kind.as<ExprKind::Index>()) {
      // Only an array holds its elements; through a pointer, the element
      // type says it all.
      const Expr& held = has<TypeKind::Array>(follow_top(symbols, ix->array->ty)) ? *ix->array : *ix->index;
      if (!has<TypeKind::Array>(follow_top(symbols, held.ty))) return false;
      if (is_const(held.ty)) return true;
      cur = &held;
    } else {
      return false;
    }
  }
}

void SemanticChecker::report_sizeless(const Type& t, common::span::Span span) {
  // C gives void and functions no size; the IR's layout would give 0 and a
  // pointer's 8 where other compilers give 1.
  if (t.kind.is<TypeKind::Void>()) emitter.error("invalid application of 'sizeof' to a void type", span);
  else if (t.kind.is<TypeKind::Function>()) emitter.error("invalid application of 'sizeof' to a function type", span);
}

void SemanticChecker::require_object(const Expr& e, const char* action) {
  if (!designates_object(e)) {
    emitter.error("expression is not assignable", e.span);
    return;
  }
  // `*p` for a `void *p` designates no object a value can go to.
  if (has<TypeKind::Void>(follow_top(symbols, e.ty))) {
    emitter.error("invalid use of void expression", e.span);
    return;
  }
  const auto& k = e.kind;
  if (!is_const(e.ty)) {
    // A member of a const struct or an element of a const array is
    // read-only too, whatever its own type says.
    if (!within_const(e)) return;
    const auto* m = k.as<ExprKind::Member>();
    const auto* pm = k.as<ExprKind::PtrMember>();
    if (!m && !pm) emitter.error(std::string(action) + " of read-only location", e.span);
    else emitter.error(std::string(action) + " of member '" + std::string(m ? m->field : pm->field) + "' in read-only object",
                       e.span);
    return;
  }
  std::string what = "location";
  if (const auto* id = k.as<ExprKind::Ident>()) what = "variable '" + std::string(id->name) + "'";
  else if (const auto* m = k.as<ExprKind::Member>()) what = "member '" + std::string(m->field) + "'";
  else if (const auto* m = k.as<ExprKind::PtrMember>()) what = "member '" + std::string(m->field) + "'";
  emitter.error(std::string(action) + " of read-only " + what, e.span);
}

// A chain a = b = ... = v nests to the right: a loop walks the targets
// from the outermost in, then the last value, and the links are finished
// from the innermost out, as a recursion through the values would.
void SemanticChecker::walk_assign(Expr& e) {
  const common::undo::SizeGuard restore(assigns_);
  const size_t base = restore.size();
  Expr* cur = &e;
  while (auto* a = cur->kind.as<ExprKind::Assign>()) {
    walk_expr(*a->target);
    // The target's identifier, if it is one, for require_object.
    assigns_.push_back({cur, named_expr_, named_sym_});
    cur = a->value.get();
  }
  walk_expr(*cur);
  for (size_t i = assigns_.size(); i-- > base;) {
    const PendingAssign& p = assigns_[i];
    const auto& a = *p.e->kind.as<ExprKind::Assign>();
    named_expr_ = p.named;
    named_sym_ = p.sym;
    require_object(*a.target, "assignment");
    require_value(*a.value);
    // An array is an object, but C copies none by assignment.
    if (has<TypeKind::Array>(follow_top(symbols, a.target->ty)) || a.target->kind.is<ExprKind::StringLiteral>())
      emitter.error("assignment to expression with array type", a.target->span);
    if (a.op) check_binary_operands(*p.e, *a.op, a.target->ty, a.value->ty);
    else if (!storable(a.target->ty, a.value->ty))
      emitter.error("incompatible types in assignment", p.e->span);
    p.e->ty = a.target->ty;
  }
}

void SemanticChecker::type_conditional(Expr& e) {
  const auto& c = *e.kind.as<ExprKind::Conditional>();
  const auto& t = c.then_expr->ty;
  const auto& f = c.else_expr->ty;
  auto arithmetic = [](const Shared<Type>& x) {
    IntKind kind;
    Signedness sign;
    return has<TypeKind::Float>(x) || promote(x, kind, sign);
  };
  // A pointer arm and a floating arm have no common type.
  const Shared<Type>& tt = follow_top(symbols, t);
  const Shared<Type>& ft = follow_top(symbols, f);
  // Nor do a struct or union arm and an arm of another type: the other
  // value would be read as the struct.
  const bool aggregates = tt && ft && (is_aggregate(*tt) || is_aggregate(*ft)) &&
                          !has<TypeKind::Void>(tt) && !has<TypeKind::Void>(ft) &&
                          !(is_aggregate(*tt) && is_aggregate(*ft) && ast::types::compatible(*tt, *ft));
  if ((is_pointer_like(tt) && has<TypeKind::Float>(ft)) || (has<TypeKind::Float>(tt) && is_pointer_like(ft)) ||
      aggregates)
    emitter.error("type mismatch in conditional expression", e.span);
  if (has<TypeKind::Void>(ft)) {
    // One void arm makes the whole void: its value may not be used.
    e.ty = f;
  } else if (arithmetic(t) && arithmetic(f)) {
    // Both arms are converted to their common type.
    e.ty = usual_arithmetic_shared(t, f);
  } else if (is_pointer_like(t)) {
    e.ty = decayed(t);
  } else if (is_pointer_like(f) && arithmetic(t)) {
    // `c ? 0 : p`: the null pointer constant takes the pointer's type.
    e.ty = decayed(f);
  } else {
    e.ty = t;
  }
  if (aggregates) e.ty = Shared<Type>();  // reported: the expressions around stay quiet
}

}  // namespace sema::checker
