// Handing memory the program has freed back to the system.
//
// The executable's heap keeps what is freed for the next allocation, which
// suits a program of many small functions. A function of hundreds of
// thousands of statements frees its whole syntax tree while its IR, which
// lives in arrays of its own, grows: that memory would stay resident for
// nothing. Where such a function is lowered, the builder and the driver ask
// for it to be given back.
#pragma once

namespace common::heap {

// Installed once at start-up by an executable whose heap can give memory
// back; without one, give_back does nothing.
void set_give_back(void (*give_back)());
// Gives back what the heap holds free, as far as it can.
void give_back();

}  // namespace common::heap
