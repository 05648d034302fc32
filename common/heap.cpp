#include "common/heap.h"

namespace common::heap {

namespace {
void (*installed)() = nullptr;
}  // namespace

void set_give_back(void (*give_back)()) { installed = give_back; }

void give_back() {
  if (installed) installed();
}

}  // namespace common::heap
