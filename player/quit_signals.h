// SIGINT, SIGTERM and SIGHUP end the player as its window's close box does.
// SDL would turn them into quit events, which a player without a window
// never reads; these handlers only note the signal for the main loop.
#pragma once

// Installs the handlers; after SDL's start-up, which installs its own.
void quit_signals_install();
// Whether one of the signals has come.
bool quit_signal_received();
