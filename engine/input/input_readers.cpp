/*
 * Hands each frame's mouse state to registered readers. MouseReaderRegistry::Update builds an
 * ormMouseStateSlice from the input system's mouse, and Broadcast passes it to every live entry.
 * RegisterMouseInputReader wraps a MouseInputReader in an InputCopyReaderPointer entry whose Read
 * stores the slice as pending; the reader's own Update then makes it current. The registry, the
 * keyboard reader and the overall-screen reader are function-local statics created on first use.
 */
#include "engine/input/input_readers.h"

#include "engine/framework/app_services.h"
#include "engine/framework/render_hooks.h"
#include "engine/input/input_system.h"
#include "engine/window/gfx_window.h"

namespace framework {
namespace {

// Holds the reader by raw pointer without owning it; the entry stays alive while that pointer is
// non-null, so it leaves the registry only through UnregisterMouseInputReader.
class InputCopyReaderPointer final : public InputCopyReaderPlaceHolder {
public:
    explicit InputCopyReaderPointer(MouseInputReader* reader) : m_reader(reader) {}
    bool IsAlive() override { return m_reader != nullptr; }
    bool IsReader(const void* reader) override { return reader == m_reader; }
    void Read(const ormMouseStateSlice& slice, int) override {
        if (m_reader) m_reader->Receive(slice);
    }

private:
    MouseInputReader* m_reader;
};

}  // namespace

MouseReaderRegistry& MouseReaderRegistry::Get() {
    static MouseReaderRegistry registry;
    return registry;
}

void MouseReaderRegistry::Add(std::shared_ptr<InputCopyReaderPlaceHolder> reader) {
    if (reader) m_readers.push_back(std::move(reader));
}

void MouseReaderRegistry::Remove(const void* reader) {
    for (auto it = m_readers.begin(); it != m_readers.end(); ++it) {
        if ((*it)->IsReader(reader)) {
            m_readers.erase(it);
            return;
        }
    }
}

void MouseReaderRegistry::Broadcast(const ormMouseStateSlice& slice, int flag) {
    for (size_t i = 0; i < m_readers.size();) {
        // The shared_ptr copy keeps the entry valid while IsAlive runs; i advances only when
        // nothing was erased, so the next entry is not skipped.
        std::shared_ptr<InputCopyReaderPlaceHolder> hold = m_readers[i];
        if (!hold->IsAlive())
            m_readers.erase(m_readers.begin() + static_cast<std::ptrdiff_t>(i));
        else
            ++i;
    }
    // Iterating a copy keeps the loop valid if a Read call adds or removes readers.
    const auto readers = m_readers;
    for (const auto& reader : readers) reader->Read(slice, flag);
}

void MouseReaderRegistry::Update() {
    orm::InputSystem_c* input = orm::GetInputSystem();
    orm::Mouse_c* mouse = input ? input->GetMouse() : nullptr;
    // With no mouse or a disconnected one nothing is broadcast, so every reader keeps its last
    // slice.
    if (!mouse || !mouse->connected) return;
    if (orm::GfxWindow_c* window = orm::GfxWindow_c::Get()) window->SetClipCursor(IsFullscreen());
    RenderHooks_i* render = GetRenderHooks();
    ormMouseStateSlice slice;
    slice.x = mouse->x - render->GetWindowOffsetX();
    slice.y = mouse->y - render->GetWindowOffsetY();
    // A position exactly equal to the screen width or height still counts as inside.
    slice.outside =
        (slice.x < 0 || slice.y < 0 || slice.x > render->GetScreenWidth() || slice.y > render->GetScreenHeight()) ? 1
                                                                                                                   : 0;
    slice.rawX = mouse->rawX;
    slice.rawY = mouse->rawY;
    slice.wheel = mouse->wheel;
    // Button 1 goes to right and button 2 to middle, not in field order.
    slice.left = mouse->buttons[0];
    slice.right = mouse->buttons[1];
    slice.middle = mouse->buttons[2];
    Broadcast(slice, 0);
}

KeyboardReader& KeyboardReader::Get() {
    static KeyboardReader reader;
    return reader;
}

// The key sets come from the keyboard device once the input back end provides one.
void KeyboardReader::Update() { ++m_updates; }

MouseInputReader& MouseInputReader::GetOverallScreenReader() {
    static MouseInputReader reader;
    return reader;
}

// A slice received after this call only shows after the next Update.
void MouseInputReader::Update() { m_current = m_pending; }

void MouseInputReader::SetScreenSize(i32 width, i32 height) {
    m_screenWidth = width < 0 ? 0 : width;
    m_screenHeight = height < 0 ? 0 : height;
}

void RegisterMouseInputReader(MouseInputReader* reader) {
    if (reader) MouseReaderRegistry::Get().Add(std::make_shared<InputCopyReaderPointer>(reader));
}

// Removes one entry only; a reader registered twice needs two calls.
void UnregisterMouseInputReader(MouseInputReader* reader) { MouseReaderRegistry::Get().Remove(reader); }

// Local players and default action maps arrive with the controller manager.
void InitControllers() {}

}  // namespace framework
