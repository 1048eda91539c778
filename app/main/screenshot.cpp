#include "app/main/screenshot.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/core/debug_stream.h"
#include "engine/core/std_string.h"
#include "engine/file/disk_file_system.h"
#include "engine/file/file_system.h"
#include "engine/file/virtual_path.h"
#include "lib/tyx/colour_read_back.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/window.h"
#include "lib/varrow_misc/save_tga.h"

namespace {

bool SystemLocalTime(std::tm* out) {
    const std::time_t now = std::time(nullptr);
    return now != std::time_t(-1) && localtime_r(&now, out) != nullptr;
}

LocalTimeSource g_clock = &SystemLocalTime;

std::string StripExtension(const std::string& path) {
    const size_t dot = path.find_last_of('.');
    const size_t slash = path.find_last_of("/\\");
    return dot != std::string::npos && (slash == std::string::npos || dot > slash) ? path.substr(0, dot) : path;
}

}  // namespace

void SetScreenshotClock(LocalTimeSource source) { g_clock = source ? source : &SystemLocalTime; }

std::string ScreenshotTimestamp() {
    int parts[6] = {2003, 4, 7, 0, 0, 0};
    std::tm local{};
    if (g_clock(&local)) {
        // Each field through its own format, read back as a decimal number
        // (the zero-padded "08" and "09" are no octal numbers).
        static const char* const kFormats[6] = {"%Y", "%m", "%d", "%H", "%M", "%S"};
        for (int i = 0; i < 6; ++i) {
            char text[128];
            if (std::strftime(text, sizeof(text), kFormats[i], &local) > 0)
                parts[i] = static_cast<int>(std::strtol(text, nullptr, 10));
        }
    }
    std::string stamp;
    for (int i = 0; i < 6; ++i) stamp += (i ? "_" : "") + IntToString(parts[i]);
    return stamp;
}

bool ReadBackColourTarget(std::vector<u8>* pixels, i32* width, i32* height) {
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return false;
    const tyx::GlRect view = wrap->GetViewport();
    if (!tyx::ReadBackColourRegion(view.x, view.y, view.width, view.height, nullptr, pixels)) return false;
    *width = view.width;
    *height = view.height;
    return true;
}

namespace {

// The file a picture was to be written to, as a line names it: the whole host
// path.
std::string ShotFile(const std::string& path) { return orm::AbsoluteHostPath(framework::MapPath(path.c_str())); }

// One line for a picture that could not be written: the file as its file
// system knows it (on the disk the whole host path) and the reason.
void SayNotWritten(const orm::WriteFailure_s& failure) {
    const std::string line =
        "screenshot `" + orm::ShownInLine(failure.file) + "` not written: " + failure.reason + "\n";
    orm::WriteDebugOutput(line.data(), line.size());
}

// Writes the picture (and its alpha companion); each file that cannot be
// written is said. The result is the picture's.
bool WriteScreenshotFiles(const std::string& path, bool gzip, bool alphaCompanion, bool opaque,
                          std::vector<u8>& pixels, i32 w, i32 h) {
    // Read-back rows come top first: the files say so (top-left origin), so
    // that viewers which read the origin and those which show the rows in
    // file order alike show the frame upright.
    orm::WriteFailure_s failure;
    if (alphaCompanion && !SaveTga((StripExtension(path) + "-alpha.tga").c_str(), w, h, pixels.data(), 32, gzip,
                                   true, true, &failure))
        SayNotWritten(failure);
    if (opaque)
        for (size_t i = 3; i < pixels.size(); i += 4) pixels[i] = 255;
    if (SaveTga(path.c_str(), w, h, pixels.data(), 32, gzip, false, true, &failure)) return true;
    SayNotWritten(failure);
    return false;
}

}  // namespace

bool SaveScreenshotTga(const char* path, bool gzip, bool alphaCompanion, bool opaque) {
    if (!path) return false;
    tyx::GlWrap* wrap = tyx::GetGlWrap();
    if (!wrap) return false;
    tyx::Window& window = tyx::Window::Get();
    if (window.IsFrameTargetBound()) {
        // Inside the game's frame the engine draws its own text over the frame
        // at present: the region is read then, so that the file holds what
        // the player sees.
        const tyx::GlRect view = wrap->GetViewport();
        window.CaptureAtPresent([file = std::string(path), gzip, alphaCompanion, opaque, view] {
            std::vector<u8> pixels;
            if (tyx::ReadBackColourRegion(view.x, view.y, view.width, view.height, nullptr, &pixels))
                WriteScreenshotFiles(file, gzip, alphaCompanion, opaque, pixels, view.width, view.height);
            else
                SayNotWritten({ShotFile(file), "the frame could not be read back"});
        });
        return true;
    }
    std::vector<u8> pixels;
    i32 w = 0, h = 0;
    if (!ReadBackColourTarget(&pixels, &w, &h)) {
        SayNotWritten({ShotFile(path), "the frame could not be read back"});
        return false;
    }
    return WriteScreenshotFiles(path, gzip, alphaCompanion, opaque, pixels, w, h);
}

bool TakeTgaScreenshot(const char* name, bool gzip, bool alphaCompanion, bool opaque) {
    const std::string path = std::string("pc_") + (name ? name : "") + "_" + ScreenshotTimestamp() + ".tga";
    return SaveScreenshotTga(path.c_str(), gzip, alphaCompanion, opaque);
}
