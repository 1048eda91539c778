#include "engine/file/file_faults.h"

#include <signal.h>
#include <stdio.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace orm {
namespace {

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

void ArmFromEnvironment() {
    static std::once_flag once;
    std::call_once(once, [] {
        const char* text = std::getenv("MARROW_FILE_FAULT");
        if (text && *text && !SetFileFaultFromText(text))
            std::fprintf(stderr, "MARROW_FILE_FAULT: cannot read '%s'\n", text);
    });
}

void UpdateArmed(Faults_s& f) {
    bool any = false;
    for (const Fault_s& s : f.steps) any = any || s.nth > 0;
    f.armed.store(any, std::memory_order_release);
}

// True (errno set) when this call of the step is to fail.
bool ShouldFail(FileFaultStep_e step) {
    ArmFromEnvironment();
    Faults_s& f = Faults();
    if (!f.armed.load(std::memory_order_acquire)) return false;
    std::lock_guard<std::mutex> guard(f.lock);
    Fault_s& s = f.steps[step];
    const int call = ++s.calls;
    if (s.nth <= 0 || call < s.nth || (call > s.nth && !s.fromThenOn)) return false;
    if (s.error == kFaultKill) {
        ::raise(SIGKILL);
        ::_exit(137);  // not reached
    }
    if (s.error == kFaultStop) {
        std::fprintf(stderr, "MARROW_FILE_FAULT: stopped\n");
        std::fflush(stderr);
        ::raise(SIGSTOP);
        return false;  // continued: the call goes on
    }
    errno = s.error;
    return true;
}

}  // namespace

void SetFileFault(FileFaultStep_e step, int nth, int error, bool fromThenOn) {
    ArmFromEnvironment();  // an explicit arming wins over the environment
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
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
    const int fields = std::sscanf(text, "%15[a-z]:%d:%15[A-Z]:%15s", step, &nth, error, rest);
    if (fields < 3 || nth < 1) return false;
    FileFaultStep_e which;
    if (std::strcmp(step, "write") == 0)
        which = kFaultWrite;
    else if (std::strcmp(step, "sync") == 0)
        which = kFaultSync;
    else if (std::strcmp(step, "rename") == 0)
        which = kFaultRename;
    else
        return false;
    int code;
    if (std::strcmp(error, "ENOSPC") == 0)
        code = ENOSPC;
    else if (std::strcmp(error, "EIO") == 0)
        code = EIO;
    else if (std::strcmp(error, "EDQUOT") == 0)
        code = EDQUOT;
    else if (std::strcmp(error, "KILL") == 0)
        code = kFaultKill;
    else if (std::strcmp(error, "STOP") == 0)
        code = kFaultStop;
    else
        return false;
    if (fields == 4 && std::strcmp(rest, "all") != 0) return false;
    Faults_s& f = Faults();
    std::lock_guard<std::mutex> guard(f.lock);
    f.steps[which] = Fault_s{nth, code, fields == 4, 0};
    UpdateArmed(f);
    return true;
}

ssize_t FaultableWrite(int fd, const void* bytes, size_t count) {
    if (ShouldFail(kFaultWrite)) return -1;
    return ::write(fd, bytes, count);
}

int FaultableSync(int fd) {
    if (ShouldFail(kFaultSync)) return -1;
    return ::fsync(fd);
}

int FaultableRename(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if (ShouldFail(kFaultRename)) return -1;
    return flags ? ::renameat2(fromDir, from, toDir, to, flags) : ::renameat(fromDir, from, toDir, to);
}

}  // namespace orm
