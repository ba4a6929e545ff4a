// The order in which the desktop's idle sources are tried, written once for the watcher and for
// the settings window, which asks the same question before it offers the switch.
#pragma once

#include <memory>
#include <string>

#include "idle/idle_source.h"

namespace idle {

// The first idle source this desktop offers, in order of preference; nullptr with what each
// one lacks in `missing`.
std::unique_ptr<IdleSource> openIdleSource(sd_bus* bus, IdleEvents& events, std::string& missing);

}  // namespace idle
