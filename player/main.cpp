/*
 * Hands the command line to player_main and returns its exit status.
 */
#include "player/main_loop.h"

int main(int argc, char **argv)
{
    return player_main(argc, argv);
}
