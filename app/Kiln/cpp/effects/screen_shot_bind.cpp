#include "app/Kiln/cpp/effects/screen_shot_bind.h"

#include <string>

#include "app/Kiln/cpp/effects/jpeg_codec.h"
#include "app/Kiln/cpp/effects/screen_shot.h"
#include "engine/core/debug_printf.h"
#include "lib/tyx/offscreen_surface.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmThread.h"

namespace kiln {

common::StrongHandle<tyx::Texture2DObject> GenerateTextureFromFile(const char* path) {
    varrow_io::File file;
    if (!path || !file.Open(path, "rb")) return nullptr;
    DecodedJpeg picture;
    std::string error;
    if (!DecodeJpeg(file, plexa2d::MaxOffscreenEdge(), &picture, &error)) {
        DebugPrintf("GenerateTextureFromFile: %s: %s\n", path, error.c_str());
        return nullptr;
    }
    tyx::VramManagerHandle vram;
    return tyx::CreateTexture2D(tyx::GetDefaultVramManager(vram), picture.width, picture.height,
                                picture.texels.data(), 0, 1);
}

}  // namespace kiln

namespace {

using kiln::ScreenShot;

#define SELF_OR_FAIL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    ScreenShot* self = args.Self<ScreenShot>();       \
    if (!self) return GM_EXCEPTION

int gmNewScreenShot(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewScreenShot( width, height, angle, segments )"));
    const i32 w = varrow_misc::ArgWord(thread, 0), h = varrow_misc::ArgWord(thread, 1);
    const i32 edge = plexa2d::MaxOffscreenEdge();
    if (w <= 0 || h <= 0 || w > edge || h > edge) return args.Error("size %d x %d is out of range", w, h);
    common::StrongHandle<ScreenShot> shot(
        new ScreenShot(w, h, varrow_misc::ArgFloatBits(thread, 2), varrow_misc::ArgWord(thread, 3)));
    StrongWrapper<ScreenShot>::Push(thread, shot.Get());
    return GM_OK;
}

int gmScreenShotCapture(gmThread* thread) {
    SELF_OR_FAIL("Capture( offscreen )");
    plexa2d::GmOffscreen* source = nullptr;
    if (!args.Object(0, "offscreen", source)) return GM_EXCEPTION;
    self->Capture(source);
    return GM_OK;
}

int gmScreenShotSaveToFile(gmThread* thread) {
    SELF_OR_FAIL("SaveToFile( path )");
    const char* path = nullptr;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    self->SaveToFile(path);
    return GM_OK;
}

int gmScreenShotSaveToBuffer(gmThread* thread) {
    SELF_OR_FAIL("SaveToBuffer( streamer )");
    varrow_misc::BinaryStreamer* streamer = nullptr;
    if (!args.Object(0, "streamer", streamer)) return GM_EXCEPTION;
    self->SaveToBuffer(streamer);
    return GM_OK;
}

int gmScreenShotRelease(gmThread* thread) {
    SELF_OR_FAIL("Release()");
    self->Release();
    return GM_OK;
}

int gmScreenShotGenerateTextureFromFile(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("GenerateTextureFromFile( path )"));
    const char* path = nullptr;
    if (!args.String(0, "path", path)) return GM_EXCEPTION;
    common::StrongHandle<tyx::Texture2DObject> texture = kiln::GenerateTextureFromFile(path);
    if (texture)
        StrongWrapper<tyx::TextureObject>::Push(thread, texture.Get());
    else
        thread->PushNull();
    return GM_OK;
}

const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("Capture", gmScreenShotCapture),
    GM_BIND_METHOD_RECORD("SaveToFile", gmScreenShotSaveToFile),
    GM_BIND_METHOD_RECORD("SaveToBuffer", gmScreenShotSaveToBuffer),
    GM_BIND_METHOD_RECORD("Release", gmScreenShotRelease),
};
const gmBindingClass kClass{"ScreenShot", "K", kRecords, int(sizeof kRecords / sizeof kRecords[0])};

}  // namespace

void gmRegisterScreenShotLib(gmMachine* machine) {
    StrongWrapper<ScreenShot>::Register(machine, kClass, &gmNewScreenShot);
    static const gmFunctionEntry kLibrary[] = {
        {"GenerateTextureFromFile", &gmScreenShotGenerateTextureFromFile, nullptr},
    };
    machine->AddFunctionTable(kLibrary, 1, "ScreenShot");
}
