// KInput's physical keys: UnmappedKeyboardDown, UnmappedKeyboardPressed and
// UnmappedKeyboardPressedPrintableAscii, and the 89 key constants
// "g_UNMAPPED_KEYBOARD_<name>" (DirectInput scan codes). They read the keyboard
// device itself, ignoring the keyboard lock and the action maps.
#pragma once

class gmMachine;

void gmRegisterUnmappedKeyboardLib(gmMachine* machine);
// The key-code map stops reading this machine's constants.
void ReleaseUnmappedKeyboardLib(gmMachine* machine);
