// The input system as the window and the run loop see it: the mouse device,
// the text typed since the game last read it and the primary-key choice. The
// devices themselves (keyboard, mouse, pads) are filled in by the input back end.
#pragma once
#include <string>
#include <vector>

#include "engine/core/engine_system.h"
#include "engine/core/rectangle.h"
#include "engine/core/types.h"

namespace orm {

struct Mouse_c {
    bool connected = false;
    // left, right, middle, wheel up, wheel down
    u8 buttons[5] = {0, 0, 0, 0, 0};
    i32 x = 0;
    i32 y = 0;
    i32 rawX = 0;
    i32 rawY = 0;
    f32 wheel = 0.0f;
};

// The touch surface: its size and the screen regions touches are tested against.
class Touchpad_c {
public:
    void AddRegion(const Rectangle_c& region) { m_regions.push_back(region); }
    const std::vector<Rectangle_c>& GetRegions() const { return m_regions; }
    f32 width = 0.0f;
    f32 height = 0.0f;

private:
    std::vector<Rectangle_c> m_regions;
};

class InputSystem_c : public TEngineSystem_c<InputSystem_c> {
public:
    // Creates the input system and registers it per-frame.
    static InputSystem_c* Create();

    void Update(float frameTime) override { (void)frameTime; }

    Mouse_c* GetMouse() { return m_mouse; }
    Touchpad_c* GetTouchpad() { return &m_touchpad; }
    void SetMouse(Mouse_c* mouse) { m_mouse = mouse; }
    std::string& GetTypedText() { return m_typedText; }
    bool GetPrimaryKey() const { return m_primaryKey; }
    void SetPrimaryKey(bool primary) { m_primaryKey = primary; }

private:
    Mouse_c* m_mouse = nullptr;
    Touchpad_c m_touchpad;
    std::string m_typedText;
    bool m_primaryKey = true;
};

inline InputSystem_c* GetInputSystem() { return InputSystem_c::GetInstance(); }

}  // namespace orm
