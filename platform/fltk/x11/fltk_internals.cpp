// The program reaches into FLTK in three places, all of them here: FLTK's private options
// (through an explicit template instantiation, where the language does not check access), and
// its per-window X state Fl_X (which FL_INTERNALS shows) for the expose flag of a new window
// and for adopting a window made elsewhere. Their names, types and layout are FLTK 1.3's; another
// FLTK may lay them out differently, and a wrong guess would misbehave silently, so any other
// version fails the build below.
//
// What FLTK 1.4 offers instead:
// - the options: Fl_Preferences::file_access() without its CORE_* flags keeps FLTK from
//   reading or writing its own preference files, which makes the first trick unnecessary;
// - the expose flag: it moved to Fl_Window_Driver (wait_for_expose_value), internal again;
//   Fl_Window::wait_for_expose() is public but dispatches events while it waits, and the show
//   takes input only at its own pump points;
// - adopting a window: Fl_X moved out of the public headers, with no public call to take in a
//   window made elsewhere.
#include "platform/fltk/x11/fltk_internals.h"

#include <FL/Enumerations.H>

#if FL_MAJOR_VERSION != 1 || FL_MINOR_VERSION != 3
#error "fltk_internals.cpp reaches into FLTK 1.3's private options and Fl_X: check each use against this FLTK"
#endif

#define FL_INTERNALS
#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/x.H>

namespace platform::fltk {
namespace {

// FLTK 1.3 reads its global options (visible focus, arrow focus, text drag and drop, tooltips,
// GTK file dialogs) from /etc/fltk/fltk.org/fltk.prefs and ~/.fltk/fltk.org/fltk.prefs the
// first time any of them is asked for, which happens as soon as a focused button is drawn. The
// lookup opens an "options" group in each file, and that marks them changed: FLTK then creates
// the folders and writes both files back, whatever the program asks. Setting an option does not
// help, since the setter reads the files first, and Debian 12 has no FLTK with a switch for it.
//
// A screen saver must leave the user's home alone, so the options are settled before the first
// window: FLTK's two private statics that hold them are given the defaults that FLTK itself
// falls back to when no file says otherwise, and are marked read. A system-wide or per-user
// setting in those files is therefore not honoured.
//
// Each tag names one static and the type of its address; address(tag) returns that address.
struct OptionValues {
    using type = unsigned char (*)[Fl::OPTION_LAST];
    friend type address(OptionValues);
};
struct OptionsRead {
    using type = unsigned char*;
    friend type address(OptionsRead);
};

template <typename Tag, typename Tag::type member>
struct Reveal {
    friend typename Tag::type address(Tag /*tag*/) { return member; }
};

template struct Reveal<OptionValues, &Fl::options_>;
template struct Reveal<OptionsRead, &Fl::options_read_>;

}  // namespace

void settleOptionsWithoutPreferenceFiles() {
    static_assert(Fl::OPTION_LAST == 5, "an option FLTK added needs its default here");
    unsigned char(&values)[Fl::OPTION_LAST] = *address(OptionValues{});
    values[Fl::OPTION_ARROW_FOCUS] = 0;
    values[Fl::OPTION_VISIBLE_FOCUS] = 1;
    values[Fl::OPTION_DND_TEXT] = 1;
    values[Fl::OPTION_SHOW_TOOLTIPS] = 1;
    values[Fl::OPTION_FNFC_USES_GTK] = 1;
    *address(OptionsRead{}) = 1;
}

// FLTK holds back every drawing of a new window until its first expose event has been
// dispatched, which would leave the window blank until the show's first pump.
void drawBeforeFirstExpose(Fl_Window& window) { Fl_X::i(&window)->wait_for_expose = 0; }

void adoptXWindow(Fl_Window& window, unsigned long xid) { Fl_X::set_xid(&window, xid); }

}  // namespace platform::fltk
