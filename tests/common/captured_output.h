// Standard output caught into a file while a check runs, as GoogleTest's
// CaptureStdout does. The debug output is told that standard output is another
// file now, and again when it is put back: DebugPrintf decides only then
// whether standard output is the file standard error is (where it is, a line
// is written there once).
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "engine/core/debug_stream.h"

namespace capturedoutput {

inline void CaptureStdout() {
    testing::internal::CaptureStdout();
    orm::DebugOutputsChanged();
}

inline std::string GetCapturedStdout() {
    std::string text = testing::internal::GetCapturedStdout();
    orm::DebugOutputsChanged();
    return text;
}

inline void CaptureStderr() {
    testing::internal::CaptureStderr();
    orm::DebugOutputsChanged();
}

inline std::string GetCapturedStderr() {
    std::string text = testing::internal::GetCapturedStderr();
    orm::DebugOutputsChanged();
    return text;
}

}  // namespace capturedoutput
