// The per-frame input snapshots the run loop takes: the keyboard reader, the
// overall-screen mouse reader and the registry that hands the mouse state to
// every registered reader.
#pragma once
#include <memory>
#include <vector>

#include "engine/core/types.h"

namespace framework {

// The mouse as one frame sees it, relative to the presented image.
struct ormMouseStateSlice {
    i32 x = 0;
    i32 y = 0;
    i32 outside = 0;
    i32 rawX = 0;
    i32 rawY = 0;
    f32 wheel = 0.0f;
    u8 left = 0;
    u8 middle = 0;
    u8 right = 0;
};

class InputCopyReaderPlaceHolder {
public:
    virtual ~InputCopyReaderPlaceHolder() = default;
    virtual bool IsAlive() = 0;
    virtual bool IsReader(const void* reader) = 0;
    virtual void Read(const ormMouseStateSlice& slice, int flag) = 0;
};

class MouseReaderRegistry {
public:
    static MouseReaderRegistry& Get();
    void Add(std::shared_ptr<InputCopyReaderPlaceHolder> reader);
    // Removes the first entry that recognises `reader`.
    void Remove(const void* reader);
    // Drops readers that are no longer alive, then hands the slice to the rest.
    void Broadcast(const ormMouseStateSlice& slice, int flag);
    // Builds this frame's slice from the input system's mouse and broadcasts it.
    void Update();
    size_t Count() const { return m_readers.size(); }

private:
    std::vector<std::shared_ptr<InputCopyReaderPlaceHolder>> m_readers;
};

// Keyboard snapshot: the keys down now and in the previous frame.
class KeyboardReader {
public:
    static KeyboardReader& Get();
    void Update();
    u32 GetUpdateCount() const { return m_updates; }

private:
    u32 m_updates = 0;
};

// A mouse reader mapping the pointer to a screen size; the overall-screen reader
// is the one the run loop registers.
class MouseInputReader {
public:
    static MouseInputReader& GetOverallScreenReader();
    // Takes the slice the registry last delivered.
    void Update();
    void Receive(const ormMouseStateSlice& slice) { m_pending = slice; }
    void SetScreenSize(i32 width, i32 height);
    const ormMouseStateSlice& GetState() const { return m_current; }
    i32 GetScreenWidth() const { return m_screenWidth; }
    i32 GetScreenHeight() const { return m_screenHeight; }

private:
    ormMouseStateSlice m_pending;
    ormMouseStateSlice m_current;
    i32 m_screenWidth = 0;
    i32 m_screenHeight = 0;
};

void RegisterMouseInputReader(MouseInputReader* reader);
void UnregisterMouseInputReader(MouseInputReader* reader);

// The controller manager: local players and their default action maps.
void InitControllers();

}  // namespace framework
