// <windows.h> as the seam's Windows sources use it. The system header defines
// SPI_SETSCREENSAVEACTIVE as a macro, which would rewrite the seam's own constant of that name
// (platform/toolkit.h); it is dropped here, and that constant stands for it.
#pragma once

#include <windows.h>

#undef SPI_SETSCREENSAVEACTIVE
