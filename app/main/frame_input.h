// The application's input steps of one game frame, shared by the game and
// the tests that run scripts in the game's frame order.
#pragma once

// Before the script pass: the controller manager's update.
void UpdateApplicationInput();
