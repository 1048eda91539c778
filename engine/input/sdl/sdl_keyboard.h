// The keyboard on SDL: the window pump's key and text events wait in a queue,
// and each poll takes from it the changes it can report. A key changes at
// most once a poll, so a key pressed and let go between two polls reads down
// for one poll and up on the next, and several quick taps of one key become
// as many presses over the following polls; keys held longer than a frame
// read as they did. The queue keeps the order of every key and text event:
// a poll ends before a key would change a second time, and before a key goes
// down after text it took (so text never overtakes a later key).
//
// Characters: the text SDL typed for a press (the layout's character with
// shift, AltGr and dead keys) belongs to the key that was pressed. Once the
// layout's text flows, a press that typed none (a dead key, Return) has no
// character, except a press with Control held, which keeps its key's plain
// character; without text events (and before a key's first press) SDL's key
// map of the current layout answers: letters follow shift and caps lock, the
// keypad digits num lock, other keys give their unshifted character.
#pragma once
#include <vector>

#include "engine/input/keyboard.h"

namespace orm {

class SdlKeyboard_c : public Keyboard_c {
public:
    // Queued events beyond this are folded into the keys' latest states.
    static constexpr size_t kMaxQueued = 1024;

    SdlKeyboard_c();

    u16 CharForScanCode(i32 scan) override;
    i32 ScanForChar(i32 character) override;
    bool PollDevice() override;
    void SetAcquired(bool acquired) override;

    // From the window pump: an SDL scancode went down or up (a repeat is a
    // down of a key already down); `mods` is the event's modifier state.
    void OnKey(i32 sdlScancode, bool isDown, u32 mods);
    // From the window pump: text the layout typed (UTF-8).
    void OnText(const char* utf8);
    // Focus went away: every key goes up.
    void ReleaseAll();

    bool capsLock = false;
    bool numLock = false;

private:
    struct Queued_s {
        enum Kind_e : u8 { kKey, kText } kind = kKey;
        u8 scan = 0;
        u8 down = 0;
        u8 ctrl = 0;       // kKey: Control was held
        u32 ch = 0;        // kKey: the character the press typed, 0 none
        char text[32] = {};  // kText
    };
    void Enqueue(const Queued_s& q);
    // The queue replaced by one change for each key whose latest state
    // differs from the reported one (its text dropped).
    void Fold();

    std::vector<Queued_s> m_queue;
    u8 m_latest[kKeys];    // each key's state after every queued event
    u8 m_reported[kKeys];  // each key's state as the last poll reported it
    u32 m_typed[kKeys];    // the character each key's last press typed
    u8 m_useKeyMap[kKeys];  // its press typed none, and the key map answers
    bool m_layoutText = false;  // text events have come
};

}  // namespace orm
