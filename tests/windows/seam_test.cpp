// Checks of the Win32 seam itself: what the window modules rely on each operation to do, seen
// through the windows it makes. A console program run under Wine by test_under_wine.SeamTest;
// it prints each failed check and closes with "N passed, M failed".
#include "platform/win32/native/windows_api.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win32/native/text.h"
#include "platform/failure.h"
#include "platform/form_core.h"
#include "platform/win32/window.h"
#include "platform/win32/toolkit.h"
#include "resources/pictures.h"

namespace {

using namespace platform;
using win32::Win32Toolkit;

// Tallies for the whole run, raised only by check(). main prints both at the end and takes its
// exit status from failed, so one failed check makes the program end with 1.
int passed = 0;
int failed = 0;
// Heads each failure line. main sets it before each case it runs from its list, and cases that
// loop over variants overwrite it so that a failure names the variant. It is still empty while
// commandTextSkipsTheProgramName runs.
std::string currentCase;

// Records a result and goes on: a failed check neither throws nor leaves the case, so the
// statements after it run even when what they build on did not hold.
void check(bool condition, std::string_view what) {
    if (condition) {
        ++passed;
    } else {
        ++failed;
        // A string_view need not end in NUL, so its length goes along as the precision, which
        // printf takes as an int.
        std::printf("FAILED: %s: %.*s\n", currentCase.c_str(), static_cast<int>(what.size()), what.data());
    }
}

RECT windowRect(HWND window) {
    RECT rect{};
    GetWindowRect(window, &rect);
    return rect;
}

// A child window's place in its parent's inner area, and its size.
RECT childRect(HWND child) {
    RECT rect = windowRect(child);
    // A RECT is laid out as two POINTs, so a count of 2 converts both corners in one call. Both
    // shift by the same amount and the size stays: with the parent's inner area at (100, 50), a
    // child at (108, 58) on the screen comes out at (8, 8).
    MapWindowPoints(HWND_DESKTOP, GetParent(child), reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Collects the direct children of one window class. Each search resumes behind the child found
// last, and a null start means the first child. The result follows the windows' stacking order; a
// caller that must tell two children apart for certain compares handles.
std::vector<HWND> children(HWND parent, const wchar_t* windowClass) {
    std::vector<HWND> found;
    for (HWND child = FindWindowExW(parent, nullptr, windowClass, nullptr); child != nullptr;
         child = FindWindowExW(parent, child, windowClass, nullptr)) {
        found.push_back(child);
    }
    return found;
}

// Whether `change` asks the system to move or size `window`: SetWindowPos sends the window
// WM_WINDOWPOSCHANGING even when its place and size stay as they are. Seen through a hook on
// the messages that the thread's windows are sent.
HWND watchedWindow = nullptr;
// Stays true once set, however many messages follow, so asksToPlace has to clear it before each
// change it watches.
bool placeRequested = false;

// Runs before the window's own procedure gets the message. The message data may be read only when
// code is HC_ACTION, which is why that test stands first in the condition. The call is passed on
// in either case, so that other hooks still see it.
LRESULT CALLBACK watchPlaceRequests(int code, WPARAM wParam, LPARAM lParam) {
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.hwnd == watchedWindow && sent.message == WM_WINDOWPOSCHANGING) placeRequested = true;
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// Runs the change at once, on the calling thread, between setting and removing the hook. The hook
// covers this thread alone and sees sent messages, not posted ones; that is enough, since
// SetWindowPos sends its message before it returns.
bool asksToPlace(HWND window, const std::function<void()>& change) {
    watchedWindow = window;
    placeRequested = false;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, watchPlaceRequests, nullptr, GetCurrentThreadId());
    change();
    UnhookWindowsHookEx(hook);
    watchedWindow = nullptr;
    return placeRequested;
}

// Moves the cursor ten pixels on at the first message that the watched window is sent while it
// is shown: a move made while the window appears, inside ShowWindow.
bool movedOn = false;

LRESULT CALLBACK moveOnAsShown(int code, WPARAM wParam, LPARAM lParam) {
    const auto& sent = *reinterpret_cast<const CWPSTRUCT*>(lParam);
    if (code == HC_ACTION && sent.hwnd == watchedWindow && !movedOn) {
        // Set before the cursor is moved: a message sent to the window during the move would come
        // back into this hook, and the pointer would go on by more than the ten pixels that the
        // case expects.
        movedOn = true;
        POINT cursor{};
        GetCursorPos(&cursor);
        SetCursorPos(cursor.x + 10, cursor.y);
    }
    return CallNextHookEx(nullptr, code, wParam, lParam);
}

// The window must exist before this call, since the hook recognises it by its handle. Clearing
// movedOn arms the hook again, so each form shown this way gets one move of its own.
void showWhileThePointerMoves(Form& form, HWND window) {
    watchedWindow = window;
    movedOn = false;
    HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, moveOnAsShown, nullptr, GetCurrentThreadId());
    form.show(ShowStyle::Modeless);
    UnhookWindowsHookEx(hook);
    watchedWindow = nullptr;
}

// The place and size are in twips, 15 to a pixel, although the scale mode is pixels: 1500 and 750
// put the outer corner at (100, 50), and 4650 by 2025 make an inner area of 310 by 135.
// framesFollowTheDesign checks these very numbers, so change both together.
FormDesign dialogDesign() {
    return {.caption = "Dialog",
            .borderStyle = BorderStyle::FixedDialog,
            .controlBox = true,
            .minButton = false,
            .maxButton = false,
            .showInTaskbar = false,
            .icon = resources::iconPictureRecord(),
            .scaleMode = ScaleMode::Pixels,
            .client = {.left = 1500, .top = 750, .width = 4650, .height = 2025}};
}

// The stored place and size must give way to the maximised state: -765 and 345 twips would be
// (-51, 23) in pixels, but the shown window has to start at (0, 0). The twips scale mode is what
// makes mouse positions arrive in twips in the event cases.
FormDesign saverDesign() {
    return {.caption = "Saver",
            .borderStyle = BorderStyle::Borderless,
            .controlBox = false,
            .minButton = false,
            .maxButton = false,
            .windowState = WindowState::Maximized,
            .backColor = 0x00C0C0C0,
            .scaleMode = ScaleMode::Twips,
            .client = {.left = -765, .top = 345, .width = 9660, .height = 6600}};
}

// Every form of the Win32 toolkit is a FormCore over a Win32Window (the module goes without
// run-time type information, so the casts cannot be checked).
const win32::Win32Window& win32Form(const Form& form) {
    return static_cast<const win32::Win32Window&>(static_cast<const FormCore&>(form).native());
}

// ---- Cases ------------------------------------------------------------------------------------------

void formsAreBuiltHiddenAndLoadOnce(Win32Toolkit& toolkit) {
    int loads = 0;
    auto form = toolkit.createForm(dialogDesign(), {.load = [&] { ++loads; }});
    const HWND window = win32Form(*form).handle();
    check(IsWindow(window) && !IsWindowVisible(window), "built hidden");
    check(loads == 0, "no load event before load()");
    // Called twice on purpose: the second call must find the form loaded and stay silent. The
    // show() further down would have to load a form that is not loaded yet, so it must not raise
    // the event here either.
    form->load();
    form->load();
    check(loads == 1, "load() raises the load event once");
    form->show(ShowStyle::Modeless);
    check(loads == 1 && IsWindowVisible(window), "show() loads only once and shows");
    form->hide();
    check(IsWindow(window) && !IsWindowVisible(window), "hide() keeps the window");
}

void closeRaisesUnloadOnceThenDestroys(Win32Toolkit& toolkit) {
    struct Case {
        const char* name;
        bool cancel;
        bool requestAgainWhileClosing;
    };
    for (const Case& c : {Case{"plain close", false, false}, Case{"close from its own unload", false, true},
                          Case{"cancelled close", true, false}}) {
        currentCase = std::string{"close: "} + c.name;
        int unloads = 0;
        // Declared before it is assigned because the unload handler captures it by reference and
        // calls close() on the same form. The handler runs only during close(), when the pointer
        // has long been set.
        std::unique_ptr<Form> form;
        form = toolkit.createForm(dialogDesign(), {.unload = [&](Integer& cancel) {
                                      ++unloads;
                                      // A close() from inside the unload event. The form must
                                      // notice that it is already closing; otherwise the handler
                                      // would call itself without end and the count would pass
                                      // one.
                                      if (c.requestAgainWhileClosing) form->close();
                                      if (c.cancel) cancel = trueValue;
                                  }});
        const HWND window = win32Form(*form).handle();
        form->close();
        check(unloads == 1, "one unload event");
        // The handle was taken before close(), so it can still be asked about after the window is
        // gone. Comparing with FALSE turns the BOOL into a bool that can be set against c.cancel:
        // the window lives on exactly when the event was cancelled.
        check((IsWindow(window) != FALSE) == c.cancel, "destroyed unless cancelled");
        if (!c.cancel) {
            form->close();
            check(unloads == 1, "a later close changes nothing");
        }
    }
}

void framesFollowTheDesign(Win32Toolkit& toolkit) {
    auto dialog = toolkit.createForm(dialogDesign(), {});
    const HWND window = win32Form(*dialog).handle();
    const auto style = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_STYLE));
    const auto exStyle = static_cast<DWORD>(GetWindowLongPtrW(window, GWL_EXSTYLE));
    // WS_CAPTION consists of two bits, one of which is WS_BORDER alone. The whole mask has to
    // match, since a test for non-zero would accept a window with a mere border.
    check((style & WS_CAPTION) == WS_CAPTION && (style & WS_SYSMENU) != 0, "dialog: title bar and close box");
    check((style & (WS_MINIMIZEBOX | WS_MAXIMIZEBOX | WS_THICKFRAME)) == 0, "dialog: fixed, no min/max");
    check((exStyle & WS_EX_DLGMODALFRAME) != 0 && (exStyle & (WS_EX_TOOLWINDOW | WS_EX_APPWINDOW)) == 0,
          "dialog: dialog frame, ordinary title bar");
    // The second half matters: GetWindow returns null for a window without an owner, and two nulls
    // would compare equal.
    check(GetWindow(window, GW_OWNER) == toolkit.owner() && toolkit.owner() != nullptr,
          "dialog: owned by the hidden window, so not in the task bar");
    RECT client{};
    GetClientRect(window, &client);
    check(client.right == 310 && client.bottom == 135, "dialog: inner area from the design");
    const RECT outer = windowRect(window);
    // width() and height() speak of the outer window, frame included, while the design gives the
    // inner area. The frame's thickness is the system's choice, so the expected value comes from
    // the measured rectangle: 316 pixels across would have to read 4740 twips.
    check(dialog->width() == (outer.right - outer.left) * 15.0 && dialog->height() == (outer.bottom - outer.top) * 15.0,
          "dialog: outer size in twips");
    check(outer.left == 100 && outer.top == 50, "dialog: stored place in twips");
    dialog->setLeft(3000);
    dialog->setTop(1500);
    const RECT moved = windowRect(window);
    check(moved.left == 200 && moved.top == 100 && moved.right - moved.left == outer.right - outer.left,
          "dialog: setLeft/setTop move the outer corner, in twips");

    auto saver = toolkit.createForm(saverDesign(), {});
    const HWND saverWindow = win32Form(*saver).handle();
    const auto saverStyle = static_cast<DWORD>(GetWindowLongPtrW(saverWindow, GWL_STYLE));
    check((saverStyle & WS_POPUP) != 0 && (saverStyle & (WS_CAPTION | WS_THICKFRAME)) == 0, "saver: no frame");
    saver->show(ShowStyle::Modeless);
    // Measured only after show(), when the maximised state must have taken effect. SM_CXSCREEN and
    // SM_CYSCREEN describe the primary monitor, whose corner is the origin of the screen.
    const RECT screen = windowRect(saverWindow);
    check(screen.left == 0 && screen.top == 0 && screen.right == GetSystemMetrics(SM_CXSCREEN) &&
              screen.bottom == GetSystemMetrics(SM_CYSCREEN),
          "saver: maximised over the whole screen");
    check(toolkit.screenWidth() == GetSystemMetrics(SM_CXSCREEN) * 15.0 &&
              toolkit.screenHeight() == GetSystemMetrics(SM_CYSCREEN) * 15.0,
          "screen size in twips");
}

void pictureBoxesSizeToTheirPictureAndMove(Win32Toolkit& toolkit) {
    for (const bool bordered : {false, true}) {
        currentCase = bordered ? "picture box with border" : "picture box without border";
        auto form = toolkit.createForm(saverDesign(), {});
        PictureBox& box =
            form->addPictureBox({.name = "box",
                                 .bounds = {.left = 120, .top = 120, .width = 1455, .height = 1455},
                                 .borderStyle = bordered ? BorderStyle::FixedSingle : BorderStyle::Borderless,
                                 .autoSize = true});
        const HWND child = children(win32Form(*form).handle(), L"LumitroxPicture").front();
        const RECT empty = childRect(child);
        // In pixels the design is 120 / 15 = 8 for left and top and 1455 / 15 = 97 for the width.
        // Auto-size must leave an empty box at its design size.
        check(empty.left == 8 && empty.top == 8 && empty.right - empty.left == 97, "empty box at its design place");

        PictureBox& holder = form->addPictureBox(
            {.name = "holder", .visible = false, .autoSize = true, .picture = resources::framePictureRecord(1)});
        check(children(win32Form(*form).handle(), L"LumitroxPicture").size() == 1,
              "a hidden holder has no window of its own");
        const PictureRef picture = holder.picture();
        check(picture != nullptr && picture->width() == 199, "a hidden holder has its picture all the same");
        // The picture is 199 pixels wide and the box 97, so this assignment has to resize the
        // window. It also shows that the hook does catch a request, without which the opposite
        // check below would mean nothing.
        check(asksToPlace(child, [&] { box.setPicture(picture); }), "the first picture sizes the empty box");
        check(box.picture() == picture, "the box holds the very picture assigned");
        check(!asksToPlace(child, [&] { box.setPicture(holder.picture()); }),
              "a picture of the box's own size asks nothing of the system");
        // The expected size comes from the same rule that the core applies, so these checks show
        // that the window follows it. The inner area is then compared with the picture itself,
        // which shows that the border is added around the picture and takes nothing from it.
        const Size rule = autoSizedBox(*picture, bordered ? BorderStyle::FixedSingle : BorderStyle::Borderless);
        const RECT sized = childRect(child);
        check(sized.left == 8 && sized.top == 8, "assigning keeps left and top");
        check(sized.right - sized.left == rule.width && sized.bottom - sized.top == rule.height,
              "assigning takes the size the core gives an auto-sized box");
        RECT inner{};
        GetClientRect(child, &inner);
        check(inner.right == picture->width() && inner.bottom == picture->height(),
              "inside its edge the box has room for the whole picture");

        // -299 / 15 is -19.93, which rounds to -20; cutting off the fraction would give -19 and
        // fail the check. The top is an even 1500 / 15 = 100.
        box.setLeft(-299);  // twips: the show's amounts, rounded to whole pixels
        box.setTop(1500);
        const RECT moved = childRect(child);
        check(moved.left == -20 && moved.top == 100, "left and top in twips");
        box.setVisible(falseValue);
        check(!IsWindowVisible(child), "hidden");
        box.setVisible(trueValue);
        // IsWindowVisible says yes only when the parents are visible too, so the form has to be on
        // the screen before the box can count as shown.
        form->show(ShowStyle::Modeless);
        check(IsWindowVisible(child) != FALSE, "shown again");

        // The holder has no window yet, so its place can only be remembered. Making it visible
        // then has to create the window at 1500 / 15 = 100 and 750 / 15 = 50, with the size its
        // picture gave it.
        holder.setLeft(1500);
        holder.setTop(750);
        holder.setVisible(trueValue);
        const std::vector<HWND> shown = children(win32Form(*form).handle(), L"LumitroxPicture");
        check(shown.size() == 2, "a holder shown at last gets its window");
        // Takes whichever of the two is not the first box, so nothing depends on the order in
        // which the children are listed.
        const HWND holderChild = shown.front() == child ? shown.back() : shown.front();
        const RECT holderPlace = childRect(holderChild);
        // The holder's design names no border style; the size expected here is that of a box with
        // a single border, in both rounds of the loop.
        const Size holderSize = autoSizedBox(*picture, BorderStyle::FixedSingle);
        check(holderPlace.left == 100 && holderPlace.top == 50 &&
                  holderPlace.right - holderPlace.left == holderSize.width &&
                  holderPlace.bottom - holderPlace.top == holderSize.height && IsWindowVisible(holderChild) != FALSE,
              "the shown holder keeps the place and the size it took while hidden");
        // Closing destroys the windows but not the form object, which still owns the box. The
        // reference therefore stays good, and calls on it must cope with having no window.
        form->close();
        box.setLeft(0);  // the window is gone: nothing happens, nothing fails
        check(box.picture() == nullptr, "a closed form's box holds nothing");
    }
}

void labelsSizeToTheirText(Win32Toolkit& toolkit) {
    auto form = toolkit.createForm(dialogDesign(), {});
    const LabelDesign design{
        .name = "label",
        .caption = "by Lumitrox team",
        .bounds = {.left = 2160, .top = 1560, .width = 2385, .height = 270},
        .font = Font{.face = "ＭＳ ゴシック", .points = 13.5, .weight = 700, .italic = true, .charset = 128},
        .foreColor = 0x00FF0000,
        .transparent = true,
        .alignment = Alignment::Center,
        .autoSize = true};
    form->addLabel(design);
    form->addLabel({.name = "fixed",
                    .caption = "QuorvixVer0.8",
                    .bounds = {.left = 720, .top = 240, .width = 3735, .height = 375}});
    const std::vector<HWND> labels = children(win32Form(*form).handle(), L"LumitroxLabel");
    check(labels.size() == 2, "two labels");
    const RECT sized = childRect(labels.at(0));
    check(sized.left == 144 && sized.top == 104, "auto-size keeps left and top");
    // The text's exact size depends on the fonts installed, so only lower bounds are checked. The
    // design's width is 2385 / 15 = 159 pixels; any other width shows that the label was really
    // resized.
    check(sized.right - sized.left > 20 && sized.bottom - sized.top >= 12 && sized.right - sized.left != 159,
          "auto-size takes the text's size");
    const RECT fixed = childRect(labels.at(1));
    check(fixed.right - fixed.left == 249 && fixed.bottom - fixed.top == 25, "without auto-size the design's size");
}

// Buttons added out of their tab order: the lowest tab index takes the keyboard, at the show
// and whenever the form gets the focus back.
void theFirstButtonInTheTabOrderTakesTheKeyboard(Win32Toolkit& toolkit) {
    // The lowest index goes to the button added second, so neither the first nor the last one
    // added could pass by chance.
    auto form = toolkit.createForm(dialogDesign(), {});
    form->addButton({.name = "later", .caption = "Later", .bounds = {0, 0, 1200, 375}, .tabIndex = 2}, {});
    form->addButton({.name = "first", .caption = "First", .bounds = {1500, 0, 1200, 375}, .tabIndex = 0}, {});
    form->addButton({.name = "middle", .caption = "Middle", .bounds = {3000, 0, 1200, 375}, .tabIndex = 1}, {});
    const HWND window = win32Form(*form).handle();
    const HWND first = FindWindowExW(window, nullptr, L"BUTTON", L"First");
    check(first != nullptr, "the button is there");
    form->show(ShowStyle::Modeless);
    check(GetFocus() == first, "it has the keyboard once shown");
    // SetFocus sends WM_SETFOCUS to the form before it returns, so the form must have handed the
    // focus on by the next line, with no pump in between.
    SetFocus(window);
    check(GetFocus() == first, "the form hands the keyboard back on to it");
    form->close();
}

void eventsWaitForThePump(Win32Toolkit& toolkit) {
    int clicks = 0;
    std::vector<std::pair<float, float>> moves;
    std::vector<Integer> keys;
    auto form = toolkit.createForm(
        saverDesign(), {
                           .click = [&] { ++clicks; },
                           .keyDown = [&](Integer& key, Integer&) { keys.push_back(key); },
                           .mouseMove = [&](Integer&, Integer&, float& x, float& y) { moves.emplace_back(x, y); },
                       });
    const HWND window = win32Form(*form).handle();
    // Posted messages wait in the thread's queue, which is what lets the case look before and
    // after the pump. The place is in pixels of the inner area, so (10, 20) must reach the handler
    // as (150, 300) twips.
    PostMessageW(window, WM_MOUSEMOVE, 0, MAKELPARAM(10, 20));
    PostMessageW(window, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 20));
    PostMessageW(window, WM_LBUTTONUP, 0, MAKELPARAM(10, 20));
    PostMessageW(window, WM_KEYDOWN, 'A', 0);
    check(clicks == 0 && moves.empty() && keys.empty(), "nothing is handled before the pump");
    toolkit.doEvents();
    check(clicks == 1, "press and release are one click");
    check(moves.size() == 1 && moves[0] == std::pair{150.0F, 300.0F}, "mouse position in twips");
    check(keys == std::vector<Integer>{'A'}, "key code");

    // From here the toolkit is ended for good, and main shares one toolkit among its cases. The
    // key posted next must be dropped: the list keeps its single 'A'.
    toolkit.end();
    PostMessageW(window, WM_KEYDOWN, 'B', 0);
    toolkit.doEvents();
    check(keys.size() == 1, "after end() no further event is handled");
}

// A form shown under the resting pointer hears where it rested at the next pump, as from the
// mouse move Windows sends a window that appears under the cursor, even when the pointer moves
// on as the window appears; over a control the move is the control's, and the form hears none.
void theRestingPointerReachesTheFormAtTheNextPump(Win32Toolkit& toolkit) {
    struct Case {
        const char* what;
        POINT cursor;
        bool boxUnderIt;
        std::optional<Point> resting;  // pixels of the inner area
    };
    for (const Case& c : {Case{"resting over the window", {300, 200}, false, Point{300, 200}},
                          Case{"resting over a control", {20, 20}, true, std::nullopt}}) {
        currentCase = c.what;
        std::vector<std::pair<float, float>> moves;
        auto form = toolkit.createForm(
            saverDesign(), {.mouseMove = [&](Integer&, Integer&, float& x, float& y) { moves.emplace_back(x, y); }});
        if (c.boxUnderIt) {
            form->addPictureBox({.name = "box", .bounds = {.left = 120, .top = 120, .width = 1455, .height = 1455}});
        }
        // Placed before the form is shown, so that the window appears under a pointer already at
        // rest. The saver form covers the screen from (0, 0) without a frame, so screen pixels and
        // pixels of its inner area are the same numbers.
        SetCursorPos(c.cursor.x, c.cursor.y);
        showWhileThePointerMoves(*form, win32Form(*form).handle());
        POINT moved{};
        // Makes sure that the hook really moved the pointer. Otherwise the next check could not
        // tell the resting place, 300 across, from the later one at 310.
        check(GetCursorPos(&moved) != FALSE && moved.x == c.cursor.x + 10, "the pointer moved as the window appeared");
        check(win32Form(*form).restingPointer() == c.resting, "the resting place, from before the window appeared");
        check(moves.empty(), "nothing is heard before the pump");
        toolkit.doEvents();
        if (c.resting) {
            // Only the first move is compared, because the pointer's later place may follow it.
            // (300, 200) pixels must arrive as (4500, 3000) twips.
            check(!moves.empty() && moves.front() == std::pair{static_cast<float>(c.resting->x * 15),
                                                               static_cast<float>(c.resting->y * 15)},
                  "the resting place is heard first, in twips");
        } else {
            // The box spans pixels 8 to 105 both ways, so the pointer at (20, 20) rests on it.
            // That place would be (300, 300) in twips, the one position the form must not report.
            check(std::ranges::none_of(moves,
                                       [&](const auto& move) {
                                           return move == std::pair{300.0F, 300.0F};
                                       }),
                  "the form does not hear the place over the control");
        }
    }
}

void modalShowReturnsOnceHiddenOrClosed(Win32Toolkit& toolkit) {
    for (const bool closeIt : {false, true}) {
        currentCase = closeIt ? "modal show until closed" : "modal show until hidden";
        std::unique_ptr<Form> form;
        int ticks = 0;
        form = toolkit.createForm(dialogDesign(), {});
        Timer& timer = form->addTimer({.name = "timer", .enabled = false, .intervalMs = 1}, [&] {
            ++ticks;
            if (closeIt) {
                form->close();
            } else {
                form->hide();
            }
        });
        // A modal show() returns only when the form is hidden or closed, and here only the timer's
        // handler does that. The timer must therefore be running before the call, or the case
        // would never end.
        timer.setEnabled(trueValue);
        form->show(ShowStyle::Modal);
        // Asked for after the show has returned: a closed form gives a null handle, while a hidden
        // one still has its window.
        const HWND window = win32Form(*form).handle();
        check(ticks == 1, "the modal loop ran the timer");
        check(closeIt ? window == nullptr : (IsWindow(window) && !IsWindowVisible(window)), "returned in that state");
    }
}

void commandTextSkipsTheProgramName() {
    struct Case {
        std::wstring_view commandLine;
        std::wstring_view arguments;
    };
    // The arguments begin after the program name and the blanks behind it. A closing quote ends
    // the name even with no blank after it, trailing blanks are kept as in "/a  ", and a quote
    // that is never closed leaves no arguments at all.
    for (const Case& c : {Case{L"lumitrox.scr /s", L"/s"}, Case{L"\"C:\\a b\\lumitrox.scr\" /c:1234", L"/c:1234"},
                          Case{L"\"C:\\a b\\lumitrox.scr\"/p 99", L"/p 99"}, Case{L"lumitrox.scr", L""},
                          Case{L"lumitrox.scr \t  /a  ", L"/a  "}, Case{L"\"C:\\no end", L""}}) {
        check(win32::argumentText(c.commandLine) == c.arguments, win32::narrow(c.commandLine));
    }
    check(win32::widen("ここに ﾊﾟｽﾜｰﾄﾞ") == L"ここに ﾊﾟｽﾜｰﾄﾞ", "UTF-8 to UTF-16");
    check(win32::narrow(L"ＭＳ ゴシック") == "ＭＳ ゴシック", "UTF-16 to UTF-8");
    // 0xD800 is the first half of a surrogate pair and has no partner here. The bytes EF BF BD in
    // the expected text are U+FFFD in UTF-8; the escape ends before the S, which is no hexadecimal
    // digit.
    const wchar_t loneSurrogate[] = {L'/', static_cast<wchar_t>(0xD800), L'S', L'\0'};
    check(win32::narrow(loneSurrogate) == "/\xEF\xBF\xBDS", "a lone surrogate becomes U+FFFD");
    bool refused = false;
    try {
        // The bytes FF and FE occur nowhere in valid UTF-8, so there is nothing that widen could
        // turn them into.
        static_cast<void>(win32::widen("\xff\xfe"));
    } catch (const std::exception&) {
        refused = true;
    }
    check(refused, "invalid UTF-8 is refused");
}

void user32RoutinesPassThrough(Win32Toolkit& toolkit) {
    // Zero lowers the display count by one and any other value raises it by one: from 0 the calls
    // return -1 and then 0. The pair leaves the cursor as it was for the cases that follow.
    const Long hidden = toolkit.ShowCursor(0);
    const Long shown = toolkit.ShowCursor(-1);
    check(shown == hidden + 1, "ShowCursor returns the display count");
    check(toolkit.SystemParametersInfoA(SPI_SETSCREENSAVEACTIVE, 1, 0, 0) != 0, "SystemParametersInfoA succeeds");
}

// The library's raisers are ours in every program of the module (static_runtime.cpp): a bad
// index or size raises platform::Failure with the library's text, its numbers written out.
void libraryErrorsBecomeFailures(Win32Toolkit& /*toolkit*/) {
    const std::vector<int> three{1, 2, 3};
    const std::string word{"word"};
    const std::vector<std::pair<std::function<void()>, std::string_view>> raisers{
        {[&] { static_cast<void>(three.at(7)); }, "(which is 7) >= this->size() (which is 3)"},
        {[&] { static_cast<void>(word.substr(9)); }, "(which is 9) > this->size() (which is 4)"},
        {[&] { std::string{}.reserve(word.max_size() + 1); }, "basic_string"},
    };
    for (const auto& [raise, text] : raisers) {
        try {
            raise();
            // Reached only when the call returned normally. check() does not throw, so the
            // handlers below do not count the same raiser twice.
            check(false, std::string{"nothing raised for "} + std::string{text});
        } catch (const Failure& failure) {
            check(std::string_view{failure.what()}.find(text) != std::string_view::npos,
                  std::string{"the text: "} + failure.what());
        } catch (const std::exception& other) {
            check(false, std::string{"the library's own exception: "} + other.what());
        }
    }
}

}  // namespace

int main() {
    std::setvbuf(stdout, nullptr, _IONBF, 0);  // each failure is on record even if a later case crashes
    // Needs no window, so it runs before the toolkit is made. It also stands outside the try block
    // that guards the cases.
    commandTextSkipsTheProgramName();
    const std::vector<std::pair<const char*, std::function<void(Win32Toolkit&)>>> cases{
        {"forms are built hidden and load once", formsAreBuiltHiddenAndLoadOnce},
        {"close", closeRaisesUnloadOnceThenDestroys},
        {"frames follow the design", framesFollowTheDesign},
        {"picture boxes", pictureBoxesSizeToTheirPictureAndMove},
        {"labels", labelsSizeToTheirText},
        {"initial focus", theFirstButtonInTheTabOrderTakesTheKeyboard},
        {"modal show", modalShowReturnsOnceHiddenOrClosed},
        {"user32 routines", user32RoutinesPassThrough},
        {"library errors", libraryErrorsBecomeFailures},
        {"the resting pointer", theRestingPointerReachesTheFormAtTheNextPump},
        {"events wait for the pump", eventsWaitForThePump},  // last: it ends the toolkit
    };
    // One toolkit serves all the cases, so whatever a case does to it carries over to the next;
    // the order of the list matters for that reason.
    Win32Toolkit toolkit;
    for (const auto& [name, run] : cases) {
        currentCase = name;
        try {
            run(toolkit);
        } catch (const std::exception& error) {
            // An exception costs the case its remaining checks and counts as one failure; the loop
            // then goes on with the next case.
            check(false, std::string{"threw: "} + error.what());
        }
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : 1;
}
