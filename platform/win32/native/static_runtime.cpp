// Our own definitions of parts of the static C++ runtime, for the Windows module: the
// library's error raisers (what std::vector, std::string and std::function call on a bad size or
// index) and the handler std::terminate calls. A static link takes an archive's object only for
// a symbol still undefined; with these defined first, it never takes the library's own objects
// for them (functexcept.o and vterminate.o), and so never what those bring in:
// - the raisers' object constructs std::logic_error and std::runtime_error, which bring a second
//   string implementation and the library's explicitly instantiated strings (about 90 KB);
// - the library's terminate handler writes the exception's demangled type to stderr, which a GUI
//   program does not have, and brings a demangler and a printf engine (about 70 KB).
//
// Two things keep this working, both in platform/win32/CMakeLists.txt. This file is linked as
// an object into every program of the module, never as an archive member that the linker could
// leave out. And the build compares the raisers the library defines with those defined here and
// reads the link map: a raiser added by a new toolchain, or a library object of the list above
// back in the module, fails the build (cmake/check_static_runtime.py).
//
// The errors that carry a text become platform::Failure, which the start-up reports like any
// other failure; the others stay the library's own types, which are small.
#include <cstdarg>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>
#include <string_view>
#include <typeinfo>
#include <utility>

#include "platform/failure.h"
#include "platform/program.h"

namespace {

// The library's messages use %zu and %s only (and %% for a percent sign).
std::string formatted(std::string_view format, std::va_list arguments) {
    std::string text;
    for (std::size_t at = 0; at < format.size(); ++at) {
        if (format[at] != '%' || at + 1 == format.size()) {
            text += format[at];
        } else if (format.substr(at + 1, 2) == "zu") {
            text += std::to_string(va_arg(arguments, std::size_t));
            at += 2;
        } else if (format[at + 1] == 's') {
            text += va_arg(arguments, const char*);
            ++at;
        } else {
            text += format[at + 1];
            ++at;
        }
    }
    return text;
}

[[noreturn]] void fail(const char* what) { throw platform::Failure{what}; }

}  // namespace

namespace std {

void __throw_bad_exception() { throw bad_exception{}; }
void __throw_bad_alloc() { throw bad_alloc{}; }
void __throw_bad_array_new_length() { throw bad_array_new_length{}; }
void __throw_bad_cast() { throw bad_cast{}; }
void __throw_bad_typeid() { throw bad_typeid{}; }
void __throw_logic_error(const char* what) { fail(what); }
void __throw_domain_error(const char* what) { fail(what); }
void __throw_invalid_argument(const char* what) { fail(what); }
void __throw_length_error(const char* what) { fail(what); }
void __throw_out_of_range(const char* what) { fail(what); }
void __throw_runtime_error(const char* what) { fail(what); }
void __throw_range_error(const char* what) { fail(what); }
void __throw_overflow_error(const char* what) { fail(what); }
void __throw_underflow_error(const char* what) { fail(what); }

void __throw_out_of_range_fmt(const char* format, ...) {
    std::va_list arguments;
    va_start(arguments, format);
    std::string text = formatted(format, arguments);
    va_end(arguments);
    throw platform::Failure{std::move(text)};
}

}  // namespace std

// What std::terminate calls when an exception escapes everything.
void __gnu_cxx::__verbose_terminate_handler() {
    platform::reportFailure("The program met an error it cannot recover from.");
    std::abort();
}
