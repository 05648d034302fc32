/*
 * Mixes quoted and angle includes; GUARD_VALUE in the last line becomes 42.
 */
#include "local.h"
#include <guarded.h>
#include "guarded.h" trailing words
#include "sub/nested.h"
#include <self.h>
end GUARD_VALUE
