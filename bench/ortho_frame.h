// What the 2D frame benchmarks share: a folder holding links into the game's
// data and a 16x16 white texture made by ImageMagick, and a frame drawn into
// the whole back buffer, cleared to black, with a top-left origin projection.
#pragma once
#include <epoxy/gl.h>

#include <cstdlib>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <system_error>
#include <unistd.h>

#include "engine/core/matrix.h"
#include "engine/framework/app_services.h"
#include "engine/gfx/gfx_context.h"
#include "lib/tyx/glwrap.h"

// A folder `<temp>/<name>_<pid>` with `data-win32/`, each of `links` (paths
// under game/) linked into it and `data-win32/white16.tga`; empty when
// ImageMagick could not make the texture. Made once per name and process.
inline std::string BenchGameFolder(const std::string& name, std::initializer_list<const char*> links) {
    const std::string folder =
        (std::filesystem::temp_directory_path() / (name + "_" + std::to_string(getpid()))).string();
    if (std::filesystem::exists(folder + "/data-win32/white16.tga")) return folder;
    std::filesystem::create_directories(folder + "/data-win32");
    std::error_code error;
    for (const char* link : links)
        std::filesystem::create_directory_symlink(std::string(BENCH_SOURCE_DIR "/game/") + link,
                                                  folder + "/" + link, error);
    const std::string make = "convert -size 16x16 xc:white -type TrueColor -depth 8 " + folder + "/data-win32/white16.tga";
    return std::system(make.c_str()) == 0 ? folder : std::string();
}

// Starts a frame of w x h pixels: viewport and scissor over all of it,
// cleared, and an orthographic projection with y running down and depths
// within +-depth.
inline void BeginOrthoFrame(orm::GfxContext_c* ctx, tyx::GlWrap& wrap, int w, int h, float depth) {
    framework::IncrementFrameCounter();
    ctx->BeginFrame();
    ctx->SetFrameBuffer(nullptr);
    wrap.Viewport(0, 0, w, h);
    wrap.Scissor(0, 0, w, h);
    wrap.SetClearColor(0, 0, 0, 1);
    wrap.Clear(orm::kClearColour | orm::kClearDepth);
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0.0f, f32(w), f32(h), 0.0f, -depth, depth);
    wrap.SelectProjection();
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
}

// Ends the frame and waits until the driver has drawn it.
inline void EndOrthoFrame(orm::GfxContext_c* ctx) {
    ctx->EndFrame();
    glFinish();
}
