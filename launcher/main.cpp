/*
 * Calls keep_standard_fds_taken before anything else, then returns win_main's result as the exit
 * status.
 */
#include "launcher/launcher.h"
#include "tune/standard_fds.h"

int main(int argc, char **argv)
{
    keep_standard_fds_taken();
    return win_main(&argc, &argv);
}
