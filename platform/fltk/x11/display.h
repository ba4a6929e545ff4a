// What the program does when the X server reports a fault: an error caused by another
// client's state is survived, the loss of the connection ends the program with one line.
#pragma once

namespace platform::fltk {

// Installs the handlers; called before the display is opened.
void handleXFaults();

// Opens the display named by DISPLAY and hands it to FLTK; throws, with a message that names
// the display, when there is none or it cannot be opened.
void openDisplay();

}  // namespace platform::fltk
