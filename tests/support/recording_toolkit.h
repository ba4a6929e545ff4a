// The seam without a display: records every operation the window modules call, in order, as
// one line each, and lets a test deliver window events at the event-pump calls, run the
// toolkit's loop, and answer modal windows. Pictures are decoded for real, so the designs'
// picture records are checked too.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/runtime.h"
#include "platform/toolkit.h"

namespace testing_support {

using platform::Integer;

class RecordingToolkit;

class RecordingPicture final : public platform::Picture {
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

class RecordingPictureBox final : public platform::PictureBox {
public:
    RecordingPictureBox(RecordingToolkit& toolkit, const platform::PictureBoxDesign& design);
    [[nodiscard]] platform::PictureRef picture() const override;
    void setPicture(platform::PictureRef picture) override;
    void setLeft(double left) override;
    void setTop(double top) override;
    void setVisible(Integer visible) override;

    [[nodiscard]] const std::string& name() const { return name_; }

    // State, for assertions.
    platform::PictureRef current;
    double left;
    double top;
    int width;   // pixels
    int height;  // pixels
    bool visible;
    bool autoSize;

private:
    RecordingToolkit& toolkit_;
    std::string name_;
};

class RecordingTimer final : public platform::Timer {
public:
    RecordingTimer(RecordingToolkit& toolkit, const platform::TimerDesign& design, std::function<void()> onTimer);
    void setEnabled(Integer enabled) override;

    bool enabled;
    std::function<void()> onTimer;

private:
    RecordingToolkit& toolkit_;
    std::string name_;
};

struct RecordedButton {
    std::string name;
    std::function<void()> onClick;
};

class RecordingForm final : public platform::Form {
public:
    RecordingForm(RecordingToolkit& toolkit, const platform::FormDesign& design, platform::FormEvents events);
    ~RecordingForm() override;
    RecordingForm(const RecordingForm&) = delete;
    RecordingForm& operator=(const RecordingForm&) = delete;

    platform::PictureBox& addPictureBox(const platform::PictureBoxDesign& design) override;
    platform::Timer& addTimer(const platform::TimerDesign& design, std::function<void()> onTimer) override;
    void addLabel(const platform::LabelDesign& design) override;
    void addImage(const platform::ImageDesign& design) override;
    void addButton(const platform::ButtonDesign& design, std::function<void()> onClick) override;
    void load() override;
    void show(platform::ShowStyle style) override;
    void hide() override;
    void close() override;
    void setBackColor(platform::Color color) override;
    [[nodiscard]] double width() const override;
    [[nodiscard]] double height() const override;
    void setLeft(double left) override;
    void setTop(double top) override;

    // What the user does, as the toolkit would deliver it.
    void click();
    void keyDown(Integer keyCode, Integer shift = 0);
    void mouseMove(float x, float y);
    void clickButton(const std::string& name);
    void closeBox();

    [[nodiscard]] const std::string& name() const { return name_; }
    [[nodiscard]] RecordingPictureBox& pictureBox(const std::string& name);

    // State, for assertions.
    platform::FormDesign design;
    bool loaded = false;
    bool shown = false;
    bool open = true;
    platform::Color backColor = 0;
    double left;
    double top;
    double outerWidth;   // twips, frame included
    double outerHeight;  // twips
    std::vector<std::unique_ptr<RecordingPictureBox>> pictureBoxes;
    std::vector<std::unique_ptr<RecordingTimer>> timers;
    std::vector<RecordedButton> buttons;
    std::vector<platform::LabelDesign> labels;
    std::vector<platform::ImageDesign> images;

private:
    RecordingToolkit& toolkit_;
    std::string name_;
    platform::FormEvents events_;
    bool closing_ = false;
};

class RecordingToolkit final : public platform::Toolkit, public platform::User32 {
public:
    std::unique_ptr<platform::Form> createForm(const platform::FormDesign& design,
                                               platform::FormEvents events) override;
    void messageBox(std::string_view prompt) override;
    double screenWidth() override;
    double screenHeight() override;
    std::string command() override;
    bool prevInstance() override;
    double rnd() override;
    void doEvents() override;
    void end() override;
    platform::Long SystemParametersInfoA(platform::Long action, platform::Long param, platform::Long pvParam,
                                         platform::Long winIni) override;
    platform::Long ShowCursor(platform::Long show) override;

    platform::Machine machine() { return {*this, *this}; }

    // The toolkit's own loop after a load event: ticks enabled timers until the program ends
    // or no form is left; a bounded number of ticks keeps a faulty module from hanging a test.
    void runLoop(int maxTicks = 1000);

    // Each line; with a pass counter set, the passes made since the line before come first,
    // as "wait N passes".
    void record(std::string line);
    [[nodiscard]] RecordingForm& form(const std::string& name);

    // Setup, before the run.
    std::string commandText;
    bool anotherInstance = false;
    double screenWidthTwips = 1024 * 15;
    double screenHeightTwips = 768 * 15;
    double frameWidthTwips = 0;  // a window manager's frame around a framed form
    double frameHeightTwips = 0;
    std::vector<double> randoms;                  // drawn in order; once used up, the real fixed sequence
    std::map<int, std::function<void()>> atPump;  // keyed by the pump call's number, from 1
    std::function<void()> whileModal;             // what the user does in a modal window
    std::function<void()> whileMessageBox;
    std::function<std::int64_t()> passCounter;

    // What happened.
    std::vector<std::string> trace;
    int pumpCalls = 0;
    int cursorCount = 0;
    bool ended = false;
    std::vector<RecordingForm*> openForms;

private:
    std::int64_t passesRecorded_ = 0;
    std::size_t nextRandom_ = 0;
    platform::RandomSequence fallback_;
};

// "0", "255", "16711680"... as the trace writes numbers.
std::string number(double value);

}  // namespace testing_support
