// Nothing the program holds on Linux outlives its process: the X server drops a client's
// windows (and with them the hidden pointer) and its suspension of the server's saver when
// the connection closes, a session bus drops a client's inhibitions likewise, and the kernel
// frees the instance lock's socket. So a termination signal needs no clean-up of ours, and the
// kernel's own action, ending the process where it stands, is the one that is prompt at every
// moment: a handler that only raised a flag would wait for the show's next event pump, which a
// busy wait does not reach for up to half a second, and running the unload event from a
// handler would call Xlib, which is not async-signal-safe. What is left to do is make sure
// that action is in effect: a parent may hand us these signals ignored (nohup, a shell's
// background job) or blocked.
#include "platform/fltk/x11/termination_signals.h"

#include <csignal>
#include <initializer_list>

namespace platform::fltk {

void endOnTerminationSignals() {
    sigset_t terminating;
    sigemptyset(&terminating);
    for (const int signal : {SIGTERM, SIGINT, SIGHUP}) {
        std::signal(signal, SIG_DFL);
        sigaddset(&terminating, signal);
    }
    sigprocmask(SIG_UNBLOCK, &terminating, nullptr);
}

}  // namespace platform::fltk
