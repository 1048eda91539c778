#include <SDL.h>

#include "engine/window/clipboard.h"

namespace orm {
namespace {

// The clipboard belongs to SDL's video layer; it stays up once started here.
bool EnsureVideo() {
    if (SDL_WasInit(SDL_INIT_VIDEO)) return true;
    SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    return SDL_InitSubSystem(SDL_INIT_VIDEO) == 0;
}

}  // namespace

bool PlatformGetClipboardText(std::string* out) {
    if (!out) return false;
    out->clear();
    if (!EnsureVideo() || !SDL_HasClipboardText()) return false;
    char* text = SDL_GetClipboardText();
    if (text) {
        out->assign(text);
        SDL_free(text);
    }
    return !out->empty();
}

bool PlatformSetClipboardText(const std::string& text) {
    if (!EnsureVideo()) return false;
    // The text is cut at an embedded terminator, as a C string is.
    return SDL_SetClipboardText(text.c_str()) == 0;
}

}  // namespace orm
