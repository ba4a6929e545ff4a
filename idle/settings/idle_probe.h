// Whether the watcher could learn of idle time on this desktop, asked as the watcher asks it.
#pragma once

#include <string>

namespace idle::settings {

// Empty when the desktop offers an idle source; else what each source lacks.
std::string missingIdleSource();

}  // namespace idle::settings
