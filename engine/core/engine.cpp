#include "engine/core/engine.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/config/config_system.h"
#include "engine/config/config_xml.h"
#include "engine/core/allocator.h"
#include "engine/core/component_system.h"
#include "engine/core/debug_printf.h"
#include "engine/core/engine_state.h"
#include "engine/core/engine_system.h"
#include "engine/core/timer.h"
#include "engine/core/event_system.h"
#include "engine/core/hashed_name.h"
#include "engine/core/resource.h"
#include "engine/core/std_string.h"
#include "engine/file/mount_manager.h"

namespace orm {
namespace {

Engine_c* g_engine = nullptr;

// The engine's frame timer: an engine timer, started once and restarted at
// every measured frame.
class EngineFrameTimer_c final : public FrameTimer_i {
public:
    explicit EngineFrameTimer_c(bool highResolution) : m_timer(highResolution) {}
    bool IsRunning() const override { return m_timer.IsRunning(); }
    void Start() override {
        if (m_timer.IsRunning())
            m_timer.Restart();
        else
            m_timer.Start();
    }
    double ElapsedSeconds() const override { return m_timer.GetElapsedSeconds(); }

private:
    Timer_c m_timer;
};

// Splits at '=' with runs of '=' counting as one separator; empty parts dropped.
std::vector<std::string> SplitAtEquals(const std::string& text) {
    std::vector<std::string> parts;
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('=', pos);
        if (end == std::string::npos) end = text.size();
        if (end > pos) parts.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return parts;
}

// An argument that holds "=" but is no name=value pair sets no variable of
// that name: the value a user meant (ormPlayerNumber=Player2=x, or an empty
// ormPlayerNumber=) would otherwise be left at its default without a word.
void SayArgumentSetsNothing(const std::string& arg, const std::vector<std::string>& parts) {
    if (parts.size() == 2 || arg.find('=') == std::string::npos) return;
    const std::string shown = ShownInLine(arg);
    if (parts.size() > 2) {
        DebugPrintf("command line: \"%s\" sets no variable: it holds more than one \"=\" (a name=value argument "
                    "has one, or one run of them)\n",
                    shown.c_str());
    } else if (parts.empty()) {
        DebugPrintf("command line: \"%s\" sets no variable: it holds nothing but \"=\"\n", shown.c_str());
    } else if (arg[0] == '=') {
        DebugPrintf("command line: \"%s\" sets no variable: nothing comes before its \"=\" (it is kept as a bare "
                    "word)\n",
                    shown.c_str());
    } else {
        DebugPrintf("command line: \"%s\" sets no variable %s: nothing follows its \"=\" (it is kept as a bare word)\n",
                    shown.c_str(), ShownInLine(parts[0]).c_str());
    }
}

// Runs before every ordinary static constructor of the program: the engine (and
// with it the heap, its configuration and its mounts) exists before any of them.
// Priority 101, the one before it, is a program's own: what it must settle
// before the engine starts (a tool whose standard output carries its results
// turns the debug text away from it there, since loading Config.xml may print).
__attribute__((constructor(102))) void EngineBootstrap() { CreateEngineHeapAndEngine(); }

}  // namespace

EngineSystem_c::~EngineSystem_c() {
    if (g_engine) g_engine->UnregisterSystem(this);
}

void EngineSystem_c::Register(bool perFrame) {
    if (g_engine) g_engine->RegisterSystem(this, perFrame);
}

Engine_c::Engine_c(NoSystems_t) : m_previousEngine(g_engine) { g_engine = this; }

Engine_c::Engine_c() : m_previousEngine(g_engine) {
    g_engine = this;
    // Created in this order.
    CreateConfigSystem();
    CreateMounts();  // "/", "host:" and "memory:"
    m_configLoader = new ConfigXmlLoader_c("Config.xml");
    if (m_configLoader->Exists()) m_configLoader->Load();
    ResourceSystem_c::Create();   // per-frame
    ComponentSystem_c::Create();  // no per-frame update
    EventSystem_c::Create();      // per-frame
}

Engine_c::~Engine_c() {
    if (g_engine == this) g_engine = m_previousEngine;
    delete m_frameTimer;
    delete m_configLoader;
    delete m_stateStack;
}

bool Engine_c::Init(int argc, const char* const* argv) {
    if (!m_frameTimer) m_frameTimer = new EngineFrameTimer_c(m_useHighResCounter);
    if (!m_stateStack) m_stateStack = new EngineState_c();
    ApplyCommandLineArgs(argc, argv);
    SuspendEventManager_c::Create();
    ResumeEventManager_c::Create();
    return true;
}

void ApplyCommandLineArgs(int argc, const char* const* argv) {
    ConfigSystem_c* config = GetConfigSystem();
    if (!config) return;
    for (int i = 1; i < argc; ++i) {
        if (!argv[i]) continue;
        const std::string arg = argv[i];
        const std::vector<std::string> parts = SplitAtEquals(arg);
        if (parts.size() == 2) {
            ConfigVar_c* var = config->SetStringVar(parts[0].c_str(), GetCommandLineArgsNamespace(), parts[1].c_str(), false, false);
            var->SetString(parts[1].c_str());
        } else if (parts.size() == 1) {
            ConfigVar_c* var = config->CreateVar(arg.c_str(), GetCommandLineArgsNamespace());
            var->SetString(arg.c_str());
        }
        SayArgumentSetsNothing(arg, parts);
    }
}

void Engine_c::SetFrameTimer(FrameTimer_i* timer) {
    delete m_frameTimer;
    m_frameTimer = timer;
}

bool Engine_c::Update() {
    if (!m_frameTimer) m_frameTimer = new EngineFrameTimer_c(m_useHighResCounter);
    if (!m_frameTimer->IsRunning()) {
        m_frameTimer->Start();
        m_frameTime = kFirstFrameTime;
    } else {
        float t = static_cast<float>(m_frameTimer->ElapsedSeconds());
        m_frameTimer->Start();
        m_frameTime = std::clamp(t, kMinFrameTime, kMaxFrameTime);
    }
    // A system registered during the loop is first updated next frame.
    const i32 count = m_perFrameSystems.Size();
    for (i32 i = 0; i < count && i < m_perFrameSystems.Size(); ++i) m_perFrameSystems[i]->Update(m_frameTime);
    return m_quitRequested;
}

void Engine_c::RegisterSystem(EngineSystem_c* system, bool perFrame) {
    if (m_systems.Find(system) >= 0) return;
    m_systems.PushBack(system);
    if (perFrame) m_perFrameSystems.PushBack(system);
}

void Engine_c::UnregisterSystem(EngineSystem_c* system) {
    const i32 i = m_systems.Find(system);
    if (i >= 0) m_systems.EraseAt(i);
    const i32 pf = m_perFrameSystems.Find(system);
    if (pf >= 0) m_perFrameSystems.EraseAt(pf);
}

void Engine_c::ShutdownSystems() {
    while (!m_systems.IsEmpty()) {
        EngineSystem_c* system = m_systems.Back();
        if (system) {
            system->Shutdown();
            delete system;  // unregisters itself
        }
        if (m_systems.IsEmpty()) break;
        // A system whose destructor did not unregister it (or a null entry) is
        // dropped so the teardown always moves on.
        if (m_systems.Back() == system) m_systems.PopBack();
    }
    m_perFrameSystems.Free();
}

void Engine_c::Shutdown() {
    delete m_stateStack;
    m_stateStack = nullptr;
    if (ResourceSystem_c* resources = GetResourceSystem()) resources->Shutdown();  // before any other system
    ShutdownSystems();
    delete m_frameTimer;
    m_frameTimer = nullptr;
    ShutdownNameRegistry();  // last: systems may hold hashed names until here
}

LinuxEngine_c* LinuxEngine_c::Create() { return new LinuxEngine_c(); }

bool LinuxEngine_c::Init(int argc, const char* const* argv) {
    const bool ok = Engine_c::Init(argc, argv);
    ChangeWindowsDeviceEventManager_c::Create();
    return ok;
}

Engine_c* GetEngine() { return g_engine; }

void CreateEngineHeapAndEngine() {
    GetDefaultAllocator();  // the heap
    if (!g_engine) LinuxEngine_c::Create();
}

void ShutdownEngine() {
    if (!g_engine) return;
    Engine_c* engine = g_engine;
    engine->Shutdown();
    delete engine;
    g_engine = nullptr;
}

const char* GetCommandLineArgsNamespace() { return "CommandLineArgs"; }

}  // namespace orm
