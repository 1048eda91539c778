#include "engine/core/debug_stream.h"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <iostream>
#include <mutex>
#include <string>
#include <unordered_set>
#include <vector>

namespace {

// Guards the output and the set of live buffers. Never destroyed: threads may
// still end (and hand on their last text) while statics are torn down.
std::mutex& OutputLock() {
    static std::mutex* lock = new std::mutex();
    return *lock;
}
std::unordered_set<u64>& LiveBuffers() {
    static auto* live = new std::unordered_set<u64>();
    return *live;
}
std::atomic<u64> g_nextBufferId{1};
orm::DebugOutputSink_t g_sink = nullptr;  // changed and used under OutputLock

// Whether standard output is the file the debug output writes to: not yet
// decided, apart, or one file. Decided and undone under OutputLock, read
// without it.
enum : int { kOutputsUndecided, kOutputsApart, kOutputsOneFile };
std::atomic<int> g_outputs{kOutputsUndecided};

int DecideOutputsLocked() {
    if (g_sink) return kOutputsApart;
    struct stat errors, out;
    return ::fstat(2, &errors) == 0 && ::fstat(1, &out) == 0 && errors.st_dev == out.st_dev &&
                   errors.st_ino == out.st_ino
               ? kOutputsOneFile
               : kOutputsApart;
}

void WriteLocked(const char* text, size_t length) {
    if (g_sink) {
        g_sink(text, length);
        return;
    }
    while (length > 0) {
        ssize_t n = ::write(2, text, length);
        if (n < 0) {
            if (errno == EINTR) continue;
            return;  // nowhere to report it
        }
        text += n;
        length -= static_cast<size_t>(n);
    }
}

// The text one thread has collected for each buffer it wrote to.
struct ThreadText_s {
    struct Entry {
        u64 owner;
        std::string text;
    };
    std::vector<Entry> entries;

    std::string& For(u64 owner) {
        for (Entry& e : entries)
            if (e.owner == owner) return e.text;
        entries.push_back({owner, {}});
        return entries.back().text;
    }
    void Send(u64 owner) {
        for (Entry& e : entries) {
            if (e.owner != owner || e.text.empty()) continue;
            {
                std::lock_guard<std::mutex> guard(OutputLock());
                if (LiveBuffers().count(owner)) WriteLocked(e.text.data(), e.text.size());
            }
            e.text.clear();
        }
    }
    void SendAll() {
        for (Entry& e : entries) Send(e.owner);
    }
};

// The calling thread's text, made on first use. Null once the thread's own
// teardown has run (the text left then was sent), so late writers go straight
// to the output.
thread_local ThreadText_s* t_text = nullptr;
thread_local bool t_textGone = false;

struct ThreadTextOwner_s {
    ~ThreadTextOwner_s() {
        if (t_text) {
            t_text->SendAll();
            delete t_text;
            t_text = nullptr;
        }
        t_textGone = true;
    }
};

ThreadText_s* ThisThreadText() {
    if (t_textGone) return nullptr;
    if (!t_text) {
        thread_local ThreadTextOwner_s owner;
        (void)owner;
        t_text = new ThreadText_s();
    }
    return t_text;
}

}  // namespace

namespace orm {
void WriteDebugOutput(const char* text, size_t length) {
    std::lock_guard<std::mutex> guard(OutputLock());
    WriteLocked(text, length);
}

void SetDebugOutputSink(DebugOutputSink_t sink) {
    std::lock_guard<std::mutex> guard(OutputLock());
    g_sink = sink;
    g_outputs.store(kOutputsUndecided, std::memory_order_relaxed);
}

bool DebugOutputReachesStandardOutput() {
    int outputs = g_outputs.load(std::memory_order_relaxed);
    if (outputs == kOutputsUndecided) {
        std::lock_guard<std::mutex> guard(OutputLock());
        outputs = DecideOutputsLocked();
        g_outputs.store(outputs, std::memory_order_relaxed);
    }
    return outputs == kOutputsOneFile;
}

void DebugOutputsChanged() {
    std::lock_guard<std::mutex> guard(OutputLock());
    g_outputs.store(kOutputsUndecided, std::memory_order_relaxed);
}
}  // namespace orm

debug_stringbuf::debug_stringbuf() : std::stringbuf(std::ios_base::out), m_id(g_nextBufferId.fetch_add(1)) {
    setp(nullptr, nullptr);  // every character comes through overflow or xsputn
    std::lock_guard<std::mutex> guard(OutputLock());
    LiveBuffers().insert(m_id);
}

debug_stringbuf::~debug_stringbuf() {
    sync();
    std::lock_guard<std::mutex> guard(OutputLock());
    LiveBuffers().erase(m_id);
}

int debug_stringbuf::sync() {
    if (ThreadText_s* text = ThisThreadText()) text->Send(m_id);
    return 0;
}

debug_stringbuf::int_type debug_stringbuf::overflow(int_type c) {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    const char ch = traits_type::to_char_type(c);
    if (ThreadText_s* text = ThisThreadText())
        text->For(m_id).push_back(ch);
    else
        orm::WriteDebugOutput(&ch, 1);
    return c;
}

std::streamsize debug_stringbuf::xsputn(const char* s, std::streamsize n) {
    if (n <= 0) return 0;
    if (ThreadText_s* text = ThisThreadText())
        text->For(m_id).append(s, static_cast<size_t>(n));
    else
        orm::WriteDebugOutput(s, static_cast<size_t>(n));
    return n;
}

namespace {

debug_ostream* g_debugStream = nullptr;
std::streambuf* g_savedOut = nullptr;
std::streambuf* g_savedErr = nullptr;

void DestroyDebugStream() {
    if (!g_debugStream) return;
    // The standard streams are flushed after this at exit; they must not reach
    // a buffer that is gone.
    if (std::cout.rdbuf() == g_debugStream->buffer()) std::cout.rdbuf(g_savedOut);
    if (std::cerr.rdbuf() == g_debugStream->buffer()) std::cerr.rdbuf(g_savedErr);
    delete g_debugStream;
    g_debugStream = nullptr;
}

}  // namespace

void SetUpDebugOutputStreams() {
    static std::ios_base::Init streamsReady;
    if (!g_debugStream) {
        g_debugStream = new debug_ostream();
        g_savedOut = std::cout.rdbuf();
        g_savedErr = std::cerr.rdbuf();
        std::atexit(DestroyDebugStream);
    }
    std::cout.rdbuf(g_debugStream->buffer());
    std::cerr.rdbuf(g_debugStream->buffer());
}
