// What the program needs of FLTK that FLTK 1.3 keeps to itself. Every reach into FLTK's
// internals is here, behind one check of FLTK's version.
#pragma once

class Fl_Window;

namespace platform::fltk {

// Gives FLTK's global options their built-in defaults before any widget asks for them, so
// that FLTK never reads, creates or rewrites its preference files.
void settleOptionsWithoutPreferenceFiles();

// Lets FLTK draw a window that the server already shows, without waiting for the window's
// first expose event to be dispatched.
void drawBeforeFirstExpose(Fl_Window& window);

// Makes an X window created elsewhere the window's own, before it is first shown: show() then
// only maps it.
void adoptXWindow(Fl_Window& window, unsigned long xid);

}  // namespace platform::fltk
