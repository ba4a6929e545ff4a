// frmSsaver: the full-screen saver window. Its load event is the program's main routine:
// it reads the switch and runs the show, opens the configuration window, shows the password
// note or simply closes. Its input handlers only set quitFlag; the show winds itself down.
#pragma once

#include <array>
#include <cstdint>

#include "platform/program.h"
#include "platform/toolkit.h"

namespace saver {

using platform::Integer;
using platform::Long;

// One pass of SubWait carries this many steps of a dependent chain of integer operations, so
// that an idle pose (251,001 passes) lasts about 0.3 s on a current processor.
inline constexpr int passWorkSteps = 380;

// The busy work of one pass. The empty asm keeps the compiler from folding or dropping the
// chain, so every pass costs the same on every build.
inline void passWork() {
    std::uint32_t chain = 1;
    for (int step = 0; step < passWorkSteps; ++step) {
        chain = chain * 1664525U + 1013904223U;
        asm volatile("" : "+r"(chain));
    }
}

// The loop of SubWait with its pass as a parameter, so that a test can count passes through
// the very loop the program runs. quitFlag is read afresh in every pass.
template <class Pass>
void countPasses(const Long& wt, const Integer& quitFlag, Pass&& pass) {
    const Long outerBound = wt;
    for (Long outer = 0; outer <= outerBound; ++outer) {
        const auto innerBound = static_cast<Integer>(wt);  // converted afresh every outer turn
        for (Integer inner = 0; inner <= innerBound; ++inner) {
            pass();
            if (*static_cast<const volatile Integer*>(&quitFlag) == platform::True) {
                inner = static_cast<Integer>(wt);
                outer = wt;
            }
        }
    }
}

// The first mouse position the window was told of, in twips; (0, 0) means none yet.
struct MousePosition {
    Long x = 0;
    Long y = 0;
};

// The frames the show hands to anipicbox, numbered 1 to 4.
class FramePics {
public:
    platform::PictureRef& operator()(int n) { return pictures_.at(static_cast<std::size_t>(n - 1)); }

private:
    std::array<platform::PictureRef, 4> pictures_;
};

class FrmSsaver final : public platform::StartupWindow {
public:
    explicit FrmSsaver(platform::Machine machine);

    platform::Form& form() override { return *frmSsaver; }

    // Delays by (wt + 1)^2 passes, or one pass once quitFlag is -1; never pumps events.
    void SubWait(Long& wt);

private:
    // Events.
    void formLoad();
    void formUnload(Integer& cancel);
    void formClick();
    void formKeyDown(Integer& keyCode, Integer& shift);
    void formMouseMove(Integer& button, Integer& shift, float& x, float& y);
    void tmrExitNotifyTimer();

    // The show, in the steps it performs.
    void showSequence();
    void placeAnipicbox();
    void idlePhase();
    void flashPhase();
    void restOnBlack();
    void waitPasses(Long count);

    platform::Machine machine;

    // Controls.
    std::unique_ptr<platform::Form> frmSsaver;
    std::array<platform::PictureBox*, 6> picform{};
    platform::PictureBox* anipicbox = nullptr;
    platform::Timer* tmrExitNotify = nullptr;

    // Module variables.
    Integer quitFlag = platform::False;
    FramePics framePics;
    MousePosition firstMouse;
};

}  // namespace saver
