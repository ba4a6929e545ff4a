// Whether a watcher could learn of idle time on this desktop, asked as the watcher asks it: the
// settings window asks before it offers the switch, and a watcher is started only where it could.
#pragma once

#include <string>

namespace idle {

// Empty when the desktop offers an idle source; else what each source lacks.
std::string missingIdleSource();

}  // namespace idle
