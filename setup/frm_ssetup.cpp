#include "setup/frm_ssetup.h"

#include "platform/rounding.h"
#include "resources/pictures.h"

namespace setup {
namespace {

using platform::Alignment;

const platform::FormDesign frmSsetupDesign{
    .name = "frmSsetup",
    .caption = "Quorvix",
    .borderStyle = platform::BorderStyle::FixedDialog,
    .controlBox = true,
    .minButton = false,
    .maxButton = false,
    .showInTaskbar = false,
    .windowState = platform::WindowState::Normal,
    .icon = resources::iconPictureRecord(),
    .scaleMode = platform::ScaleMode::Pixels,
    .client = {.left = 1395, .top = 8490, .width = 4650, .height = 2025},
};

// The design's control order: cmdOK, Image1, id_print, Label1.
const platform::ButtonDesign cmdOKDesign{
    .name = "cmdOK",
    .caption = "OK",
    .bounds = {.left = 1440, .top = 840, .width = 1575, .height = 375},
    .tabIndex = 0,
};

const platform::ImageDesign image1Design{
    .name = "Image1",
    .bounds = {.left = 120, .top = 120, .width = 480, .height = 480},
    .picture = resources::iconPictureRecord(),
};

const platform::LabelDesign idPrintDesign{
    .name = "id_print",
    // Sixteen half-width letters at 10 pixels each in the bold italic face: the label comes
    // out 160 x 19, ending inside the dialog's right edge as the designed credit did.
    .caption = "by Lumitrox team",
    .bounds = {.left = 2160, .top = 1560, .width = 2385, .height = 270},
    .font = platform::Font{.face = "ＭＳ ゴシック", .points = 13.5, .weight = 700, .italic = true, .charset = 128},
    .foreColor = 0x00FF0000,
    .transparent = true,
    .alignment = Alignment::Center,
    .autoSize = true,
    .tabIndex = 2,
};

const platform::LabelDesign label1Design{
    .name = "Label1",
    .caption = "QuorvixVer0.8",
    .bounds = {.left = 720, .top = 240, .width = 3735, .height = 375},
    .font = platform::Font{.face = "ＭＳ Ｐゴシック", .points = 20.25, .weight = 400, .italic = false, .charset = 128},
    .transparent = false,
    .alignment = Alignment::Left,
    .autoSize = false,
    .tabIndex = 1,
};

}  // namespace

Long centredOffset(double screenExtent, double windowExtent) {
    return platform::roundToLong(screenExtent - windowExtent) / 2;
}

FrmSsetup::FrmSsetup(platform::Machine machine)
    : machine{machine},
      frmSsetup{
          machine.toolkit.createForm(frmSsetupDesign, {
                                                          .load = [this] { formLoad(); },
                                                          .unload = [this](Integer& cancel) { formUnload(cancel); },
                                                      })} {
    frmSsetup->addButton(cmdOKDesign, [this] { cmdOKClick(); });
    frmSsetup->addImage(image1Design);
    frmSsetup->addLabel(idPrintDesign);
    frmSsetup->addLabel(label1Design);
}

// Each difference reads the screen before the dialog, and the left is set before the heights
// are read.
void FrmSsetup::formLoad() {
    const double screenWidth = machine.toolkit.screenWidth();
    frmSsetup->setLeft(centredOffset(screenWidth, frmSsetup->width()));
    const double screenHeight = machine.toolkit.screenHeight();
    frmSsetup->setTop(centredOffset(screenHeight, frmSsetup->height()));
}

// The dialog is already closing here, so this request changes nothing.
void FrmSsetup::formUnload(Integer& /*cancel*/) { frmSsetup->close(); }

void FrmSsetup::cmdOKClick() {
    frmSsetup->hide();
    frmSsetup->close();
}

}  // namespace setup
