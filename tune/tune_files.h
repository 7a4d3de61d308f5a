// File names and file checks that the player and the renderer share.
#pragma once

#include <string>

// The characters after the entry's last '/', or the whole entry.
const char *file_name_part(const char *entry);

// The mask file beside a tune: the entry cut at the last "." of its
// file-name part (a dot in a folder name is left alone), plus ".msk".
// Never shortened, so long paths keep distinct names.
std::string mask_file_name(const char *entry);
// The same rule with another extension (".png" for the window's picture).
std::string tune_side_file_name(const char *entry, const char *ext);

// True when path names a regular file (links followed). Otherwise *why
// says what it is, or why it cannot be looked at. Checked before opening,
// because opening a FIFO waits for a writer.
bool is_regular_file(const char *path, std::string *why);

// True when path exists but is no regular file (a FIFO, device, folder),
// with *why saying what it is.
bool is_special_file(const char *path, std::string *why);

// The folder part of a path: "." when it has none, "/" for the root.
std::string folder_of(const std::string &path);

// The absolute name a path stands for, links followed, also when the file
// (or a link's target) does not exist yet: the resolved folder plus the
// last name.
std::string resolved_path(const char *path);

// Whether the file begins with the SPC signature ("SNES-SPC700 Sound File
// Data", whatever version follows). The loader does not need it; a file
// without it is most likely something else, so the programs say so.
bool has_spc_signature(const char *path);

// Why a tune that opened could not be loaded, for the messages.
std::string load_failure_reason(const char *path);
