// The null device's view of effect draws: the device draw lines since the last
// look, and the vertices a standard format's shared spec last handed over.
#pragma once
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "engine/gfx/null/null_device.h"
#include "lib/tyx/vertex_array_spec.h"
#include "tests/common/reference_values.h"
#include "tests/tyx/null_device_fixture.h"

namespace effectstest {

class EffectsFixture : public tyxtest::NullDeviceFixture {
protected:
    void SetUp() override {
        NullDeviceFixture::SetUp();
        BeginFrame(64, 64);
    }
    // "DrawIndexed ..." lines since the last call.
    std::vector<std::string> TakeDraws() {
        std::vector<std::string> draws;
        for (const std::string& line : Log())
            if (line.rfind("DrawIndexed", 0) == 0) draws.push_back(line);
        Log().clear();
        return draws;
    }
    // The first `count` vertices of `Floats` floats each last drawn in `format`.
    std::vector<float> LastVertices(int format, size_t count, size_t floatsPerVertex) {
        common::StrongHandle<tyx::VertexArraySpec> spec = tyx::GetStandardVertexArraySpec(format);
        auto* buffer = static_cast<orm::NullBuffer_c*>(spec->GetDynamicBuffer());
        std::vector<float> out(count * floatsPerVertex);
        if (!buffer || buffer->GetBytes().size() < out.size() * 4) return {};
        std::memcpy(out.data(), buffer->GetBytes().data(), out.size() * 4);
        return out;
    }
};

// The reference lines of effects_reference.py, by name.
inline std::map<std::string, std::vector<float>> ReferenceValues() {
    return refvalues::Read<float>(TEST_SOURCE_DIR "/tests/game/effects/effects_reference.py");
}

}  // namespace effectstest
