// Threads, their names and priorities, and the lock and wait primitives.
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/critical_section.h"
#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"
#include "engine/core/semaphore.h"
#include "engine/core/spin_lock.h"
#include "engine/core/thread.h"
#include "tests/common/captured_output.h"

namespace {

// Reads the kernel's name for one thread of this process from procfs; Linux keeps at most 15 bytes
// of it.
std::string ReadComm(int tid) {
    std::ifstream in("/proc/self/task/" + std::to_string(tid) + "/comm");
    std::string name;
    std::getline(in, name);
    return name;
}

// Carries what ProbeEntry sees on the new thread back to the test, which reads it only after the
// join.
struct NameProbe {
    std::string recordName;
    std::string systemName;
    int nice = 0;
};

// Runs as the thread entry and records the engine's name, the system name and the thread's nice
// value. errno is cleared because getpriority can legitimately return -1. The fixed result 77
// shows that JoinThread hands back the entry's return value.
u32 ProbeEntry(void* arg) {
    auto* probe = static_cast<NameProbe*>(arg);
    probe->recordName = orm::GetThreadName();
    probe->systemName = ReadComm(orm::GetCurrentThreadId());
    errno = 0;
    probe->nice = getpriority(PRIO_PROCESS, static_cast<id_t>(orm::GetCurrentThreadId()));
    return 77;
}

TEST(Threads, NamesKeepFullTextInRecordAndFifteenBytesInSystem) {
    struct Case {
        const char* name;
        const char* system;
    } cases[] = {
        {"zlib", "zlib"},
        {"AudioStreamingThread", "AudioStreamingT"},
        {"JobManagerWorker1", "JobManagerWork1"},
        {"JobManagerWorker12", "JobManagerWor12"},
        {"NetworkUpdateThread", "NetworkUpdateTh"},
    };
    // System names are cut to 15 bytes, and a name ending in digits keeps them by cutting before
    // them: "JobManagerWorker12" becomes 13 letters plus "12".
    for (const Case& c : cases) {
        NameProbe probe;
        orm::ThreadHandle_t handle = orm::CreateNamedThread(c.name, ProbeEntry, &probe, 0, orm::kThreadPriorityNormal, 0);
        ASSERT_NE(handle, nullptr);
        EXPECT_EQ(orm::JoinThread(handle), 77u);
        orm::Thread_c::CloseHandle(handle);
        EXPECT_EQ(probe.recordName, c.name);
        EXPECT_EQ(probe.systemName, c.system);
        EXPECT_LE(probe.systemName.size(), 15u);
    }
}

TEST(Threads, PriorityTableMapsToNiceValues) {
    errno = 0;
    // The process's own nice value is the base the priority table adds to.
    const int base = getpriority(PRIO_PROCESS, static_cast<id_t>(getpid()));
    ASSERT_EQ(errno, 0);
    // Lowering is always allowed: idle is the weakest nice value.
    NameProbe idle;
    // Idle maps to base + 19, capped at 19, the weakest nice value.
    orm::ThreadHandle_t handle = orm::CreateThreadWithPriority(ProbeEntry, &idle, 0x10000, orm::kThreadPriorityIdle);
    ASSERT_NE(handle, nullptr);
    orm::JoinThread(handle);
    orm::Thread_c::CloseHandle(handle);
    EXPECT_EQ(idle.nice, std::min(19, base + 19));
    EXPECT_EQ(idle.recordName, "");  // unnamed threads keep no name

    NameProbe below;
    // Below normal adds 5 to the base, capped the same way.
    handle = orm::CreateThreadWithPriority(ProbeEntry, &below, 0, orm::kThreadPriorityBelowNormal);
    orm::JoinThread(handle);
    orm::Thread_c::CloseHandle(handle);
    EXPECT_EQ(below.nice, std::min(19, base + 5));

    // A raise may be refused without privileges: the thread runs regardless.
    NameProbe critical;
    handle = orm::CreateNamedThread("critical", ProbeEntry, &critical, 0, orm::kThreadPriorityTimeCritical, 0);
    ASSERT_NE(handle, nullptr);
    EXPECT_EQ(orm::JoinThread(handle), 77u);
    EXPECT_EQ(orm::JoinThread(handle), 77u);  // a second join is harmless
    orm::Thread_c::CloseHandle(handle);
    // Granted or refused, the raise never leaves the thread weaker than the process.
    EXPECT_LE(critical.nice, base);
}

// Reports 1 only if the thread may run on processor 0 and nothing else.
u32 AffinityEntry(void* arg) {
    cpu_set_t set;
    CPU_ZERO(&set);
    sched_getaffinity(0, sizeof(set), &set);
    *static_cast<int*>(arg) = CPU_COUNT(&set) == 1 && CPU_ISSET(0, &set) ? 1 : 0;
    return 0;
}

TEST(Threads, AffinityMaskRestrictsTheThread) {
    cpu_set_t set;
    CPU_ZERO(&set);
    ASSERT_EQ(sched_getaffinity(0, sizeof(set), &set), 0);
    // The mask below asks for processor 0, so the test needs it.
    if (!CPU_ISSET(0, &set)) GTEST_SKIP() << "processor 0 is not available to this process";
    int onlyZero = -1;
    // The last argument, 1, is the affinity mask with only processor 0 set.
    orm::ThreadHandle_t handle = orm::CreateNamedThread("pinned", AffinityEntry, &onlyZero, 0, 3, 1);
    orm::JoinThread(handle);
    orm::Thread_c::CloseHandle(handle);
    EXPECT_EQ(onlyZero, 1);
    // GetProcessorCount matches the number of processors in this process's affinity set.
    EXPECT_EQ(orm::GetProcessorCount(), CPU_COUNT(&set));
}

TEST(Threads, NullEntryGivesNoThread) {
    // A null entry creates nothing, and joining or closing a null handle does nothing.
    EXPECT_EQ(orm::CreateNamedThread("none", nullptr, nullptr, 0, 3, 0), nullptr);
    orm::JoinThread(nullptr);
    orm::Thread_c::CloseHandle(nullptr);
}

// ---- semaphores and events ----------------------------------------------------

std::vector<std::string>* g_printed = nullptr;
// The sink is a plain function, so its state lives in globals: the capture vector, the semaphore
// to signal and the line count that triggers it. A count of 0 never matches after a push, so 0
// turns the signal off.
orm::Semaphore_c* g_releaseAfterWarnings = nullptr;
size_t g_warningsBeforeRelease = 0;

// Signals from inside the sink, so on the thread that is printing the warning.
void CaptureDebugText(const char* text, size_t length) {
    g_printed->push_back(std::string(text, length));
    if (g_printed->size() == g_warningsBeforeRelease) g_releaseAfterWarnings->Signal();
}

TEST(Semaphore, WaitWarnsAfterEveryTimedOutStepWithRoundedSeconds) {
    // The hook releases the semaphore after the third warning; steps of 300 ms
    // give totals of 300, 600 and 900 ms.
    orm::Semaphore_c semaphore(0);
    std::vector<std::string> printed;
    g_printed = &printed;
    g_releaseAfterWarnings = &semaphore;
    g_warningsBeforeRelease = 3;
    orm::SetDebugOutputSink(CaptureDebugText);
    // Each 300 ms step that times out prints the total rounded to whole seconds: 0.3 to 0, 0.6 and
    // 0.9 to 1. The third warning signals, so the next step takes the count and Wait returns.
    semaphore.Wait(300);
    orm::SetDebugOutputSink(nullptr);
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], "Warning, blocked on semaphore for 0 seconds\n");
    EXPECT_EQ(printed[1], "Warning, blocked on semaphore for 1 seconds\n");
    EXPECT_EQ(printed[2], "Warning, blocked on semaphore for 1 seconds\n");
    // Wait consumed the signal, leaving the count at 0.
    EXPECT_EQ(semaphore.GetCount(), 0);
}

TEST(Semaphore, CountsUpToItsMaximum) {
    orm::Semaphore_c semaphore;
    // Create rejects counts below 0 or above kMaxCount, and may be called again to reset the
    // count.
    EXPECT_FALSE(semaphore.Create(-1));
    EXPECT_FALSE(semaphore.Create(orm::Semaphore_c::kMaxCount + 1));
    ASSERT_TRUE(semaphore.Create(orm::Semaphore_c::kMaxCount - 1));
    EXPECT_TRUE(semaphore.Signal());
    EXPECT_FALSE(semaphore.Signal());  // at 0x7FFF: refused, count unchanged
    EXPECT_EQ(semaphore.GetCount(), 0x7FFF);
    ASSERT_TRUE(semaphore.Create(1));
    // One unit is available, so the first TryWait takes it and the later ones fail even with a
    // timeout.
    EXPECT_TRUE(semaphore.TryWait(0));
    EXPECT_FALSE(semaphore.TryWait(0));
    EXPECT_FALSE(semaphore.TryWait(5));
}

TEST(Semaphore, SignalFromAnotherThreadWakesWaiter) {
    orm::Semaphore_c semaphore(0);
    std::atomic<int> stage{0};
    std::thread waiter([&] {
        semaphore.Wait(orm::kWaitInfinite);
        stage = 1;
    });
    // The waiter may block before or after this Signal; either order must let it through.
    semaphore.Signal();
    waiter.join();
    EXPECT_EQ(stage.load(), 1);
}

TEST(Event, ManualResetStaysSetUntilReset) {
    orm::Event_c event(false);
    EXPECT_FALSE(event.Wait(0));
    std::thread setter([&] { event.Set(); });
    EXPECT_TRUE(event.Wait(orm::kWaitInfinite));
    setter.join();
    EXPECT_TRUE(event.Wait(0));  // still set: every waiter passes
    EXPECT_TRUE(event.Wait(0));
    event.Reset();
    // After Reset a short wait times out.
    EXPECT_FALSE(event.Wait(1));
    EXPECT_TRUE(orm::Event_c(true).Wait(0));
}

// ---- locks --------------------------------------------------------------------

TEST(SpinLock, ExcludesOtherThreads) {
    orm::SpinLock_c lock;
    long counter = 0;  // plain on purpose: only the lock protects it
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < 50000; ++i) {
                orm::SpinLockGuard_c guard(lock);
                ++counter;
            }
        });
    for (auto& t : threads) t.join();
    // 4 threads of 50000 increments each; any lost update would leave fewer than 200000.
    EXPECT_EQ(counter, 200000);
    EXPECT_FALSE(lock.IsLocked());
    EXPECT_TRUE(lock.TryLock());
    // A held spin lock refuses a second TryLock, even from the thread holding it.
    EXPECT_FALSE(lock.TryLock());
    lock.Unlock();
}

TEST(CriticalSection, ScopedLockUnlocksOnceAndIsRecursive) {
    orm::CriticalSection_c cs;
    {
        orm::ScopedLock_c outer(cs);
        orm::ScopedLock_c inner(&cs);  // recursive on the same thread
        // Each guard tracks its own hold, so the repeated Unlock does nothing and outer's hold
        // stays.
        inner.Unlock();
        inner.Unlock();  // leaves only once
        EXPECT_FALSE(inner.IsHeld());
        bool otherGotIt = true;
        std::thread([&] { otherGotIt = cs.TryEnter(); }).join();
        EXPECT_FALSE(otherGotIt);  // still held once by `outer`
    }
    bool otherGotIt = false;
    // Both guards have ended, so the section is free; the other thread leaves it again so it is
    // not left held.
    std::thread([&] {
        otherGotIt = cs.TryEnter();
        if (otherGotIt) cs.Leave();
    }).join();
    EXPECT_TRUE(otherGotIt);
    orm::ScopedLock_c none(nullptr);  // no section: nothing to do
    EXPECT_FALSE(none.IsHeld());
}

// ---- clocks --------------------------------------------------------------------

TEST(Clock, CountersAndCalendar) {
    // The counter ticks in nanoseconds, so 2000 microseconds is at least 2,000,000 ticks.
    EXPECT_EQ(orm::GetPerformanceFrequency(), 1000000000u);
    const u64 a = orm::GetPerformanceCounter();
    orm::SleepMicroseconds(2000);
    const u64 b = orm::GetPerformanceCounter();
    EXPECT_GE(b - a, 2000000u);  // slept at least 2 whole ms
    orm::SleepMicroseconds(999);  // only yields

    const i64 unixTime = orm::GetUnixTime();
    // Up to 2 seconds may pass between the two clock reads.
    EXPECT_LE(std::abs(unixTime - static_cast<i64>(time(nullptr))), 2);
    orm::DateTime_c now{};
    orm::GetLocalDateTime(&now);
    EXPECT_GE(now.year, 2020);
    EXPECT_GE(now.month, 1);
    EXPECT_LE(now.month, 12);
    EXPECT_GE(now.day, 1);
    EXPECT_LE(now.day, 31);
    EXPECT_LE(now.hour, 23);
    EXPECT_LE(now.second, 60);
    // Microseconds are whole milliseconds, so the local time has millisecond resolution.
    EXPECT_EQ(now.microseconds % 1000, 0);
    EXPECT_LT(now.microseconds, 1000000);
}

// A longer text is shortened in its middle, keeping its end and line break.
TEST(DebugPrintf, FormatsIntoAtMost4096Bytes) {
    std::vector<std::string> printed;
    g_printed = &printed;
    g_warningsBeforeRelease = 0;
    orm::SetDebugOutputSink(CaptureDebugText);
    capturedoutput::CaptureStdout();
    const std::string longText(5000, 'x');
    DebugPrintf("%s=%d\n", "value", 42);
    // The full text is 5000 x's plus ": the reason\n", 5013 bytes.
    DebugPrintf("%s: the reason\n", longText.c_str());
    const std::string out = capturedoutput::GetCapturedStdout();
    orm::SetDebugOutputSink(nullptr);
    ASSERT_EQ(printed.size(), 2u);
    EXPECT_EQ(printed[0], "value=42\n");
    const std::string& cut = printed[1];
    EXPECT_LE(cut.size(), 4095u);
    EXPECT_GT(cut.size(), 4000u);
    EXPECT_EQ(cut.rfind("xxx", 0), 0u);
    // The joint names the bytes it stands for: 5,013 in all.
    const std::string joint = "xxx...[" + std::to_string(5013 - (cut.size() - 26)) + " bytes left out]...xxx";
    EXPECT_NE(cut.find(joint), std::string::npos) << cut;
    EXPECT_EQ(cut.substr(cut.size() - 16), "xxx: the reason\n");
    // With a sink set, standard output still gets the same text.
    EXPECT_EQ(out, "value=42\n" + cut);
}

// A line lands once in a file that is both standard output and standard
// error, and in each of two files once: decided when the outputs were last
// said to change, and again when the sink changes.
TEST(DebugPrintf, WritesALineOnceWhereBothOutputsAreOneFile) {
    char folder[] = "/tmp/debug_printf_XXXXXX";
    // mkdtemp fills in the X's with a unique name and creates the folder.
    ASSERT_NE(::mkdtemp(folder), nullptr);
    const std::string both = std::string(folder) + "/both.txt", out = std::string(folder) + "/out.txt";
    auto read = [](const std::string& path) {
        std::ifstream in(path);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    // Flushing first keeps earlier buffered output out of the redirected files.
    std::fflush(stdout);
    // Copies of descriptors 1 and 2 let the test restore them at the end.
    const int savedOut = ::dup(1), savedErr = ::dup(2);
    FILE* bothFile = std::fopen(both.c_str(), "w");
    FILE* outFile = std::fopen(out.c_str(), "w");
    ASSERT_TRUE(bothFile && outFile);
    ::dup2(fileno(bothFile), 1);
    ::dup2(fileno(bothFile), 2);
    // Both descriptors now name one file, so each line must land there once.
    orm::DebugOutputsChanged();
    DebugPrintf("one file\n");
    DebugPrintf("still one file\n");
    ::dup2(fileno(outFile), 1);
    // Standard output now goes to out.txt while standard error stays on both.txt, so the line
    // lands once in each.
    orm::DebugOutputsChanged();
    DebugPrintf("two files\n");
    // Back to one file, but a sink takes the debug output: standard output
    // gets the line.
    ::dup2(fileno(bothFile), 1);
    orm::DebugOutputsChanged();
    std::vector<std::string> printed;
    g_printed = &printed;
    g_warningsBeforeRelease = 0;
    // With a sink set, the line goes to the sink and to standard output only.
    orm::SetDebugOutputSink(CaptureDebugText);
    DebugPrintf("sink\n");
    orm::SetDebugOutputSink(nullptr);
    DebugPrintf("one file again\n");
    // Flush before restoring descriptor 1 so buffered lines reach the files.
    std::fflush(stdout);
    ::dup2(savedOut, 1);
    ::dup2(savedErr, 2);
    ::close(savedOut);
    ::close(savedErr);
    // Checked once more so later tests see the restored outputs.
    orm::DebugOutputsChanged();
    std::fclose(bothFile);
    std::fclose(outFile);
    EXPECT_EQ(read(both), "one file\nstill one file\ntwo files\nsink\none file again\n");
    EXPECT_EQ(read(out), "two files\n");
    EXPECT_EQ(printed, std::vector<std::string>{"sink\n"});
    // Deletes the temporary folder with both files.
    std::filesystem::remove_all(folder);
}

}  // namespace
