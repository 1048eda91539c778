// The application's input steps of one game frame, shared by the game and
// the tests that run scripts in the game's frame order.
#pragma once

// Before the script pass: the overall-screen mouse (cleared while the debug
// GUI holds the mouse), then the controller manager.
void UpdateApplicationInput(bool debugGuiHoldsMouse = false);
// After the controllers: the debug GUI's mouse, from the framework's reader.
void FeedDebugGuiMouse();
// A debug GUI pane is active (the game's mouse reader is then reset).
bool DebugGuiHoldsMouse();
// After the script pass: the debug GUI's layouts while `on`, then the layout
// under the mouse becomes the active pane (none while off).
void DrawDebugGui(bool on);
// At the end of the frame: the debug GUI's frame end, which steps the
// keyboard lock's countdown.
void EndApplicationFrameInput();
