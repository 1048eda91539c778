// The application's input steps of one game frame, shared by the game and
// the tests that run scripts in the game's frame order.
#pragma once

// Before the script pass: the overall-screen mouse (cleared while the debug
// GUI holds the mouse), then the controller manager.
void UpdateApplicationInput(bool debugGuiHoldsMouse = false);
// At the end of the frame: the keyboard lock's countdown.
void EndApplicationFrameInput();
