// Owning, deep-copying pointer for the children of syntax-tree nodes.
#pragma once

#include "common/box.h"

namespace ast {

template <typename T>
using Box = common::Box<T>;

}  // namespace ast
