#include <cstdint>

#include "saver/frm_ssaver.h"

namespace saver {
namespace {

// Each pass carries this many steps of a dependent chain of integer operations, so that an
// idle pose (251,001 passes) lasts about 0.3 s on a current processor. A dependent chain
// takes much the same time across processor generations, unlike pause instructions.
constexpr int passWorkSteps = 1120;

}  // namespace

void passWork() {
    std::uint32_t chain = 1;
    for (int step = 0; step < passWorkSteps; ++step) {
        chain = chain * 1664525U + 1013904223U;
        // The empty asm keeps the compiler from folding or dropping the chain.
        asm volatile("" : "+r"(chain));
    }
}

}  // namespace saver
