// The debug text stream: standard output and standard error collected per thread
// and handed on whole at every flush. Here the debugger's output is standard
// error (file descriptor 2).
#pragma once
#include <ostream>
#include <sstream>

#include "engine/core/types.h"

// Each thread collects its own text; a flush sends what the calling thread has
// collected in one piece, so text from several threads never interleaves inside
// a piece. Text a thread leaves unflushed is sent when the thread ends or the
// buffer is destroyed.
class debug_stringbuf : public std::stringbuf {
public:
    debug_stringbuf();
    ~debug_stringbuf() override;

protected:
    int sync() override;
    int_type overflow(int_type c) override;
    std::streamsize xsputn(const char* s, std::streamsize n) override;

private:
    u64 m_id;
};

class debug_ostream : public std::ostream {
public:
    debug_ostream() : std::ostream(&m_buffer) {}
    ~debug_ostream() override = default;
    debug_stringbuf* buffer() { return &m_buffer; }

private:
    debug_stringbuf m_buffer;
};

// Makes the program-wide debug stream on the first call (it is destroyed at
// exit, after giving the standard streams their own buffers back) and installs
// its buffer in std::cout and std::cerr.
void SetUpDebugOutputStreams();

namespace orm {
// Sends one piece of text to the debug output in a single write.
void WriteDebugOutput(const char* text, size_t length);
// Replaces where pieces go (a console window, a test); null: standard error.
// The sink is called with one piece at a time, never from two threads at once.
using DebugOutputSink_t = void (*)(const char* text, size_t length);
void SetDebugOutputSink(DebugOutputSink_t sink);
// Whether what the debug output writes lands in standard output's file: no
// sink is set, and standard error is that very file (one terminal, or 2>&1).
// Decided at the first call and kept (a line costs no look at the files)
// until the sink changes or DebugOutputsChanged is called.
bool DebugOutputReachesStandardOutput();
// To be called after pointing standard output or standard error at another
// file (dup2, freopen, a test's capture, and again when it is put back): the
// next line decides anew whether the two are one file.
void DebugOutputsChanged();
}  // namespace orm
