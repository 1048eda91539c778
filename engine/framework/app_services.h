// Small program-wide services of the application frame: the frame rate, the
// frame counter, display and window requests, the clipboard and launching
// other programs.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"

namespace framework {

// Frame rate. The factor is the maximum rate / 60 (the limiter reads it), the
// scale 60 / maximum rate (simulation steps are multiplied by it). A rate below
// 1 is taken as 1.
void SetMaxFPS(int fps);
int GetMaxFPS();
f32 GetFrameRateFactor();
f32 GetFrameStepScale();
// The nominal frame time in milliseconds: 1000 at 60 frames per second.
int GetAverageFrameTime();

u32 GetFrameCounter();
void IncrementFrameCounter();
void ResetFrameCounter();

// Display requests go to the graphics layer's display when there is one; with
// none, the game window answers and switches itself.
void GetCurrentDisplaySettings(int* width, int* height, int* bits, int* refresh);
bool GetDisplaySettings(int index, int* width, int* height, int* bits, int* refresh);
int GetCurrentDisplayOutput();
void RequestChangeDisplaySettings(int width, int height, int refresh);
void RequestChangeWindowMode(bool fullscreen, bool borderless);
bool IsFullscreen();
bool IsBorderlessWindow();
void SetVsync(int vsync);
int GetVsync();
void UpdateDisplayModeList();

// The game window.
bool IsCursorVisible();
void SetCursorVisible(bool visible);
bool HideAppWindow();
// Closes the main window as its close button does; the loop then quits.
void RequestCloseApplication();
std::string GetPlatformUserName();

// The clipboard's text, whole; false when it holds no text.
bool GetClipboardText(std::string* out);
bool SetClipboardText(const std::string& text);

// Starts a program. The command line is the whole line, the program's own name
// first; `application`, when given, is the program to start, otherwise the
// line's first word is. The command line is split into words
// (double quotes group, a backslash escapes a quote) and never reaches a shell:
// the program is found on PATH by its exact name. With `wait`, blocks until it
// exits and stores its exit status (128 + signal when a signal ended it).
bool RunProcess(const char* application, const char* commandLine, bool newConsole, bool wait, int* exitCode);
bool RunProcess(const std::vector<std::string>& argv, bool wait, int* exitCode);
std::vector<std::string> SplitCommandLine(const std::string& commandLine);

}  // namespace framework
