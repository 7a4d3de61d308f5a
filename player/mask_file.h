// Mask file: 32 bytes of used-page bits written beside the tune.
#pragma once

#include <cstddef>

enum { MASK_BYTES = 32, MASK_NAME_SIZE = 1024 + 4 };

// Mask file name for a play-list entry: at most its first 1023 characters,
// cut at the last "." of the file-name part (after the last '/'), plus
// ".msk". A dot in a folder name is left alone.
void mask_file_name(char *out, size_t out_size, const char *entry);

// The 32 bytes as 64 upper-case hex digits, byte 0 first; out holds 65.
void mask_to_hex(char *out, const unsigned char *mask);

// Creates or truncates path and writes the 32 bytes. 1 on success; on
// failure reports the system's reason on the error stream and returns 0.
int write_mask_file(const char *path, const unsigned char *mask);

// Writes the mask of the current play-list entry and prints it.
void write_mask(const unsigned char *mask);
