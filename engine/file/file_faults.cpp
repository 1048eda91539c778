/*
 * Injects failures into file system calls for testing. Each Faultable wrapper counts its call
 * under a step. On the armed call it either fails the call with a chosen errno without making it,
 * kills or stops the process, or makes the call and then kills or stops. Settings live in one
 * process-wide table guarded by a mutex, filled once from MARROW_FILE_FAULT or by SetFileFault and
 * SetFileFaultFromText. An atomic flag lets calls skip the lock while nothing is armed.
 */
#include "engine/file/file_faults.h"

#include <fcntl.h>
#include <signal.h>
#include <stdio.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

#include "engine/core/std_string.h"

namespace orm {
namespace {

// nth is the 1-based call that fires, and calls counts calls made while any step is armed.
// fromThenOn makes every call from nth on fire too.
struct Fault_s {
    int nth = 0;  // 0: disarmed
    int error = 0;
    bool fromThenOn = false;
    int calls = 0;
};

struct Faults_s {
    std::mutex lock;
    Fault_s steps[kFaultStepCount];
    std::atomic<bool> armed{false};
};

Faults_s& Faults() {
    static Faults_s faults;
    return faults;
}

std::atomic<bool> g_environmentRead{false};

void ArmFromEnvironment() {
    // Once read, every later call (one for each file operation) is a load.
    if (g_environmentRead.load(std::memory_order_acquire)) return;
    static std::once_flag once;
    // call_once makes concurrent first callers wait until the parse is done, so none of them reads
    // the table before the environment has been applied.
    std::call_once(once, [] {
        const char* text = std::getenv("MARROW_FILE_FAULT");
        if (text && *text && !SetFileFaultFromText(text))
            std::fprintf(stderr, "MARROW_FILE_FAULT: cannot read '%s'\n", ShownInLine(text).c_str());
    });
    g_environmentRead.store(true, std::memory_order_release);
}

void UpdateArmed(Faults_s& f) {
    bool any = false;
    for (const Fault_s& s : f.steps) any = any || s.nth > 0;
    f.armed.store(any, std::memory_order_release);
}

void Kill() {
    ::raise(SIGKILL);
    ::_exit(137);  // not reached
}

void Stop() {
    // The line is flushed before stopping so it is visible while the process is held; the call
    // goes on once the process is continued.
    std::fprintf(stderr, "MARROW_FILE_FAULT: stopped\n");
    std::fflush(stderr);
    ::raise(SIGSTOP);
}

// ShouldFail while a fault is armed.
[[gnu::noinline]] bool ShouldFailArmed(FileFaultStep_e step, int* after) {
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    Fault_s& s = f.steps[step];
    const int call = ++s.calls;
    // With nth 3 and fromThenOn false, calls 1 and 2 pass, call 3 fires and calls 4 on pass again.
    // With fromThenOn, call 3 and every later call fire.
    if (s.nth <= 0 || call < s.nth || (call > s.nth && !s.fromThenOn)) return false;
    if (s.error == kFaultKill) Kill();
    if (s.error == kFaultStop) {
        Stop();
        return false;  // continued: the call goes on
    }
    // The after kinds let the call itself run, for example a write that reaches the file, and
    // leave the kill or stop to AfterCall.
    if (s.error == kFaultKillAfter || s.error == kFaultStopAfter) {
        *after = s.error;
        return false;
    }
    errno = s.error;
    return true;
}

// Counts a call of the step. True (errno set) when it is to fail; *after
// gets what is to follow the call once it is made (0: nothing).
inline bool ShouldFail(FileFaultStep_e step, int* after) {
    *after = 0;
    ArmFromEnvironment();
    // Calls made while no step is armed skip the lock and are not counted.
    if (!Faults().armed.load(std::memory_order_acquire)) return false;
    return ShouldFailArmed(step, after);
}

// What follows a call once it is made; errno stays the call's.
void AfterCall(int after) {
    if (after == 0) return;
    // errno is saved because Stop's fprintf may change it, and the caller must still see the
    // call's own errno.
    const int error = errno;
    if (after == kFaultKillAfter) Kill();
    if (after == kFaultStopAfter) Stop();
    errno = error;
}

}  // namespace

void SetFileFault(FileFaultStep_e step, int nth, int error, bool fromThenOn) {
    ArmFromEnvironment();  // an explicit arming wins over the environment
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    // Setting a step resets its call count, so nth counts from this point.
    f.steps[step] = Fault_s{nth, error, fromThenOn, 0};
    UpdateArmed(f);
}

void ClearFileFaults() {
    ArmFromEnvironment();
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    for (Fault_s& s : f.steps) s = Fault_s{};
    UpdateArmed(f);
}

int GetFileFaultCalls(FileFaultStep_e step) {
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    return f.steps[step].calls;
}

bool SetFileFaultFromText(const char* text) {
    if (!text) return false;
    char step[16] = {}, error[16] = {}, rest[16] = {};
    int nth = 0;
    // Accepts step:nth:ERROR with an optional fourth field, each field capped at 15 characters.
    // For example, write:2:ENOSPC:all fails the second write and every one after it, and
    // rename:1:KILL:after lets the first rename happen before the kill.
    const int fields = std::sscanf(text, "%15[a-z]:%d:%15[A-Z]:%15s", step, &nth, error, rest);
    if (fields < 3 || nth < 1) return false;
    FileFaultStep_e which;
    if (std::strcmp(step, "write") == 0)
        which = kFaultWrite;
    else if (std::strcmp(step, "sync") == 0)
        which = kFaultSync;
    else if (std::strcmp(step, "rename") == 0)
        which = kFaultRename;
    else if (std::strcmp(step, "xattr") == 0)
        which = kFaultXattr;
    else if (std::strcmp(step, "getxattr") == 0)
        which = kFaultXattrRead;
    else if (std::strcmp(step, "folder") == 0)
        which = kFaultFolderOpen;
    else
        return false;
    int code;
    if (std::strcmp(error, "ENOSPC") == 0)
        code = ENOSPC;
    else if (std::strcmp(error, "EIO") == 0)
        code = EIO;
    else if (std::strcmp(error, "EDQUOT") == 0)
        code = EDQUOT;
    else if (std::strcmp(error, "EOPNOTSUPP") == 0)
        code = EOPNOTSUPP;
    else if (std::strcmp(error, "KILL") == 0)
        code = kFaultKill;
    else if (std::strcmp(error, "STOP") == 0)
        code = kFaultStop;
    else
        return false;
    bool all = false;
    // after is accepted only with KILL or STOP. Any other fourth word, or after with an errno
    // name, refuses the whole text.
    if (fields == 4 && std::strcmp(rest, "all") == 0)
        all = true;
    else if (fields == 4 && std::strcmp(rest, "after") == 0 && (code == kFaultKill || code == kFaultStop))
        code = code == kFaultKill ? kFaultKillAfter : kFaultStopAfter;
    else if (fields == 4)
        return false;
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    // Only the named step changes; the other steps keep their settings and counts.
    f.steps[which] = Fault_s{nth, code, all, 0};
    UpdateArmed(f);
    return true;
}

ssize_t FaultableWrite(int fd, const void* bytes, size_t count) {
    int after;
    // A fired fault returns -1 with errno already set, and write is never called.
    if (ShouldFail(kFaultWrite, &after)) return -1;
    const ssize_t n = ::write(fd, bytes, count);
    AfterCall(after);
    return n;
}

ssize_t FaultableWriteAt(int fd, const void* bytes, size_t count, off_t offset) {
    int after;
    if (ShouldFail(kFaultWrite, &after)) return -1;
    const ssize_t n = ::pwrite(fd, bytes, count, offset);
    AfterCall(after);
    return n;
}

int FaultableSync(int fd) {
    int after;
    if (ShouldFail(kFaultSync, &after)) return -1;
    const int r = ::fsync(fd);
    AfterCall(after);
    return r;
}

int FaultableRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    int after;
    if (ShouldFail(kFaultRename, &after)) return -1;
    // Non-zero flags need renameat2; without flags plain renameat is used.
    const int r = flags ? ::renameat2(fromDir, from, toDir, to, flags) : ::renameat(fromDir, from, toDir, to);
    AfterCall(after);
    return r;
}

int FaultableSetXattr(int fd, const char* name, const void* value, size_t size) {
    int after;
    if (ShouldFail(kFaultXattr, &after)) return -1;
    const int r = ::fsetxattr(fd, name, value, size, 0);
    AfterCall(after);
    return r;
}

// The read is passed as a callable so any form of xattr read can be counted under one step.
ssize_t FaultableReadXattr(const std::function<ssize_t()>& read) {
    int after;
    if (ShouldFail(kFaultXattrRead, &after)) return -1;
    const ssize_t n = read();
    AfterCall(after);
    return n;
}

int FaultableOpenFolder(int dir, const char* name, int flags) {
    int after;
    if (ShouldFail(kFaultFolderOpen, &after)) return -1;
    const int fd = ::openat(dir, name, flags);
    AfterCall(after);
    return fd;
}

}  // namespace orm
