// Debug screenshots: the bound colour target's viewport region written as a
// TGA file named "pc_<name>_<time stamp>.tga".
#pragma once
#include <ctime>
#include <string>
#include <vector>

#include "engine/core/types.h"

// The local time the time stamp reads; false when the clock gives none.
// Tests install their own (null restores the system's).
using LocalTimeSource = bool (*)(std::tm* out);
void SetScreenshotClock(LocalTimeSource source);

// Year, month, day, hour, minute and second of the local time joined by "_"
// without leading zeros (2014_5_9_13_7_2); 2003_4_7_0_0_0 without a clock.
std::string ScreenshotTimestamp();

// Reads the calling thread's viewport region of the bound colour target,
// rows top first, red, green, blue, alpha. False without a render wrapper or
// device.
bool ReadBackColourTarget(std::vector<u8>* pixels, i32* width, i32* height);

// Writes the viewport region to path as 32-bit TGA, upright in any viewer;
// with alphaCompanion also its alpha as grey to the path without extension
// plus "-alpha.tga"; opaque forces alpha 255. gzip compresses both. Inside the
// game's frame (its own target bound) the region is read and written at the
// frame's present, after the engine's text: true then means the screenshot is
// taken up, and a failed write is reported on standard error.
bool SaveScreenshotTga(const char* path, bool gzip, bool alphaCompanion, bool opaque);

// "pc_<name>_<time stamp>.tga" through SaveScreenshotTga.
bool TakeTgaScreenshot(const char* name, bool gzip, bool alphaCompanion, bool opaque);
