// The script's mouse functions in table KInput. The overall-screen family
// reads a reader of its own, scaled to the 1920 x 1080 virtual screen, which
// the application resets while the debug GUI holds the mouse; the plain
// family reads the framework's reader in pixels and names buttons by text.
#pragma once

class gmMachine;

// Registers the overall-screen reader with the mouse-reader registry, its 13
// functions and the g_MOUSE_BUTTON_ constants.
void gmRegisterOverallScreenMouseLib(gmMachine* machine);
// MousePosX, MousePosY, MouseUnboundDeltaX/Y, MouseButtonDown,
// MouseButtonDownCounter and MouseButtonPressed.
void gmRegisterKInputMouseLib(gmMachine* machine);

// Per frame, one of the two: the mouse belongs to the debug GUI (every query
// reads 0), or to the game.
void ResetOverallScreenMouseState();
void UpdateOverallScreenMouseState();
// Script shutdown.
void UnregisterOverallScreenMouseReader();
