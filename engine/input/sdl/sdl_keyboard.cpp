/*
 * Turns the window pump's SDL key and text events into the keyboard's per-poll state and
 * characters. OnKey, OnText and ReleaseAll append to m_queue and keep m_latest current. PollDevice
 * consumes the queue in order up to the first change it cannot report this poll, and updates
 * m_reported, down and each key's typed character. CharForScanCode answers with a press's typed
 * text, or else with SDL's key map; ScanForChar goes the other way, from a character to a
 * virtual-key code.
 */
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
// ScanForChar falls back to this table for punctuation.
constexpr OemKey_s kOemKeys[] = {
    {SDL_SCANCODE_SEMICOLON, 0xBA}, {SDL_SCANCODE_EQUALS, 0xBB},      {SDL_SCANCODE_COMMA, 0xBC},
    {SDL_SCANCODE_MINUS, 0xBD},     {SDL_SCANCODE_PERIOD, 0xBE},      {SDL_SCANCODE_SLASH, 0xBF},
    {SDL_SCANCODE_GRAVE, 0xC0},     {SDL_SCANCODE_LEFTBRACKET, 0xDB}, {SDL_SCANCODE_BACKSLASH, 0xDC},
    {SDL_SCANCODE_RIGHTBRACKET, 0xDD}, {SDL_SCANCODE_APOSTROPHE, 0xDE}, {SDL_SCANCODE_NONUSBACKSLASH, 0xE2},
};

// The character of a keypad key, or -1 when the key is not on the keypad.
i32 KeypadChar(SDL_Keycode key, bool numLock) {
    // Returns -1 for a key not on the keypad and 0 for a keypad key that gives no character
    // (digits and the period with num lock off). CharForScanCode then returns 0 instead of
    // consulting the key map.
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
    // Relies on SDLK_KP_1..SDLK_KP_9 being contiguous: SDLK_KP_5 gives '1' + 4 = '5'.
    if (key >= SDLK_KP_1 && key <= SDLK_KP_9) return numLock ? '1' + (key - SDLK_KP_1) : 0;
    return -1;
}

}  // namespace

SdlKeyboard_c::SdlKeyboard_c() {
    std::memset(m_latest, 0, sizeof(m_latest));
    std::memset(m_reported, 0, sizeof(m_reported));
    std::memset(m_typed, 0, sizeof(m_typed));
    // Every key starts out answered by the key map, until a press records whether it typed text.
    std::memset(m_useKeyMap, 1, sizeof(m_useKeyMap));
    m_queue.reserve(64);
    // The lock states start from SDL's current modifiers; each key event refreshes them.
    const SDL_Keymod mods = SDL_GetModState();
    capsLock = (mods & KMOD_CAPS) != 0;
    numLock = (mods & KMOD_NUM) != 0;
}

void SdlKeyboard_c::Enqueue(const Queued_s& q) {
    // When the queue is full, it is folded before the new entry is appended, so the queue's length
    // stays bounded.
    if (m_queue.size() >= kMaxQueued) Fold();
    m_queue.push_back(q);
}

void SdlKeyboard_c::Fold() {
    m_queue.clear();
    // Leaves at most one entry per key, and only for keys whose state differs from the one last
    // reported; repeats, text and typed characters are lost.
    for (i32 scan = 0; scan < kKeys; ++scan) {
        if ((m_latest[scan] != 0) == (m_reported[scan] != 0)) continue;
        Queued_s q;
        q.scan = static_cast<u8>(scan);
        q.down = m_latest[scan] ? 1 : 0;
        m_queue.push_back(q);
    }
}

void SdlKeyboard_c::OnKey(i32 sdlScancode, bool isDown, u32 mods) {
    capsLock = (mods & KMOD_CAPS) != 0;
    numLock = (mods & KMOD_NUM) != 0;
    const i32 scan = SdlScancodeToScanCode(sdlScancode);
    // Scan code 0 (no mapping) and codes beyond the table are ignored.
    if (scan <= 0 || scan >= kKeys) return;
    // A repeat changes nothing, but its text is typed: it stays in the queue
    // only to carry that text in order.
    Queued_s q;
    q.scan = static_cast<u8>(scan);
    q.down = isDown ? 1 : 0;
    q.ctrl = (mods & KMOD_CTRL) ? 1 : 0;
    m_latest[scan] = isDown ? 0x80 : 0;
    Enqueue(q);
}

void SdlKeyboard_c::OnText(const char* utf8) {
    if (!utf8) return;
    Queued_s q;
    q.kind = Queued_s::kText;
    // Characters whose UTF-8 form begins with 0xEF (U+F000..U+FFFF: private-use
    // keys and specials) are not text.
    size_t out = 0;
    u32 first = 0;
    i32 characters = 0;
    const auto* p = reinterpret_cast<const unsigned char*>(utf8);
    while (*p) {
        // Takes the sequence length from the lead byte: 0xF0 and up is 4 bytes, 0xE0 is 3, 0xC0 is
        // 2, anything else is 1.
        size_t len = 1;
        if (*p >= 0xF0)
            len = 4;
        else if (*p >= 0xE0)
            len = 3;
        else if (*p >= 0xC0)
            len = 2;
        size_t have = 0;
        while (have < len && p[have]) ++have;
        // The strict < keeps at least one zero byte at the end of q.text, so the text stays
        // terminated.
        if (*p != 0xEF && out + have < sizeof(q.text)) {
            // Masks the lead byte with 0x7F >> have. For "é" (C3 A9): 0xC3 & 0x1F = 3, and (3 <<
            // 6) | 0x29 = 0xE9.
            u32 c = have == 1 ? p[0] : static_cast<u32>(p[0] & (0x7F >> have));
            for (size_t i = 1; i < have; ++i) c = (c << 6) | (p[i] & 0x3F);
            if (characters++ == 0) first = c;
            std::memcpy(q.text + out, p, have);
            out += have;
        }
        p += have;
    }
    // This flag is set even when every character was filtered out, which changes how later presses
    // that typed no text are handled.
    m_layoutText = true;
    if (out == 0) return;
    // The text of one character belongs to the press just before it.
    if (characters == 1 && !m_queue.empty()) {
        Queued_s& last = m_queue.back();
        // Only a key-down with no character yet takes the text, so text of several characters, or
        // text after a release, stays unattached.
        if (last.kind == Queued_s::kKey && last.down && last.ch == 0) last.ch = first;
    }
    Enqueue(q);
}

void SdlKeyboard_c::ReleaseAll() {
    for (i32 scan = 0; scan < kKeys; ++scan) {
        // A release is queued only for keys currently down, so PollDevice reports each release in
        // order.
        if (!m_latest[scan]) continue;
        Queued_s q;
        q.scan = static_cast<u8>(scan);
        q.down = 0;
        m_latest[scan] = 0;
        Enqueue(q);
    }
}

bool SdlKeyboard_c::PollDevice() {
    u8 changed[kKeys];
    std::memset(changed, 0, sizeof(changed));
    bool tookText = false;
    size_t taken = 0;
    for (; taken < m_queue.size(); ++taken) {
        const Queued_s& q = m_queue[taken];
        if (q.kind == Queued_s::kText) {
            // Text is appended only while a full 32-byte buffer would still fit under
            // kMaxTypedText; the entry is consumed either way.
            if (text.size() + sizeof(q.text) <= kMaxTypedText) text += q.text;
            tookText = true;
            continue;
        }
        // An entry that matches the reported state is consumed even after the poll has stopped
        // changing other keys.
        if ((m_reported[q.scan] != 0) == (q.down != 0)) continue;  // a repeat
        // Stops at the key's second change this poll, or at a press after text, and leaves the
        // rest queued for the next poll.
        if (changed[q.scan] || (q.down && tookText)) break;
        changed[q.scan] = 1;
        m_reported[q.scan] = q.down ? 0x80 : 0;
        if (q.down) {
            m_typed[q.scan] = q.ch;
            // A press that typed nothing uses the key map only with Control held, or while no text
            // events have arrived.
            m_useKeyMap[q.scan] = (q.ch == 0 && (q.ctrl || !m_layoutText)) ? 1 : 0;
        }
    }
    m_queue.erase(m_queue.begin(), m_queue.begin() + static_cast<std::ptrdiff_t>(taken));
    std::memcpy(down, m_reported, sizeof(down));
    return true;
}

void SdlKeyboard_c::SetAcquired(bool acquired) {
    // Only acquiring resets the state; losing acquisition keeps it.
    if (!acquired) return;
    ClearState();
    m_queue.clear();
    std::memset(m_latest, 0, sizeof(m_latest));
    std::memset(m_reported, 0, sizeof(m_reported));
}

u16 SdlKeyboard_c::CharForScanCode(i32 scan) {
    if (scan < 0 || scan >= kKeys) return 0;
    // A typed character above 0xFFFF gives 0 and does not fall back to the key map.
    if (m_typed[scan]) return m_typed[scan] <= 0xFFFF ? static_cast<u16>(m_typed[scan]) : 0;
    if (!m_useKeyMap[scan]) return 0;
    const i32 sc = ScanCodeToSdlScancode(scan);
    if (sc == 0) return 0;
    const SDL_Keycode key = SDL_GetKeyFromScancode(static_cast<SDL_Scancode>(sc));
    const i32 keypad = KeypadChar(key, numLock);
    if (keypad >= 0) return static_cast<u16>(keypad);
    // Keycodes carrying SDLK_SCANCODE_MASK have no character.
    if (key <= 0 || key > 0xFFFF || (key & SDLK_SCANCODE_MASK)) return 0;
    // Shift and caps lock cancel each other out: either one alone gives an uppercase letter.
    if (key >= 'a' && key <= 'z' && ((shift != 0) != capsLock)) return static_cast<u16>(key - 'a' + 'A');
    return static_cast<u16>(key);
}

i32 SdlKeyboard_c::ScanForChar(i32 character) {
    // Uppercase is folded to lowercase for SDL's lookup; letters then return as 'A'..'Z'.
    if (character >= 'A' && character <= 'Z') character += 'a' - 'A';
    const SDL_Scancode sc = SDL_GetScancodeFromKey(static_cast<SDL_Keycode>(character));
    if (sc == SDL_SCANCODE_UNKNOWN) return 0;
    if (character >= 'a' && character <= 'z') return character - 'a' + 'A';
    if ((character >= '0' && character <= '9') || character == ' ') return character;
    switch (sc) {
        // Return, Tab, Backspace and Escape return their control-character codes.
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
