// Handing memory the program has freed back to the system.
//
// The executable's heap keeps what is freed for the next allocation, which
// suits a program of many small functions. A function of hundreds of
// thousands of statements frees its whole syntax tree while its IR, which
// lives in arrays of its own, grows: that memory would stay resident for
// nothing. Where such a function is lowered, the builder and the driver ask
// for it to be given back.
#pragma once

#include <cstdint>

namespace common::heap {

// Installed once at start-up by an executable whose heap can give memory
// back; without one, give_back does nothing.
void set_give_back(void (*give_back)());
// Gives back what the heap holds free, as far as it can.
void give_back();

// Large work ahead, which the heap is told of before it is made.
enum class Large : uint8_t {
  // Nothing large: the heap as usual.
  None,
  // A long function: the parser says so once a block has many items. Its
  // statements are freed as they are lowered, and their room serves the
  // rest of its code; what it takes beyond the heap's free room should go
  // back to the system as it is freed. The driver says so too while the
  // assembler settles the object, freeing its records of the whole file as
  // it makes the object's tables.
  Function,
  // Work made whole, then freed while what follows grows beside it: an
  // operator chain of many links, whose code is one long list the heap's
  // free room cannot hold (the parser says so), and a long table of
  // macros, which goes once the text is out (the preprocessor says so).
  // All of it should go back to the system as it is freed, not only what
  // the heap's free room cannot take.
  Returned,
};
// The heap takes memory it can give back page by page, and does so soon
// after it is freed; that costs time, which the few, large frees of such
// work can afford and many small functions could not. large_ahead only
// raises the state (a long chain in a long function makes it Returned, and
// not back) until None: the driver ends it once a function's code is made
// or the object is written, the preprocessor once its table is gone.
// Installed like give_back, starting from None; a change of state only
// reaches the installed function.
void set_large_ahead(void (*large_ahead)(Large what));
void large_ahead(Large what);

}  // namespace common::heap
