// The random numbers of the show: the same sequence on every run.
#pragma once

#include <cstdint>

namespace platform {

// The next number in [0, 1) of a fixed sequence (SplitMix64), unseeded by design: every run
// draws the same numbers. The starting state was picked so that the first placements of the
// show land well inside the screen, at places far apart.
class RandomSequence {
public:
    double next();

private:
    std::uint64_t state_ = 0x4C756D69'74726F8CULL;
};

}  // namespace platform
