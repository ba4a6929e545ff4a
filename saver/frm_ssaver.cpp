#include "saver/frm_ssaver.h"

#include <cmath>
#include <string>

#include "platform/rounding.h"
#include "platform/text.h"
#include "resources/pictures.h"
#include "setup/frm_ssetup.h"

namespace saver {
namespace {

using platform::BorderStyle;
using platform::Color;
using platform::falseValue;
using platform::trueValue;

// ---- Design -------------------------------------------------------------------------------

const platform::FormDesign frmSsaverDesign{
    .name = "frmSsaver",
    .caption = "Form1",
    .borderStyle = BorderStyle::Borderless,
    .controlBox = false,
    .minButton = false,
    .maxButton = false,
    .showInTaskbar = true,
    .windowState = platform::WindowState::Maximized,
    .backColor = 0x00C0C0C0,
    .font = platform::Font{.face = "MS Sans Serif", .points = 8.25, .weight = 700, .italic = false, .charset = 0},
    .icon = resources::iconPictureRecord(),
    .scaleMode = platform::ScaleMode::Twips,
    .keyPreview = false,
    .client = {.left = -765, .top = 345, .width = 9660, .height = 6600},
};

struct HolderPlace {
    std::string_view name;
    int index;
    int left;
    int top;
    int tabIndex;
};

// The holders in the order the design stores them; the index decides the picture.
constexpr std::array<HolderPlace, 6> picformPlaces{{
    {"picform(5)", 5, 6600, 4200, 6},
    {"picform(4)", 4, 3360, 4200, 5},
    {"picform(3)", 3, 120, 4200, 4},
    {"picform(0)", 0, 120, 1800, 3},
    {"picform(1)", 1, 3360, 1800, 2},
    {"picform(2)", 2, 6600, 1800, 1},
}};

platform::PictureBoxDesign picformDesign(const HolderPlace& place) {
    return {
        .name = place.name,
        .bounds = {.left = place.left, .top = place.top, .width = 3045, .height = 2295},
        .visible = false,
        .borderStyle = BorderStyle::FixedSingle,
        .autoSize = true,
        .backColor = place.index == 3 ? std::optional<Color>{0x00C0C0C0} : std::nullopt,
        .picture = resources::framePictureRecord(place.index),
        .tabIndex = place.tabIndex,
    };
}

const platform::PictureBoxDesign anipicboxDesign{
    .name = "anipicbox",
    .bounds = {.left = 120, .top = 120, .width = 1455, .height = 1455},
    .visible = true,
    .borderStyle = BorderStyle::Borderless,
    .autoSize = true,
    .backColor = platform::systemWindowBackground,
    .foreColor = platform::systemWindowText,
    .drawMode = 7,  // XOR pen; nothing is ever drawn on the box
    .tabIndex = 0,
};

const platform::TimerDesign tmrExitNotifyDesign{.name = "tmrExitNotify", .enabled = false, .intervalMs = 1};

// ---- The show's constants -------------------------------------------------------------------

constexpr Color black = 0x00000000;
constexpr Color red = 0x000000FF;
constexpr Color blue = 0x00FF0000;
constexpr int frameWidth = 199;
constexpr int frameHeight = 149;
constexpr int idleTurns = 6;
constexpr int flashTurns = 50;
constexpr Long poseWait = 500;
constexpr Long holdWait = 600;
constexpr Long flashWait = 10;

constexpr std::string_view passwordPrompt = "ここに ﾊﾟｽﾜｰﾄﾞ を設定する機能を加えてください。";

}  // namespace

FrmSsaver::FrmSsaver(platform::Machine machine)
    : machine{machine},
      frmSsaver{machine.toolkit.createForm(
          frmSsaverDesign, {
                               .load = [this] { formLoad(); },
                               .unload = [this](Integer& cancel) { formUnload(cancel); },
                               .click = [this] { formClick(); },
                               .keyDown = [this](Integer& keyCode, Integer& shift) { formKeyDown(keyCode, shift); },
                               .mouseMove = [this](Integer& button, Integer& shift, float& x,
                                                   float& y) { formMouseMove(button, shift, x, y); },
                           })} {
    for (const HolderPlace& place : picformPlaces) {
        picform.at(static_cast<std::size_t>(place.index)) = &frmSsaver->addPictureBox(picformDesign(place));
    }
    anipicbox = &frmSsaver->addPictureBox(anipicboxDesign);
    tmrExitNotify = &frmSsaver->addTimer(tmrExitNotifyDesign, [this] { tmrExitNotifyTimer(); });
}

// ---- Start-up and dispatch ----------------------------------------------------------------------

void FrmSsaver::formLoad() {
    machine.user32.SystemParametersInfoA(platform::SPI_SETSCREENSAVEACTIVE, 0, 0, 0);
    if (machine.toolkit.prevInstance()) {
        frmSsaver->close();
        return;
    }
    for (Long i = 0; i <= 4 - 1; ++i) {
        framePics(i + 1) = picform.at(static_cast<std::size_t>(static_cast<Integer>(i)))->picture();
    }
    const std::string switchText = platform::upper(platform::left(machine.toolkit.command(), 2));
    if (switchText == "/P") {
        frmSsaver->close();
    } else if (switchText == "/C") {
        setup::FrmSsetup frmSsetup{machine};
        frmSsetup.form().show(platform::ShowStyle::Modal);
        frmSsaver->close();
    } else if (switchText == "/A") {
        machine.toolkit.messageBox(passwordPrompt);
        frmSsaver->close();
    } else if (switchText == "/S") {
        showSequence();
    } else {
        frmSsaver->close();
    }
}

void FrmSsaver::formUnload(Integer& /*cancel*/) {
    machine.user32.SystemParametersInfoA(platform::SPI_SETSCREENSAVEACTIVE, 1, 0, 0);
}

// ---- The show ---------------------------------------------------------------------------------

void FrmSsaver::showSequence() {
    frmSsaver->show(platform::ShowStyle::Modeless);
    frmSsaver->setBackColor(black);
    machine.user32.ShowCursor(0);
    do {
        placeAnipicbox();
        idlePhase();
        waitPasses(holdWait);
        anipicbox->setVisible(falseValue);
        flashPhase();
        restOnBlack();
    } while (quitFlag != trueValue);
    machine.user32.ShowCursor(-1);
    tmrExitNotify->setEnabled(trueValue);
}

// Two draws per placement, the left first. Only 299 and 249 twips are taken off, so the
// frame may stand partly off any edge of the screen.
void FrmSsaver::placeAnipicbox() {
    const double screenWidth = machine.toolkit.screenWidth();
    const double r = machine.toolkit.rnd();
    anipicbox->setLeft(std::floor(screenWidth * r) - (frameWidth + 100));
    const double screenHeight = machine.toolkit.screenHeight();
    const double rPrime = machine.toolkit.rnd();
    anipicbox->setTop(std::floor(screenHeight * rPrime) - (frameHeight + 100));
}

// Always six turns, even after a stop: the waits then last one pass each.
void FrmSsaver::idlePhase() {
    for (Long turn = 0; turn < idleTurns;) {
        anipicbox->setPicture(framePics(2));
        waitPasses(poseWait);
        anipicbox->setPicture(framePics(3));
        waitPasses(poseWait);
        ++turn;
        machine.toolkit.doEvents();
    }
}

void FrmSsaver::flashPhase() {
    for (Long turn = 0; turn < flashTurns && quitFlag == falseValue;) {
        machine.toolkit.doEvents();
        frmSsaver->setBackColor(red);
        anipicbox->setPicture(framePics(1));
        anipicbox->setVisible(trueValue);
        waitPasses(flashWait);
        anipicbox->setVisible(falseValue);
        frmSsaver->setBackColor(blue);
        anipicbox->setPicture(framePics(4));
        anipicbox->setVisible(trueValue);
        ++turn;
        waitPasses(flashWait);
        anipicbox->setVisible(falseValue);
    }
}

void FrmSsaver::restOnBlack() {
    frmSsaver->setBackColor(black);
    anipicbox->setVisible(trueValue);
    machine.toolkit.doEvents();
}

void FrmSsaver::waitPasses(Long count) { SubWait(count); }

// Two counted loops; the inner bound is wt converted to 16 bits afresh on every outer turn,
// and quitFlag is read in every pass (through volatile, so no pass can reuse an earlier read).
void FrmSsaver::SubWait(Long& wt) {
    const Long outerBound = wt;
    for (Long outer = 0; outer <= outerBound; ++outer) {
        const auto innerBound = static_cast<Integer>(wt);
        for (Integer inner = 0; inner <= innerBound; ++inner) {
            passWork();
            if (*static_cast<const volatile Integer*>(&quitFlag) == trueValue) {
                inner = static_cast<Integer>(wt);
                outer = wt;
            }
        }
    }
}

// ---- Input watch and shutdown -------------------------------------------------------------------

void FrmSsaver::formClick() { quitFlag = trueValue; }

void FrmSsaver::formKeyDown(Integer& /*keyCode*/, Integer& /*shift*/) { quitFlag = trueValue; }

// The first position only records where the pointer is: showing a window may itself report
// a move. The show ends once the pointer leaves that position.
void FrmSsaver::formMouseMove(Integer& /*button*/, Integer& /*shift*/, float& x, float& y) {
    const MousePosition position{platform::roundToLong(x), platform::roundToLong(y)};
    if (firstMouse.x == 0 && firstMouse.y == 0) {
        firstMouse = position;
        return;
    }
    if (position.x != firstMouse.x || position.y != firstMouse.y) quitFlag = trueValue;
}

void FrmSsaver::tmrExitNotifyTimer() {
    frmSsaver->close();
    machine.toolkit.end();
}

}  // namespace saver
