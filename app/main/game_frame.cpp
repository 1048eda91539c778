/*
 * Sets up the drawing spaces of a game frame on a GlWrap: a virtual space scaled to the window, a
 * pixel space, and a square marker drawn when a frame ran over budget. It also calls the scripts'
 * DevGuiUpdate hook. Each setup sets the viewport and scissor to the whole window and loads an
 * orthographic projection, choosing which way y points.
 */
#include "app/main/game_frame.h"

#include "app/main/compile_script_file.h"
#include "engine/core/matrix.h"
#include "lib/tyx/default_shaders.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/shared_drawing.h"
#include "script/gmCall.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace {

void LoadProjection(tyx::GlWrap& wrap, f32 bottom, f32 top, i32 w) {
    math::matrix ortho;
    // The depth range -9999..9999 keeps any z used in 2D drawing inside the clip volume.
    MakeOrthoMatrix(ortho.m, 0.0f, f32(w), bottom, top, -9999.0f, 9999.0f);
    wrap.SelectProjection();
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
}

}  // namespace

void SetVirtualDrawingSpace(tyx::GlWrap& wrap, i32 w, i32 h) {
    wrap.Viewport(0, 0, w, h);
    wrap.Scissor(0, 0, w, h);
    // Bottom h and top 0 put y = 0 at the top of the window, with y growing downwards.
    LoadProjection(wrap, f32(h), 0.0f, w);
    wrap.LoadIdentity();
    // Scales virtual units to pixels: a window twice kVirtualWidth wide draws each virtual unit as
    // 2 pixels.
    wrap.Scale(f32(w) / f32(kVirtualWidth), f32(h) / f32(kVirtualHeight), 1.0f);
}

void SetPixelSpace(tyx::GlWrap& wrap, i32 w, i32 h) {
    wrap.Viewport(0, 0, w, h);
    wrap.Scissor(0, 0, w, h);
    // Unlike the virtual space, y = 0 is at the bottom of the window here.
    LoadProjection(wrap, 0.0f, f32(h), w);
    wrap.LoadIdentity();
}

void DrawFrameOverrunMarker(tyx::GlWrap& wrap, i32 w, i32 h, f32 seconds) {
    // Written as a negated comparison so that a NaN time also returns early.
    if (!(seconds > kFrameBudgetSeconds)) return;
    wrap.Viewport(0, 0, w, h);
    wrap.Scissor(0, 0, w, h);
    for (i32 code : {257, 265, i32(tyx::kCapDepthTest), i32(tyx::kCapBlend)}) wrap.Disable(code);
    wrap.Disable(tyx::kCapTexture2D);
    LoadProjection(wrap, 0.0f, f32(h), w);
    // g is the fraction over budget. Just over budget gives red; 1.5 budgets gives (0.5, 0.5, 0);
    // twice the budget gives pure green.
    const f32 g = seconds / kFrameBudgetSeconds - 1.0f;
    wrap.SetColor(1.0f - g, g, 0.0f, 1.0f);
    wrap.LoadIdentity();
    // Together with the scale, this places a 20-pixel square with its corner at (50, 50) from the
    // bottom left.
    wrap.Translate(50.0f, 50.0f, 0.0f);
    wrap.Scale(20.0f, 20.0f, 1.0f);
    // The shared quad spans -1..1: this maps it onto the unit square.
    wrap.Translate(0.5f, 0.5f, 0.0f);
    wrap.Scale(0.5f, 0.5f, 1.0f);
    tyx::DefaultShaderSet* set = wrap.GetDefaultShaderSet();
    if (!set) return;
    set->Begin();
    tyx::DrawUnitQuad();
    set->End();
}

void RunDevGuiHook(gmMachine* machine) {
    if (!machine) return;
    const gmVariable hook = machine->GetGlobals()->GetByName(machine, "DevGuiUpdate");
    // Only a global function named DevGuiUpdate is called; when there is none, nothing happens and
    // nothing is logged.
    if (!hook.IsFunction() || !hook.m_function) return;
    gmCall call;
    if (call.BeginFunction(machine, hook.m_function)) {
        call.GetThread()->m_modeMask |= gmMachine::kAlwaysRunBit;
        call.End();
    }
    // The log is flushed even when the call could not begin.
    FlushScriptLog(machine);
}
