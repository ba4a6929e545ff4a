#include "idle/settings/settings_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Check_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_RGB_Image.H>

#include "idle/autostart.h"
#include "idle/idle_probe.h"
#include "idle/session_watcher.h"
#include "idle/settings/desktop_look.h"
#include "platform/fltk/message_box.h"
#include "platform/fltk/picture.h"
#include "platform/fltk/style.h"
#include "platform/fltk/x11/window_order.h"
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
// The window's class, which the desktop entry's StartupWMClass names, so that a desktop shows
// the window under the entry's name and icon. FLTK gives the class its first letter in capitals.
constexpr const char* windowClass = "lumitrox-settings";
constexpr platform::Font headingFont{.face = "MS Sans Serif", .points = 12, .weight = 700};
constexpr platform::Color warningColor = 0x000000A0;  // dark red
// How often, and how long, the window looks for About's window to keep it above its own.
constexpr double aboutLookInterval = 0.05;
constexpr int aboutLooks = 200;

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

}  // namespace

Situation currentSituation() {
    const Setting setting{.atLogin = delayAtLogin(), .keptAtLogin = delayKeptAtLogin(), .running = runningWatcher()};
    // Where a watcher runs, the desktop has offered it an idle source already.
    return {.setting = setting,
            .choice = initialChoice(setting),
            .missingSource = setting.running ? std::string{} : missingIdleSource()};
}

SettingsWindow::SettingsWindow(const platform::Density& density, const Situation& situation, Programs programs)
    : density_{density},
      programs_{std::move(programs)},
      offered_{situation.missingSource.empty()},
      window_{std::make_unique<Fl_Double_Window>(density.pixels(clientArea.width), density.pixels(clientArea.height),
                                                 caption)},
      show_{[this] { window_->show(); }},
      about_{{}} {
    useDesktopLook();
    window_->end();
    window_->xclass(windowClass);
    window_->size_range(window_->w(), window_->h(), window_->w(), window_->h());
    // Escape and the window manager's close button are Cancel.
    window_->callback(&call<&SettingsWindow::cancelClick>, this);
    addHeading();
    if (offered_) {
        addSwitch(situation);
        statusLine_ = &addText(*window_, density_, sessionPlace, {});
        showStatus(situation.setting);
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
    switch_ = &addTo<Ringed<Fl_Check_Button>>(*window_, density_, switchPlace, "Start the show after");
    lookOfCheck(*switch_);
    const Rect field = density_.pixels(minutesPlace);
    auto minutes = std::make_unique<MinutesField>(field.left, field.top, field.width, field.height,
                                                  platform::fltk::chooseFont(std::nullopt, density_).size);
    minutes_ = minutes.get();
    window_->add(minutes.release());
    // A refusal stands until the minutes are typed again.
    minutes_->whenEdited([this] {
        if (refused_) showStatus(currentSituation().setting);
    });
    show(situation.choice);
    addTo<Fl_Box>(*window_, density_, unitPlace, "minutes without input").align(FL_ALIGN_INSIDE | FL_ALIGN_LEFT);
}

void SettingsWindow::addPreview() {
    auto& preview = addTo<Ringed<Fl_Button>>(*window_, density_, previewPlace, "Preview");
    lookOfButton(preview);
    preview.callback(&call<&SettingsWindow::previewClick>, this);
    Fl_Box& warning = addText(*window_, density_, warningPlace,
                              "Photosensitivity warning: the show flashes the whole screen red and blue.");
    warning.labelcolor(platform::fltk::toFlColor(warningColor));
}

void SettingsWindow::addButtons() {
    auto& about = addTo<Ringed<Fl_Button>>(*window_, density_, aboutPlace, "About");
    lookOfButton(about);
    about.callback(&call<&SettingsWindow::aboutClick>, this);
    addTo<DefaultButton>(*window_, density_, okPlace, "OK").callback(&call<&SettingsWindow::okClick>, this);
    auto& cancel = addTo<Ringed<Fl_Button>>(*window_, density_, cancelPlace, "Cancel");
    lookOfButton(cancel);
    cancel.callback(&call<&SettingsWindow::cancelClick>, this);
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
    // About belongs to this window and closes with it.
    about_.end();
}

void SettingsWindow::bringBack() {
    if (offered_) {
        const Situation now = currentSituation();
        const std::optional<int> typed = minutesIn(minutes_->text());
        const Choice edited = chosen(typed.value_or(shown_.minutes));
        show(changedOver(now.choice, shown_, edited));
        // What the window now shows as read; the user's changes still differ from it.
        shown_ = now.choice;
        if (!typed) minutes_->chooseAll();
        showStatus(now.setting);
    }
    platform::fltk::bringToFront(*window_);
    if (about_.running()) platform::fltk::bringToFront(platform::fltk::windowOfProcess(about_.pid()));
}

Choice SettingsWindow::chosen(int minutes) const { return {.on = switch_->value() != 0, .minutes = minutes}; }

void SettingsWindow::show(const Choice& choice) {
    switch_->value(choice.on ? 1 : 0);
    minutes_->minutes(choice.minutes);
    shown_ = choice;
}

void SettingsWindow::showStatus(const Setting& setting) {
    refused_ = false;
    statusLine_->labelcolor(FL_FOREGROUND_COLOR);
    statusLine_->copy_label(statusLine(setting).c_str());
    window_->redraw();
}

void SettingsWindow::refuseMinutes() {
    refused_ = true;
    statusLine_->labelcolor(platform::fltk::toFlColor(warningColor));
    statusLine_->copy_label(refusal().c_str());
    minutes_->chooseAll();
    window_->redraw();
}

// The login entry first, then this session: the change holds now and at every login. Only what the user changed: a part
// left alone keeps what is set now, even where it was changed elsewhere since the window read it. Turned off, the entry
// keeps the minutes for next time.
void SettingsWindow::okClick() {
    if (offered_) {
        const std::optional<int> typed = minutesIn(minutes_->text());
        if (!typed) return refuseMinutes();
        const Choice now = currentSituation().choice;
        const Choice choice = changedOver(now, shown_, chosen(*typed));
        if (choice != now) {
            const std::chrono::minutes minutes{choice.minutes};
            const AutostartResult entry =
                choice.on ? enableAtLogin(minutes, programs_.watcher) : turnOffAtLogin(minutes, programs_.watcher);
            if (!entry.ok) return tell(entry.message);
            const SessionChange session = changeSession(choice.wanted(), programs_.watcher);
            if (!session.ok) {
                showStatus(currentSituation().setting);
                return tell(session.message);
            }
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

// About is this window's dialog: kept above it, brought forward when asked for again, and
// closed with it.
void SettingsWindow::aboutClick() {
    if (about_.running()) return platform::fltk::bringToFront(platform::fltk::windowOfProcess(about_.pid()));
    std::string error;
    if (!about_.start(programs_.saver, "/c", error)) return tell(error);
    aboutLooksLeft_ = aboutLooks;
    Fl::add_timeout(aboutLookInterval, &SettingsWindow::keepAboutAboveLater, this);
}

void SettingsWindow::keepAboutAboveLater(void* window) { static_cast<SettingsWindow*>(window)->keepAboutAbove(); }

void SettingsWindow::keepAboutAbove() {
    if (!about_.running()) return;
    if (const unsigned long about = platform::fltk::windowOfProcess(about_.pid()); about != 0) {
        return platform::fltk::belongTo(about, *window_);
    }
    if (--aboutLooksLeft_ > 0) Fl::repeat_timeout(aboutLookInterval, &SettingsWindow::keepAboutAboveLater, this);
}

void SettingsWindow::tell(const std::string& message) { platform::fltk::runMessageBox(message, density_); }

}  // namespace idle::settings
