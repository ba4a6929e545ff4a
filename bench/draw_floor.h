// The floor of the drawing benchmark, kept apart from FLTK's headers: plain Xlib fills the
// whole screen with one colour and waits for the server to have done it.
#pragma once

#include <vector>

namespace bench {

// Milliseconds taken by each of count full-screen fills, colours taking turns.
std::vector<double> xlibFillTimes(int count);

}  // namespace bench
