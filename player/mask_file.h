// Mask file: 32 bytes of used-page bits written beside the tune.
#pragma once

#include <string>

#include "tune/tune_files.h"

enum { MASK_BYTES = 32 };

// The 32 bytes as 64 upper-case hex digits, byte 0 first; out holds 65.
void mask_to_hex(char *out, const unsigned char *mask);

// Writes the 32 bytes to path through a temporary file, so that a failure
// keeps the old mask. 1 on success; 0 with *why set on failure.
int write_mask_file(const char *path, const unsigned char *mask, std::string *why);

// Writes the mask of the current play-list entry and prints it, or says
// why it could not be written.
void write_mask(const unsigned char *mask);
