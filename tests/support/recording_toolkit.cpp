/*
 * Keeps the state of forms and controls in memory and writes the operations on them as lines of
 * one shared trace. Forms made by createForm add themselves to openForms, and their controls write
 * to the same toolkit, which must outlive them all. Tests push events in through methods such as
 * click, through the atPump actions and through runLoop, and the handlers run directly inside
 * those calls. An event's line is written before its handler runs, so what the handler does
 * appears after it.
 */
#include "tests/support/recording_toolkit.h"

#include <algorithm>
#include <iomanip>
#include <sstream>
#include <stdexcept>

#include "platform/image.h"

namespace testing_support {
namespace {

// Only the decoded size and the control's name are kept; the pixels are dropped. A design without
// a picture gives a null PictureRef, which the trace writes as Nothing.
platform::PictureRef decodeRecorded(platform::PictureData record, std::string_view source) {
    if (record.empty()) return nullptr;
    const platform::Image image = platform::decodePictureRecord(record, source);
    return std::make_shared<const RecordingPicture>(std::string{source}, image.width, image.height);
}

std::string pictureName(const platform::PictureRef& picture) {
    if (!picture) return "Nothing";
    // The cast is unchecked, so pictures handed to these controls must be RecordingPicture
    // objects, as those from decodeRecorded are.
    return static_cast<const RecordingPicture&>(*picture).source();
}

}  // namespace

std::string number(double value) {
    std::ostringstream text;
    // With the stream's default of six digits 16711680 would come out as 1.67117e+07; twelve keep
    // such colours and large counts whole.
    text << std::setprecision(12) << value;
    return text.str();
}

// ---- Controls -------------------------------------------------------------------------------

RecordingPictureBox::RecordingPictureBox(RecordingToolkit& toolkit, const platform::PictureBoxDesign& design)
    : current{decodeRecorded(design.picture, design.name)},
      left{static_cast<double>(design.bounds.left)},
      top{static_cast<double>(design.bounds.top)},
      width{design.bounds.width / platform::twipsPerPixel},
      height{design.bounds.height / platform::twipsPerPixel},
      visible{design.visible},
      autoSize{design.autoSize},
      toolkit_{toolkit},
      name_{design.name} {}

platform::PictureRef RecordingPictureBox::picture() const {
    toolkit_.record(name_ + ".Picture");
    return current;
}

void RecordingPictureBox::setPicture(platform::PictureRef picture) {
    toolkit_.record(name_ + ".Picture = " + pictureName(picture));
    // An autosized box takes the new picture's size, but clearing the picture leaves the old size
    // in place.
    if (autoSize && picture) {
        width = picture->width();
        height = picture->height();
    }
    current = std::move(picture);
}

void RecordingPictureBox::setLeft(double value) {
    toolkit_.record(name_ + ".Left = " + number(value));
    left = value;
}

void RecordingPictureBox::setTop(double value) {
    toolkit_.record(name_ + ".Top = " + number(value));
    top = value;
}

void RecordingPictureBox::setVisible(Integer value) {
    toolkit_.record(name_ + ".Visible = " + number(value));
    visible = value != 0;
}

RecordingTimer::RecordingTimer(RecordingToolkit& toolkit, const platform::TimerDesign& design,
                               std::function<void()> handler)
    : enabled{design.enabled}, onTimer{std::move(handler)}, toolkit_{toolkit}, name_{design.name} {}

void RecordingTimer::setEnabled(Integer value) {
    toolkit_.record(name_ + ".Enabled = " + number(value));
    enabled = value != 0;
}

// ---- Forms ----------------------------------------------------------------------------------

RecordingForm::RecordingForm(RecordingToolkit& toolkit, const platform::FormDesign& formDesign,
                             platform::FormEvents events)
    : design{formDesign},
      backColor{formDesign.backColor.value_or(0x8000000F)},
      left{static_cast<double>(formDesign.client.left)},
      top{static_cast<double>(formDesign.client.top)},
      outerWidth{formDesign.client.width +
                 (formDesign.borderStyle == platform::BorderStyle::None ? 0 : toolkit.frameWidthTwips)},
      outerHeight{formDesign.client.height +
                  (formDesign.borderStyle == platform::BorderStyle::None ? 0 : toolkit.frameHeightTwips)},
      toolkit_{toolkit},
      name_{formDesign.name},
      events_{std::move(events)} {
    toolkit_.openForms.push_back(this);
}

// Covers a form destroyed while still open, whose pointer would otherwise dangle in openForms;
// after a completed close there is nothing left to erase.
RecordingForm::~RecordingForm() { std::erase(toolkit_.openForms, this); }

platform::PictureBox& RecordingForm::addPictureBox(const platform::PictureBoxDesign& boxDesign) {
    // Boxes are held by pointer, so the returned reference stays valid when the vector grows.
    return *pictureBoxes.emplace_back(std::make_unique<RecordingPictureBox>(toolkit_, boxDesign));
}

platform::Timer& RecordingForm::addTimer(const platform::TimerDesign& timerDesign, std::function<void()> onTimer) {
    return *timers.emplace_back(std::make_unique<RecordingTimer>(toolkit_, timerDesign, std::move(onTimer)));
}

void RecordingForm::addLabel(const platform::LabelDesign& labelDesign) { labels.push_back(labelDesign); }

void RecordingForm::addImage(const platform::ImageDesign& imageDesign) {
    decodeRecorded(imageDesign.picture, imageDesign.name);
    images.push_back(imageDesign);
}

void RecordingForm::addButton(const platform::ButtonDesign& buttonDesign, std::function<void()> onClick) {
    buttons.push_back({std::string{buttonDesign.name}, std::move(onClick)});
}

void RecordingForm::load() {
    if (loaded) return;
    // Set before the handler runs, so a handler that loads or shows its own form does not start
    // itself again.
    loaded = true;
    toolkit_.record(name_ + "_Load");
    if (events_.load) events_.load();
}

void RecordingForm::show(platform::ShowStyle style) {
    toolkit_.record(name_ + ".Show " + number(static_cast<int>(style)));
    load();
    // The load handler may have closed the form, and then it is not shown.
    if (!open) return;
    shown = true;
    if (style != platform::ShowStyle::Modal) return;
    if (toolkit_.whileModal) toolkit_.whileModal();
    // A real modal window would block until closed or hidden. Here nothing waits: whileModal has
    // to do that before it returns, or the test gets an exception instead of a hang.
    if (open && shown) throw std::logic_error{name_ + " is still showing modally and nothing would close it"};
}

void RecordingForm::hide() {
    toolkit_.record(name_ + ".Hide");
    shown = false;
}

void RecordingForm::close() {
    toolkit_.record("Unload " + name_);
    // closing_ keeps an unload handler that closes its own form from being entered again. The
    // request itself has already been recorded.
    if (closing_ || !open) return;
    closing_ = true;
    Integer cancel = platform::False;
    toolkit_.record(name_ + "_Unload");
    if (events_.unload) events_.unload(cancel);
    // Cleared before the cancel check, so that a form kept open by a nonzero cancel can still be
    // closed later.
    closing_ = false;
    if (cancel != platform::False) return;
    open = false;
    shown = false;
    std::erase(toolkit_.openForms, this);
}

void RecordingForm::setBackColor(platform::Color color) {
    toolkit_.record(name_ + ".BackColor = " + number(color));
    backColor = color;
}

double RecordingForm::width() const {
    toolkit_.record(name_ + ".Width");
    return outerWidth;
}

double RecordingForm::height() const {
    toolkit_.record(name_ + ".Height");
    return outerHeight;
}

void RecordingForm::setLeft(double value) {
    toolkit_.record(name_ + ".Left = " + number(value));
    left = value;
}

void RecordingForm::setTop(double value) {
    toolkit_.record(name_ + ".Top = " + number(value));
    top = value;
}

void RecordingForm::click() {
    toolkit_.record("event " + name_ + "_Click");
    if (events_.click) events_.click();
}

void RecordingForm::keyDown(Integer keyCode, Integer shift) {
    toolkit_.record("event " + name_ + "_KeyDown " + number(keyCode));
    if (events_.keyDown) events_.keyDown(keyCode, shift);
}

void RecordingForm::mouseMove(float x, float y) {
    toolkit_.record("event " + name_ + "_MouseMove " + number(x) + ", " + number(y));
    Integer button = 0;
    Integer shift = 0;
    if (events_.mouseMove) events_.mouseMove(button, shift, x, y);
}

void RecordingForm::clickButton(const std::string& buttonName) {
    toolkit_.record("event " + buttonName + "_Click");
    const auto found = std::ranges::find(buttons, buttonName, &RecordedButton::name);
    if (found == buttons.end()) throw std::logic_error{name_ + " has no button " + buttonName};
    if (found->onClick) found->onClick();
}

void RecordingForm::closeBox() {
    toolkit_.record("event " + name_ + " close box");
    close();
}

RecordingPictureBox& RecordingForm::pictureBox(const std::string& boxName) {
    for (const auto& box : pictureBoxes) {
        if (box->name() == boxName) return *box;
    }
    throw std::logic_error{name_ + " has no picture box " + boxName};
}

// ---- The toolkit ----------------------------------------------------------------------------

std::unique_ptr<platform::Form> RecordingToolkit::createForm(const platform::FormDesign& design,
                                                             platform::FormEvents events) {
    return std::make_unique<RecordingForm>(*this, design, std::move(events));
}

void RecordingToolkit::record(std::string line) {
    if (passCounter) {
        // With the counter at 121 on one line and 242 on the next, "wait 121 passes" goes between
        // them; with no change nothing is added. The first difference is taken from zero, so the
        // counter has to be reset before the run.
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
    return screenWidthTwips;
}

double RecordingToolkit::screenHeight() {
    record("Screen.Height");
    return screenHeightTwips;
}

std::string RecordingToolkit::command() {
    record("Command");
    return commandText;
}

bool RecordingToolkit::prevInstance() {
    record("PrevInstance");
    return anotherInstance;
}

double RecordingToolkit::rnd() {
    record("Rnd");
    if (nextRandom_ < randoms.size()) return randoms[nextRandom_++];
    return fallback_.next();
}

void RecordingToolkit::doEvents() {
    ++pumpCalls;
    record("DoEvents");
    // The count has already gone up, so key 1 means the first call, and an action that pumps again
    // gets the next number instead of repeating itself.
    if (const auto action = atPump.find(pumpCalls); action != atPump.end()) action->second();
}

void RecordingToolkit::end() {
    record("End");
    // The call returns and its caller runs on; runLoop is what heeds the flag.
    ended = true;
}

platform::Long RecordingToolkit::SystemParametersInfoA(platform::Long action, platform::Long param,
                                                       platform::Long pvParam, platform::Long winIni) {
    record("SystemParametersInfoA(" + number(action) + ", " + number(param) + ", " + number(pvParam) + ", " +
           number(winIni) + ")");
    return 1;
}

platform::Long RecordingToolkit::ShowCursor(platform::Long show) {
    record("ShowCursor(" + number(show) + ")");
    // From 0, one hide gives -1 and a show brings back 0; as in Windows, the calls move a count
    // and do not set a state.
    cursorCount += show != 0 ? 1 : -1;
    return cursorCount;
}

void RecordingToolkit::runLoop(int maxTicks) {
    for (int tick = 0; tick < maxTicks && !ended && !openForms.empty(); ++tick) {
        // A copy, since handlers may open or close forms and so change openForms during the round.
        // A form opened now gets its first tick in the next round.
        const std::vector<RecordingForm*> forms = openForms;
        for (RecordingForm* form : forms) {
            for (const auto& timer : form->timers) {
                // The conditions are read at the timer's own turn, so an earlier handler in the
                // round can switch this timer off or end the program before it. Intervals play no
                // part.
                if (timer->enabled && timer->onTimer && !ended) timer->onTimer();
            }
            if (ended) return;
        }
    }
}

RecordingForm& RecordingToolkit::form(const std::string& name) {
    // Closed forms are no longer in the list, so asking for one throws; of two open forms with one
    // name the earlier is returned.
    for (RecordingForm* form : openForms) {
        if (form->name() == name) return *form;
    }
    throw std::logic_error{"no open form " + name};
}

}  // namespace testing_support
