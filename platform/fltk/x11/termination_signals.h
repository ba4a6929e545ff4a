// How the program ends when it is asked to by a signal.
#pragma once

namespace platform::fltk {

// SIGTERM, SIGINT and SIGHUP end the program at once, at any moment of the show or the dialog,
// even if whoever started it had them ignored or blocked.
void endOnTerminationSignals();

}  // namespace platform::fltk
