// The engine object: owns the list of engine systems, measures the frame time,
// updates the per-frame systems in registration order and shuts every system
// down newest first.
#pragma once
#include "engine/core/array.h"
#include "engine/core/string.h"
#include "engine/core/types.h"

namespace orm {

class EngineSystem_c;
class FrameTimer_i;
class ConfigXmlLoader_c;
class EngineState_c;

constexpr float kFirstFrameTime = 1.0f / 60.0f;
constexpr float kMinFrameTime = 0.0001f;
constexpr float kMaxFrameTime = 10.0f;

// What the engine needs of its frame timer: start, seconds since start, restart.
class FrameTimer_i {
public:
    virtual ~FrameTimer_i() = default;
    virtual bool IsRunning() const = 0;
    virtual void Start() = 0;
    virtual double ElapsedSeconds() const = 0;
};

class Engine_c {
public:
    Engine_c();
    // An engine without the standard systems, for tests of the engine itself.
    // While it lives it is the global engine; the previous one comes back after.
    struct NoSystems_t {};
    explicit Engine_c(NoSystems_t);
    virtual bool Init(int argc, const char* const* argv);
    virtual bool Update();
    virtual void Hook(void*) {}
    virtual bool LoadModule(const char*) { return true; }
    virtual ~Engine_c();
    virtual void Shutdown();

    void RegisterSystem(EngineSystem_c* system, bool perFrame);
    void UnregisterSystem(EngineSystem_c* system);
    void ShutdownSystems();

    const Array<EngineSystem_c*>& GetSystems() const { return m_systems; }
    const Array<EngineSystem_c*>& GetPerFrameSystems() const { return m_perFrameSystems; }

    const String_c& GetName() const { return m_name; }
    void SetName(const char* name) { m_name = name; }
    const String_c& GetIconPath() const { return m_iconPath; }
    void SetIconPath(const char* path) { m_iconPath = path; }

    float GetFrameTime() const { return m_frameTime; }
    bool IsQuitRequested() const { return m_quitRequested; }
    void SetQuitRequested(bool quit) { m_quitRequested = quit; }
    bool UsesHighResolutionCounter() const { return m_useHighResCounter; }
    void* GetMainWindow() const { return m_mainWindow; }
    void SetMainWindow(void* window) { m_mainWindow = window; }
    EngineState_c* GetStateStack() const { return m_stateStack; }

    // Replaces the frame timer (tests inject a clock this way). Takes ownership.
    void SetFrameTimer(FrameTimer_i* timer);

protected:
    Array<EngineSystem_c*> m_systems;
    Array<EngineSystem_c*> m_perFrameSystems;
    String_c m_name = "Engine";
    String_c m_iconPath;
    ConfigXmlLoader_c* m_configLoader = nullptr;
    FrameTimer_i* m_frameTimer = nullptr;
    float m_frameTime = kFirstFrameTime;
    EngineState_c* m_stateStack = nullptr;
    bool m_quitRequested = false;
    bool m_useHighResCounter = false;
    void* m_mainWindow = nullptr;
    Engine_c* m_previousEngine = nullptr;
};

// The Linux engine: the high-resolution counter and the device-change events.
class LinuxEngine_c : public Engine_c {
public:
    static LinuxEngine_c* Create();
    LinuxEngine_c() { m_useHighResCounter = true; }
    bool Init(int argc, const char* const* argv) override;
};

Engine_c* GetEngine();
// The start-up step: the heap (created on first use) and the engine.
void CreateEngineHeapAndEngine();
void ShutdownEngine();
const char* GetCommandLineArgsNamespace();

// Splits command-line arguments of the form name=value into the configuration.
void ApplyCommandLineArgs(int argc, const char* const* argv);

}  // namespace orm
