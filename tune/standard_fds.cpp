#include "tune/standard_fds.h"

#include <cerrno>
#include <fcntl.h>
#include <unistd.h>

void keep_standard_fds_taken()
{
    for (int fd = 0; fd <= 2; fd++) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF)
            continue;
        // The lowest free number: fd itself, since those below it are taken.
        const int got = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
        if (got != fd) {
            if (got >= 0)
                close(got);
            _exit(1);
        }
    }
}
