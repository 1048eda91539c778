// The on-screen text entry: orm::VirtualKeyboard_c is the interface (the base
// answers false everywhere); orm::KeyboardTextEntry_c edits a UTF-16 line
// from the keyboard device's released keys until Return accepts it or Escape
// restores the text it started with.
#pragma once
#include "engine/input/utf8_text.h"

namespace orm {

class Keyboard_c;

struct TextEntryRequest_s {
    i32 mode = 0;  // 1: digits and the full stop only
    Utf8Text_c title;
    Utf8Text_c initialText;
    i32 maxLength = 0;
};

class VirtualKeyboard_c {
public:
    virtual ~VirtualKeyboard_c() = default;
    virtual bool Open(const TextEntryRequest_s& request) {
        (void)request;
        return false;
    }
    virtual bool Close() { return false; }
    virtual bool IsActive() { return false; }
    virtual bool GetResult(Utf8Text_c* out) {
        (void)out;
        return false;
    }
    virtual void Update() { DoUpdate(); }
    virtual bool DoUpdate() { return false; }
};

class KeyboardTextEntry_c : public VirtualKeyboard_c {
public:
    // keyboard: the input system's keyboard slot (read at every update).
    explicit KeyboardTextEntry_c(Keyboard_c* const* keyboard) : m_keyboard(keyboard) {}
    ~KeyboardTextEntry_c() override { FreeBuffers(); }

    bool Open(const TextEntryRequest_s& request) override;
    bool Close() override;
    bool IsActive() override { return active != 0; }
    bool GetResult(Utf8Text_c* out) override;
    bool DoUpdate() override;

    const char16_t* GetText() const { return text; }
    const char16_t* GetTitle() const { return title; }

    char16_t* text = nullptr;
    char16_t* backup = nullptr;
    char16_t* title = nullptr;
    i32 capacity = 0;  // maximum length + 1
    i32 cursor = 0;
    u8 active = 0;
    u8 numericOnly = 0;

private:
    void FreeBuffers();
    Keyboard_c* const* m_keyboard;
};

}  // namespace orm
