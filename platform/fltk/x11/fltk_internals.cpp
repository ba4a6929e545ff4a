// FLTK 1.3 reads its global options (visible focus, arrow focus, text drag and drop, tooltips,
// GTK file dialogs) from /etc/fltk/fltk.org/fltk.prefs and ~/.fltk/fltk.org/fltk.prefs the
// first time any of them is asked for, which happens as soon as a focused button is drawn. The
// lookup opens an "options" group in each file, and that marks them changed: FLTK then creates
// the folders and writes both files back, whatever the program asks. Setting an option does not
// help, since the setter reads the files first, and Debian 12 has no FLTK with a switch for it.
//
// A screen saver must leave the user's home alone, so the options are settled here before the
// first window: FLTK's two private statics that hold them are given the defaults that FLTK
// itself falls back to when no file says otherwise, and are marked read. A system-wide or
// per-user setting in those files is therefore not honoured.
//
// The statics are reached through an explicit template instantiation, where the language does
// not check access; a later FLTK that renames or retypes them fails to compile here.
#include "platform/fltk/x11/fltk_internals.h"

#include <FL/Fl.H>

namespace platform::fltk {
namespace {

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
struct Expose {
    friend typename Tag::type address(Tag /*tag*/) { return member; }
};

template struct Expose<OptionValues, &Fl::options_>;
template struct Expose<OptionsRead, &Fl::options_read_>;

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

}  // namespace platform::fltk
