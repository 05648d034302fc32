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

// A function's tree too is given back as it goes, if the heap knows the
// function is long before the tree is made: the parser says so once a block
// has many items (long_function(true)), and the driver once the function's
// code is made (long_function(false)). Meanwhile the heap takes memory it
// can give back page by page, and does so soon after it is freed; that
// costs time, which a long function's few, large frees can afford and many
// small functions could not. Installed like give_back; a change of state
// only reaches the installed function.
void set_long_function(void (*long_function)(bool long_ahead));
void long_function(bool long_ahead);

}  // namespace common::heap
