// Declarations, initializers and constant expressions.
#include "ast/constant.h"
#include "ir/builder.h"

namespace ir::builder {

using namespace ::ir::ir;
using TK = ast::types::TypeKind;
using EK = ast::expr::ExprKind;
using ast::expr::BinaryOp;
using ast::expr::UnaryOp;

// ---------------------------------------------------------------- constants

namespace {

using CV = IrBuilder::ConstValue;

// Values wrap to their type's width, as the generated code does at run time.
CV make_int(int64_t v, unsigned bits, bool is_unsigned) {
  CV c;
  c.bits = bits;
  c.is_unsigned = is_unsigned;
  c.i = wrap_int(v, bits, is_unsigned);
  return c;
}

// `bits` 32 for a float, whose value is then rounded to single precision.
CV make_float(double f, unsigned bits = 64) {
  CV c;
  c.is_float = true;
  c.f = bits == 32 ? static_cast<double>(static_cast<float>(f)) : f;
  c.bits = bits;
  return c;
}

double as_double(const CV& c) {
  if (c.is_float) return c.f;
  if (c.is_unsigned) return static_cast<double>(static_cast<uint64_t>(c.i));
  return static_cast<double>(c.i);
}

// `c` converted to float (`bits` 32) or double; an integer is rounded once,
// straight to the target's precision.
CV to_floating(const CV& c, unsigned bits) {
  if (c.is_float || bits == 64) return make_float(as_double(c), bits);
  return make_float(c.is_unsigned ? static_cast<float>(static_cast<uint64_t>(c.i)) : static_cast<float>(c.i), 32);
}

// Integer promotion.
CV promote(CV c) {
  if (!c.is_float && c.bits < 32) return make_int(c.i, 32, false);
  return c;
}

// The common integer type of two promoted operands.
std::pair<unsigned, bool> common_int(const CV& a, const CV& b) {
  if (a.bits != b.bits) return a.bits > b.bits ? std::make_pair(a.bits, a.is_unsigned) : std::make_pair(b.bits, b.is_unsigned);
  return {a.bits, a.is_unsigned || b.is_unsigned};
}

}  // namespace

// Width and signedness of an integer C type; nothing for other types.
static std::optional<std::pair<unsigned, bool>> int_type_info(IrBuilder& b, const ast::types::Type& ty) {
  const ast::types::Type& t = b.resolve_typedef(ty);
  if (t.kind.is<TK::Enum>()) return std::make_pair(32u, false);
  const auto target = ast::constant::int_target(t);
  if (!target) return std::nullopt;
  return std::make_pair(target->bits, target->is_unsigned);
}

// Converts a constant to a C type (integer or floating); other types keep it.
static CV convert_const(IrBuilder& b, const CV& c, const ast::types::Type& ty) {
  const ast::types::Type& t = b.resolve_typedef(ty);
  if (t.kind.is<TK::Float>()) {
    return to_floating(c, t.kind.as<TK::Float>()->kind == ast::types::FloatKind::Float ? 32 : 64);
  }
  if (auto info = int_type_info(b, t)) {
    if (info->first == 1) {
      bool nz = c.is_float ? c.f != 0.0 : c.i != 0;
      return make_int(nz ? 1 : 0, 1, true);
    }
    int64_t v = c.is_float ? float_to_int(c.f, info->first, info->second) : c.i;
    return make_int(v, info->first, info->second);
  }
  if (t.kind.is<TK::Pointer>() && !c.is_float) return make_int(c.i, 64, true);
  return c;
}

common::Res<std::optional<CV>> IrBuilder::try_eval_const(const ast::expr::Expr& e) {
  using R = common::Res<std::optional<CV>>;
  if (!folded_links_.empty() && folded_links_.back().first == &e) {
    std::optional<CV> v = folded_links_.back().second;
    folded_links_.pop_back();
    return R(v);
  }
  // A long chain a + b + c nests to the left: fold its links innermost first
  // with a loop, each left operand waiting on folded_links_ for the link
  // that asks for it, so the chain's length is not bounded by the stack.
  if (const auto* bin = e.kind.as<EK::Binary>(); bin && bin->left->kind.is<EK::Binary>() &&
      (folded_links_.empty() || folded_links_.back().first != bin->left.get())) {
    const size_t base = folded_links_.size();
    std::vector<const ast::expr::Expr*> spine;
    for (const ast::expr::Expr* cur = bin->left.get(); cur->kind.is<EK::Binary>();
         cur = cur->kind.as<EK::Binary>()->left.get())
      spine.push_back(cur);
    for (size_t i = spine.size(); i-- > 0;) {
      auto v = try_eval_const(*spine[i]);
      if (!v || !*v) {
        folded_links_.resize(base);
        return v;
      }
      folded_links_.emplace_back(spine[i], *v);
    }
  }
  auto sub = [&](const ast::expr::Expr& x) { return try_eval_const(x); };
  std::optional<CV> out;

  if (const auto* lit = e.kind.as<EK::IntLiteral>()) {
    auto t = ast::expr::literal_type(*lit);
    out = make_int(lit->value, ast::expr::is_long(t) ? 64 : 32, ast::expr::is_unsigned(t));
  } else if (const auto* fl = e.kind.as<EK::FloatLiteral>()) {
    out = make_float(fl->value, fl->single ? 32 : 64);
  } else if (const auto* ch = e.kind.as<EK::CharLiteral>()) {
    out = make_int(ast::expr::char_literal_value(*ch), 32, false);
  } else if (const auto* id = e.kind.as<EK::Ident>()) {
    // A local or global of the same name hides the enumerator.
    if (locals.count(id->name)) return R(std::nullopt);
    auto it = enum_constants.find(id->name);
    if (it == enum_constants.end()) return R(std::nullopt);
    out = make_int(it->second, 32, ast::constant::unsigned_enumerator(it->second));
  } else if (const auto* un = e.kind.as<EK::Unary>()) {
    if (un->op == UnaryOp::AddrOf || un->op == UnaryOp::Deref) return R(std::nullopt);
    auto r = sub(*un->operand);
    if (!r) return r;
    if (!*r) return R(std::nullopt);
    CV v = promote(**r);
    switch (un->op) {
      case UnaryOp::Neg:
        out = v.is_float ? make_float(-v.f, v.bits)
                         : make_int(static_cast<int64_t>(0 - static_cast<uint64_t>(v.i)), v.bits, v.is_unsigned);
        break;
      case UnaryOp::BitNot:
        if (v.is_float) return R(std::nullopt);
        out = make_int(~v.i, v.bits, v.is_unsigned);
        break;
      default:  // Not
        out = make_int((v.is_float ? v.f == 0.0 : v.i == 0) ? 1 : 0, 32, false);
        break;
    }
  } else if (const auto* bin = e.kind.as<EK::Binary>()) {
    auto lr = sub(*bin->left);
    if (!lr) return lr;
    if (!*lr) return R(std::nullopt);
    CV l = promote(**lr);
    if (bin->op == BinaryOp::LogicalAnd || bin->op == BinaryOp::LogicalOr) {
      bool lt = l.is_float ? l.f != 0.0 : l.i != 0;
      if (bin->op == BinaryOp::LogicalAnd && !lt) return R(make_int(0, 32, false));
      if (bin->op == BinaryOp::LogicalOr && lt) return R(make_int(1, 32, false));
      auto rr = sub(*bin->right);
      if (!rr) return rr;
      if (!*rr) return R(std::nullopt);
      bool rt = (*rr)->is_float ? (*rr)->f != 0.0 : (*rr)->i != 0;
      return R(make_int(rt ? 1 : 0, 32, false));
    }
    auto rr = sub(*bin->right);
    if (!rr) return rr;
    if (!*rr) return R(std::nullopt);
    CV r = promote(**rr);
    auto div_zero = [&]() {
      return common::err(common::Error::semantic("division by zero in constant expression", e.span));
    };
    bool shift = bin->op == BinaryOp::Shl || bin->op == BinaryOp::Shr;
    if ((l.is_float || r.is_float) && !shift) {
      // float unless a double takes part; the operands are converted to
      // the common type first, and the double result of +, -, * and / is
      // rounded once to float, which gives the float operation's result.
      const unsigned fb = (l.is_float && l.bits == 64) || (r.is_float && r.bits == 64) ? 64 : 32;
      double a = to_floating(l, fb).f, c = to_floating(r, fb).f;
      switch (bin->op) {
        case BinaryOp::Add: out = make_float(a + c, fb); break;
        case BinaryOp::Sub: out = make_float(a - c, fb); break;
        case BinaryOp::Mul: out = make_float(a * c, fb); break;
        case BinaryOp::Div: out = make_float(a / c, fb); break;
        case BinaryOp::Eq: out = make_int(a == c, 32, false); break;
        case BinaryOp::Ne: out = make_int(a != c, 32, false); break;
        case BinaryOp::Lt: out = make_int(a < c, 32, false); break;
        case BinaryOp::Gt: out = make_int(a > c, 32, false); break;
        case BinaryOp::Le: out = make_int(a <= c, 32, false); break;
        case BinaryOp::Ge: out = make_int(a >= c, 32, false); break;
        default: return R(std::nullopt);
      }
    } else if (shift) {
      if (l.is_float || r.is_float) return R(std::nullopt);
      unsigned amount = static_cast<unsigned>(static_cast<uint64_t>(r.i) & (l.bits - 1));
      uint64_t u = static_cast<uint64_t>(l.i);
      if (bin->op == BinaryOp::Shl) {
        out = make_int(static_cast<int64_t>(u << amount), l.bits, l.is_unsigned);
      } else if (l.is_unsigned) {
        uint64_t mask = l.bits >= 64 ? ~uint64_t{0} : (uint64_t{1} << l.bits) - 1;
        out = make_int(static_cast<int64_t>((u & mask) >> amount), l.bits, true);
      } else {
        out = make_int(l.i >> amount, l.bits, false);
      }
    } else {
      auto [bits, uns] = common_int(l, r);
      int64_t a = wrap_int(l.i, bits, uns), c = wrap_int(r.i, bits, uns);
      uint64_t ua = static_cast<uint64_t>(a), uc = static_cast<uint64_t>(c);
      if (uns && bits < 64) {
        uint64_t mask = (uint64_t{1} << bits) - 1;
        ua &= mask;
        uc &= mask;
      }
      switch (bin->op) {
        case BinaryOp::Add: out = make_int(static_cast<int64_t>(ua + uc), bits, uns); break;
        case BinaryOp::Sub: out = make_int(static_cast<int64_t>(ua - uc), bits, uns); break;
        case BinaryOp::Mul: out = make_int(static_cast<int64_t>(ua * uc), bits, uns); break;
        case BinaryOp::Div:
        case BinaryOp::Mod: {
          if (uc == 0) return div_zero();
          bool div = bin->op == BinaryOp::Div;
          if (uns) {
            out = make_int(static_cast<int64_t>(div ? ua / uc : ua % uc), bits, true);
          } else if (c == -1) {
            // Avoids the host's overflow trap on the most negative value.
            out = make_int(div ? static_cast<int64_t>(0 - ua) : 0, bits, false);
          } else {
            out = make_int(div ? a / c : a % c, bits, false);
          }
          break;
        }
        case BinaryOp::BitAnd: out = make_int(a & c, bits, uns); break;
        case BinaryOp::BitOr: out = make_int(a | c, bits, uns); break;
        case BinaryOp::BitXor: out = make_int(a ^ c, bits, uns); break;
        case BinaryOp::Eq: out = make_int(ua == uc, 32, false); break;
        case BinaryOp::Ne: out = make_int(ua != uc, 32, false); break;
        case BinaryOp::Lt: out = make_int(uns ? ua < uc : a < c, 32, false); break;
        case BinaryOp::Gt: out = make_int(uns ? ua > uc : a > c, 32, false); break;
        case BinaryOp::Le: out = make_int(uns ? ua <= uc : a <= c, 32, false); break;
        case BinaryOp::Ge: out = make_int(uns ? ua >= uc : a >= c, 32, false); break;
        default: return R(std::nullopt);
      }
    }
  } else if (e.kind.is<EK::Conditional>()) {
    return try_eval_conditional(e);
  } else if (const auto* cast = e.kind.as<EK::Cast>()) {
    auto r = sub(*cast->expr);
    if (!r) return r;
    if (!*r) return R(std::nullopt);
    const ast::types::Type& to = resolve_typedef(*cast->ty);
    if (!to.kind.is<TK::Int>() && !to.kind.is<TK::Enum>() && !to.kind.is<TK::Float>() && !to.kind.is<TK::Pointer>())
      return R(std::nullopt);
    if (to.kind.is<TK::Pointer>() && (*r)->is_float) return R(std::nullopt);
    return R(convert_const(*this, **r, to));
  } else if (const auto* st = e.kind.as<EK::SizeofType>()) {
    auto t = lower_written_type(*st->ty, e.span);
    if (!t) return common::err(std::move(t).error());
    out = make_int(static_cast<int64_t>(t->size()), 64, true);
  } else if (const auto* se = e.kind.as<EK::SizeofExpr>()) {
    out = make_int(static_cast<int64_t>(sizeof_operand(*se->operand)), 64, true);
  } else {
    return R(std::nullopt);
  }

  return R(recorded_const(e, out));
}

// The recorded type of an expression decides its value's width and
// signedness.
std::optional<CV> IrBuilder::recorded_const(const ast::expr::Expr& e, std::optional<CV> out) {
  if (out && e.ty && !e.kind.is<EK::Cast>()) {
    const ast::types::Type& t = resolve_typedef(*e.ty);
    auto info = int_type_info(*this, t);
    if ((info && info->first > 1) || t.kind.is<TK::Float>()) out = convert_const(*this, *out, t);
  }
  return out;
}

// A link takes the value of its chosen arm, with the common type of both
// arms when the other one is a constant too: 1 ? 2 : 3u is unsigned. An arm
// that is not taken need not be a constant.
static std::optional<CV> join_arms(std::optional<CV> out, const common::Res<std::optional<CV>>& other) {
  if (out && other && *other) {
    const CV a = promote(*out), b = promote(**other);
    if (a.is_float || b.is_float) {
      out = to_floating(a, (a.is_float && a.bits == 64) || (b.is_float && b.bits == 64) ? 64 : 32);
    } else {
      auto [bits, uns] = common_int(a, b);
      out = make_int(a.i, bits, uns);
    }
  }
  return out;
}

// A chain c1 ? a : c2 ? b : ... : z nests to the right: a loop goes down its
// else operands and the links are finished from the innermost out, each
// arm folded when, and only if, a recursion would: the chosen one first,
// the other one only when the chosen one is a constant.
common::Res<std::optional<CV>> IrBuilder::try_eval_conditional(const ast::expr::Expr& e) {
  using R = common::Res<std::optional<CV>>;
  struct Link {
    const ast::expr::Expr* e;
    bool cond;              // the condition's truth
    std::optional<CV> out;  // the then arm's value, when the condition holds
  };
  std::vector<Link> links;
  R v = R(std::nullopt);  // of the link (or last else arm) below
  for (const ast::expr::Expr* cur = &e;;) {
    const auto* x = cur->kind.as<EK::Conditional>();
    if (!x) {
      v = try_eval_const(*cur);
      break;
    }
    auto cr = try_eval_const(*x->condition);
    if (!cr || !*cr) {
      v = std::move(cr);
      break;
    }
    const bool t = (*cr)->is_float ? (*cr)->f != 0.0 : (*cr)->i != 0;
    if (t) {
      auto arm = try_eval_const(*x->then_expr);
      if (!arm || !*arm) {
        v = std::move(arm);  // a failure, or no constant: so is the link
        break;
      }
      links.push_back({cur, true, *arm});
    } else {
      links.push_back({cur, false, std::nullopt});
    }
    cur = x->else_expr.get();
  }
  for (size_t i = links.size(); i-- > 0;) {
    const Link& l = links[i];
    std::optional<CV> out;
    if (l.cond) {
      // The else arm was the other one: a failure there is not the link's.
      out = join_arms(l.out, v);
    } else {
      if (!v) continue;  // the chosen arm failed: so does the link
      out = *v;
      if (out) out = join_arms(out, try_eval_const(*l.e->kind.as<EK::Conditional>()->then_expr));
    }
    v = R(recorded_const(*l.e, out));
  }
  return v;
}

common::Res<int64_t> IrBuilder::eval_const_expr(const ast::expr::Expr& expr) {
  auto r = try_eval_const(expr);
  if (!r) return common::err(std::move(r).error());
  // Not a constant, or a floating value (no integer constant expression
  // ends in one): taken as 0, it would pick another case.
  if (!*r || (*r)->is_float)
    return common::err(common::Error::semantic("case label does not reduce to an integer constant", expr.span));
  return (*r)->i;
}

common::Res<uint64_t> IrBuilder::eval_array_size(const ast::expr::Expr& size) {
  auto r = try_eval_const(size);
  if (!r) return common::err(std::move(r).error());
  if (!*r || (*r)->is_float)
    return common::err(common::Error::semantic("array size is not an integer constant", size.span));
  if ((*r)->i < 0 && !(*r)->is_unsigned)
    return common::err(common::Error::semantic("array size is negative", size.span));
  return static_cast<uint64_t>((*r)->i);
}

// ---------------------------------------------------------------- names

void IrBuilder::register_type_names(const ast::types::Type& ty) {
  if (const auto* en = ty.kind.as<TK::Enum>()) {
    if (en->variants) {
      int64_t next = 0;
      for (const auto& v : *en->variants) {
        int64_t value = v.value ? *v.value : next;
        if (open_scopes > 0) {
          auto it = enum_constants.find(v.name);
          std::optional<int64_t> outer;
          if (it != enum_constants.end()) outer = it->second;
          enum_undo.emplace_back(v.name, outer);
          // The enumerator hides a local of its name for the rest of the block.
          if (locals.find(v.name) != locals.end()) set_local(v.name, std::nullopt);
        }
        enum_constants[v.name] = value;
        next = static_cast<int64_t>(static_cast<uint64_t>(value) + 1);
      }
    }
    return;
  }
  const ast::Shared<std::string>* tag = nullptr;
  const ast::Shared<std::vector<ast::types::StructField>>* fields = nullptr;
  if (const auto* s = ty.kind.as<TK::Struct>()) {
    tag = &s->name;
    fields = &s->fields;
  } else if (const auto* u = ty.kind.as<TK::Union>()) {
    tag = &u->name;
    fields = &u->fields;
  }
  if (tag && *tag && *fields) {
    // Every declaration of an object of the type carries the same member
    // list again: that changes nothing, and cached layouts stay valid.
    auto& def = struct_defs[**tag];
    if (def.get() != fields->get()) {
      type_name_registered(tag_key(**tag), def.get() != nullptr);
      def = *fields;
      ++type_names_version;
    }
  }
}

// A struct or union body written in a declaration must have a size even when
// no object of it is declared.
// Every object declared with the type brings its body along again: a body
// found to fit stays so while no type name changes.
static common::Res<void> check_body_fits(IrBuilder& b, const ast::decl::Declaration& decl) {
  const auto* s = decl.ty.kind.as<TK::Struct>();
  const auto* u = decl.ty.kind.as<TK::Union>();
  const ast::Shared<std::vector<ast::types::StructField>>* body = s ? &s->fields : u ? &u->fields : nullptr;
  if (!body || !*body) return {};
  auto& known = b.bodies_fitting[body->get()];
  if (known.first && known.second == b.type_names_version) return {};
  auto r = b.lower_written_type(decl.ty, decl.span);
  if (!r) return common::err(std::move(r).error());
  known = {*body, b.type_names_version};
  return {};
}

static bool has_function_step(const ast::decl::Declarator& d) {
  return ast::decl::first_step<ast::decl::DerivedDeclarator::Function>(d.derived) != nullptr;
}

static common::Res<void> register_typedefs(IrBuilder& b, const ast::decl::Declaration& decl) {
  for (const auto& id : decl.init_declarators) {
    if (!id.declarator.name) continue;
    auto t = b.declarator_ast_type(decl.ty, id.declarator.derived);
    if (!t) return common::err(std::move(t).error());
    // A typedef naming itself (typedef struct T T;) keeps the tag type.
    // Stored resolved, so a name defined from itself cannot loop.
    ast::types::Type named = b.resolve_typedef(*t);
    auto lowered = b.lower_written_type(named, id.declarator.span);
    if (!lowered) return common::err(std::move(lowered).error());
    ++b.type_names_version;
    const std::string& name = *id.declarator.name;
    b.type_name_registered(name, b.typedefs.find(name) != b.typedefs.end());
    if (b.open_scopes > 0) {
      if (auto it = b.typedefs.find(name); it != b.typedefs.end()) b.typedef_undo.emplace_back(name, it->second);
    }
    b.typedefs[name] = IrBuilder::TypedefInfo{std::move(*lowered), std::move(named)};
  }
  return {};
}

// How many scalar items fill one object when its braces are left out.
static uint64_t leaf_count(const IrType& t) {
  if (const auto* a = t.as<IrType::Array>()) return a->count * leaf_count(*a->element);
  if (const auto* s = t.as<IrType::Struct>()) {
    uint64_t n = 0;
    for (const auto& m : s->members) n += leaf_count(m);
    return n;
  }
  if (const auto* u = t.as<IrType::Union>()) return u->members.empty() ? 0 : leaf_count(u->members[0]);
  return 1;
}

// Element count that an initializer gives an array declared without a size.
static std::optional<uint64_t> count_from_initializer(IrBuilder& b, const ast::types::Type& array_ty,
                                                      const ast::expr::InitializerValue& init) {
  const auto* arr = array_ty.kind.as<TK::Array>();
  if (!arr || arr->length) return std::nullopt;
  IrType elem = b.lower_type(*arr->element);
  if (const auto* e = init.as<ast::expr::InitializerValue::Expr>()) {
    if (const auto* s = e->expr->kind.as<EK::StringLiteral>(); s && elem.is<IrType::I8>()) return s->value.size() + 1;
    return std::nullopt;
  }
  const auto& items = init.as<ast::expr::InitializerValue::List>()->items;
  // `char s[] = {"hi"}` is the string's bytes.
  if (items.size() == 1 && elem.is<IrType::I8>())
    if (const auto* e = items[0].value.as<ast::expr::InitializerValue::Expr>())
      if (const auto* s = e->expr->kind.as<EK::StringLiteral>()) return s->value.size() + 1;
  bool aggregate = elem.is<IrType::Array>() || elem.is<IrType::Struct>() || elem.is<IrType::Union>();
  if (!aggregate) return items.size();
  // Braced items and items that initialize a whole element (a string for a
  // char array, a struct value) take one element each; a run of bare
  // scalars fills elements one after another (int m[][2] = {1, 2, 3} has 2).
  uint64_t leaves = std::max<uint64_t>(leaf_count(elem), 1);
  const auto* char_row = elem.as<IrType::Array>();
  bool rows_of_chars = char_row && char_row->element->is<IrType::I8>();
  uint64_t count = 0, pending = 0;
  for (const auto& item : items) {
    const auto* e = item.value.as<ast::expr::InitializerValue::Expr>();
    bool whole = !e;
    if (e) {
      if (rows_of_chars && e->expr->kind.is<EK::StringLiteral>()) whole = true;
      if (e->expr->ty) {
        const ast::types::Type& et = b.resolve_typedef(*e->expr->ty);
        if (et.kind.is<TK::Struct>() || et.kind.is<TK::Union>()) whole = true;
      }
    }
    if (whole) {
      if (pending) ++count;  // a partly filled element ends here
      pending = 0;
      ++count;
      continue;
    }
    if (++pending == leaves) {
      ++count;
      pending = 0;
    }
  }
  if (pending) ++count;
  return count;
}

// The declared type of a declarator, with the element count of an unsized
// array taken from its initializer.
static common::Res<ast::types::Type> object_type(IrBuilder& b, const ast::decl::Declaration& decl,
                                                 const ast::decl::InitDeclarator& id) {
  auto t = b.declarator_ast_type(decl.ty, id.declarator.derived);
  if (!t) return t;
  if (id.init)
    if (auto n = count_from_initializer(b, b.resolve_typedef(*t), *id.init)) {
      ast::types::Type resolved = b.resolve_typedef(*t);
      resolved.kind.as<TK::Array>()->length = *n;
      return resolved;
    }
  return t;
}

// ---------------------------------------------------------------- globals

// The constant initializer of a global of C type `cty`.
static common::Res<std::optional<Constant>> global_initializer(IrBuilder& b, const std::string& name,
                                                               const ast::types::Type& cty,
                                                               const ast::expr::InitializerValue& init) {
  auto unsupported = [&]() {
    return common::err(common::Error::semantic("unsupported initializer for global '" + name + "'",
                                               common::span::Span::none()));
  };
  const ast::expr::InitializerValue* v = &init;
  const ast::types::Type& t = b.resolve_typedef(cty);
  bool scalar = t.kind.is<TK::Int>() || t.kind.is<TK::Float>() || t.kind.is<TK::Enum>() || t.kind.is<TK::Pointer>();
  if (!scalar) return unsupported();
  // A braced scalar initializer takes its first item.
  while (const auto* list = v->as<ast::expr::InitializerValue::List>()) {
    if (list->items.empty()) return std::optional<Constant>(Constant::int_(0));
    v = &list->items[0].value;
  }
  const ast::expr::Expr& e = *v->as<ast::expr::InitializerValue::Expr>()->expr;
  auto r = b.try_eval_const(e);
  if (!r) return common::err(std::move(r).error());
  if (!*r) return unsupported();
  if (t.kind.is<TK::Pointer>() && (*r)->is_float) return unsupported();
  CV c = convert_const(b, **r, t);
  if (c.is_float) return std::optional<Constant>(Constant::float_(c.f));
  return std::optional<Constant>(Constant::int_(c.i));
}

common::Res<std::optional<Constant>> IrBuilder::scalar_global_init(const std::string& name,
                                                                   const ast::types::Type& cty,
                                                                   const ast::expr::InitializerValue& init) {
  return global_initializer(*this, name, cty, init);
}

common::Res<void> IrBuilder::lower_global_declaration(const ast::decl::Declaration& decl) {
  register_type_names(decl.ty);
  if (auto r = check_body_fits(*this, decl); !r) return r;
  if (decl.is_typedef) return register_typedefs(*this, decl);

  for (const auto& id : decl.init_declarators) {
    if (!id.declarator.name) continue;
    const std::string& name = *id.declarator.name;
    if (has_function_step(id.declarator)) {  // a prototype
      if (decl.is_static) static_functions[name] = true;
      continue;
    }
    auto cty = object_type(*this, decl, id);
    if (!cty) return common::err(std::move(cty).error());
    if (resolve_typedef(*cty).kind.is<TK::Function>()) {  // a prototype through a typedef
      if (decl.is_static) static_functions[name] = true;
      continue;
    }
    auto lowered = lower_written_type(*cty, id.declarator.span);
    if (!lowered) return common::err(std::move(lowered).error());
    IrType ty = std::move(*lowered);

    std::optional<Constant> initializer;
    std::vector<InitPiece> data;
    if (id.init) {
      auto r = lower_global_init(name, name, *cty, *id.init);
      if (!r) return common::err(std::move(r).error());
      initializer = std::move(r->scalar);
      data = std::move(r->data);
    }

    auto [it, added] = globals.try_emplace(name);
    GlobalInfo& info = it->second;
    // A later declaration of a known name keeps the more complete type.
    bool replace_type = added || ty.size() > info.ty.size();
    if (replace_type) {
      info.ty = ty;
      info.c_type = *cty;
    }
    if (decl.is_static) {
      info.internal = true;
      if (info.index != GlobalInfo::kNoStorage) module.globals[info.index].internal = true;
    }
    if (decl.is_extern && !id.init) continue;  // refers to storage elsewhere

    if (info.index == GlobalInfo::kNoStorage) {
      info.index = module.globals.size();
      module.globals.push_back(Global{std::move(initializer), name, info.ty, std::move(data), info.internal});
    } else {
      Global& g = module.globals[info.index];
      if (replace_type) g.ty = ty;
      if (id.init && !info.initialized) {
        g.initializer = std::move(initializer);
        g.data = std::move(data);
      }
    }
    if (id.init) info.initialized = true;
  }
  return {};
}

// ---------------------------------------------------------------- locals

Value IrBuilder::emit_in_entry(InstructionKind&& kind) {
  size_t saved = *current_block_index;
  bool saved_unreachable = current_block_unreachable;
  current_block_index = 0;
  current_block_unreachable = false;
  Value v = emit_value(std::move(kind));
  current_block_index = saved;
  current_block_unreachable = saved_unreachable;
  return v;
}

common::Res<void> IrBuilder::lower_declaration(const ast::decl::Declaration& decl) {
  register_type_names(decl.ty);
  if (auto r = check_body_fits(*this, decl); !r) return r;
  if (decl.init_declarators.empty()) return {};
  if (decl.is_typedef) return register_typedefs(*this, decl);

  for (const auto& id : decl.init_declarators) {
    if (!id.declarator.name) continue;
    const std::string& name = *id.declarator.name;
    // A prototype inside a body names a function, not storage.
    if (has_function_step(id.declarator)) {
      set_local(name, std::nullopt);
      continue;
    }
    auto cty = object_type(*this, decl, id);
    if (!cty) return common::err(std::move(cty).error());
    if (resolve_typedef(*cty).kind.is<TK::Function>()) {
      set_local(name, std::nullopt);
      continue;
    }
    auto lowered = lower_written_type(*cty, id.declarator.span);
    if (!lowered) return common::err(std::move(lowered).error());
    IrType ty = std::move(*lowered);

    if (decl.is_extern && !id.init) {
      // The name refers to the global of that name.
      set_local(name, std::nullopt);
      if (auto [it, added] = globals.try_emplace(name); added) {
        it->second.ty = ty;
        it->second.c_type = *cty;
      }
      continue;
    }

    if (const auto* arr = ty.as<IrType::Array>(); arr && arr->count == 0)
      return common::err(common::Error::semantic("array '" + name + "' has no size", id.declarator.span));

    if (decl.is_static) {
      // Storage for the whole run: a global with a name no C identifier can
      // take, initialized once by its constant.
      std::string gname = current_function_name + "." + name + "." + std::to_string(static_local_counter++);
      std::optional<Constant> initializer;
      std::vector<InitPiece> data;
      if (id.init) {
        auto r = lower_global_init(name, gname, *cty, *id.init);
        if (!r) return common::err(std::move(r).error());
        initializer = std::move(r->scalar);
        data = std::move(r->data);
      }
      module.globals.push_back(Global{std::move(initializer), gname, ty, std::move(data), true});
      Value addr = emit_in_entry(InstructionKind::GlobalAddr{gname});
      bind_local(name, LocalVar{addr, keep(std::move(ty)), keep_c_type(std::move(*cty)), std::move(gname)});
      continue;
    }

    Value slot = emit_value(InstructionKind::Alloca{ty});
    // The initializer sees the new binding, which nothing rebinds while it
    // is lowered: its types are used from there.
    const LocalVar& var = bind_local(name, LocalVar{slot, keep(std::move(ty)), keep_c_type(std::move(*cty)), {}});
    if (id.init) {
      auto r = init_object(*id.init, *var.ty, var.c_ty, Operand(slot));
      if (!r) return r;
    }
  }
  return {};
}

// ---------------------------------------------------------------- initializers

Operand IrBuilder::offset_addr(Operand base, uint64_t offset) {
  if (offset == 0) return base;
  return emit_value(InstructionKind::BinOp{BinOpKind::Add, IrType::I64{}, std::move(base),
                                           Operand::int_(static_cast<int64_t>(offset))});
}

static IrType piece_type(uint64_t n) {
  switch (n) {
    case 8: return IrType::I64{};
    case 4: return IrType::I32{};
    case 2: return IrType::I16{};
    default: return IrType::I8{};
  }
}

static uint64_t piece_size(uint64_t remaining) {
  if (remaining >= 8) return 8;
  if (remaining >= 4) return 4;
  if (remaining >= 2) return 2;
  return 1;
}

// Objects above this size are copied and cleared by the C library's
// memcpy and memset instead of one store per 8 bytes.
static constexpr uint64_t kInlineBytes = 64;

void IrBuilder::copy_bytes(Operand dst, Operand src, uint64_t size) {
  if (size > kInlineBytes) {
    emit(InstructionKind::Call{IrType::ptr(IrType::I8{}), "memcpy",
                               {std::move(dst), std::move(src), Operand::int_(static_cast<int64_t>(size))}, false});
    return;
  }
  for (uint64_t off = 0; off < size;) {
    uint64_t n = piece_size(size - off);
    Operand from = offset_addr(src, off);
    Value v = emit_value(InstructionKind::Load{piece_type(n), from});
    Operand to = offset_addr(dst, off);
    emit(InstructionKind::Store{piece_type(n), Operand(v), to});
    off += n;
  }
}

void IrBuilder::zero_bytes(Operand dst, uint64_t size) {
  if (size > kInlineBytes) {
    emit(InstructionKind::Call{IrType::ptr(IrType::I8{}), "memset",
                               {std::move(dst), Operand::int_(0), Operand::int_(static_cast<int64_t>(size))}, false});
    return;
  }
  for (uint64_t off = 0; off < size;) {
    uint64_t n = piece_size(size - off);
    Operand to = offset_addr(dst, off);
    emit(InstructionKind::Store{piece_type(n), Operand::int_(0), to});
    off += n;
  }
}

namespace {

bool is_aggregate(const IrType& t) { return t.is<IrType::Array>() || t.is<IrType::Struct>() || t.is<IrType::Union>(); }

// One object to initialize: its IR type, its C type when known, and its
// bit-field placement when it is one.
struct Target {
  IrType ty;
  const ast::types::Type* cty = nullptr;
  std::optional<FieldInfo> bitfield;
};

// Walks an initializer against an object. In a dry run it emits nothing and
// only finds out whether every byte that matters gets a value; the real run
// then stores the items, after zeroing the object when the dry run said the
// items do not cover it.
class Initializer {
 public:
  Initializer(IrBuilder& b, bool dry) : b_(b), dry_(dry) {}

  // Initializes the object from a whole initializer (an expression or a
  // braced list of its own). Returns whether the object is fully covered.
  common::Res<bool> value(const ast::expr::InitializerValue& v, const Target& t, const Operand& addr) {
    if (const auto* e = v.as<ast::expr::InitializerValue::Expr>()) return expr(*e->expr, t, addr);
    const auto& items = v.as<ast::expr::InitializerValue::List>()->items;
    if (!is_aggregate(t.ty)) {
      // {5} and {{5}} initialize a scalar like 5; {} writes nothing.
      if (items.empty()) return false;
      return value(items[0].value, t, addr);
    }
    // char s[] = {"hi"}: the braces may surround the string.
    if (const auto* arr = t.ty.as<IrType::Array>(); arr && arr->element->is<IrType::I8>() && !items.empty())
      if (const auto* e = items[0].value.as<ast::expr::InitializerValue::Expr>())
        if (e->expr->kind.is<EK::StringLiteral>()) return expr(*e->expr, t, addr);
    size_t idx = 0;
    return fill(items, idx, t, addr);
  }

 private:
  // A single expression into the object.
  common::Res<bool> expr(const ast::expr::Expr& e, const Target& t, const Operand& addr) {
    if (t.bitfield) return store_bitfield(e, t, addr);
    if (const auto* arr = t.ty.as<IrType::Array>()) {
      const auto* s = e.kind.as<EK::StringLiteral>();
      if (!s || !arr->element->is<IrType::I8>())
        return common::err(common::Error::semantic("invalid initializer for an array", e.span));
      uint64_t n = std::min<uint64_t>(s->value.size() + 1, arr->count);
      if (!dry_) {
        auto src = b_.lower_expr(e);
        if (!src) return common::err(std::move(src).error());
        b_.copy_bytes(addr, *src, n);
      }
      return n == arr->count;
    }
    // A struct from a scalar would copy from wherever the value points; a
    // scalar from a struct would store the struct's address.
    const bool whole = t.ty.is<IrType::Struct>() || t.ty.is<IrType::Union>();
    if (whole != aggregate_value(e) || b_.pointer_float_mix(e, t.ty) || (whole && other_aggregate(e, t)))
      return common::err(common::Error::semantic("incompatible types in initialization", e.span));
    if (whole) {
      if (dry_) return true;
      // A struct or union value is the address of its object: copy the
      // whole object piece by piece.
      auto src = b_.lower_expr(e);
      if (!src) return common::err(std::move(src).error());
      b_.copy_bytes(addr, *src, t.ty.size());
      return true;
    }
    if (dry_) return true;
    auto v = t.cty ? b_.lower_expr_to(e, *t.cty) : b_.lower_expr_as(e, t.ty);
    if (!v) return common::err(std::move(v).error());
    b_.emit(InstructionKind::Store{t.ty, *v, addr});
    return true;
  }

  // Inserts the value into its bits of the 32-bit unit at `addr`.
  common::Res<bool> store_bitfield(const ast::expr::Expr& e, const Target& t, const Operand& addr) {
    if (dry_) return true;
    const bool is_bool = t.bitfield->is_bool;
    auto v = b_.lower_expr_as(e, is_bool ? IrType(IrType::I1{}) : IrType(IrType::I32{}), is_bool);
    if (!v) return common::err(std::move(v).error());
    // A _Bool bit-field takes 0 or 1, as a _Bool does.
    if (is_bool) *v = b_.convert_value(IrBuilder::TypedValue{*v, IrType::I1{}, true}, IrType::I32{}, true);
    uint64_t bit = t.bitfield->bitfield->first, width = t.bitfield->bitfield->second;
    uint64_t mask = width >= 64 ? ~uint64_t{0} : (uint64_t{1} << width) - 1;
    int64_t keep = static_cast<int64_t>(~(mask << bit));
    Value w = b_.emit_value(InstructionKind::Load{IrType::I32{}, addr});
    Value k = b_.emit_value(InstructionKind::BinOp{BinOpKind::And, IrType::I32{}, Operand(w), Operand::int_(keep)});
    Value m = b_.emit_value(
        InstructionKind::BinOp{BinOpKind::And, IrType::I32{}, *v, Operand::int_(static_cast<int64_t>(mask))});
    Value p = b_.emit_value(
        InstructionKind::BinOp{BinOpKind::Shl, IrType::I32{}, Operand(m), Operand::int_(static_cast<int64_t>(bit))});
    Value n = b_.emit_value(InstructionKind::BinOp{BinOpKind::Or, IrType::I32{}, Operand(k), Operand(p)});
    b_.emit(InstructionKind::Store{IrType::I32{}, Operand(n), addr});
    return true;
  }

  // One sub-object from the item at `idx`: a braced item initializes it
  // whole; a bare expression either initializes it or, for an aggregate it
  // cannot initialize, starts a run of items that fill it (brace elision).
  common::Res<bool> sub(const std::vector<ast::expr::Initializer>& items, size_t& idx, const Target& t,
                        const Operand& addr) {
    const auto& item = items[idx];
    if (item.value.is<ast::expr::InitializerValue::List>() || !is_aggregate(t.ty) || t.bitfield) {
      ++idx;
      return value(item.value, t, addr);
    }
    const ast::expr::Expr& e = *item.value.as<ast::expr::InitializerValue::Expr>()->expr;
    if (takes_whole(e, t)) {
      ++idx;
      return expr(e, t, addr);
    }
    size_t before = idx;
    auto r = fill(items, idx, t, addr);
    if (r && idx == before) ++idx;  // an aggregate with no room takes nothing
    return r;
  }

  // Whether a bare expression initializes an aggregate by itself: a string
  // for a char array, a struct or union value for a struct or union.
  bool takes_whole(const ast::expr::Expr& e, const Target& t) {
    if (const auto* arr = t.ty.as<IrType::Array>())
      return e.kind.is<EK::StringLiteral>() && arr->element->is<IrType::I8>();
    return aggregate_value(e);
  }
  // A struct or union value of another type than the object's (another
  // tag, or a union for a struct): the copy would read its bytes as the
  // object's, and past its end when it is the shorter.
  bool other_aggregate(const ast::expr::Expr& e, const Target& t) {
    if (!e.ty || !t.cty) return false;
    return !ast::types::compatible(b_.resolve_typedef(*t.cty), b_.resolve_typedef(*e.ty));
  }
  // Whether the expression's value is a struct or union.
  bool aggregate_value(const ast::expr::Expr& e) {
    if (e.ty) {
      const ast::types::Type& et = b_.resolve_typedef(*e.ty);
      return et.kind.is<TK::Struct>() || et.kind.is<TK::Union>();
    }
    if (const auto* id = e.kind.as<EK::Ident>()) {
      auto it = b_.locals.find(id->name);
      return it != b_.locals.end() && (it->second.ty->is<IrType::Struct>() || it->second.ty->is<IrType::Union>());
    }
    return false;
  }

  // Fills an aggregate from items[idx...], consuming as many as it takes.
  common::Res<bool> fill(const std::vector<ast::expr::Initializer>& items, size_t& idx, const Target& t,
                         const Operand& addr) {
    const ast::types::Type* cty = t.cty ? &b_.resolve_typedef(*t.cty) : nullptr;
    if (const auto* arr = t.ty.as<IrType::Array>()) {
      Target elem{*arr->element, nullptr, std::nullopt};
      if (cty)
        if (const auto* ca = cty->kind.as<TK::Array>()) elem.cty = &*ca->element;
      uint64_t esize = arr->element->size();
      bool covered = true;
      uint64_t i = 0;
      for (; i < arr->count && idx < items.size(); ++i) {
        Operand a = dry_ ? addr : b_.offset_addr(addr, i * esize);
        auto r = sub(items, idx, elem, a);
        if (!r) return r;
        covered = covered && *r;
      }
      return covered && i == arr->count;
    }
    if (t.ty.is<IrType::Union>()) {
      const auto& members = t.ty.as<IrType::Union>()->members;
      if (members.empty() || idx >= items.size()) return members.empty();
      Target first{members[0], nullptr, std::nullopt};
      if (cty)
        if (const auto* fields = b_.struct_members(*cty); fields && !fields->empty()) {
          first.cty = &(*fields)[0].ty;
          if ((*fields)[0].bit_width) first.bitfield = b_.member_layout(*cty)[0];
        }
      auto r = sub(items, idx, first, addr);
      if (!r) return r;
      // A union holds one member; bytes beyond it (a bit-field's unit, a
      // wider member) are cleared first, as static unions have them, so
      // that reading another member finds zeros.
      return *r && !first.bitfield && first.ty.size() == t.ty.size();
    }
    // Struct: with its C type, the members and their bit-field placement;
    // without, the IR members in their natural layout.
    std::vector<Target> members;
    std::vector<uint64_t> offsets;
    bool has_bits = false;
    const std::vector<ast::types::StructField>* fields = cty ? b_.struct_members(*cty) : nullptr;
    if (fields) {
      std::vector<FieldInfo> layout = b_.member_layout(*cty);
      for (size_t i = 0; i < fields->size() && i < layout.size(); ++i) {
        const auto& f = (*fields)[i];
        if (f.bit_width) {
          has_bits = true;
          if (*f.bit_width == 0 || !f.name) continue;  // unnamed bit-fields take no item
          members.push_back(Target{IrType::I32{}, &f.ty, layout[i]});
        } else {
          members.push_back(Target{layout[i].ty, &f.ty, std::nullopt});
        }
        offsets.push_back(layout[i].offset);
      }
    } else {
      const auto& m = t.ty.as<IrType::Struct>()->members;
      auto layout = struct_layout(m);
      for (size_t i = 0; i < m.size(); ++i) {
        members.push_back(Target{m[i], nullptr, std::nullopt});
        offsets.push_back(layout.second[i]);
      }
    }
    bool covered = !has_bits;
    size_t i = 0;
    for (; i < members.size() && idx < items.size(); ++i) {
      Operand a = dry_ ? addr : b_.offset_addr(addr, offsets[i]);
      auto r = sub(items, idx, members[i], a);
      if (!r) return r;
      covered = covered && *r;
    }
    return covered && i == members.size();
  }

  IrBuilder& b_;
  bool dry_;
};

}  // namespace

bool IrBuilder::pointer_float_mix(const ast::expr::Expr& e, const IrType& ty) {
  if (!e.ty) return false;
  const ast::types::Type& et = resolve_typedef(*e.ty);
  if (ty.is<IrType::Ptr>()) return et.kind.is<TK::Float>();
  if (ty.is<IrType::F32>() || ty.is<IrType::F64>())
    return et.kind.is<TK::Pointer>() || et.kind.is<TK::Array>() || et.kind.is<TK::Function>();
  return false;
}

common::Res<void> IrBuilder::init_object(const ast::expr::InitializerValue& init, const IrType& ty,
                                         const ast::types::Type* cty, Operand addr) {
  Target t{ty, cty, std::nullopt};
  if (is_aggregate(ty)) {
    // Members and elements without an item are zero: clear the object first
    // when the items leave any of it unwritten.
    Initializer dry(*this, true);
    auto covered = dry.value(init, t, addr);
    if (!covered) return common::err(std::move(covered).error());
    if (!*covered) zero_bytes(addr, ty.size());
  }
  Initializer real(*this, false);
  auto r = real.value(init, t, addr);
  if (!r) return common::err(std::move(r).error());
  return {};
}

common::Res<void> IrBuilder::lower_initializer_to(const ast::expr::InitializerValue& init, const IrType& ty,
                                                  Operand addr) {
  return init_object(init, ty, nullptr, std::move(addr));
}

}  // namespace ir::builder
