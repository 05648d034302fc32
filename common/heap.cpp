/*
 * Forwards heap requests to installed functions and keeps the current Large state, so that
 * repeated or lowering requests end here.
 */
#include "common/heap.h"

namespace common::heap {

namespace {
void (*installed)() = nullptr;
void (*installed_large)(Large) = nullptr;
Large large_now = Large::None;
}  // namespace

void set_give_back(void (*give_back)()) { installed = give_back; }

void give_back() {
  if (installed) installed();
}

void set_large_ahead(void (*large_ahead)(Large)) {
  installed_large = large_ahead;
  large_now = Large::None;  // the one installed starts from the usual heap
}

void large_ahead(Large what) {
  // Enumerator order is the ranking: Function after Returned is ignored, while None always ends
  // either state.
  if (what == large_now || (what != Large::None && what < large_now)) return;
  large_now = what;
  if (installed_large) installed_large(what);
}

}  // namespace common::heap
