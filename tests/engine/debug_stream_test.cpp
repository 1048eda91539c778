/*
 * Checks how text written to std::cout, std::cerr and debug_ostream is split into pieces for the
 * debug output sink: a flush sends what is pending as one piece, and pending text goes out when a
 * stream or thread ends. Several threads writing at once must each arrive in whole pieces.
 * CapturePieces installs a sink that appends each piece to a vector for the length of a test. It
 * also restores the standard stream buffers that SetUpDebugOutputStreams replaces. The last test
 * sets no sink and sends descriptor 2 to a file to see where the text lands.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/debug_stream.h"
#include "tests/engine/file_test_util.h"

namespace {

// Record is a plain function pointer with no context, so it reaches the current vector through
// this global; the pointer is null outside a capture.
std::vector<std::string>* g_pieces = nullptr;

void Record(const char* text, size_t length) { g_pieces->emplace_back(text, length); }

// Collects the pieces sent to the debug output while it lives, and gives the
// standard streams their buffers back afterwards.
struct CapturePieces {
    std::vector<std::string> pieces;
    // Both buffers are saved when the capture is built, before the test calls
    // SetUpDebugOutputStreams.
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    CapturePieces() {
        g_pieces = &pieces;
        orm::SetDebugOutputSink(Record);
    }
    ~CapturePieces() {
        // The sink is cleared before the pointer is nulled, so Record is never called with no
        // vector.
        orm::SetDebugOutputSink(nullptr);
        g_pieces = nullptr;
        std::cout.rdbuf(out);
        std::cerr.rdbuf(err);
    }
};

}  // namespace

TEST(DebugStream, FlushSendsWhatWasCollectedAsOnePiece) {
    CapturePieces capture;
    SetUpDebugOutputStreams();
    std::cout << "line " << 1 << "\n";
    EXPECT_TRUE(capture.pieces.empty());  // a line break is no flush
    std::cout << "more";
    std::cout.flush();
    ASSERT_EQ(capture.pieces.size(), 1u);
    EXPECT_EQ(capture.pieces[0], "line 1\nmore");

    // std::endl writes a newline and flushes, so it sends a piece of just "\n".
    std::cout << std::endl;
    ASSERT_EQ(capture.pieces.size(), 2u);
    EXPECT_EQ(capture.pieces[1], "\n");

    std::cerr << "err " << 2;  // standard error flushes after every operation
    ASSERT_EQ(capture.pieces.size(), 4u);
    EXPECT_EQ(capture.pieces[2], "err ");
    // Each insertion is its own piece, because std::cerr is unit-buffered.
    EXPECT_EQ(capture.pieces[3], "2");
    std::cout.flush();
    EXPECT_EQ(capture.pieces.size(), 4u);  // nothing pending, nothing sent
}

TEST(DebugStream, PendingTextIsSentWhenTheStreamOrTheThreadEnds) {
    CapturePieces capture;
    {
        debug_ostream stream;
        stream << "left " << "behind";
        EXPECT_TRUE(capture.pieces.empty());
    }
    ASSERT_EQ(capture.pieces.size(), 1u);
    EXPECT_EQ(capture.pieces[0], "left behind");

    debug_ostream stream;
    // The stream outlives the thread, yet the text has arrived by the join, so it is sent when the
    // writing thread ends.
    std::thread([&] { stream << "from a thread that never flushed"; }).join();
    ASSERT_EQ(capture.pieces.size(), 2u);
    EXPECT_EQ(capture.pieces[1], "from a thread that never flushed");
}

TEST(DebugStream, EightThreadsArriveInWholePieces) {
    constexpr int kThreads = 8;
    constexpr int kPieces = 400;
    // Each piece is unique for its (t, i) pair and carries filler of 20 to 109 copies of one
    // letter. For example, t = 2 and i = 3 gives (21 + 2) % 90 + 20 = 43 copies of 'c'.
    auto piece = [](int t, int i) {
        return "<" + std::to_string(t) + ":" + std::to_string(i) + ":" +
               std::string(static_cast<size_t>(20 + (i * 7 + t) % 90), static_cast<char>('a' + t)) + ">\n";
    };
    std::vector<std::string> expected;
    CapturePieces capture;
    SetUpDebugOutputStreams();
    {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([t, &piece] {
                for (int i = 0; i < kPieces; ++i) {
                    const std::string p = piece(t, i);
                    // Several output operations make up one piece.
                    std::cout << p.substr(0, 3) << p.substr(3, 5) << p.substr(8) << std::flush;
                    // Every 50th piece also goes to std::cerr, which is 8 extra pieces per thread,
                    // so 8 * 408 = 3264 pieces are expected in all.
                    if (i % 50 == 0) std::cerr << p;  // one operation, one piece
                }
            });
        }
        for (std::thread& th : threads) th.join();
    }
    for (int t = 0; t < kThreads; ++t)
        for (int i = 0; i < kPieces; ++i) {
            expected.push_back(piece(t, i));
            if (i % 50 == 0) expected.push_back(piece(t, i));
        }
    std::vector<std::string> got = capture.pieces;
    // Threads interleave in no fixed order, so both lists are sorted before they are compared.
    std::sort(got.begin(), got.end());
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(got.size(), expected.size());
    EXPECT_TRUE(got == expected);
}

TEST(DebugStream, GoesToStandardError) {
    std::streambuf* out = std::cout.rdbuf();
    std::streambuf* err = std::cerr.rdbuf();
    const filetest::TempDir dir;
    const std::string path = dir / "debug_stream_stderr.txt";
    // Pending C stdio output is flushed before descriptor 2 is swapped, so it does not land in the
    // file.
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    dup2(fileno(file), 2);
    // Called after every change to descriptor 2, here and after the restore below.
    orm::DebugOutputsChanged();
    SetUpDebugOutputStreams();
    std::cout << "to the debugger " << 42 << std::endl;
    std::cerr << "and errors\n";
    dup2(saved, 2);
    close(saved);
    orm::DebugOutputsChanged();
    std::fclose(file);
    std::cout.rdbuf(out);
    std::cerr.rdbuf(err);
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    // Text from both streams reaches the file on descriptor 2, in the order it was written.
    EXPECT_EQ(text.str(), "to the debugger 42\nand errors\n");
}
