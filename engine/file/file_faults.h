// The test hook of the replace-by-rename write path (replace_file.h) and of
// the recursive deletes' walk (tree_delete_guard.h): it makes the nth write,
// file sync or rename of that path fail with a chosen error (ENOSPC, EIO...),
// as a full disk or a failing device would, or holds the process at a step. Tests in the
// process arm it with SetFileFault; a tool started by a test is armed through
// the environment variable MARROW_FILE_FAULT, read at the first write:
//     MARROW_FILE_FAULT=write:3:ENOSPC      the third write fails
//     MARROW_FILE_FAULT=sync:1:EIO          the first file sync fails
//     MARROW_FILE_FAULT=rename:1:EIO        the first rename fails
//     MARROW_FILE_FAULT=write:1:ENOSPC:all  every write from the first on fails
//     MARROW_FILE_FAULT=rename:2:KILL       the process is killed (SIGKILL) at
//                                           the second rename, before it is made
//     MARROW_FILE_FAULT=rename:3:STOP       the process writes "MARROW_FILE_FAULT:
//                                           stopped" to standard error and stops
//                                           itself (SIGSTOP) at the third rename;
//                                           continued, it makes the rename
//     MARROW_FILE_FAULT=rename:2:KILL:after the second rename is made, then the
//                                           process is killed
//     MARROW_FILE_FAULT=rename:1:STOP:after the first rename is made, then the
//                                           process says so and stops itself
//     MARROW_FILE_FAULT=xattr:1:EOPNOTSUPP:all every extended attribute (an
//                                           access ACL included) given to a
//                                           new file is refused, as a file
//                                           system without them refuses it
//     MARROW_FILE_FAULT=getxattr:1:STOP:all the process stops at each read of
//                                           the replaced file's extended
//                                           attributes (its ACL, their list,
//                                           each attribute), so that a test
//                                           can change its folder in between
//     MARROW_FILE_FAULT=folder:2:STOP       a recursive delete stops just before
//                                           it opens its second folder (the
//                                           folder named is the first), so
//                                           that a test can swap what lies
//                                           there
// KILL stands for a crash or a power cut at that very step: what the process
// leaves behind is what a later process finds. STOP holds a live process at
// that step, for as long as a test needs. Unarmed, every call goes straight
// to the host.
#pragma once
#include <sys/types.h>

#include <functional>

namespace orm {

// kFaultXattr gives a new file an attribute; kFaultXattrRead reads one of the
// file it replaces; kFaultFolderOpen opens a folder a recursive delete walks.
enum FileFaultStep_e {
    kFaultWrite = 0,
    kFaultSync = 1,
    kFaultRename = 2,
    kFaultXattr = 3,
    kFaultXattrRead = 4,
    kFaultFolderOpen = 5,
    kFaultStepCount = 6
};

// The errors that kill or stop the process at the armed call instead of
// failing it: before the call is made, or once it is made.
constexpr int kFaultKill = -1;
constexpr int kFaultStop = -2;
constexpr int kFaultKillAfter = -3;
constexpr int kFaultStopAfter = -4;

// Call nth (1-based, counted from now) of the step fails with error; with
// fromThenOn every later call of that step fails too. nth 0 disarms the step.
// Arming restarts the step's count.
void SetFileFault(FileFaultStep_e step, int nth, int error, bool fromThenOn = false);
// Disarms every step and restarts the counts.
void ClearFileFaults();
// Calls of the step since it was last armed or cleared.
int GetFileFaultCalls(FileFaultStep_e step);
// Parses a MARROW_FILE_FAULT text and arms the seam with it; false (nothing
// armed) for a text it cannot read.
bool SetFileFaultFromText(const char* text);

// The host calls of the write path, through the seam. They behave as write(2),
// pwrite(2) (counted as a write), fsync(2), renameat2(2) (renameat(2) when
// flags is 0) and fsetxattr(2), EINTR included. FaultableReadXattr makes the host call read, a
// getxattr(2) or listxattr(2) in any of their forms, and answers as it does.
ssize_t FaultableWrite(int fd, const void* bytes, size_t count);
ssize_t FaultableWriteAt(int fd, const void* bytes, size_t count, off_t offset);
int FaultableSync(int fd);
int FaultableRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags = 0);
int FaultableSetXattr(int fd, const char* name, const void* value, size_t size);
ssize_t FaultableReadXattr(const std::function<ssize_t()>& read);
// openat(2) of a folder, as a recursive delete opens each folder it walks.
int FaultableOpenFolder(int dir, const char* name, int flags);

}  // namespace orm
