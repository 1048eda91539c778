#include <SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/window/message_box.h"

namespace orm {

void ShowMessageBox(const char* text, const char* caption) {
    std::fprintf(stderr, "%s: %s\n", caption ? caption : "", text ? text : "");
    // Only a real display can show a dialog; headless runs stop at the line above.
    const char* driver = SDL_GetCurrentVideoDriver();
    if (!driver || std::strcmp(driver, "offscreen") == 0 || std::strcmp(driver, "dummy") == 0) return;
    if (std::getenv("CI")) return;
    SDL_ShowSimpleMessageBox(SDL_MESSAGEBOX_WARNING, caption, text, nullptr);
}

}  // namespace orm
