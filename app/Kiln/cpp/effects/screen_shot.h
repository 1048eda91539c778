// Pictures of the game screen for saving: a rendered offscreen image drawn into
// a target of its own through a screen-curve mesh (the screen bent into an
// arc), read back and written as a JPEG file or into a byte streamer.
#pragma once
#include <vector>

#include "app/Kiln/cpp/effects/post_effects.h"
#include "engine/common/handle.h"

namespace plexa2d {
class GmOffscreen;
}
namespace varrow_misc {
class BinaryStreamer;
}

namespace kiln {

class ScreenShot : public common::StrongHandledObject<ScreenShot> {
public:
    // A width x height target (sides 1 to the largest offscreen edge) and a
    // curve of `segments` quads bent by `angle` radians.
    ScreenShot(i32 width, i32 height, f32 angle, i32 segments);
    ~ScreenShot() override;

    // Draws the source's colour texture bent into the target.
    void Capture(plexa2d::GmOffscreen* source);
    // The target as a JPEG: false when nothing was written (released, no
    // device, an encoder error, a file that cannot be made). A file is
    // written beside the path and renamed over it, so no half-written file is
    // left.
    bool SaveToFile(const char* path);
    bool SaveToBuffer(varrow_misc::BinaryStreamer* streamer);
    // The JPEG bytes of the target (empty after Release or on a failure).
    std::vector<u8> Encode();
    // Drops the curve's mesh, the curve, the read-back buffer and the target.
    void Release();

    plexa2d::GmOffscreen* GetTarget() const { return m_target.Get(); }
    PostEffectScreenCurve* GetCurve() const { return m_curve.Get(); }
    // The target's pixels as the read-back gives them (rows top first).
    bool ReadBack(std::vector<u8>* pixels);

private:
    common::StrongHandle<plexa2d::GmOffscreen> m_target;
    common::StrongHandle<tyx::VramBufferRef3> m_readBack;
    common::StrongHandle<PostEffectScreenCurve> m_curve;
};

}  // namespace kiln
