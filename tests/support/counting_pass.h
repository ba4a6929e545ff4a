// In the unit tests a pass of SubWait does no work and is counted instead.
#pragma once

#include <cstdint>

namespace testing_support {

// Passes made since the last reset.
std::int64_t passCount();
void resetPassCount();

}  // namespace testing_support
