/*
 * Binds ScreenShot into the script machine: a constructor under K, the four methods Capture,
 * SaveToFile, SaveToBuffer and Release, and a "ScreenShot" function table holding
 * GenerateTextureFromFile, which decodes a JPEG file into a texture. Each binding reads its
 * arguments through gmBindArgs and returns GM_EXCEPTION when one is missing or of the wrong kind.
 * Otherwise it returns GM_OK, and the save calls do not pass their success back to the script. The
 * doc rows at the end describe the same calls.
 */
#include "app/Kiln/cpp/effects/screen_shot_bind.h"

#include <string>

#include "app/Kiln/cpp/effects/jpeg_codec.h"
#include "app/Kiln/cpp/effects/screen_shot.h"
#include "engine/core/debug_printf.h"
#include "engine/core/std_string.h"
#include "lib/tyx/offscreen_surface.h"
#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_io/file.h"
#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/script_input_args.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmPath.h"
#include "script/gmThread.h"

namespace kiln {

// The file is opened with a cap on its whole size, and the decode is limited to the largest
// offscreen edge. A failed open gives null with no log line, while a failed decode is logged with
// the reason.
common::StrongHandle<tyx::Texture2DObject> GenerateTextureFromFile(const char* path) {
    varrow_io::File file;
    if (!path || !file.Open(path, "rb", orm::kMaxWholeFileBytes, "a picture file")) return nullptr;
    DecodedJpeg picture;
    std::string error;
    if (!DecodeJpeg(file, plexa2d::MaxOffscreenEdge(), &picture, &error)) {
        DebugPrintf("GenerateTextureFromFile: %s: %s\n", orm::ShownInLine(path).c_str(), error.c_str());
        return nullptr;
    }
    tyx::VramManagerHandle vram;
    // The decoded texels go straight into a new texture of the picture's size, taken from the
    // default VRAM manager.
    return tyx::CreateTexture2D(tyx::GetDefaultVramManager(vram), picture.width, picture.height,
                                picture.texels.data(), 0, 1);
}

}  // namespace kiln

namespace {

using kiln::ScreenShot;

// The macro declares `args` and `self` in the calling function, so later lines read arguments
// through that same `args`; a missing or wrong self ends the call with GM_EXCEPTION.
#define SELF_OR_FAIL(signature)                       \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    ScreenShot* self = args.Self<ScreenShot>();       \
    if (!self) return GM_EXCEPTION

int gmNewScreenShot(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewScreenShot( width, height, angle, segments )"));
    i32 w, h, segments;
    // Only width, height and segments are checked as ints; the angle at index 2 is read by
    // ArgFloat with no check of its kind.
    if (!args.Int(0, "width", w) || !args.Int(1, "height", h) || !args.Int(3, "segments", segments))
        return GM_EXCEPTION;
    const i32 edge = plexa2d::MaxOffscreenEdge();
    // Both sides must lie in 1..edge: a width equal to the edge passes, while 0 or edge + 1 is an
    // error returned to the script.
    if (w <= 0 || h <= 0 || w > edge || h > edge) return args.Error("size %d x %d is out of range", w, h);
    // The handle keeps a reference to the new object while it is pushed to the script.
    common::StrongHandle<ScreenShot> shot(new ScreenShot(w, h, varrow_misc::ArgFloat(thread, 2), segments));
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
    // A refused path ends the call with GM_OK and nothing written, so the script goes on. The
    // check reads the script's string object, not the C string.
    if (gmPathRefused(args.Arg(0).m_string, "ScreenShot.SaveToFile")) return GM_OK;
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
    if (gmPathRefused(args.Arg(0).m_string, "ScreenShot.GenerateTextureFromFile")) {
        // A refused path gives null, the same result as a file that fails to open or decode.
        thread->PushNull();
        return GM_OK;
    }
    common::StrongHandle<tyx::Texture2DObject> texture = kiln::GenerateTextureFromFile(path);
    // The 2D texture is pushed through the TextureObject wrapper, so scripts receive it as a
    // Texture.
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
// The record count is taken from the array's size, so adding a record needs no other change here.
const gmBindingClass kClass{"ScreenShot", "K", kRecords, int(sizeof kRecords / sizeof kRecords[0])};

}  // namespace

void gmRegisterScreenShotLib(gmMachine* machine) {
    // gmNewScreenShot becomes the constructor that kClass places under K.
    StrongWrapper<ScreenShot>::Register(machine, kClass, &gmNewScreenShot);
    static const gmFunctionEntry kLibrary[] = {
        {"GenerateTextureFromFile", &gmScreenShotGenerateTextureFromFile, nullptr},
    };
    // The count 1 must match the number of entries in kLibrary.
    machine->AddFunctionTable(kLibrary, 1, "ScreenShot");
}

#include "script/gmDoc.h"

GM_DOC_TYPE_PAGE("ScreenShot", "drawing",
                 "A picture of the game screen for saving: `Capture` draws a rendered Offscreen into its own target "
                 "bent into an arc (as the screen curve shows it), and the picture is then written as a JPEG file or "
                 "into a streamer.",
                 "Made by `K.NewScreenShot( width, height, angle, segments )`; `Release` frees its target and mesh "
                 "(also done when it is collected).",
                 "geometry-and-effects.md");
// The method rows for the ScreenShot type page, one for each record in kRecords.
const gmDocRow kScreenShotDocs[] = {
    {"Capture", "offscreen: Offscreen -- the rendered picture", "nothing",
     "Draws the offscreen's colour texture, bent, into the picture (again at any time). A value of another kind is "
     "an error and the call fails."},
    {"SaveToFile", "path: string -- a data path (\"/raw/...\" for a host path)", "nothing",
     "Writes the picture as a JPEG file; when the file cannot be written nothing is, and a line on standard error "
     "names the file and why. The path is read as K's file calls read theirs, `data-win32/` in front of a path "
     "without a virtual folder: a `SaveHelper` path (the save folder and below) is a host path, which becomes a "
     "data path with `/raw/` in front (`\"/raw/\" + SaveHelper.GetSaveGameDirectoryUTF8() + \"/shot.jpg\"`). A path "
     "that is no string is an error and the call fails."},
    {"SaveToBuffer", "streamer: BinaryStreamer -- the memory streamer written to", "nothing",
     "Writes the picture's JPEG bytes into the streamer at its position. A value of another kind is an error and "
     "the call fails."},
    {"Release", "", "nothing", "Frees the picture's target, its read-back buffer and its curve mesh."},
};
GM_DOC_TYPE("ScreenShot", kScreenShotDocs);

const gmDocRow kScreenShotConstructorDocs[] = {
    {"NewScreenShot",
     "width: int -- pixels; height: int -- pixels; angle: float -- the arc's bend in radians (an int "
     "counts as its value); segments: int -- the curve mesh's segments",
     "ScreenShot",
     "A new screenshot target of that size. The angle is read as it stands; a width, height or segments that is "
     "not an int, or a size of 0 or less or above the largest offscreen edge, is an error and the call fails."},
};
// The constructor's row goes into the K table, which is where kClass registers it.
GM_DOC_TABLE("K", kScreenShotConstructorDocs);

GM_DOC_TABLE_PAGE("ScreenShot", "drawing", "Loading saved screenshots back as textures.", "geometry-and-effects.md");
const gmDocRow kScreenShotLibraryDocs[] = {
    {"GenerateTextureFromFile", "path: string -- a data path of a JPEG file (\"/raw/...\" for a host path)",
     "Texture or null",
     "Decodes the JPEG file into a new texture; null when the file does not open or is no JPEG it can read. The "
     "path is read as `ScreenShot.SaveToFile` reads it: put `/raw/` in front of a `SaveHelper` path. A path that "
     "is no string is an error and the call fails."},
};
// This row belongs to the "ScreenShot" function table, not to the type's methods.
GM_DOC_TABLE("ScreenShot", kScreenShotLibraryDocs);
