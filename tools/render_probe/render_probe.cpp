// render_probe: draws named test scenes through the OpenGL device offscreen and
// writes each as a PNG, read back through the device's own copy path.
//   render_probe SCENE OUT.png [WIDTH HEIGHT]
//   render_probe gm:SCRIPT.gm OUT.png [WIDTH HEIGHT]   (see script_scenes.h)
//   render_probe game OUT.png [WIDTH HEIGHT]   (the game's own frames, see game_scene.h)
//   render_probe --list
#include <stb/stb_image_write.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "engine/core/std_string.h"
#include "engine/file/replace_file.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gfx_window.h"
#include "engine/window/gl_surface.h"
#include "app_scenes.h"
#include "devgui_scenes.h"
#include "game_scene.h"
#include "layer_scenes.h"
#include "probe_scenes.h"
#include "script_scenes.h"
#include "window_scenes.h"

// Written whole or not at all: a run ended part-way leaves no broken picture.
bool WritePng(const std::string& path, u32 w, u32 h, const std::vector<u8>& pixels) {
    std::vector<u8> bytes;
    auto append = [](void* context, void* data, int size) {
        auto* to = static_cast<std::vector<u8>*>(context);
        to->insert(to->end(), static_cast<u8*>(data), static_cast<u8*>(data) + size);
    };
    return stbi_write_png_to_func(append, &bytes, static_cast<int>(w), static_cast<int>(h), 4, pixels.data(),
                                  static_cast<int>(w * 4)) != 0 &&
           orm::ReplaceFileContents(path, bytes.data(), bytes.size());
}

// The game scene's frames: the boot script's pictures are still by then.
constexpr i32 kGameFrames = 30;

int main(int argc, char** argv) {
    if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
        for (const auto& n : orm::ProbeSceneNames()) std::printf("%s\n", n.c_str());
        for (const auto& n : tyx::LayerSceneNames()) std::printf("%s\n", n.c_str());
        for (const auto& n : AppSceneNames()) std::printf("%s\n", n.c_str());
        for (const auto& n : tyx::WindowSceneNames()) std::printf("%s\n", n.c_str());
        for (const auto& n : DevGuiSceneNames()) std::printf("%s\n", n.c_str());
        std::printf("game\n");
        return 0;
    }
    if (argc != 3 && argc != 5) {
        std::fprintf(stderr, "usage: render_probe SCENE OUT.png [WIDTH HEIGHT] | --list\n");
        return 2;
    }
    int width = 64, height = 64;
    if (argc == 5) {
        width = std::atoi(argv[3]);
        height = std::atoi(argv[4]);
        if (width <= 0 || height <= 0 || width > 4096 || height > 4096) {
            std::fprintf(stderr, "render_probe: size must be 1..4096\n");
            return 2;
        }
    }
    // The render layer's scenes use the programs the game ships (data-win32/):
    // from the game folder of the source tree unless the working folder has them.
    std::error_code error;
    const std::string out = std::filesystem::absolute(argv[2], error).string();
    if (!std::filesystem::exists("data-win32", error)) std::filesystem::current_path(RENDER_PROBE_GAME_DIR, error);
    u32 w = 0, h = 0;
    std::vector<u8> pixels;
    const std::string outFolder = std::filesystem::path(out).parent_path().string();
    orm::GfxDevice_c* device = nullptr;
    bool ok = false;
    if (IsGameScene(argv[1])) {
        // The game makes its own window and device.
        ok = RenderGameScene(width, height, kGameFrames, &w, &h, &pixels);
        // The game shut down on SIGINT/SIGTERM: no picture; the process ends
        // by that signal.
        if (const int signal = orm::GetQuitSignalNumber()) {
            std::fprintf(stderr, "render_probe: scene '%s' stopped by signal %d\n", orm::ShownInLine(argv[1]).c_str(),
                         signal);
            std::fflush(nullptr);
            std::signal(signal, SIG_DFL);
            std::raise(signal);
        }
    } else {
        orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(width, height);
        if (!surface) return 1;
        orm::GfxDeviceDesc_s desc;
        desc.display.vsyncInterval = 0;
        device = orm::GlDevice_c::Create(desc, surface);
        if (!device) return 1;
        if (IsScriptScene(argv[1]))
            ok = RenderScriptScene(device, argv[1], &w, &h, &pixels);
        else if (IsAppScene(argv[1]))
            ok = RenderAppScene(device, argv[1], outFolder, &w, &h, &pixels);
        else if (IsDevGuiScene(argv[1]))
            ok = RenderDevGuiScene(device, argv[1], &w, &h, &pixels);
        else if (tyx::IsWindowScene(argv[1]))
            ok = tyx::RenderWindowScene(device, argv[1], &w, &h, &pixels);
        else if (tyx::IsLayerScene(argv[1]))
            ok = tyx::RenderLayerScene(device, argv[1], &w, &h, &pixels);
        else
            ok = orm::RenderProbeScene(device, argv[1], &w, &h, &pixels);
    }
    int rc = 0;
    if (!ok) {
        std::fprintf(stderr, "render_probe: scene '%s' failed\n", orm::ShownInLine(argv[1]).c_str());
        rc = 1;
    } else if (!WritePng(out, w, h, pixels)) {
        std::fprintf(stderr, "render_probe: cannot write %s\n", orm::ShownInLine(out).c_str());
        rc = 1;
    }
    delete device;
    return rc;
}
