// The X11 helpers that every X11 file shares, against a real X server: tests/fltk/on_display.py
// runs this program on a private Xvfb. What the helpers read comes from other clients, so a
// property of another type or format must read as absent, and a window that is gone must not
// end the program.
//
// gtest comes before Xlib, whose macros (None, Bool) would rename gtest's own names.
#include <gtest/gtest.h>
#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <memory>
#include <ostream>
#include <stdexcept>
#include <vector>

#include "platform/fltk/x11/display.h"
#include "tests/support/case_names.h"

namespace platform::fltk {
namespace {

struct DisplayCloser {
    void operator()(Display* display) const { XCloseDisplay(display); }
};
using Connection = std::unique_ptr<Display, DisplayCloser>;

Connection connect() {
    Connection display{XOpenDisplay(nullptr)};
    if (!display) throw std::runtime_error{"no X display: run this test through on_display.py"};
    return display;
}

// A window of this test's own, never mapped, to hang properties on.
class PropertyFixture : public testing::Test {
protected:
    PropertyFixture() {
        handleXFaults();
        window_ = XCreateSimpleWindow(display(), DefaultRootWindow(display()), 0, 0, 10, 10, 0, 0, 0);
    }
    ~PropertyFixture() override { XDestroyWindow(display(), window_); }

    Display* display() const { return connection_.get(); }
    Window window() const { return window_; }
    Atom property() const { return atom(display(), "LUMITROX_TEST_PROPERTY"); }

    // Items in `format` bits each, as another client would write them; Xlib takes format-32
    // items as longs, format-16 ones as shorts, format-8 ones as chars.
    void store(Atom type, int format, const std::vector<long>& items) const {
        std::vector<unsigned char> bytes;
        std::vector<short> shorts;
        const unsigned char* data = nullptr;
        if (format == 32) {
            data = reinterpret_cast<const unsigned char*>(items.data());
        } else if (format == 16) {
            shorts.assign(items.begin(), items.end());
            data = reinterpret_cast<const unsigned char*>(shorts.data());
        } else {
            bytes.assign(items.begin(), items.end());
            data = bytes.data();
        }
        XChangeProperty(display(), window_, property(), type, format, PropModeReplace, data,
                        static_cast<int>(items.size()));
        XSync(display(), False);
    }

private:
    Connection connection_ = connect();
    Window window_ = None;
};

struct StoredProperty {
    const char* what;
    Atom storedType;
    int format;
    std::vector<long> items;
    Atom askedType;
    std::vector<long> expected;
};

void PrintTo(const StoredProperty& stored, std::ostream* out) { *out << stored.what; }

class ReadingAProperty : public PropertyFixture, public testing::WithParamInterface<StoredProperty> {};

TEST_P(ReadingAProperty, GivesTheItemsOnlyOfTheTypeAndFormatAskedFor) {
    const StoredProperty& c = GetParam();
    store(c.storedType, c.format, c.items);
    EXPECT_EQ(readProperty(display(), window(), property(), c.askedType), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    StoredByAnotherClient, ReadingAProperty,
    testing::Values(
        StoredProperty{"32-bit cardinals, as asked", XA_CARDINAL, 32, {4, 0, 22, 1}, XA_CARDINAL, {4, 0, 22, 1}},
        StoredProperty{"atoms where cardinals are asked", XA_ATOM, 32, {4, 0, 22, 1}, XA_CARDINAL, {}},
        StoredProperty{"16-bit cardinals", XA_CARDINAL, 16, {4, 0, 22, 1}, XA_CARDINAL, {}},
        StoredProperty{"8-bit cardinals", XA_CARDINAL, 8, {4, 0, 22, 1}, XA_CARDINAL, {}}),
    testing_support::NamedByWhat{});

TEST_F(PropertyFixture, APropertyNeverSetReadsAsNoItems) {
    EXPECT_TRUE(readProperty(display(), window(), property(), XA_CARDINAL).empty());
}

// Xlib's own handler would end the process on the error that the request for a window that is
// gone brings.
TEST_F(PropertyFixture, AWindowThatIsGoneHasNoPropertyAndIsNotViewable) {
    const Window gone = XCreateSimpleWindow(display(), window(), 0, 0, 1, 1, 0, 0, 0);
    XDestroyWindow(display(), gone);
    EXPECT_TRUE(readProperty(display(), gone, property(), XA_CARDINAL).empty());
    EXPECT_FALSE(viewable(display(), gone));
    selectMoreInput(display(), gone, PropertyChangeMask);
    XSync(display(), False);
}

TEST(Atoms, AreTheServersOwnWhicheverConnectionAskedFirst) {
    const Connection first = connect();
    const Connection second = connect();
    const Atom asked = atom(first.get(), "LUMITROX_TEST_ATOM_A");
    const Atom other = atom(second.get(), "LUMITROX_TEST_ATOM_B");
    EXPECT_EQ(asked, XInternAtom(second.get(), "LUMITROX_TEST_ATOM_A", True));
    EXPECT_EQ(other, XInternAtom(first.get(), "LUMITROX_TEST_ATOM_B", True));
    EXPECT_EQ(atom(second.get(), "LUMITROX_TEST_ATOM_A"), asked);
    EXPECT_NE(asked, other);
}

}  // namespace
}  // namespace platform::fltk
