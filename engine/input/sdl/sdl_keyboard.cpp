#include "engine/input/sdl/sdl_keyboard.h"

#include <SDL.h>

#include <cstring>

#include "engine/input/sdl/scan_codes.h"

namespace orm {
namespace {

// Virtual-key codes of the punctuation keys, by their US-layout position.
struct OemKey_s {
    SDL_Scancode sdl;
    u8 vk;
};
constexpr OemKey_s kOemKeys[] = {
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},      {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_PERIOD, 0xBE},      {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},     {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// The character of a keypad key, or -1 when the key is not on the keypad.
i32 KeypadChar(SDL_Keycode key, bool numLock) {
    switch (key) {
        case SDLK_KP_ENTER: return '\r';
        case SDLK_KP_DIVIDE: return '/';
        case SDLK_KP_MULTIPLY: return '*';
        case SDLK_KP_MINUS: return '-';
        case SDLK_KP_PLUS: return '+';
        case SDLK_KP_PERIOD: return numLock ? '.' : 0;
        case SDLK_KP_0: return numLock ? '0' : 0;
        default: break;
    }
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return numLock ? '1' + (key - SDLK_KP_1) : 0;
    return -1;
}

}  // namespace

SdlKeyboard_c::SdlKeyboard_c() {
    std::memset(live, 0, sizeof(live));
    const SDL_Keymod mods = SDL_GetModState();
    capsLock = (mods & KMOD_CAPS) != 0;
    numLock = (mods & KMOD_NUM) != 0;
}

void SdlKeyboard_c::OnKey(i32 sdlScancode, bool isDown, u32 mods) {
    capsLock = (mods & KMOD_CAPS) != 0;
    numLock = (mods & KMOD_NUM) != 0;
    const i32 scan = SdlScancodeToScanCode(sdlScancode);
    if (scan > 0) live[scan] = isDown ? 0x80 : 0;
}

void SdlKeyboard_c::ReleaseAll() { std::memset(live, 0, sizeof(live)); }

bool SdlKeyboard_c::PollDevice() {
    std::memcpy(down, live, sizeof(down));
    return true;
}

void SdlKeyboard_c::SetAcquired(bool acquired) {
    if (!acquired) return;
    ClearState();
    ReleaseAll();
}

u16 SdlKeyboard_c::CharForScanCode(i32 scan) {
    const i32 sc = ScanCodeToSdlScancode(scan);
    if (sc == 0) return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
    const i32 keypad = KeypadChar(key, numLock);
    if (keypad >= 0) return static_cast<u16>(keypad);
    if (key <= 0 || key > 0xFFFF || (key & SDLK_SCANCODE_MASK)) return 0;
    if (key >= 'a' && key <= 'z' && ((shift != 0) != capsLock)) return static_cast<u16>(key - 'a' + 'A');
    return static_cast<u16>(key);
}

i32 SdlKeyboard_c::ScanForChar(i32 character) {
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    const SDL_Scancode sc = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(character));
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
    if ((character >= '0' && character <= '9') || character == ' ') return character;
    switch (sc) {
        case SDL_SCANCODE_RETURN: return 13;
        case SDL_SCANCODE_TAB: return 9;
        case SDL_SCANCODE_BACKSPACE: return 8;
        case SDL_SCANCODE_ESCAPE: return 27;
        default: break;
    }
    for (const OemKey_s& k : kOemKeys)
        if (k.sdl == sc) return k.vk;
    return 0;
}

}  // namespace orm
