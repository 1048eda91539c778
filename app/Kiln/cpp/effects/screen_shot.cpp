/*
 * Makes a picture of a rendered offscreen for saving. The constructor builds three things: a
 * target of its own, a read-back buffer and a screen-curve mesh sized to that target. Capture
 * clears the target and draws the source's texture through the curve under an orthographic camera,
 * ReadBack pulls the target's pixels, and Encode turns them into JPEG bytes that SaveToFile and
 * SaveToBuffer pass on. After Release every entry point returns early, false or empty, because
 * each checks the target first.
 */
#include "app/Kiln/cpp/effects/screen_shot.h"

#include "app/Kiln/cpp/effects/jpeg_codec.h"
#include "engine/core/debug_stream.h"
#include "engine/core/matrix.h"
#include "engine/core/std_string.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/virtual_path.h"
#include "engine/gfx/gfx_device_context.h"
#include "lib/tyx/colour_read_back.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/save_helper.h"


namespace kiln {

ScreenShot::ScreenShot(i32 width, i32 height, f32 angle, i32 segments) {
    m_target = new plexa2d::GmOffscreen(width, height, 0, false, nullptr, false, true, false, false, "ScreenShot");
    m_readBack = m_target->surface.NewVramBufferRef(1);
    m_curve = new PostEffectScreenCurve();
    // The mesh is built in the target's pixel units, which is the range the orthographic camera in
    // Capture maps to the viewport.
    m_curve->GenerateVertices(static_cast<f32>(width), static_cast<f32>(height), angle, segments);
}

ScreenShot::~ScreenShot() { Release(); }

void ScreenShot::Release() {
    // Release also runs from the destructor after an explicit call; the null check and the reset
    // handles make the second run do nothing.
    if (m_curve) m_curve->Release();
    m_curve = nullptr;
    m_readBack = nullptr;
    m_target = nullptr;
}

void ScreenShot::Capture(plexa2d::GmOffscreen* source) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!m_target || !source || !wrap) return;
    m_target->Begin(false);
    // What the curve leaves uncovered is black, as in a target that was never
    // drawn to (device textures start out undefined).
    const f32* clear = wrap->GetClearColor();
    // The four values are copied before the clear colour is changed, so the restore below puts
    // back the caller's colour.
    const f32 saved[4] = {clear[0], clear[1], clear[2], clear[3]};
    wrap->SetClearColor(0, 0, 0, 0);
    wrap->Clear(orm::kClearColour);
    wrap->SetClearColor(saved[0], saved[1], saved[2], saved[3]);

    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0.0f, static_cast<f32>(m_target->width), 0.0f, static_cast<f32>(m_target->height), -1.0f,
                    1.0f);
    if (!wrap->PushCamera(ortho)) {
        // A full matrix stack: the picture keeps its cleared state.
        m_target->End();
        return;
    }

    tyx::SetTexturingEnabled(1.0f);
    tyx::DefaultShaderSet* set = wrap->GetDefaultShaderSet();
    common::StrongHandle<tyx::TextureObject> texture = source->GetTexture();
    // Without a default shader set the curve is still drawn, with whatever program is bound at the
    // time.
    if (set && set->GetTexturedFragment()) set->GetTexturedFragment()->Arg<0>().SetTexture(texture.Get());
    if (set) set->Begin();
    m_curve->Draw();
    if (set) set->End();
    tyx::SetTexturingEnabled(0.0f);

    // The camera pop and End undo the push and Begin in reverse order.
    wrap->PopCamera();
    m_target->End();
}

bool ScreenShot::ReadBack(std::vector<u8>* pixels) {
    if (!m_target || !tyx::GetGlWrap()) return false;
    m_target->Begin(false);
    const bool ok = tyx::ReadBackColourRegion(0, 0, m_target->width, m_target->height, m_readBack.Get(), pixels);
    m_target->End();
    return ok;
}

std::vector<u8> ScreenShot::Encode() {
    std::vector<u8> pixels, jpeg;
    if (!ReadBack(&pixels)) return jpeg;
    // Four bytes per pixel. For example, with 640 x 480 the stride is 2560, the last row starts at
    // byte 479 * 2560 = 1226240, and the negative stride walks up from there, one row at a time.
    const std::ptrdiff_t stride = std::ptrdiff_t(m_target->width) * 4;
    // The target holds the source upside down (the curve's outer arc, v = 1,
    // lies at the top): its last row read back is the picture's top.
    const u8* last = pixels.data() + std::ptrdiff_t(m_target->height - 1) * stride;
    EncodeJpeg(m_target->width, m_target->height, last, -stride, &jpeg);
    return jpeg;
}

bool ScreenShot::SaveToFile(const char* path) {
    if (!path || !m_target) return false;
    const std::string host = framework::MapPath(framework::StripDevicePrefix(path));
    const std::vector<u8> jpeg = Encode();
    std::string why = "no picture could be made of the target";
    // When Encode gives nothing, the write is skipped and the default reason is the one logged.
    if (!jpeg.empty() && varrow_misc::WriteFileReplacing(host, jpeg.data(), jpeg.size(), &why)) return true;
    const std::string line =
        "ScreenShot.SaveToFile: `" + orm::ShownInLine(orm::AbsoluteHostPath(host)) + "` not written: " + why + "\n";
    orm::WriteDebugOutput(line.data(), line.size());
    return false;
}

bool ScreenShot::SaveToBuffer(varrow_misc::BinaryStreamer* streamer) {
    if (!streamer || !m_target) return false;
    const std::vector<u8> jpeg = Encode();
    // The size check keeps the cast to u32 from cutting the length.
    return !jpeg.empty() && jpeg.size() <= 0xFFFFFFFFu &&
           streamer->Write(jpeg.data(), static_cast<u32>(jpeg.size()));
}

}  // namespace kiln
