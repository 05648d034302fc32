// Shared members of the syntax tree's tagged unions. Each union is a struct
// whose alternatives are nested structs (TypeKind::Pointer, ExprKind::Binary,
// ...) held in a std::variant `v`; this macro adds construction from any
// alternative (or in place from its members) and the is<T>() / as<T>()
// accessors.
#pragma once

#include <type_traits>
#include <utility>
#include <variant>

#include "common/box.h"

#define VORN_AST_TAGGED_UNION(Self)                                                       \
  /* The first alternative, value-initialized. Written out rather than defaulted: */   \
  /* std::variant decides on its default constructor while the nested alternatives */  \
  /* still lack their member initializers, and would refuse some of them. */           \
  Self() : v(std::in_place_index<0>, std::variant_alternative_t<0, decltype(v)>{}) {}   \
  template <typename T_, typename = std::enable_if_t<                                    \
                             !std::is_same_v<std::decay_t<T_>, Self> &&                   \
                             std::is_constructible_v<decltype(v), T_&&>>>                 \
  Self(T_&& alt) : v(std::forward<T_>(alt)) {}                                            \
  /* The alternative built in place from its members, without a move. */                 \
  template <typename T_, typename... A_>                                                  \
  explicit Self(std::in_place_type_t<T_> t, A_&&... args) : v(t, std::forward<A_>(args)...) {} \
  VORN_VARIANT_ACCESSORS                                                                  \
  size_t index() const { return v.index(); }
