// What every toolkit answers alike, written once so that the recording double and the real
// toolkits agree by construction: the program's forms and its end, the fixed random sequence,
// the argument text, the screen's size in twips at the screen's density, and a form built by the
// form core over the toolkit's own window. Each toolkit adds its window, its event loop, the
// screen and its density, the message box and the user32 routines.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "platform/density.h"
#include "platform/form_core.h"
#include "platform/program.h"
#include "platform/random_sequence.h"
#include "platform/toolkit.h"

namespace platform {

class ToolkitBase : public Platform, public Toolkit, public User32, public EventLoop {
public:
    explicit ToolkitBase(std::string command) : command_{std::move(command)} {}
    ToolkitBase(const ToolkitBase&) = delete;
    ToolkitBase& operator=(const ToolkitBase&) = delete;

    // Platform
    Machine machine() override { return {*this, *this}; }
    FormRegistry& forms() override { return forms_; }

    // Toolkit
    std::unique_ptr<Form> createForm(const FormDesign& design, FormEvents events) override;
    // The screen of the designs, in twips at the screen's density.
    double screenWidth() override { return density_.twips(screenPixels().width); }
    double screenHeight() override { return density_.twips(screenPixels().height); }
    std::string command() override { return command_; }
    double rnd() override { return random_.next(); }
    void end() override { forms_.end(); }

protected:
    // A form of the core over a window of this toolkit, built hidden.
    std::unique_ptr<FormCore> buildForm(const FormDesign& design, FormEvents events);
    virtual std::unique_ptr<NativeWindow> makeWindow(FormCore& core) = 0;
    // The screen's size in pixels: the primary monitor's, or the host's window it plays in.
    [[nodiscard]] virtual Size screenPixels() = 0;
    void setCommand(std::string_view command) { command_ = command; }
    // The screen's density, for the forms built from now on.
    void setDensity(Density density) { density_ = density; }
    [[nodiscard]] const Density& density() const { return density_; }

private:
    FormRegistry forms_{*this};
    RandomSequence random_;
    std::string command_;
    Density density_;
};

}  // namespace platform
