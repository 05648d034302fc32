#include "common/heap.h"

namespace common::heap {

namespace {
void (*installed)() = nullptr;
void (*installed_long)(bool) = nullptr;
bool long_now = false;
}  // namespace

void set_give_back(void (*give_back)()) { installed = give_back; }

void give_back() {
  if (installed) installed();
}

void set_long_function(void (*long_function)(bool)) { installed_long = long_function; }

void long_function(bool long_ahead) {
  if (long_ahead == long_now) return;
  long_now = long_ahead;
  if (installed_long) installed_long(long_ahead);
}

}  // namespace common::heap
