// The life of a form, written once for every toolkit: load once; show, hide and a modal wait;
// a close that raises unload, honours its cancel and ignores a request made while closing;
// click, key-down and mouse-move raised with their bits packed and the position in the form's
// scale; controls that change nothing once the form is gone, each change drawn when made.
//
// A toolkit supplies only a NativeWindow (its window and controls, doing what the core says)
// and an EventLoop (waiting for and dispatching its events), and calls the core's input
// functions from its native events. The FLTK, Win32 and recording toolkits all run this code.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "platform/density.h"
#include "platform/toolkit.h"

namespace platform {

class FormCore;

struct Size {
    int width = 0;  // pixels
    int height = 0;
    friend bool operator==(const Size&, const Size&) = default;
};

// A bordered picture box has a sunken edge of this many pixels on every side of its picture.
inline constexpr int pictureBoxEdge = 2;

// The size an auto-sized picture box takes for its picture: the picture's, and the edge
// around it when the box has a border. The core sizes the box; the toolkits only draw the edge.
Size autoSizedBox(const Picture& picture, BorderStyle border);

// A picture box as the toolkit draws it, the picture at the top left of its inner area; places
// in pixels of the form's inner area, sizes in pixels with the edge.
class NativePictureBox {
public:
    virtual ~NativePictureBox() = default;
    [[nodiscard]] virtual PictureRef picture() const = 0;
    virtual void setPicture(PictureRef picture) = 0;
    virtual void moveLeft(int left) = 0;
    virtual void moveTop(int top) = 0;
    virtual void resize(Size size) = 0;
    virtual void setVisible(bool visible) = 0;
};

// A timer of the native toolkit, ticking its handler while started.
class NativeTimer {
public:
    virtual ~NativeTimer() = default;
    virtual void start() = 0;
    virtual void stop() = 0;
};

struct Point {
    int x = 0;  // pixels
    int y = 0;
    friend bool operator==(const Point&, const Point&) = default;
};

// The monitors as the window system lays them out, in its pixels: the rectangle that holds
// them all, and the primary monitor among them. The screen of the designs is the primary; a
// maximised form covers the whole desk.
struct Desk {
    Rect whole;
    Rect primary;
};

// The buttons of a form are numbered in the order they were added, from 0.
using ButtonNumber = std::size_t;

// The toolkit's window and its controls. It does what it is told and decides nothing: the
// core keeps the form's state and guards every call.
class NativeWindow {
public:
    virtual ~NativeWindow() = default;

    virtual std::unique_ptr<NativePictureBox> addPictureBox(const PictureBoxDesign& design) = 0;
    virtual std::unique_ptr<NativeTimer> addTimer(const TimerDesign& design, std::function<void()> tick) = 0;
    virtual void addLabel(const LabelDesign& design) = 0;
    virtual void addImage(const ImageDesign& design) = 0;
    virtual void addButton(const ButtonDesign& design, std::function<void()> onClick) = 0;

    // Maps the window, focused and drawn; a modal show waits in the core, not here. The keyboard
    // goes to the button `focus` (on Windows also whenever the form gets it back), or to the
    // window itself without one, so that its key-down event sees every key.
    virtual void show(ShowStyle style, std::optional<ButtonNumber> focus) = 0;
    [[nodiscard]] virtual bool shown() const = 0;
    virtual void hide() = 0;
    // Takes the window off the screen for good; the object lives on until the form goes.
    virtual void destroy() = 0;
    // Hands whatever is pending to the screen now: the show keeps the thread busy between pumps.
    virtual void drawNow() = 0;

    virtual void setBackColor(Color color) = 0;
    // Frame included.
    [[nodiscard]] virtual Size outerSize() const = 0;
    // The outer top-left corner, frame included, in the window system's pixels.
    virtual void moveOuterLeft(int left) = 0;
    virtual void moveOuterTop(int top) = 0;
    // The monitors the window stands on, as they are now. A window inside a host's window has
    // that window for its desk.
    [[nodiscard]] virtual Desk desk() const = 0;
    // Where the pointer rests in the shown window's inner area, in pixels, when it is over the
    // window itself and not over one of its controls; nullopt elsewhere, or where the window
    // system reports a window that appears under the pointer by itself.
    [[nodiscard]] virtual std::optional<Point> restingPointer() const = 0;
};

// The toolkit's event loop, as far as the core waits on it.
class EventLoop {
public:
    virtual ~EventLoop() = default;
    // Dispatches events until stillWaiting() turns false; `modal` alone takes input meanwhile.
    virtual void waitModal(const FormCore& modal, const std::function<bool()>& stillWaiting) = 0;
    // Waits for the next events and dispatches them.
    virtual void waitForEvents() = 0;
};

// Unwinds the program when something outside it ends it while a handler runs (the session
// ends, or a close request reaches the saver window mid-show); the start-up catches it.
struct ProgramEnded {};

// The program's forms and its end: what a toolkit's own loop runs on.
class FormRegistry {
public:
    explicit FormRegistry(EventLoop& loop) : loop_{loop} {}

    [[nodiscard]] EventLoop& loop() const { return loop_; }
    [[nodiscard]] const std::vector<FormCore*>& openForms() const { return openForms_; }
    void opened(FormCore& form);
    void closed(FormCore& form);
    // What each open form holds for the toolkit's next pump; every pump calls this first.
    void deliverHeldInput() const;

    // The toolkit's own loop after the start-up window's load event: until no form is left
    // or the program ends itself.
    void run();
    void end() { ended_ = true; }
    // Closes every open form, each raising its unload event, then ends the program at once.
    [[noreturn]] void terminate();
    [[nodiscard]] bool ended() const { return ended_; }

private:
    EventLoop& loop_;
    std::vector<FormCore*> openForms_;
    bool ended_ = false;
};

enum class MouseButton { left, right, middle };

// Held modifier keys, as the native event reports them.
struct Modifiers {
    bool shift = false;
    bool control = false;
    bool alt = false;
};

// Held mouse buttons, as the native event reports them.
struct HeldButtons {
    bool left = false;
    bool right = false;
    bool middle = false;
};

// The events' bit layouts: shift 1, 2, 4 for Shift, Ctrl, Alt; buttons 1, 2, 4 for left,
// right, middle.
Integer shiftBits(Modifiers modifiers);
Integer buttonBits(HeldButtons buttons);

using NativeWindowFactory = std::function<std::unique_ptr<NativeWindow>(FormCore& core)>;

class FormCore final : public Form {
public:
    FormCore(FormRegistry& registry, const FormDesign& design, FormEvents events, Density density,
             const NativeWindowFactory& makeWindow);
    ~FormCore() override;
    FormCore(const FormCore&) = delete;
    FormCore& operator=(const FormCore&) = delete;

    PictureBox& addPictureBox(const PictureBoxDesign& design) override;
    Timer& addTimer(const TimerDesign& design, std::function<void()> onTimer) override;
    void addLabel(const LabelDesign& design) override;
    void addImage(const ImageDesign& design) override;
    void addButton(const ButtonDesign& design, std::function<void()> onClick) override;

    void load() override;
    void show(ShowStyle style) override;
    void hide() override;
    void close() override;

    void setBackColor(Color color) override;
    [[nodiscard]] double width() const override;
    [[nodiscard]] double height() const override;
    void setLeft(double left) override;
    void setTop(double top) override;

    // What the native window reports. A click is a press and a release of the same button
    // over the window itself; a press over a visible control is not the window's.
    void buttonPressed(MouseButton button);
    void buttonReleased(MouseButton button);
    void pressAbandoned();
    // False when the form has no key-down handler, so the toolkit may use the key itself.
    bool keyPressed(Integer keyCode, Modifiers modifiers);
    // A position in pixels of the native window's inner area, wherever on the desk.
    void pointerMoved(double x, double y, HeldButtons buttons, Modifiers modifiers);
    // The close box, the system menu, or a request from outside the program.
    void closeRequested();
    // Another program took the keyboard or the pointer from a shown form that holds them by
    // itself over the whole desk: a screen locker, a window manager's hot key. The user's input
    // goes to that program now and no longer reaches the form, so the form closes, as on a
    // request from outside.
    void inputTaken();
    // Monitors came or went, and the native window covers what it now stands on.
    void deskChanged();
    // At the toolkit's pump, before the events it dispatches: where the pointer rested over the
    // form when it was last shown, as a mouse move. Windows tells a window that appears under
    // the still pointer so at its next look at the queue, and the saver's first-position rule
    // relies on it; not every window system does (Wine may not).
    void deliverHeldInput();

    [[nodiscard]] const FormDesign& design() const { return design_; }
    // The screen's density when the form was built: its design's twips in pixels.
    [[nodiscard]] const Density& density() const { return density_; }
    // The toolkit's own window, for the toolkit's checks of itself.
    [[nodiscard]] NativeWindow& native() const { return *window_; }
    [[nodiscard]] bool isOpen() const { return open_; }
    // A place or size in the form's scale, in pixels.
    [[nodiscard]] int toPixels(double value) const { return density_.pixels(value, design_.scaleMode); }
    // Where the form's (0, 0) stands in the native window's inner area, in pixels: the primary
    // monitor's corner in a maximised form, which covers the whole desk.
    [[nodiscard]] const Point& origin() const { return origin_; }
    void drawNow() const;
    // The button that takes the keyboard when the form is shown: the lowest in the tab order,
    // the first added of equals.
    [[nodiscard]] std::optional<ButtonNumber> firstInTabOrder() const;

private:
    class GuardedPictureBox;
    class GuardedTimer;

    void followDesk();

    FormRegistry& registry_;
    FormDesign design_;
    FormEvents events_;
    Density density_;
    std::vector<std::unique_ptr<GuardedPictureBox>> pictureBoxes_;
    std::vector<std::unique_ptr<GuardedTimer>> timers_;
    std::vector<int> buttonTabIndexes_;  // by button number
    std::optional<MouseButton> pressed_;
    std::optional<Point> pointerAtShow_;  // pixels of the native window's inner area
    Point origin_;
    bool loaded_ = false;
    bool loading_ = false;
    bool closing_ = false;
    bool open_ = true;
    // Declared last, so destroyed first: the native window goes before what answers it.
    std::unique_ptr<NativeWindow> window_;
};

}  // namespace platform
