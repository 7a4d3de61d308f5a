/*
 * Calls keep_standard_fds_taken before the player starts and returns the player's exit status.
 */
#include "player/main_loop.h"
#include "tune/standard_fds.h"

int main(int argc, char **argv)
{
    keep_standard_fds_taken();
    return player_main(argc, argv);
}
