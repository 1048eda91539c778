// Opening host files that the engine reads or writes whole: only regular files.
// A named pipe without a writer, a socket or a device would hold the reader for
// ever (or feed it without end), and a folder is no file; each is refused at
// once, before anything is read. Plain POSIX, so that the store stand-in below
// the engine opens its files the same way.
#pragma once
#include <sys/types.h>

namespace orm {

// What a file of this mode is when it is not a regular file, in words ("a named
// pipe", "a socket", "a device", "a folder"); null for a regular file.
const char* NonRegularFileKind(mode_t mode);

// open(2) of a host path that must be a regular file (flags as for open; with
// O_CREAT a missing file is made). Something else in its place is refused
// without opening it, and the check is made again on what was opened (opened
// without waiting), so a pipe put there meanwhile cannot hold the caller
// either. Returns a blocking, close-on-exec descriptor, or -1 with errno set;
// a refusal leaves errno at EINVAL (EISDIR for a folder) and, when kind is
// given, says what the path names (NonRegularFileKind), else sets it to null.
int OpenRegularFile(const char* path, int flags, mode_t mode = 0, const char** kind = nullptr);

}  // namespace orm
