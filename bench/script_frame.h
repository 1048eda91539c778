// What the script-drawn frame benchmarks share: a device on an offscreen
// surface, the game's scripting on a machine that runs the benchmark's
// script, and a timed loop that calls the script's DrawFrame in a cleared
// top-left frame.
#pragma once
#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>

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

// The start of a sprite benchmark's script: the game's sprite programs and a
// sprite info `info` on the folder's white16.tga; SpriteScript adds the rest.
inline std::string SpriteScript(const std::string& rest) {
    return std::string(R"(
global vp = K.NewVertexProgram(null);
vp.Load("lib/varrow_display/cg/sprite.vpo");
global fp = K.NewFragmentProgram(null);
fp.Load("lib/varrow_display/cg/sprite.fpo");
global info = K.NewSpriteInfo();
info.SetTexture(K.NewTexture(null, "white16.tga"), 1, 1);
info.SetVertBin(vp);
info.SetFragBin(fp);
)") + rest;
}

// The game's text programs on `font` (the folder's DejaVuSans_11, blended)
// and a manager `textMng` for its texts: a part of a text benchmark's script.
inline constexpr char kTextFontScript[] = R"(
global tvp = K.NewVertexProgram(null);
tvp.Load("lib/varrow_display/cg/text.vpo");
global tfp = K.NewFragmentProgram(null);
tfp.Load("lib/varrow_display/cg/text.fpo");
global font = K.NewFontInfo("Fonts/DejaVuSans_11");
font.SetVertBin(tvp);
font.SetFragBin(tfp);
font.SetBlendMode(g_SPRITE_BLENDMODE_BLEND);
font.SetShaderUpdateType(g_VAFONT_SHADER_UPDATE_NONE);
global textMng = K.NewSpriteMng();
)";

// Runs `script` (named `name` in messages) on the game's scripting over a
// w x h offscreen device with the shared sprite buffers started at `quads`,
// runs its first frame (which makes what it draws and a global DrawFrame),
// then hands the machine, the device's context and the wrap to `body` with
// the surface current. A script that does not run skips the benchmark.
template <typename Body>
inline void WithScriptDevice(benchmark::State& state, const char* script, const char* name, int w, int h, int quads,
                             Body body) {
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
            plexa2d::SpriteMng::SetCurrentPass(0);
            body(machine, device->GetImmediateContext(), wrap);
        }
        machine.GetLog().PrintAllAndClear(stderr);
        ShutdownGameScripting(&machine);
    }
    plexa2d::SpriteMng::ReleaseSharedBuffers();
    tyx::ReleaseThreadGlWrap();
    delete device;
}

// Runs `script` as WithScriptDevice does, then times DrawFrame a frame at
// w x h with depths within +-depth. The "drawn" counter is the quads the
// shared buffer drew in the last frame.
inline void TimeScriptDrawFrames(benchmark::State& state, const char* script, const char* name, int w, int h,
                                 float depth, int quads) {
    WithScriptDevice(state, script, name, w, h, quads, [&](gmMachine& machine, orm::GfxContext_c* ctx, tyx::GlWrap& wrap) {
        for (auto _ : state) {
            BeginOrthoFrame(ctx, wrap, w, h, depth);
            gmCall call;
            if (call.BeginGlobalFunction(&machine, "DrawFrame")) call.End();
            EndOrthoFrame(ctx);
        }
        state.counters["drawn"] = double(plexa2d::GetSharedQuadBuffer()->drawnThisFrame);
    });
}
