// Descriptors 0, 1 and 2 kept taken. A program started with one of them
// closed would hand that number to the next file it opens (an output's
// temporary, the X connection), and what it prints to the standard stream
// would land in that file.
#pragma once

// Opens /dev/null on each of 0, 1 and 2 that is closed. First thing in
// every main function. Ends the process with status 1 when it cannot,
// since nothing it printed would then be safe to print.
void keep_standard_fds_taken();
