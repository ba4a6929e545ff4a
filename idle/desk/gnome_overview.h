// GNOME Shell shows its Activities overview at login, and until the user leaves it; a window
// mapped meanwhile stands behind it, so a show started then would play where nobody sees it.
#pragma once

struct sd_bus;

namespace idle {

// Asks GNOME Shell, where it runs, to leave the overview, as choosing a window there would; no
// answer is awaited. Elsewhere the call goes to nobody and nothing happens.
void leaveGnomeOverview(sd_bus* bus);

}  // namespace idle
