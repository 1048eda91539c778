/*
 * Opens a host path only when it is a regular file: its type is checked by path before opening and
 * again on the descriptor, and the non-blocking flag used for the open is cleared afterwards.
 */
#include "engine/file/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

namespace orm {

const char* NonRegularFileKind(mode_t mode) {
    if (S_ISREG(mode)) return nullptr;
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a named pipe";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode) || S_ISBLK(mode)) return "a device";
    return "not a regular file";
}

int OpenRegularFile(const char* path, int flags, mode_t mode, const char** kind) {
    if (kind) *kind = nullptr;
    auto refuse = [&](mode_t found) {
        if (kind) *kind = NonRegularFileKind(found);
        errno = S_ISDIR(found) ? EISDIR : EINVAL;
        return -1;
    };
    // Opening some devices does something by itself: they are not opened at all.
    struct stat st;
    // A path that stat cannot look at, such as a missing one, goes on to open, which creates it or
    // reports its own error.
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode)) return refuse(st.st_mode);
    const int fd = ::open(path, flags | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, mode);
    if (fd < 0) return -1;
    auto fail = [fd]() {
        // close may change errno, so the error of the failed call is kept.
        const int error = errno;
        ::close(fd);
        errno = error;
        return -1;
    };
    if (::fstat(fd, &st) != 0) return fail();
    if (!S_ISREG(st.st_mode)) {
        ::close(fd);
        return refuse(st.st_mode);
    }
    const int status = ::fcntl(fd, F_GETFL);
    if (status < 0 || ::fcntl(fd, F_SETFL, status & ~O_NONBLOCK) != 0) return fail();
    return fd;
}

}  // namespace orm
