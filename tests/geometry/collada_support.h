// Helpers of the Collada importer tests: the engine (for the mount manager),
// the console lines the importer prints, and the fixture paths.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "lib/varrow_display/collada_importer.h"
#include "tests/common/test_tools.h"

namespace collada_test {

// The console lines printed with the tag "COLLADA" while it lives, texts
// only, and the whole piece of the last one.
class ConsoleLines {
public:
    ConsoleLines() {
        if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
        Current() = this;
        orm::SetDebugOutputSink(&Sink);
    }
    ~ConsoleLines() {
        orm::SetDebugOutputSink(nullptr);
        Current() = nullptr;
    }
    std::vector<std::string> lines;
    std::string lastPiece;

private:
    static ConsoleLines*& Current() {
        static ConsoleLines* current = nullptr;
        return current;
    }
    static void Sink(const char* text, size_t length) {
        const std::string piece(text, length);
        const size_t tag = piece.find("[COLLADA] ");
        if (tag == std::string::npos || !Current()) return;
        Current()->lines.push_back(piece.substr(tag + 10));
        Current()->lastPiece = piece;
    }
};

// A host file as the importer's paths name it.
inline std::string HostPath(const std::string& path) { return "/raw/" + path; }
inline std::string Fixture(const std::string& name) {
    return HostPath(std::string(TEST_SOURCE_DIR) + "/tests/geometry/data/collada/" + name);
}
inline std::string AssimpModel(const std::string& name) {
    return HostPath("/usr/share/assimp/models/Collada/" + name);
}
// A test that loads AssimpModel files checks first that they are installed.
#define REQUIRE_ASSIMP_MODELS() REQUIRE_TEST_TOOLS(::testtools::ColladaModels())

}  // namespace collada_test
