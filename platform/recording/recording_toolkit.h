// The seam without a display, for tests and benchmarks: every form runs the same form core as
// on FLTK and Win32, over a window that only keeps its state. Every operation that the window
// modules call is recorded in order, one line each, and a test can deliver input at the
// event-pump calls, run the toolkit's loop and answer modal windows. Pictures are decoded for
// real, so the designs' picture records are checked too.
//
// Covers: everything the window modules call. Does not: draw, read a clock, or open anything.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/form_core.h"
#include "platform/toolkit.h"
#include "platform/toolkit_base.h"

namespace platform::recording {

class RecordingToolkit;

class RecordingPicture final : public Picture {
public:
    RecordingPicture(std::string source, int width, int height)
        : source_{std::move(source)}, width_{width}, height_{height} {}
    [[nodiscard]] int width() const override { return width_; }
    [[nodiscard]] int height() const override { return height_; }
    // The control whose design carried the picture, e.g. "picform(2)".
    [[nodiscard]] const std::string& source() const { return source_; }

private:
    std::string source_;
    int width_;
    int height_;
};

// The native side of a picture box: its state, for assertions.
class RecordingPictureBox final : public NativePictureBox {
public:
    RecordingPictureBox(const PictureBoxDesign& design, const Density& density);
    [[nodiscard]] PictureRef picture() const override { return current; }
    void setPicture(PictureRef picture) override { current = std::move(picture); }
    void moveLeft(int leftPixels) override { left = leftPixels; }
    void moveTop(int topPixels) override { top = topPixels; }
    void resize(Size size) override {
        width = size.width;
        height = size.height;
    }
    void setVisible(bool isVisible) override { visible = isVisible; }

    std::string name;
    PictureRef current;
    int left;    // pixels
    int top;     // pixels
    int width;   // pixels, the edge included
    int height;  // pixels
    bool visible;
};

class RecordingTimer final : public NativeTimer {
public:
    RecordingTimer(std::string timerName, std::function<void()> onTick)
        : name{std::move(timerName)}, tick{std::move(onTick)} {}
    void start() override { enabled = true; }
    void stop() override { enabled = false; }

    std::string name;
    std::function<void()> tick;
    bool enabled = false;
};

struct RecordedButton {
    std::string name;
    std::function<void()> onClick;
};

// The native side of a form: its state, for assertions.
class RecordingWindow final : public NativeWindow {
public:
    RecordingWindow(const FormDesign& design, const Density& density, const Desk& desk,
                    const std::optional<Point>& restingPointer, double frameWidthTwips, double frameHeightTwips);

    std::unique_ptr<NativePictureBox> addPictureBox(const PictureBoxDesign& design) override;
    std::unique_ptr<NativeTimer> addTimer(const TimerDesign& design, std::function<void()> tick) override;
    void addLabel(const LabelDesign& design) override { labels.push_back(design); }
    void addImage(const ImageDesign& design) override;
    void addButton(const ButtonDesign& design, std::function<void()> onClick) override;
    void show(ShowStyle /*style*/, std::optional<ButtonNumber> focus) override {
        isShown = true;
        focusedButton = focus;
    }
    [[nodiscard]] bool shown() const override { return isShown; }
    void hide() override { isShown = false; }
    void destroy() override;
    void drawNow() override {}
    void setBackColor(Color color) override { backColor = color; }
    [[nodiscard]] Size outerSize() const override { return {outerWidth, outerHeight}; }
    void moveOuterLeft(int leftPixels) override { left = leftPixels; }
    void moveOuterTop(int topPixels) override { top = topPixels; }
    [[nodiscard]] Desk desk() const override { return *desk_; }
    [[nodiscard]] std::optional<Point> restingPointer() const override {
        return isShown ? *restingPointer_ : std::nullopt;
    }

    bool isShown = false;
    bool destroyed = false;
    std::optional<ButtonNumber> focusedButton;  // as the last show left it
    Color backColor;
    int left;         // pixels
    int top;          // pixels
    int outerWidth;   // pixels, frame included
    int outerHeight;  // pixels
    // The controls live in the form core; these only look at them.
    std::vector<RecordingPictureBox*> pictureBoxes;
    std::vector<RecordingTimer*> timers;
    std::vector<RecordedButton> buttons;
    std::vector<LabelDesign> labels;
    std::vector<ImageDesign> images;

private:
    Density density_;
    const Desk* desk_;                            // the toolkit's
    const std::optional<Point>* restingPointer_;  // the toolkit's
};

// A form as the window modules see it: each call recorded, then carried out by the form core.
class RecordingForm final : public Form {
public:
    RecordingForm(RecordingToolkit& toolkit, const FormDesign& design, FormEvents events);
    ~RecordingForm() override;
    RecordingForm(const RecordingForm&) = delete;
    RecordingForm& operator=(const RecordingForm&) = delete;

    PictureBox& addPictureBox(const PictureBoxDesign& design) override;
    Timer& addTimer(const TimerDesign& design, std::function<void()> onTimer) override;
    void addLabel(const LabelDesign& design) override { core_->addLabel(design); }
    void addImage(const ImageDesign& design) override { core_->addImage(design); }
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

    // What the user does, delivered as a toolkit delivers it: to the form core.
    void click(MouseButton button = MouseButton::left);
    void keyDown(Integer keyCode, Integer shift = 0);
    void mouseMove(float x, float y);  // in the form's scale, wherever on the desk
    void clickButton(const std::string& name);
    void closeBox();
    // A screen locker or a window manager's hot key takes the keyboard and the pointer.
    void inputTakenByAnotherProgram();

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] const FormDesign& design() const { return core_->design(); }
    [[nodiscard]] bool open() const { return core_->isOpen(); }
    [[nodiscard]] bool shown() const { return window_->isShown && open(); }
    [[nodiscard]] Color backColor() const { return window_->backColor; }
    [[nodiscard]] const RecordingWindow& window() const { return *window_; }
    // The core itself, for input as a toolkit's native events deliver it.
    [[nodiscard]] FormCore& core() const { return *core_; }
    [[nodiscard]] RecordingPictureBox& pictureBox(const std::string& name) const;

private:
    class RecordedPictureBox;
    class RecordedTimer;

    RecordingToolkit& toolkit_;
    std::string name_;
    RecordingWindow* window_ = nullptr;  // owned by the core
    std::vector<std::unique_ptr<RecordedPictureBox>> pictureBoxes_;
    std::vector<std::unique_ptr<RecordedTimer>> timers_;
    std::unique_ptr<FormCore> core_;
};

// The answers that every toolkit shares come from its base, each recorded on the way.
class RecordingToolkit final : public ToolkitBase {
public:
    RecordingToolkit() : ToolkitBase{""} {}

    std::unique_ptr<Form> createForm(const FormDesign& design, FormEvents events) override;
    void messageBox(std::string_view prompt) override;
    double screenWidth() override;
    double screenHeight() override;
    std::string command() override;
    bool prevInstance() override;
    double rnd() override;
    void doEvents() override;
    void end() override;
    Long SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) override;
    Long ShowCursor(Long show) override;

    // The event loop: a modal wait is what the test does in the window; a wait for events
    // ticks every enabled timer once.
    void waitModal(const FormCore& modal, const std::function<bool()>& stillWaiting) override;
    void waitForEvents() override;

    // The toolkit's own loop after a load event, as the program runs it, but for a bounded
    // number of turns, so that a faulty module cannot hang a test.
    void runLoop(int maxTurns = 1000);
    // Monitors plugged in or out: every open form hears of it, as from its native window.
    void changeDesk(const Desk& newDesk);

    // Each line; with a pass counter set, the passes made since the line before come first,
    // as "wait N passes".
    void record(std::string line);
    [[nodiscard]] RecordingForm& form(const std::string& name);
    [[nodiscard]] bool ended() { return forms().ended(); }
    [[nodiscard]] bool noFormOpen() { return forms().openForms().empty(); }

    // Setup, before the run.
    using ToolkitBase::setCommand;  // the argument text
    using ToolkitBase::setDensity;  // the screen's density, 96 dpi unless set
    bool anotherInstance = false;
    // The monitors, in pixels; the screen's size is the primary's.
    Desk desk{.whole = {0, 0, 1024, 768}, .primary = {0, 0, 1024, 768}};
    // Where the pointer rests over a window when it is shown, in pixels of its inner area.
    std::optional<Point> restingPointer;
    double frameWidthTwips = 0;  // a window manager's frame around a framed form
    double frameHeightTwips = 0;
    std::vector<double> randoms;                  // drawn in order; once used up, the toolkits' own sequence
    std::map<int, std::function<void()>> atPump;  // keyed by the pump call's number, from 1
    std::function<void()> whileModal;             // what the user does in a modal window
    std::function<void()> whileMessageBox;
    std::function<std::int64_t()> passCounter;

    // What happened.
    std::vector<std::string> trace;
    int pumpCalls = 0;
    int cursorCount = 0;

private:
    friend class RecordingForm;

    std::unique_ptr<NativeWindow> makeWindow(FormCore& core) override;
    Size screenPixels() override;

    std::vector<RecordingForm*> recordingForms_;
    std::int64_t passesRecorded_ = 0;
    std::size_t nextRandom_ = 0;
};

// "0", "255", "16711680"... as the trace writes numbers.
std::string number(double value);

}  // namespace platform::recording
