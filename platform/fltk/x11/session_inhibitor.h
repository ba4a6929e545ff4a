// Holds off the desktop's own idle actions (dimming, blanking, locking) while the
// screen-saver-active flag is off: an inhibition held on the session bus, from the freedesktop
// screen-saver service where the bus offers it, else from GNOME's session manager.
//
// The request goes out at the toolkit's next dispatch of events, not at once: a run that turns
// the flag off and on again without dispatching (a preview, a second instance) never touches the
// bus, and start-up never waits for it. Without a session bus or a service nothing is held, and
// nothing fails. The bus drops whatever a connection held when it closes, however the program
// ends.
#pragma once

#include <memory>

namespace platform::fltk {

class SessionInhibitor {
public:
    SessionInhibitor();
    ~SessionInhibitor();
    SessionInhibitor(const SessionInhibitor&) = delete;
    SessionInhibitor& operator=(const SessionInhibitor&) = delete;

    // Asks for an inhibition at the next dispatch of events; holding one already, does nothing.
    void hold();
    // Gives the inhibition back, or drops a request not yet sent. Waits a fraction of a second
    // at most, for an answer still on its way and for the release to be written.
    void release();

private:
    class Connection;
    static void sendRequest(void* data);

    std::unique_ptr<Connection> connection_;
    bool wanted_ = false;
};

}  // namespace platform::fltk
