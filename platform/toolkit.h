// The seam between the window modules and the machine: the window toolkit and the two user32
// routines, nothing more. FLTK, Win32 and the recording test double each implement it; the
// window modules in saver/ and setup/ include no other platform header.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/design.h"

namespace platform {

// A decoded picture, immutable and shared: assigning it anywhere never copies the image.
class Picture {
public:
    virtual ~Picture() = default;
    [[nodiscard]] virtual int width() const = 0;   // pixels
    [[nodiscard]] virtual int height() const = 0;  // pixels
};
using PictureRef = std::shared_ptr<const Picture>;

class PictureBox {
public:
    virtual ~PictureBox() = default;
    [[nodiscard]] virtual PictureRef picture() const = 0;
    // With auto-size on, the box takes the picture's size and keeps its left and top.
    virtual void setPicture(PictureRef picture) = 0;
    virtual void setLeft(double left) = 0;  // in the form's scale
    virtual void setTop(double top) = 0;
    virtual void setVisible(Integer visible) = 0;
};

class Timer {
public:
    virtual ~Timer() = default;
    virtual void setEnabled(Integer enabled) = 0;
};

// The events a form answers; an empty function is an event without a handler.
struct FormEvents {
    std::function<void()> load;
    std::function<void(Integer& cancel)> unload;
    std::function<void()> click;
    std::function<void(Integer& keyCode, Integer& shift)> keyDown;
    std::function<void(Integer& button, Integer& shift, float& x, float& y)> mouseMove;
};

class Form {
public:
    virtual ~Form() = default;

    // Controls live as long as the form; the references stay valid until it is destroyed.
    virtual PictureBox& addPictureBox(const PictureBoxDesign& design) = 0;
    virtual Timer& addTimer(const TimerDesign& design, std::function<void()> onTimer) = 0;
    virtual void addLabel(const LabelDesign& design) = 0;
    virtual void addImage(const ImageDesign& design) = 0;
    virtual void addButton(const ButtonDesign& design, std::function<void()> onClick) = 0;

    // Raises the load event once; later calls do nothing.
    virtual void load() = 0;
    // Loads the form if needed; a modal show returns once the form is hidden or closed.
    virtual void show(ShowStyle style) = 0;
    virtual void hide() = 0;
    // Raises the unload event, then destroys the window. A request made while the form is
    // already closing changes nothing.
    virtual void close() = 0;

    virtual void setBackColor(Color color) = 0;
    // The outer size and place, frame included, in twips.
    [[nodiscard]] virtual double width() const = 0;
    [[nodiscard]] virtual double height() const = 0;
    virtual void setLeft(double left) = 0;
    virtual void setTop(double top) = 0;
};

class Toolkit {
public:
    virtual ~Toolkit() = default;

    // Builds a hidden window from its design; its load event has not run yet.
    // Pictures in the design are decoded now, once each.
    virtual std::unique_ptr<Form> createForm(const FormDesign& design, FormEvents events) = 0;

    // One OK button, no icon, the program title as caption; returns once dismissed.
    virtual void messageBox(std::string_view prompt) = 0;
    [[nodiscard]] virtual double screenWidth() = 0;   // twips
    [[nodiscard]] virtual double screenHeight() = 0;  // twips
    [[nodiscard]] virtual std::string command() = 0;  // the argument text
    [[nodiscard]] virtual bool prevInstance() = 0;
    // The next number in [0, 1) of a sequence that starts from the same state on every run.
    virtual double rnd() = 0;
    // Dispatches all pending window events, then returns.
    virtual void doEvents() = 0;
    // Ends the program at once: no further event is handled.
    virtual void end() = 0;
};

class User32 {
public:
    virtual ~User32() = default;
    virtual Long SystemParametersInfoA(Long action, Long param, Long pvParam, Long winIni) = 0;
    virtual Long ShowCursor(Long show) = 0;
};

inline constexpr Long SPI_SETSCREENSAVEACTIVE = 17;

// What the program needs from the machine, handed to each window module.
struct Machine {
    Toolkit& toolkit;
    User32& user32;
};

}  // namespace platform
