/*
 * Runs the application's per-frame input steps in the order the header gives. Mouse and
 * controllers come before the script pass; the debug GUI's mouse feed, drawing and pane choice
 * come after, and the GUI's frame end comes last. The game and the debug GUI share one mouse, and
 * whether a GUI pane is active decides which side reads it.
 */
#include "app/main/frame_input.h"

#include "lib/tyx/glwrap.h"

#include "app/Kiln/cpp/input/mouse_bind.h"
#include "engine/input/controller_manager.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "lib/devgui/layout.h"

void UpdateApplicationInput(bool debugGuiHoldsMouse) {
    // While a GUI pane holds the mouse, the game's overall-screen state is reset instead of
    // updated, so game code sees none of the GUI's clicks.
    if (debugGuiHoldsMouse)
        ResetOverallScreenMouseState();
    else
        UpdateOverallScreenMouseState();
    framework::UpdateControllerMappings();
}

void FeedDebugGuiMouse() {
    const framework::MouseInputReader& mouse = framework::GetFrameworkMouseReader();
    MOTTLE::FeedMousePosition(mouse.GetPosX(), mouse.GetPosY());
    MOTTLE::FeedMouseButtons(mouse.IsButtonDown(framework::kReaderLeft), mouse.IsButtonDown(framework::kReaderRight));
}

bool DebugGuiHoldsMouse() { return bool(MOTTLE::GetPaneManager().GetActivePane()); }

void DrawDebugGui(bool on) {
    if (on) {
        // The frame's projection maps pixels; the GUI draws without the virtual scale.
        tyx::GlWrap* wrap = tyx::GetGlWrap();
        // Without a wrap, the layouts draw with whatever modelview is current.
        if (wrap) {
            wrap->SelectModelview();
            wrap->PushMatrix();
            wrap->LoadIdentity();
        }
        MOTTLE::DrawLayouts();
        // Pops only what was pushed above, keeping the modelview stack balanced for later drawing.
        if (wrap) wrap->PopMatrix();
    }
    // Off, nothing is under the mouse: the game has it again.
    MOTTLE::CommitLayoutUnderMouse();
}

void EndApplicationFrameInput() { MOTTLE::EndFrame(); }
