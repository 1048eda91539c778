// Script cases of the input libraries over injected events, in the game's
// frame order: the run loop's snapshots, the application's input update, the
// script pass, then the engine update (the window's pump and the devices).
// Every tests/game/input_gm/NAME.gm runs with the game's script set-up and a
// table T of test functions that inject SDL events and drive virtual pads;
// its printed lines and the machine's log lines ("log: ...") are compared
// with NAME.expected. With NAME.fps30.expected the case runs again at 30
// frames a second. Each case has a scratch folder of its own (g_TEST_DIR as a
// virtual path, g_TEST_HOST_DIR on the host).
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/main/frame_input.h"
#include "app/main/script_setup.h"
#include "engine/core/engine.h"
#include "engine/core/event_system.h"
#include "engine/file/file_faults.h"
#include "engine/framework/app_services.h"
#include "engine/framework/orm_app.h"
#include "engine/framework/render_hooks.h"
#include "engine/input/controller_manager.h"
#include "engine/input/input_system.h"
#include "engine/input/keyboard_reader.h"
#include "engine/input/mouse_reader.h"
#include "engine/input/sdl/scan_codes.h"
#include "engine/window/gfx_window.h"
#include "engine/window/sdl/sdl_window.h"
#include "script/gmMachine.h"
#include "script/gmStandardLibraries.h"
#include "tests/common/gm_cases.h"
#include "tests/common/virtual_pad.h"

namespace {

namespace fs = std::filesystem;

const fs::path kCaseDir = fs::path(TEST_SOURCE_DIR) / "tests" / "game" / "input_gm";

std::string* g_out = nullptr;

using Pad = testpad::VirtualPad;
std::vector<Pad*> g_pads;

const char* Text(gmThread* t, int i) {
    const gmStringObject* s = i < t->GetNumParams() ? t->Param(i)->GetStringObjectSafe() : nullptr;
    return s ? s->GetString() : "";
}
i32 Int(gmThread* t, int i) {
    if (i >= t->GetNumParams()) return 0;
    const gmVariable& v = *t->Param(i);
    return v.IsFloat() ? static_cast<i32>(v.m_float) : v.m_int;
}

int Print(gmThread* t) {
    char buffer[2048];
    const gmVariable v = t->GetNumParams() > 0 ? *t->Param(0) : gmVariable();
    *g_out += v.GetTextOrFormat(t->GetMachine(), buffer, sizeof(buffer));
    *g_out += "\n";
    return GM_OK;
}

void PushEvent(SDL_Event& e) { SDL_PushEvent(&e); }

// T.Key(key, down): a key by its SDL name ("W", "Left Shift", "Return") or by
// its scan code (a g_UNMAPPED_KEYBOARD_ constant).
int TKey(gmThread* t) {
    SDL_Event e;
    SDL_zero(e);
    const bool down = Int(t, 1) != 0;
    e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
    e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
    const bool byCode = t->GetNumParams() > 0 && t->Param(0)->m_type == GM_INT;
    e.key.keysym.scancode = byCode ? static_cast<SDL_Scancode>(orm::ScanCodeToSdlScancode(Int(t, 0)))
                                   : SDL_GetScancodeFromName(Text(t, 0));
    PushEvent(e);
    return GM_OK;
}

// T.Button(n, down, x, y): n is SDL's button (1 left, 2 middle, 3 right).
int TButton(gmThread* t) {
    SDL_Event e;
    SDL_zero(e);
    const bool down = Int(t, 1) != 0;
    e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
    e.button.button = static_cast<u8>(Int(t, 0));
    e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
    e.button.x = Int(t, 2);
    e.button.y = Int(t, 3);
    PushEvent(e);
    return GM_OK;
}

// T.Motion(x, y, dx, dy)
int TMotion(gmThread* t) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEMOTION;
    e.motion.x = Int(t, 0);
    e.motion.y = Int(t, 1);
    e.motion.xrel = Int(t, 2);
    e.motion.yrel = Int(t, 3);
    PushEvent(e);
    return GM_OK;
}

// T.Wheel(notches)
int TWheel(gmThread* t) {
    SDL_Event e;
    SDL_zero(e);
    e.type = SDL_MOUSEWHEEL;
    e.wheel.y = Int(t, 0);
    e.wheel.preciseY = static_cast<f32>(Int(t, 0));
    PushEvent(e);
    return GM_OK;
}

// T.AttachPad(): a virtual game controller; its number.
int TAttachPad(gmThread* t) {
    auto* pad = new Pad();
    EXPECT_TRUE(pad->Attach()) << SDL_GetError();
    g_pads.push_back(pad);
    t->PushInt(static_cast<i32>(g_pads.size()) - 1);
    return GM_OK;
}

Pad* PadArg(gmThread* t) {
    const i32 i = Int(t, 0);
    return i >= 0 && i < static_cast<i32>(g_pads.size()) ? g_pads[i] : nullptr;
}

// T.PadButton(pad, name, down): SDL's button names ("a", "dpup", "start").
int TPadButton(gmThread* t) {
    Pad* pad = PadArg(t);
    if (pad) pad->Press(SDL_GameControllerGetButtonFromString(Text(t, 1)), Int(t, 2) != 0);
    return GM_OK;
}

// T.PadAxis(pad, name, value): SDL's axis names ("leftx", "lefty").
int TPadAxis(gmThread* t) {
    Pad* pad = PadArg(t);
    if (pad) pad->Axis(SDL_GameControllerGetAxisFromString(Text(t, 1)), static_cast<i16>(Int(t, 2)));
    return GM_OK;
}

// T.Rumble(pad): the last motor speeds the pad received, as "low high".
int TRumble(gmThread* t) {
    Pad* pad = PadArg(t);
    std::string text = "none";
    if (pad && !pad->rumbles.empty())
        text = std::to_string(pad->rumbles.back().first) + " " + std::to_string(pad->rumbles.back().second);
    t->PushNewString(text.c_str());
    return GM_OK;
}

// T.Python(script, args...): runs a Python script of the case folder; its
// standard output.
// T.FileFault(text): arms the file write path's fault hook as
// MARROW_FILE_FAULT texts do ("write:1:ENOSPC:all"); "" disarms it.
int TFileFault(gmThread* t) {
    const std::string text = Text(t, 0);
    if (text.empty())
        orm::ClearFileFaults();
    else if (!orm::SetFileFaultFromText(text.c_str()))
        return GM_EXCEPTION;
    return GM_OK;
}

int TPython(gmThread* t) {
    std::string cmd = "python3 " + (kCaseDir / Text(t, 0)).string();
    for (int i = 1; i < t->GetNumParams(); ++i) cmd += std::string(" '") + Text(t, i) + "'";
    std::string output;
    if (FILE* p = popen(cmd.c_str(), "r")) {
        char buffer[4096];
        size_t n;
        while ((n = fread(buffer, 1, sizeof(buffer), p)) > 0) output.append(buffer, n);
        if (pclose(p) != 0) output += "(failed)";
    }
    t->PushNewString(output.c_str(), static_cast<i32>(output.size()));
    return GM_OK;
}

// The presented image's size the cases set, and whether the debug GUI
// holds the mouse.
struct CaseHooks final : framework::RenderHooks_i {
    i32 width = 1920, height = 1080;
    void CreateThreadRenderState() override {}
    bool CreateDevice(bool) override { return true; }
    void InitOutputWindow() override {}
    bool BeginFrame() override { return false; }
    void ResetThreadRenderState() override {}
    void Present() override {}
    void ReleaseThreadRenderState() override {}
    i32 GetScreenWidth() override { return width; }
    i32 GetScreenHeight() override { return height; }
    i32 GetWindowOffsetX() override { return 0; }
    i32 GetWindowOffsetY() override { return 0; }
};
CaseHooks* g_hooks = nullptr;
bool g_guiHoldsMouse = false;

// T.SetView(width, height)
int TSetView(gmThread* t) {
    g_hooks->width = Int(t, 0);
    g_hooks->height = Int(t, 1);
    return GM_OK;
}

// T.GuiHoldsMouse(flag)
int TGuiHoldsMouse(gmThread* t) {
    g_guiHoldsMouse = Int(t, 0) != 0;
    return GM_OK;
}

// The application object the view size is asked of; it is never run.
struct CaseApp final : framework::orm_App {
    CaseApp() : orm_App(1, kArgv) {}
    static inline const char* kArgv[] = {"input_case"};
};

std::string ReadFileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

constexpr int kMaxFrames = 2000;

std::string RunCase(const std::string& name, int fps) {
    std::string out;
    g_out = &out;
    framework::SetMaxFPS(fps);
    std::string pattern = (fs::temp_directory_path() / "input_case_XXXXXX").string();
    const fs::path dir = mkdtemp(pattern.data());
    const std::string dirText = dir.string() + "/";

    setenv("SDL_VIDEODRIVER", "offscreen", 1);
    if (!orm::GetEngine()) orm::LinuxEngine_c::Create();
    orm::ChangeWindowsDeviceEventManager_c::Create();
    auto* window = static_cast<orm::SdlWindow_c*>(orm::CreatePlatformWindow(false));
    orm::InputSystem_c* input = orm::CreatePlatformInputSystem();
    framework::MouseInputReader& reader = framework::GetFrameworkMouseReader();
    framework::RegisterMouseInputReader(&reader);
    framework::InitControllers();
    CaseHooks hooks;
    g_hooks = &hooks;
    g_guiHoldsMouse = false;
    framework::SetRenderHooks(&hooks);
    auto app = std::make_unique<CaseApp>();
    {
        gmMachine machine;
        SetUpGameScripting(&machine);
        static const gmFunctionEntry kPrint[] = {{"print", &Print, nullptr}};
        machine.AddFunctionTable(kPrint, 1);
        static const gmFunctionEntry kTest[] = {
            {"Key", &TKey, nullptr},         {"Button", &TButton, nullptr},     {"Motion", &TMotion, nullptr},
            {"Wheel", &TWheel, nullptr},     {"AttachPad", &TAttachPad, nullptr}, {"PadButton", &TPadButton, nullptr},
            {"PadAxis", &TPadAxis, nullptr}, {"Rumble", &TRumble, nullptr},
            {"Python", &TPython, nullptr},   {"SetView", &TSetView, nullptr},
            {"GuiHoldsMouse", &TGuiHoldsMouse, nullptr},
            {"FileFault", &TFileFault, nullptr},
        };
        machine.AddFunctionTable(kTest, int(sizeof(kTest) / sizeof(kTest[0])), "T");
        // The folder by its virtual path (what the file functions take) and on the host.
        machine.GetGlobals()->SetByName(&machine, "g_TEST_DIR",
                                        gmVariable::String(machine.NewString(("/raw/" + dirText).c_str())));
        machine.GetGlobals()->SetByName(&machine, "g_TEST_HOST_DIR",
                                        gmVariable::String(machine.NewString(dirText.c_str())));
        machine.GetGlobals()->SetByName(&machine, "g_TEST_FPS", gmVariable::Int(fps));
        auto drainLog = [&] {
            bool restart = true;
            while (const char* line = machine.GetLog().NextLine(restart)) {
                std::string l = line;
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                out += "log: " + l + "\n";
            }
            machine.GetLog().Clear();
        };
        const std::string source = ReadFileText(kCaseDir / (name + ".gm"));
        EXPECT_EQ(machine.RunSource(source.c_str(), nullptr, false, (name + ".gm").c_str()), 0);
        drainLog();
        const i32 step = static_cast<i32>(framework::GetFrameStepScale() * 17.0f);
        for (int frame = 0; frame < kMaxFrames && machine.ThreadCount() > 0; ++frame) {
            framework::KeyboardReader.Update();
            framework::MouseReaderRegistry::Get().Update();
            reader.Update();
            UpdateApplicationInput(g_guiHoldsMouse);
            RunScriptFrame(&machine, step);
            EndApplicationFrameInput();
            drainLog();
            window->PumpMessages();
            input->Update(1.0f / static_cast<f32>(fps));
        }
        EXPECT_EQ(machine.ThreadCount(), 0) << "threads left after " << kMaxFrames << " frames";
        ShutdownGameScripting(&machine);
    }
    app.reset();
    framework::SetRenderHooks(nullptr);
    g_hooks = nullptr;
    framework::ShutdownControllers();
    framework::UnregisterMouseInputReader(&reader);
    for (Pad* pad : g_pads) {
        pad->Detach();
        delete pad;
    }
    g_pads.clear();
    delete input;
    delete window;
    framework::SetMaxFPS(60);
    fs::remove_all(dir);
    g_out = nullptr;
    return out;
}

class InputCase : public ::testing::TestWithParam<std::string> {};

TEST_P(InputCase, RunsAsExpected) {
    const std::string name = GetParam();
    for (const auto& [fps, suffix] : {std::pair<int, const char*>{60, ".expected"}, {30, ".fps30.expected"}}) {
        const fs::path expected = kCaseDir / (name + suffix);
        if (fps != 60 && !fs::exists(expected)) {
            continue;
        }
        SCOPED_TRACE(fps);
        const std::string actual = RunCase(name, fps);
        EXPECT_EQ(actual, ReadFileText(expected));
        // INPUT_CASES_ACTUAL=folder keeps what each case printed.
        if (const char* keep = getenv("INPUT_CASES_ACTUAL")) std::ofstream(fs::path(keep) / (name + suffix)) << actual;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, InputCase, ::testing::ValuesIn(gmcases::CaseNames(kCaseDir)),
                         [](const ::testing::TestParamInfo<std::string>& info) { return info.param; });

}  // namespace
