/*
 * Turns the termination signals into one sticky flag, set in the handler and polled from ordinary
 * code; nothing clears it, so repeated signals count as one.
 */
#include "player/quit_signals.h"

#include <csignal>
#include <cstring>
#include <initializer_list>

namespace {

volatile sig_atomic_t received = 0;

extern "C" void note_signal(int)
{
    received = 1;
}

} // namespace

void quit_signals_install()
{
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = note_signal;
    sigemptyset(&sa.sa_mask);
    for (int sig : {SIGINT, SIGTERM, SIGHUP})
        sigaction(sig, &sa, nullptr);
}

bool quit_signal_received()
{
    return received != 0;
}
