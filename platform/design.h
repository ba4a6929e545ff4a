// The stored design of a window: plain data that a toolkit builds a hidden window from.
// Positions and sizes are twips, as the designs are written; the toolkit converts them at the
// screen's density (platform/density.h).
// Some values are kept only because the designs state them, and no toolkit reads them: a
// form's keyPreview, a picture box's foreColor, drawMode and tabIndex, a label's tabIndex.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace platform {

// 16-bit boolean of the window modules: true is -1, false is 0. (Not named True and False:
// Xlib defines those as macros.)
using Integer = std::int16_t;
using Long = std::int32_t;
inline constexpr Integer trueValue = -1;
inline constexpr Integer falseValue = 0;

// 0x00BBGGRR; with the top bit set, the low byte names a system colour.
using Color = std::uint32_t;
inline constexpr Color systemWindowBackground = 0x80000005;
inline constexpr Color systemWindowText = 0x80000008;
// The button face: the default background of forms and labels.
inline constexpr Color systemButtonFace = 0x8000000F;
inline constexpr bool isSystemColor(Color color) { return (color & 0x80000000U) != 0; }

enum class BorderStyle { Borderless = 0, FixedSingle = 1, Sizable = 2, FixedDialog = 3 };
enum class WindowState { Normal = 0, Minimized = 1, Maximized = 2 };
enum class ScaleMode { Twips = 1, Pixels = 3 };
enum class Alignment { Left = 0, Right = 1, Center = 2 };
enum class ShowStyle { Modeless = 0, Modal = 1 };

struct Font {
    std::string_view face;
    double points = 8.25;
    int weight = 400;
    bool italic = false;
    int charset = 0;
};

// A picture record: "lt", two zero bytes, a 32-bit length, then a bitmap or icon file.
using PictureData = std::span<const std::byte>;

struct Rect {
    int left = 0;
    int top = 0;
    int width = 0;
    int height = 0;
};

struct FormDesign {
    std::string_view name;
    std::string_view caption;
    BorderStyle borderStyle = BorderStyle::Sizable;
    bool controlBox = true;
    bool minButton = true;
    bool maxButton = true;
    bool showInTaskbar = true;
    WindowState windowState = WindowState::Normal;
    std::optional<Color> backColor;  // nullopt: the toolkit's default
    std::optional<Font> font;        // nullopt: the toolkit's default
    PictureData icon;
    ScaleMode scaleMode = ScaleMode::Twips;
    bool keyPreview = false;
    Rect client;  // inner area, twips
};

struct PictureBoxDesign {
    std::string_view name;
    Rect bounds;
    bool visible = true;
    BorderStyle borderStyle = BorderStyle::FixedSingle;
    bool autoSize = false;
    std::optional<Color> backColor;
    std::optional<Color> foreColor;
    int drawMode = 13;  // copy pen
    PictureData picture;
    int tabIndex = 0;
};

struct TimerDesign {
    std::string_view name;
    bool enabled = true;
    int intervalMs = 0;
};

struct LabelDesign {
    std::string_view name;
    std::string_view caption;
    Rect bounds;
    std::optional<Font> font;
    std::optional<Color> foreColor;
    bool transparent = false;
    Alignment alignment = Alignment::Left;
    bool autoSize = false;
    int tabIndex = 0;
};

struct ImageDesign {
    std::string_view name;
    Rect bounds;
    PictureData picture;
};

struct ButtonDesign {
    std::string_view name;
    std::string_view caption;
    Rect bounds;
    int tabIndex = 0;
};

}  // namespace platform
