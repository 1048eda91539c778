// What the script-drawn frame benchmarks share: a device on an offscreen
// surface, the game's scripting on a machine that runs the benchmark's
// script, and a timed loop that calls the script's DrawFrame in a cleared
// top-left frame.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>

#include "app/main/script_setup.h"
#include "bench/offscreen_device.h"
#include "bench/ortho_frame.h"
#include "engine/file/mount_manager.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"

// Runs `script` (named `name` in messages), whose first frame makes what it
// draws and a global DrawFrame, then times DrawFrame a frame at w x h with
// depths within +-depth. The shared sprite buffers start at `quads`. The
// "drawn" counter is the quads the shared buffer drew in the last frame.
inline void TimeScriptDrawFrames(benchmark::State& state, const char* script, const char* name, int w, int h,
                                 float depth, int quads) {
    orm::GlSurface_i* surface = nullptr;
    orm::GfxDevice_c* device = CreateOffscreenBenchDevice(w, h, &surface);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    if (!orm::GetMountManager()) orm::CreateMounts();
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    plexa2d::SpriteMng::InitSharedBuffers(quads, nullptr);
    {
        gmMachine machine;
        SetUpGameScripting(&machine);
        if (machine.RunSource(script, nullptr, false, name) != 0) {
            machine.GetLog().PrintAllAndClear(stderr);
            state.SkipWithError("the script did not run");
        } else {
            RunScriptFrame(&machine, 16);
            machine.GetLog().PrintAllAndClear(stderr);
            surface->MakeCurrent();
            orm::GfxContext_c* ctx = device->GetImmediateContext();
            plexa2d::SpriteMng::SetCurrentPass(0);
            for (auto _ : state) {
                BeginOrthoFrame(ctx, wrap, w, h, depth);
                gmCall call;
                if (call.BeginGlobalFunction(&machine, "DrawFrame")) call.End();
                EndOrthoFrame(ctx);
            }
            state.counters["drawn"] = double(plexa2d::GetSharedQuadBuffer()->drawnThisFrame);
        }
        machine.GetLog().PrintAllAndClear(stderr);
        ShutdownGameScripting(&machine);
    }
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    tyx::ReleaseThreadGlWrap();
    delete device;
}
