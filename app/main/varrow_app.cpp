#include "app/main/varrow_app.h"

#include "app/main/script_setup.h"
#include "app/main/frame_input.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <string>

#include "engine/audio/audio_device.h"
#include "engine/core/debug_stream.h"
#include "engine/core/engine.h"
#include "engine/core/debug_printf.h"
#include "engine/core/debug_stream.h"
#include "engine/file/virtual_file.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/store/steam_api.h"
#include "lib/tyx/render_startup.h"
#include "script/compiler/gmScanner.h"
#include "script/gmMachine.h"
#include "script/gmRandom.h"
#include "script/gmThread.h"
#include "script/gmStandardLibraries.h"

namespace {

constexpr const char* kBootScript = "/apphome/scripts/modules.gm";

bool ReadScript(const char* path, std::string& out) {
    framework::VirtualFile file;
    if (!file.Open(path, "r")) return false;
    const i64 size = file.GetSize();
    if (size < 0 || size > (64 << 20)) return false;
    out.resize(static_cast<size_t>(size));
    return file.Read(out.data(), 1, out.size()) == out.size();
}

void WriteLine(const char* text, size_t length) {
    std::string line(text, length);
    line += '\n';
    orm::WriteDebugOutput(line.data(), line.size());
}

// print(value): the value's text and a line break on the debug output.
int ScriptPrint(gmThread* thread) {
    char buffer[2048];
    const gmVariable value = thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable();
    const char* text = value.GetTextOrFormat(thread->GetMachine(), buffer, sizeof(buffer));
    WriteLine(text, value.IsString() ? size_t(value.m_string->GetLength()) : std::strlen(text));
    return GM_OK;
}

}  // namespace

bool VarrowApp::Init() {
    // Any whole file may be stored gzip-compressed under its name plus ".gz".
    SetFileLoadFunctor(ReadGzipFileHook);
    orm::AudioDevice_c::Create();
    return InitScript();
}

bool VarrowApp::Shutdown() {
    ShutdownScript();
    return true;
}

bool VarrowApp::InitScript() {
    m_machine = new gmMachine();
    m_machine->SetDebugMode(false);
    gmRandomSeed(static_cast<u32>(std::time(nullptr)));
    RegisterStandardScriptLibraries(m_machine);
    RegisterGameScriptLibraries(m_machine);
    static const gmFunctionEntry kPrint[] = {{"print", &ScriptPrint, nullptr}};
    m_machine->AddFunctionTable(kPrint, 1);
    gmScannerSetDebugCommentLevel(0);
    gmScannerSetDebugCommentLevel(3);
    std::string source;
    if (!ReadScript(kBootScript, source)) {
        DebugPrintf("%s: cannot read the boot script\n", kBootScript);  // also on standard output
        return false;
    }
    // Modules compile with the debug flag clear.
    const bool debug = m_machine->GetDebugMode();
    m_machine->SetDebugMode(false);
    const int errors = m_machine->RunSource(source.c_str(), nullptr, false, kBootScript);
    m_machine->SetDebugMode(debug);
    DrainScriptLog();
    return errors == 0;
}

void VarrowApp::RunScript() {
    if (!m_machine) return;
    // The game clock runs in 1/60-second ticks; script sees 17 ms per tick.
    const orm::Engine_c* engine = orm::GetEngine();
    m_gameTime += engine ? engine->GetFrameTime() : 1.0 / 60.0;
    const int ticks = static_cast<int>(m_gameTime * 60.0 + 1e-6);
    m_gameTime -= ticks / 60.0;
    RunScriptFrame(m_machine, ticks * kScriptMillisecondsPerTick);
    DrainScriptLog();
}

void VarrowApp::DrainScriptLog() {
    // The log is read out and cleared every frame; its lines go to the debug
    // output so that script errors are seen.
    bool restart = true;
    while (const char* line = m_machine->GetLog().NextLine(restart)) orm::WriteDebugOutput(line, std::strlen(line));
    m_machine->GetLog().Clear();
}

void VarrowApp::ShutdownScript() {
    if (!m_machine) return;
    ShutdownGameScriptLibraries(m_machine);
    m_machine->ClearAll();
    m_machine->Reinitialise();
    delete m_machine;
    m_machine = nullptr;
    gmMachineCallback = nullptr;
}

void VarrowApp::Frame() {
    // Application update (store callbacks, input, the game clock), then the script
    // threads in their four priority bands.
    m_frameFlag = true;
    Update();
    RunScript();
    EndApplicationFrameInput();
}

void VarrowApp::Update() {
    SteamAPI_RunCallbacks();
    UpdateApplicationInput();
}

void VarrowApp::EndFrame() {
    framework::orm_App::EndFrame();
    m_frameFlag = false;
}

bool VarrowMain::Init() { return VarrowApp::Init(); }

bool VarrowMain::Shutdown() { return VarrowApp::Shutdown(); }

int AppMain(int argc, char** argv) {
    SetUpDebugOutputStreams();
    if (argc >= 2 && (std::strcmp(argv[1], "-convert_dae_to_bin") == 0 || std::strcmp(argv[1], "-convert_gm_to_bin") == 0)) {
        std::fprintf(stderr, "%s: this conversion tool is not part of this build\n", argv[1]);
        orm::ShutdownEngine();
        return 1;
    }
    std::srand(0);
    tyx::InstallRenderLayerHooks();
    auto* app = new VarrowMain(argc, argv);
    app->Run();
    delete app;
    return 0;
}
