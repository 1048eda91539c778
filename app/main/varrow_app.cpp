#include "app/main/varrow_app.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/audio/audio_device.h"
#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "engine/gfx/gfx_render_hooks.h"

bool VarrowApp::Init() {
    // The script machine, the bindings and the boot of /apphome/scripts/modules.gm
    // come with the script system; the audio device is ours to start.
    orm::AudioDevice_c::Create();
    return true;
}

bool VarrowApp::Shutdown() { return true; }

void VarrowApp::Frame() {
    // Application update (store callbacks, input, the game clock), then the script
    // threads in their four priority bands.
    m_frameFlag = true;
}

void VarrowApp::EndFrame() {
    framework::orm_App::EndFrame();
    m_frameFlag = false;
}

bool VarrowMain::Init() { return VarrowApp::Init(); }

bool VarrowMain::Shutdown() { return VarrowApp::Shutdown(); }

int AppMain(int argc, char** argv) {
    SetUpDebugOutputStreams();
    if (argc >= 2 && (std::strcmp(argv[1], "-convert_dae_to_bin") == 0 || std::strcmp(argv[1], "-convert_gm_to_bin") == 0)) {
        std::fprintf(stderr, "%s: this conversion tool is not part of this build\n", argv[1]);
        orm::ShutdownEngine();
        return 1;
    }
    std::srand(0);
    orm::InstallGfxRenderHooks();
    auto* app = new VarrowMain(argc, argv);
    app->Run();
    delete app;
    return 0;
}
