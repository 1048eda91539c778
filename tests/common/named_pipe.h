// A named pipe where a reader expects a file. Opening a pipe for reading waits
// for a writer, so a reader that does not refuse it would block for ever; the
// test must not. CallsWithoutBlocking runs the reader on the calling thread
// while a watchdog waits for it; after a generous while the watchdog opens the
// pipe for writing and closes it again (as often as needed), which lets the
// reader go on with an empty file, and the call reports that the reader had to
// be released. A reader that refuses the pipe returns at once and is never
// released, however busy the machine is.
#pragma once
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

namespace namedpipe {

// Makes a pipe at path (replacing nothing); false when it cannot.
inline bool Make(const std::string& path) { return ::mkfifo(path.c_str(), 0600) == 0; }

// True when reader returned by itself; false when it had to be released.
inline bool CallsWithoutBlocking(const std::string& pipe, const std::function<void()>& reader,
                                 std::chrono::seconds patience = std::chrono::seconds(60)) {
    std::mutex lock;
    std::condition_variable changed;
    bool done = false;
    bool released = false;
    std::thread watchdog([&] {
        std::unique_lock<std::mutex> held(lock);
        if (changed.wait_for(held, patience, [&] { return done; })) return;
        released = true;
        while (!done) {
            held.unlock();
            const int fd = ::open(pipe.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);  // fails until a reader waits
            if (fd >= 0) ::close(fd);
            held.lock();
            changed.wait_for(held, std::chrono::milliseconds(10), [&] { return done; });
        }
    });
    reader();
    {
        std::lock_guard<std::mutex> held(lock);
        done = true;
    }
    changed.notify_all();
    watchdog.join();
    return !released;
}

}  // namespace namedpipe
