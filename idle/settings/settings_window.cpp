#include "idle/settings/settings_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>
#include <FL/Fl_Return_Button.H>
#include <FL/Fl_Spinner.H>

#include "idle/autostart.h"
#include "idle/session_watcher.h"
#include "platform/fltk/message_box.h"
#include "platform/fltk/picture.h"
#include "platform/fltk/style.h"
#include "platform/fltk/x11/xlib.h"
#include "resources/pictures.h"

namespace idle::settings {
namespace {

using platform::Rect;

// The design, in twips as the dialog's is (15 to the pixel at 96 dpi).
constexpr Rect clientArea{.width = 6900, .height = 3540};
constexpr Rect iconPlace{.left = 180, .top = 180};
constexpr Rect headingPlace{.left = 840, .top = 180, .width = 5880, .height = 480};
constexpr Rect switchPlace{.left = 180, .top = 900, .width = 2550, .height = 390};
constexpr Rect minutesPlace{.left = 2760, .top = 900, .width = 900, .height = 390};
constexpr Rect unitPlace{.left = 3750, .top = 900, .width = 3000, .height = 390};
constexpr Rect unavailablePlace{.left = 180, .top = 840, .width = 6540, .height = 1260};
constexpr Rect sessionPlace{.left = 180, .top = 1380, .width = 6540, .height = 600};
constexpr Rect previewPlace{.left = 180, .top = 2220, .width = 1500, .height = 390};
constexpr Rect warningPlace{.left = 1800, .top = 2130, .width = 4920, .height = 600};
constexpr Rect aboutPlace{.left = 180, .top = 2970, .width = 1500, .height = 390};
constexpr Rect okPlace{.left = 3780, .top = 2970, .width = 1380, .height = 390};
constexpr Rect cancelPlace{.left = 5340, .top = 2970, .width = 1380, .height = 390};

constexpr const char* caption = "Lumitrox Screen Saver";
constexpr platform::Font headingFont{.face = "MS Sans Serif", .points = 12, .weight = 700};
constexpr platform::Color warningColor = 0x000000A0;  // dark red

// The window owns its widgets; the reference stays valid as long as the window.
template <typename Widget>
Widget& addTo(Fl_Window& window, const platform::Density& density, const Rect& place, const char* label = nullptr) {
    const Rect pixels = density.pixels(place);
    auto widget = std::make_unique<Widget>(pixels.left, pixels.top, pixels.width, pixels.height, label);
    widget->labelsize(platform::fltk::chooseFont(std::nullopt, density).size);
    Widget& added = *widget;
    window.add(widget.release());
    return added;
}

Fl_Box& addText(Fl_Window& window, const platform::Density& density, const Rect& place, const std::string& text) {
    Fl_Box& box = addTo<Fl_Box>(window, density, place);
    box.copy_label(text.c_str());
    box.align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT | FL_ALIGN_WRAP);
    return box;
}

template <void (SettingsWindow::*handler)()>
void call(Fl_Widget* /*widget*/, void* window) {
    (static_cast<SettingsWindow*>(window)->*handler)();
}

bool enterPressed() {
    return Fl::event() == FL_KEYBOARD && (Fl::event_key() == FL_Enter || Fl::event_key() == FL_KP_Enter);
}

}  // namespace

SettingsWindow::SettingsWindow(const platform::Density& density, const Situation& situation, Programs programs)
    : density_{density},
      programs_{std::move(programs)},
      offered_{situation.missingSource.empty()},
      window_{std::make_unique<Fl_Double_Window>(density.pixels(clientArea.width), density.pixels(clientArea.height),
                                                 caption)},
      show_{[this] { window_->show(); }},
      about_{{}} {
    window_->end();
    window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    // Escape and the window manager's close button are Cancel.
    window_->callback(&call<&SettingsWindow::cancelClick>, this);
    addHeading();
    if (offered_) {
        addSwitch(situation);
        sessionLine_ = &addText(*window_, density_, sessionPlace, sessionLine(situation.running));
    } else {
        // In place of the switch and the session's line: no watcher runs where none could.
        addText(*window_, density_, unavailablePlace,
                "Lumitrox cannot start by itself on this desktop: " + situation.missingSource + ".")
            .align(FL_ALIGN_INSIDE | FL_ALIGN_TOP_LEFT | FL_ALIGN_WRAP);
    }
    addPreview();
    addButtons();
}

SettingsWindow::~SettingsWindow() = default;

void SettingsWindow::addHeading() {
    icon_ = platform::fltk::decodeFltkPicture(resources::iconPictureRecord(), "icon", density_);
    Fl_Box& icon = addTo<Fl_Box>(*window_, density_, {.left = iconPlace.left, .top = iconPlace.top});
    icon.size(icon_->width(), icon_->height());
    icon.image(const_cast<Fl_RGB_Image*>(&icon_->image()));  // FLTK only reads it
    window_->icon(&icon_->image());
    Fl_Box& heading = addText(*window_, density_, headingPlace, "Lumitrox, the screen saver");
    const platform::fltk::FontChoice font = platform::fltk::chooseFont(headingFont, density_);
    heading.labelfont(font.face);
    heading.labelsize(font.size);
}

void SettingsWindow::addSwitch(const Situation& situation) {
    switch_ = &addTo<Fl_Check_Button>(*window_, density_, switchPlace, "Start the show after");
    switch_->value(situation.choice.on ? 1 : 0);
    minutes_ = &addTo<Fl_Spinner>(*window_, density_, minutesPlace);
    minutes_->type(FL_INT_INPUT);
    minutes_->range(fewestMinutes, mostMinutes);
    minutes_->step(1);
    minutes_->value(situation.choice.minutes);
    minutes_->textsize(platform::fltk::chooseFont(std::nullopt, density_).size);
    // The field takes Enter for itself: there it is OK as well, as in the desktops' dialogs.
    minutes_->callback(
        [](Fl_Widget* /*field*/, void* window) {
            if (enterPressed()) static_cast<SettingsWindow*>(window)->okClick();
        },
        this);
    addTo<Fl_Box>(*window_, density_, unitPlace, "minutes without input").align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
}

void SettingsWindow::addPreview() {
    addTo<Fl_Button>(*window_, density_, previewPlace, "Preview").callback(&call<&SettingsWindow::previewClick>, this);
    Fl_Box& warning = addText(*window_, density_, warningPlace,
                              "Photosensitivity warning: the show flashes the whole screen red and blue.");
    warning.labelcolor(platform::fltk::toFlColor(warningColor));
}

void SettingsWindow::addButtons() {
    addTo<Fl_Button>(*window_, density_, aboutPlace, "About").callback(&call<&SettingsWindow::aboutClick>, this);
    addTo<Fl_Return_Button>(*window_, density_, okPlace, "OK").callback(&call<&SettingsWindow::okClick>, this);
    addTo<Fl_Button>(*window_, density_, cancelPlace, "Cancel").callback(&call<&SettingsWindow::cancelClick>, this);
}

void SettingsWindow::run() {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
    Fl::screen_xywh(left, top, width, height, 0);  // the primary monitor, as the dialog's
    window_->position(left + (width - window_->w()) / 2, top + (height - window_->h()) / 2);
    // A dialog's frame: fixed in size, listed in the task bar since a menu opened it.
    platform::fltk::showDecorated(*window_, {.sizable = false, .dialog = true, .maximizeBox = false});
    while (window_->shown()) Fl::wait();
}

// The login entry first, then this session: the change holds now and at every login.
void SettingsWindow::okClick() {
    if (offered_) {
        const Choice choice{.on = switch_->value() != 0, .minutes = static_cast<int>(minutes_->value())};
        const AutostartResult entry = choice.on ? enableAtLogin(*choice.wanted(), programs_.watcher) : disableAtLogin();
        if (!entry.ok) return tell(entry.message);
        const SessionChange now = changeSession(choice.wanted(), programs_.watcher);
        if (!now.ok) {
            sessionLine_->copy_label(sessionLine(runningWatcher()).c_str());
            return tell(now.message);
        }
    }
    window_->hide();
}

void SettingsWindow::cancelClick() { window_->hide(); }

// The show covers the window while it plays; the window comes back to the front once it ends.
void SettingsWindow::previewClick() {
    std::string error;
    if (!show_.start(programs_.saver, "/s", error)) tell(error);
}

void SettingsWindow::aboutClick() {
    std::string error;
    if (!about_.start(programs_.saver, "/c", error)) tell(error);
}

void SettingsWindow::tell(const std::string& message) { platform::fltk::runMessageBox(message, density_); }

}  // namespace idle::settings
