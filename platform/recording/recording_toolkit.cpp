#include "platform/recording/recording_toolkit.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "platform/image.h"

namespace platform::recording {
namespace {

// At the size the real toolkits scale it to for the screen's density.
PictureRef decodeRecorded(PictureData record, std::string_view source, const Density& density) {
    if (record.empty()) return nullptr;
    const Image image = decodePictureRecord(record, source);
    return std::make_shared<const RecordingPicture>(std::string{source}, density.scaled(image.width),
                                                    density.scaled(image.height));
}

std::string pictureName(const PictureRef& picture) {
    if (!picture) return "Nothing";
    return static_cast<const RecordingPicture&>(*picture).source();
}

int framedPixels(int twips, BorderStyle border, double frameTwips, const Density& density) {
    return density.pixels(twips + (border == BorderStyle::Borderless ? 0.0 : frameTwips));
}

}  // namespace

std::string number(double value) {
    std::ostringstream text;
    text << std::setprecision(12) << value;
    return text.str();
}

// ---- The native side ----------------------------------------------------------------------------

RecordingPictureBox::RecordingPictureBox(const PictureBoxDesign& design, const Density& density)
    : name{design.name},
      current{decodeRecorded(design.picture, design.name, density)},
      left{density.pixels(design.bounds.left)},
      top{density.pixels(design.bounds.top)},
      width{density.pixels(design.bounds.width)},
      height{density.pixels(design.bounds.height)},
      visible{design.visible} {}

RecordingWindow::RecordingWindow(const FormDesign& design, const Density& density, const Desk& desk,
                                 const std::optional<Point>& restingPointer, double frameWidthTwips,
                                 double frameHeightTwips)
    : backColor{design.backColor.value_or(systemButtonFace)},
      left{density.pixels(design.client.left)},
      top{density.pixels(design.client.top)},
      outerWidth{framedPixels(design.client.width, design.borderStyle, frameWidthTwips, density)},
      outerHeight{framedPixels(design.client.height, design.borderStyle, frameHeightTwips, density)},
      density_{density},
      desk_{&desk},
      restingPointer_{&restingPointer} {}

std::unique_ptr<NativePictureBox> RecordingWindow::addPictureBox(const PictureBoxDesign& design) {
    auto box = std::make_unique<RecordingPictureBox>(design, density_);
    pictureBoxes.push_back(box.get());
    return box;
}

std::unique_ptr<NativeTimer> RecordingWindow::addTimer(const TimerDesign& design, std::function<void()> tick) {
    auto timer = std::make_unique<RecordingTimer>(std::string{design.name}, std::move(tick));
    timers.push_back(timer.get());
    return timer;
}

void RecordingWindow::addImage(const ImageDesign& design) {
    decodeRecorded(design.picture, design.name, density_);
    images.push_back(design);
}

void RecordingWindow::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    buttons.push_back({std::string{design.name}, std::move(onClick)});
}

void RecordingWindow::destroy() {
    isShown = false;
    destroyed = true;
}

// ---- Recording the window modules' calls --------------------------------------------------------

class RecordingForm::RecordedPictureBox final : public PictureBox {
public:
    RecordedPictureBox(RecordingToolkit& toolkit, std::string name, PictureBox& core)
        : toolkit_{toolkit}, name_{std::move(name)}, core_{core} {}

    [[nodiscard]] PictureRef picture() const override {
        toolkit_.record(name_ + ".Picture");
        return core_.picture();
    }
    void setPicture(PictureRef picture) override {
        toolkit_.record(name_ + ".Picture = " + pictureName(picture));
        core_.setPicture(std::move(picture));
    }
    void setLeft(double left) override {
        toolkit_.record(name_ + ".Left = " + number(left));
        core_.setLeft(left);
    }
    void setTop(double top) override {
        toolkit_.record(name_ + ".Top = " + number(top));
        core_.setTop(top);
    }
    void setVisible(Integer visible) override {
        toolkit_.record(name_ + ".Visible = " + number(visible));
        core_.setVisible(visible);
    }

private:
    RecordingToolkit& toolkit_;
    std::string name_;
    PictureBox& core_;
};

class RecordingForm::RecordedTimer final : public Timer {
public:
    RecordedTimer(RecordingToolkit& toolkit, std::string name, Timer& core)
        : toolkit_{toolkit}, name_{std::move(name)}, core_{core} {}

    void setEnabled(Integer enabled) override {
        toolkit_.record(name_ + ".Enabled = " + number(enabled));
        core_.setEnabled(enabled);
    }

private:
    RecordingToolkit& toolkit_;
    std::string name_;
    Timer& core_;
};

// The events are recorded as the core raises them, so a request that the core ignores shows
// as a call without its event.
RecordingForm::RecordingForm(RecordingToolkit& toolkit, const FormDesign& design, FormEvents events)
    : toolkit_{toolkit}, name_{design.name} {
    FormEvents recorded{
        .load =
            [this, load = std::move(events.load)] {
                toolkit_.record(name_ + "_Load");
                if (load) load();
            },
        .unload =
            [this, unload = std::move(events.unload)](Integer& cancel) {
                toolkit_.record(name_ + "_Unload");
                if (unload) unload(cancel);
            },
        .click = std::move(events.click),
        .keyDown = std::move(events.keyDown),
        .mouseMove = std::move(events.mouseMove),
    };
    core_ = toolkit.buildForm(design, std::move(recorded));
    window_ = &dynamic_cast<RecordingWindow&>(core_->native());
}

RecordingForm::~RecordingForm() { std::erase(toolkit_.recordingForms_, this); }

PictureBox& RecordingForm::addPictureBox(const PictureBoxDesign& design) {
    PictureBox& core = core_->addPictureBox(design);
    return *pictureBoxes_.emplace_back(std::make_unique<RecordedPictureBox>(toolkit_, std::string{design.name}, core));
}

Timer& RecordingForm::addTimer(const TimerDesign& design, std::function<void()> onTimer) {
    Timer& core = core_->addTimer(design, std::move(onTimer));
    return *timers_.emplace_back(std::make_unique<RecordedTimer>(toolkit_, std::string{design.name}, core));
}

void RecordingForm::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    core_->addButton(design, std::move(onClick));
}

void RecordingForm::load() { core_->load(); }

void RecordingForm::show(ShowStyle style) {
    toolkit_.record(name_ + ".Show " + number(static_cast<int>(style)));
    core_->show(style);
}

void RecordingForm::hide() {
    toolkit_.record(name_ + ".Hide");
    core_->hide();
}

void RecordingForm::close() {
    toolkit_.record("Unload " + name_);
    core_->close();
}

void RecordingForm::setBackColor(Color color) {
    toolkit_.record(name_ + ".BackColor = " + number(color));
    core_->setBackColor(color);
}

double RecordingForm::width() const {
    toolkit_.record(name_ + ".Width");
    return core_->width();
}

double RecordingForm::height() const {
    toolkit_.record(name_ + ".Height");
    return core_->height();
}

void RecordingForm::setLeft(double left) {
    toolkit_.record(name_ + ".Left = " + number(left));
    core_->setLeft(left);
}

void RecordingForm::setTop(double top) {
    toolkit_.record(name_ + ".Top = " + number(top));
    core_->setTop(top);
}

void RecordingForm::click(MouseButton button) {
    toolkit_.record("event " + name_ + "_Click");
    core_->buttonPressed(button);
    core_->buttonReleased(button);
}

void RecordingForm::keyDown(Integer keyCode, Integer shift) {
    toolkit_.record("event " + name_ + "_KeyDown " + number(keyCode));
    core_->keyPressed(keyCode, {.shift = (shift & 1) != 0, .control = (shift & 2) != 0, .alt = (shift & 4) != 0});
}

// The core takes pixels of the native window, as a toolkit reports them; the test speaks in
// the form's scale.
void RecordingForm::mouseMove(float x, float y) {
    toolkit_.record("event " + name_ + "_MouseMove " + number(x) + ", " + number(y));
    const double perPixel = core_->density().inScale(1, design().scaleMode);
    const Point origin = core_->origin();
    core_->pointerMoved(x / perPixel + origin.x, y / perPixel + origin.y, {}, {});
}

void RecordingForm::clickButton(const std::string& buttonName) {
    toolkit_.record("event " + buttonName + "_Click");
    const auto found = std::ranges::find(window_->buttons, buttonName, &RecordedButton::name);
    if (found == window_->buttons.end()) throw std::logic_error{name_ + " has no button " + buttonName};
    if (found->onClick) found->onClick();
}

void RecordingForm::closeBox() {
    toolkit_.record("event " + name_ + " close box");
    toolkit_.record("Unload " + name_);  // the close box requests the closing as the modules do
    core_->closeRequested();
}

void RecordingForm::inputTakenByAnotherProgram() {
    toolkit_.record("event " + name_ + " input taken by another program");
    core_->inputTaken();
}

RecordingPictureBox& RecordingForm::pictureBox(const std::string& boxName) const {
    const auto found = std::ranges::find(window_->pictureBoxes, boxName, &RecordingPictureBox::name);
    if (found == window_->pictureBoxes.end()) throw std::logic_error{name_ + " has no picture box " + boxName};
    return **found;
}

// ---- The toolkit --------------------------------------------------------------------------------

std::unique_ptr<Form> RecordingToolkit::createForm(const FormDesign& design, FormEvents events) {
    auto form = std::make_unique<RecordingForm>(*this, design, std::move(events));
    recordingForms_.push_back(form.get());
    return form;
}

Size RecordingToolkit::screenPixels() { return {desk.primary.width, desk.primary.height}; }

std::unique_ptr<NativeWindow> RecordingToolkit::makeWindow(FormCore& core) {
    return std::make_unique<RecordingWindow>(core.design(), core.density(), desk, restingPointer, frameWidthTwips,
                                             frameHeightTwips);
}

void RecordingToolkit::record(std::string line) {
    if (passCounter) {
        const std::int64_t passes = passCounter();
        if (passes != passesRecorded_)
            trace.push_back("wait " + number(static_cast<double>(passes - passesRecorded_)) + " passes");
        passesRecorded_ = passes;
    }
    trace.push_back(std::move(line));
}

void RecordingToolkit::messageBox(std::string_view prompt) {
    record("MsgBox \"" + std::string{prompt} + "\"");
    if (whileMessageBox) whileMessageBox();
}

double RecordingToolkit::screenWidth() {
    record("Screen.Width");
    return ToolkitBase::screenWidth();
}

double RecordingToolkit::screenHeight() {
    record("Screen.Height");
    return ToolkitBase::screenHeight();
}

std::string RecordingToolkit::command() {
    record("Command");
    return ToolkitBase::command();
}

bool RecordingToolkit::prevInstance() {
    record("PrevInstance");
    return anotherInstance;
}

double RecordingToolkit::rnd() {
    record("Rnd");
    if (nextRandom_ < randoms.size()) return randoms[nextRandom_++];
    return ToolkitBase::rnd();
}

void RecordingToolkit::doEvents() {
    ++pumpCalls;
    record("DoEvents");
    forms().deliverHeldInput();
    if (const auto action = atPump.find(pumpCalls); action != atPump.end()) action->second();
}

void RecordingToolkit::end() {
    record("End");
    ToolkitBase::end();
}

Long RecordingToolkit::SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) {
    record("SystemParametersInfoA(" + number(action) + ", " + number(param) + ", " + number(pvParam) + ", " +
           number(winIni) + ")");
    return 1;
}

Long RecordingToolkit::ShowCursor(Long show) {
    record("ShowCursor(" + number(show) + ")");
    cursorCount += show != 0 ? 1 : -1;
    return cursorCount;
}

void RecordingToolkit::waitModal(const FormCore& modal, const std::function<bool()>& stillWaiting) {
    forms().deliverHeldInput();
    if (whileModal) whileModal();
    if (stillWaiting()) throw std::logic_error{std::string{modal.design().name} + " is still showing modally"};
}

void RecordingToolkit::waitForEvents() {
    forms().deliverHeldInput();
    const std::vector<RecordingForm*> open = recordingForms_;
    for (const RecordingForm* form : open) {
        if (!form->open()) continue;
        for (const RecordingTimer* timer : form->window().timers) {
            if (timer->enabled && !forms().ended()) timer->tick();
        }
    }
}

void RecordingToolkit::runLoop(int maxTurns) {
    for (int turn = 0; turn < maxTurns && !forms().ended() && !forms().openForms().empty(); ++turn) {
        waitForEvents();
    }
}

void RecordingToolkit::changeDesk(const Desk& newDesk) {
    desk = newDesk;
    const std::vector<RecordingForm*> open = recordingForms_;
    for (const RecordingForm* form : open) form->core().deskChanged();
}

RecordingForm& RecordingToolkit::form(const std::string& name) {
    for (RecordingForm* form : recordingForms_) {
        if (form->open() && form->name() == name) return *form;
    }
    throw std::logic_error{"no open form " + name};
}

}  // namespace platform::recording
