// FLTK's global options, settled without its preference files.
#pragma once

namespace platform::fltk {

// Gives FLTK's global options their built-in defaults before any widget asks for them, so
// that FLTK never reads, creates or rewrites its preference files.
void settleOptionsWithoutPreferenceFiles();

}  // namespace platform::fltk
