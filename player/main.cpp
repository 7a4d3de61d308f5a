#include "player/args.h"

#include <SDL.h>
#include <cstdio>

int main(int argc, char **argv)
{
    parse_args(argc, argv);
    if (g_cfg_num_files == 0) {
        printf("No files specified\n");
        return 1;
    }
    return 0;
}
