#include "platform/form_core.h"

#include <algorithm>
#include <utility>

namespace platform {

// ---- The registry ------------------------------------------------------------------------------

void FormRegistry::opened(FormCore& form) { openForms_.push_back(&form); }

void FormRegistry::closed(FormCore& form) { std::erase(openForms_, &form); }

// Nothing once the program has ended, which a handler on the way may do; a handler may also
// close a form.
void FormRegistry::deliverHeldInput() const {
    for (FormCore* form : std::vector<FormCore*>{openForms_}) {
        if (ended_) return;
        if (std::ranges::find(openForms_, form) != openForms_.end()) form->deliverHeldInput();
    }
}

void FormRegistry::run() {
    while (!ended_ && !openForms_.empty()) loop_.waitForEvents();
}

void FormRegistry::terminate() {
    // Newest first: a modal dialog goes before the window that opened it.
    while (!openForms_.empty()) {
        FormCore& form = *openForms_.back();
        form.close();
        if (form.isOpen()) closed(form);  // its unload cancelled: the program ends all the same
    }
    ended_ = true;
    throw ProgramEnded{};
}

// ---- Input bits --------------------------------------------------------------------------------

Integer shiftBits(Modifiers modifiers) {
    return static_cast<Integer>((modifiers.shift ? 1 : 0) | (modifiers.control ? 2 : 0) | (modifiers.alt ? 4 : 0));
}

Integer buttonBits(HeldButtons buttons) {
    return static_cast<Integer>((buttons.left ? 1 : 0) | (buttons.right ? 2 : 0) | (buttons.middle ? 4 : 0));
}

// ---- Controls ----------------------------------------------------------------------------------

Size autoSizedBox(const Picture& picture, BorderStyle border) {
    const int edges = border == BorderStyle::Borderless ? 0 : 2 * pictureBoxEdge;
    return {picture.width() + edges, picture.height() + edges};
}

// ---- Guarded controls --------------------------------------------------------------------------

// Once the form is gone its controls change nothing; while it is shown every change is drawn
// before the call returns. A box keeps its place in the form's coordinates, so that it can
// follow the form's origin when the monitors change.
class FormCore::GuardedPictureBox final : public PictureBox {
public:
    GuardedPictureBox(const FormCore& form, std::unique_ptr<NativePictureBox> native, const PictureBoxDesign& design)
        : form_{form},
          native_{std::move(native)},
          place_{form.density().pixels(design.bounds.left), form.density().pixels(design.bounds.top)},
          border_{design.borderStyle},
          autoSize_{design.autoSize} {
        fitPicture();
    }

    [[nodiscard]] PictureRef picture() const override { return form_.isOpen() ? native_->picture() : nullptr; }

    void setPicture(PictureRef picture) override {
        if (!form_.isOpen()) return;
        native_->setPicture(std::move(picture));
        fitPicture();
        form_.drawNow();
    }

    void setLeft(double left) override {
        if (!form_.isOpen()) return;
        place_.x = form_.toPixels(left);
        native_->moveLeft(place_.x + form_.origin().x);
        form_.drawNow();
    }

    void setTop(double top) override {
        if (!form_.isOpen()) return;
        place_.y = form_.toPixels(top);
        native_->moveTop(place_.y + form_.origin().y);
        form_.drawNow();
    }

    void setVisible(Integer visible) override {
        if (!form_.isOpen()) return;
        native_->setVisible(visible != falseValue);
        form_.drawNow();
    }

    // Back at its place after the form's origin has moved; drawn with the rest of the form.
    void followOrigin() const {
        native_->moveLeft(place_.x + form_.origin().x);
        native_->moveTop(place_.y + form_.origin().y);
    }

private:
    // With auto-size the box takes its picture's size and keeps its place; without a picture it
    // keeps the size it has.
    void fitPicture() const {
        if (const PictureRef picture = native_->picture(); autoSize_ && picture) {
            native_->resize(autoSizedBox(*picture, border_));
        }
    }

    const FormCore& form_;
    std::unique_ptr<NativePictureBox> native_;
    Point place_;  // pixels, in the form's coordinates
    BorderStyle border_;
    bool autoSize_;
};

// A timer runs only while its form is open: it cannot be armed again once the form has
// closed, and a tick that was already on its way is dropped.
class FormCore::GuardedTimer final : public Timer {
public:
    GuardedTimer(const FormCore& form, std::function<void()> onTimer) : form_{form}, onTimer_{std::move(onTimer)} {}

    void attach(std::unique_ptr<NativeTimer> native) { native_ = std::move(native); }

    void setEnabled(Integer enabled) override {
        if (!form_.isOpen()) return;
        if (enabled != falseValue) {
            native_->start();
        } else {
            native_->stop();
        }
    }

    void tick() const {
        if (form_.isOpen() && onTimer_) onTimer_();
    }

    void stop() const { native_->stop(); }

private:
    const FormCore& form_;
    std::function<void()> onTimer_;
    std::unique_ptr<NativeTimer> native_;
};

// ---- The form ----------------------------------------------------------------------------------

FormCore::FormCore(FormRegistry& registry, const FormDesign& design, FormEvents events, Density density,
                   const NativeWindowFactory& makeWindow)
    : registry_{registry}, design_{design}, events_{std::move(events)}, density_{density}, window_{makeWindow(*this)} {
    registry_.opened(*this);
}

FormCore::~FormCore() {
    if (open_) registry_.closed(*this);
}

PictureBox& FormCore::addPictureBox(const PictureBoxDesign& design) {
    return *pictureBoxes_.emplace_back(
        std::make_unique<GuardedPictureBox>(*this, window_->addPictureBox(design), design));
}

Timer& FormCore::addTimer(const TimerDesign& design, std::function<void()> onTimer) {
    auto& timer = *timers_.emplace_back(std::make_unique<GuardedTimer>(*this, std::move(onTimer)));
    timer.attach(window_->addTimer(design, [&timer] { timer.tick(); }));
    timer.setEnabled(design.enabled ? trueValue : falseValue);
    return timer;
}

void FormCore::addLabel(const LabelDesign& design) { window_->addLabel(design); }

void FormCore::addImage(const ImageDesign& design) { window_->addImage(design); }

void FormCore::addButton(const ButtonDesign& design, std::function<void()> onClick) {
    window_->addButton(design, std::move(onClick));
    buttonTabIndexes_.push_back(design.tabIndex);
}

std::optional<ButtonNumber> FormCore::firstInTabOrder() const {
    const auto first = std::ranges::min_element(buttonTabIndexes_);
    if (first == buttonTabIndexes_.end()) return std::nullopt;
    return static_cast<ButtonNumber>(first - buttonTabIndexes_.begin());
}

void FormCore::load() {
    if (loaded_) return;
    loaded_ = true;
    loading_ = true;
    struct LoadingScope {
        bool& loading;
        ~LoadingScope() { loading = false; }
    } scope{loading_};
    if (events_.load) events_.load();
}

void FormCore::show(ShowStyle style) {
    load();
    if (!open_) return;
    followDesk();
    window_->show(style, firstInTabOrder());
    pointerAtShow_ = window_->restingPointer();
    if (style == ShowStyle::Modal) {
        registry_.loop().waitModal(*this, [this] { return open_ && window_->shown() && !registry_.ended(); });
    }
}

void FormCore::hide() {
    if (open_) window_->hide();
}

void FormCore::close() {
    if (closing_ || !open_) return;
    closing_ = true;
    Integer cancel = falseValue;
    if (events_.unload) events_.unload(cancel);
    closing_ = false;
    if (cancel != falseValue) return;
    for (const auto& timer : timers_) timer->stop();
    open_ = false;
    pressed_.reset();
    window_->destroy();
    registry_.closed(*this);
}

void FormCore::setBackColor(Color color) {
    if (!open_) return;
    window_->setBackColor(color);
    drawNow();
}

double FormCore::width() const { return open_ ? density_.twips(window_->outerSize().width) : 0.0; }

double FormCore::height() const { return open_ ? density_.twips(window_->outerSize().height) : 0.0; }

// A form's place is counted from the primary monitor's corner, where the screen's size is
// measured.
void FormCore::setLeft(double left) {
    if (open_) window_->moveOuterLeft(window_->desk().primary.left + density_.pixels(left));
}

void FormCore::setTop(double top) {
    if (open_) window_->moveOuterTop(window_->desk().primary.top + density_.pixels(top));
}

// A maximised form covers the whole desk, and its coordinates start at the primary monitor's
// corner, so that the show plays on the primary wherever that stands; every other form's
// coordinates start at its own inner area's corner.
void FormCore::followDesk() {
    Point origin;
    if (design_.windowState == WindowState::Maximized) {
        const Desk desk = window_->desk();
        origin = {desk.primary.left - desk.whole.left, desk.primary.top - desk.whole.top};
    }
    if (origin == origin_) return;
    origin_ = origin;
    for (const auto& box : pictureBoxes_) box->followOrigin();
}

void FormCore::deskChanged() {
    if (!open_) return;
    followDesk();
    drawNow();
}

void FormCore::drawNow() const {
    if (open_ && window_->shown()) window_->drawNow();
}

// ---- Input -------------------------------------------------------------------------------------

void FormCore::buttonPressed(MouseButton button) {
    if (open_) pressed_ = button;
}

void FormCore::buttonReleased(MouseButton button) {
    if (pressed_ != button) return;
    pressed_.reset();
    if (events_.click) events_.click();
}

void FormCore::pressAbandoned() { pressed_.reset(); }

bool FormCore::keyPressed(Integer keyCode, Modifiers modifiers) {
    if (!events_.keyDown) return false;
    Integer shift = shiftBits(modifiers);
    events_.keyDown(keyCode, shift);
    return true;
}

void FormCore::pointerMoved(double x, double y, HeldButtons buttons, Modifiers modifiers) {
    if (!events_.mouseMove) return;
    Integer button = buttonBits(buttons);
    Integer shift = shiftBits(modifiers);
    auto scaledX = static_cast<float>(density_.inScale(x - origin_.x, design_.scaleMode));
    auto scaledY = static_cast<float>(density_.inScale(y - origin_.y, design_.scaleMode));
    events_.mouseMove(button, shift, scaledX, scaledY);
}

void FormCore::deliverHeldInput() {
    const std::optional<Point> rested = std::exchange(pointerAtShow_, std::nullopt);
    if (rested && open_ && window_->shown()) pointerMoved(rested->x, rested->y, {}, {});
}

// A form closed from outside while its own load event still runs cannot hand control back to
// that handler (the show would go on in a window that is gone): the program ends instead.
void FormCore::closeRequested() {
    const bool midLoad = loading_;
    close();
    if (midLoad && !open_) registry_.terminate();
}

void FormCore::inputTaken() {
    if (open_ && window_->shown()) closeRequested();
}

}  // namespace platform
