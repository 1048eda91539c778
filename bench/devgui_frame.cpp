// A debug GUI frame of ten windows holding 1,000 text lines of 80 characters
// and 200 filled rectangles in all, drawn through the OpenGL device, against
// Dear ImGui (Debian's libimgui-dev) drawing the same windows through its
// OpenGL 3 back end. Both on a 1920x1080 offscreen context, each frame
// finished (glFinish). Then a tuning window of 50 sliders and 20 text fields
// in both, and the same window built by a script callback with the MOTTLE
// functions (BM_ScriptTuning against BM_DevGuiTuning: the script's cost).
// Run with SDL_VIDEODRIVER=offscreen for llvmpipe; compare the CPU times.
#include <benchmark/benchmark.h>
#include <epoxy/gl.h>
#include <imgui.h>
#include <backends/imgui_impl_opengl3.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "app/main/script_setup.h"
#include "bench/offscreen_device.h"
#include "engine/core/matrix.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gl/gl_device.h"
#include "engine/window/gl_surface.h"
#include "lib/devgui/items.h"
#include "lib/devgui/layout.h"
#include "lib/devgui/slider.h"
#include "lib/devgui/text_input.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"

namespace {

constexpr int kWindows = 10, kLinesPerWindow = 100, kRectsPerWindow = 20;
constexpr int kWindowW = 600, kWindowH = 1000;

std::string Line(int window, int line) {
    std::string text = "window " + std::to_string(window) + " line " + std::to_string(line) + ": ";
    while (text.size() < 80) text += char('a' + text.size() % 26);
    return text;
}

struct BenchWindow : MOTTLE::Layout {
    BenchWindow(int index) : Layout(index * 130, index * 8, kWindowW, kWindowH), index(index) {
        name = "window " + std::to_string(index);
        for (int i = 0; i < kLinesPerWindow; ++i) lines.push_back(Line(index, i));
    }
    void Draw() override {
        for (int i = 0; i < kRectsPerWindow; ++i) {
            MOTTLE::ColorSquare(MOTTLE::ItemId{}, 0.2f * (i % 5), 0.5f, 0.8f, 1.0f, 20, 10);
            if (i % 10 != 9) MOTTLE::SameLine();
        }
        for (const std::string& l : lines) MOTTLE::Text(l.c_str());
    }
    int index;
    std::vector<std::string> lines;
};

// The tuning window: 50 sliders and 20 text fields.
constexpr int kSliders = 50, kFields = 20;

struct TuningWindow : MOTTLE::Layout {
    TuningWindow() : Layout(10, 10, 600, 1000) {
        name = "tuning";
        for (int i = 0; i < kSliders; ++i) values[i] = float(i) / kSliders;
        for (int i = 0; i < kFields; ++i) std::snprintf(texts[i], sizeof texts[i], "field text %d", i);
    }
    void Draw() override {
        char label[32];
        for (int i = 0; i < kSliders; ++i) {
            std::snprintf(label, sizeof label, "slider %d", i);
            MOTTLE::SliderFloatH(MOTTLE::KeyedId(label), &values[i], 0, 1, label, 200, 0.1f, -1, 0, 1,
                                 MOTTLE::kNoMarker);
        }
        for (int i = 0; i < kFields; ++i) {
            std::snprintf(label, sizeof label, "field %d", i);
            MOTTLE::InputText(MOTTLE::KeyedId(label), texts[i], sizeof texts[i], label, 0, 150);
        }
    }
    float values[kSliders];
    char texts[kFields][64];
};

// Frames of the debug GUI holding the windows `make` adds, on a 1920x1080
// offscreen OpenGL device; `perFrame` runs after each frame's GUI.
template <typename Make, typename PerFrame = void (*)()>
void DevGuiFrames(benchmark::State& state, Make make, PerFrame perFrame = [] {}) {
    std::error_code error;
    std::filesystem::current_path(std::string(BENCH_SOURCE_DIR) + "/game", error);
    orm::GfxDevice_c* device = CreateOffscreenBenchDevice(1920, 1080);
    if (!device) {
        state.SkipWithError("no OpenGL device");
        return;
    }
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    MOTTLE::InitialiseRenderer();
    MOTTLE::Initialise();
    make();
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    for (auto _ : state) {
        ctx->BeginFrame();
        ctx->SetFrameBuffer(nullptr);
        wrap.Viewport(0, 0, 1920, 1080);
        wrap.Scissor(0, 0, 1920, 1080);
        wrap.Enable(tyx::kCapScissorTest);
        wrap.SetClearColor(0.1f, 0.2f, 0.3f, 1);
        wrap.Clear(orm::kClearColour);
        math::matrix ortho;
        MakeOrthoMatrix(ortho.m, 0.0f, 1920.0f, 1080.0f, 0.0f, -9999.0f, 9999.0f);
        wrap.SelectProjection();
        wrap.LoadMatrix(ortho);
        wrap.SelectModelview();
        wrap.LoadIdentity();
        MOTTLE::FeedMousePosition(5, 5);
        MOTTLE::FeedMouseButtons(false, false);
        MOTTLE::DrawLayouts();
        MOTTLE::CommitLayoutUnderMouse();
        MOTTLE::EndFrame();
        perFrame();
        ctx->EndFrame();
        glFinish();
    }
    MOTTLE::Shutdown();
    tyx::ReleaseThreadGlWrap();
    delete device;
}

void BM_DevGuiFrame(benchmark::State& state) {
    DevGuiFrames(state, [] {
        for (int i = 0; i < kWindows; ++i)
            MOTTLE::GetPaneManager().AddLayout(common::StrongHandle<MOTTLE::Layout>(new BenchWindow(i)), false);
    });
}

void BM_DevGuiTuning(benchmark::State& state) {
    DevGuiFrames(state, [] {
        MOTTLE::GetPaneManager().AddLayout(common::StrongHandle<MOTTLE::Layout>(new TuningWindow()), false);
    });
}

// The tuning window as a script builds it: a layout whose callback runs the
// 50 sliders and 20 text fields of TuningWindow (same names, values, lengths,
// steps and widths) and keeps what they return; the collector takes one step
// a frame, as in the game's script pass, for the strings the fields return.
const char* kScriptTuning = R"(
global Values = table();
global SliderNames = table();
global Texts = table();
global FieldNames = table();
local i;
for (i = 0; i < 50; i += 1) { Values[i] = i / 50.0; SliderNames[i] = "slider " + i; }
for (i = 0; i < 20; i += 1) { Texts[i] = "field text " + i; FieldNames[i] = "field " + i; }
global Tuning = K.NewLayout(10, 10, 600, 1000, null, function() {
  local i;
  for (i = 0; i < 50; i += 1) { Values[i] = K.MOTTLESliderFloat(Values[i], 0, 1, SliderNames[i], 200, 0.1); }
  for (i = 0; i < 20; i += 1) { Texts[i] = K.MOTTLEInputText(Texts[i], FieldNames[i], 0, 0, 150); }
  global Built = Built + 1;
});
global Built = 0;
Tuning.SetName("tuning");
)";

void BM_ScriptTuning(benchmark::State& state) {
    gmMachine machine;
    SetUpGameScripting(&machine);
    DevGuiFrames(
        state,
        [&] {
            if (machine.RunSource(kScriptTuning, nullptr, true, "tuning.gm") != 0) {
                machine.GetLog().PrintAllAndClear(stderr);
                state.SkipWithError("the tuning script did not run");
            }
        },
        [&] { machine.RunGarbageCollector(false); });
    // A callback that failed part way would have measured less than the window.
    const gmVariable built = machine.GetGlobals()->GetByName(&machine, "Built");
    if (!built.IsInt() || built.m_int < i32(state.iterations()))
        state.SkipWithError("the tuning window's callback did not finish every frame");
    ShutdownGameScripting(&machine);
}

// Frames of Dear ImGui drawing what `build` adds each frame, through its
// OpenGL 3 back end on a 1920x1080 offscreen context.
template <typename Build>
void ImGuiFrames(benchmark::State& state, Build build) {
    orm::GlSurface_i* surface = orm::CreateOffscreenGlSurface(1920, 1080);
    if (!surface || !surface->MakeCurrent()) {
        state.SkipWithError("no OpenGL context");
        return;
    }
    surface->SetSwapInterval(0);
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1920, 1080);
    ImGui_ImplOpenGL3_Init("#version 330");
    for (auto _ : state) {
        io.DeltaTime = 1.0f / 60.0f;
        io.MousePos = ImVec2(5, 5);
        ImGui_ImplOpenGL3_NewFrame();
        ImGui::NewFrame();
        build();
        ImGui::Render();
        glViewport(0, 0, 1920, 1080);
        glClearColor(0.1f, 0.2f, 0.3f, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        ImGui_ImplOpenGL3_RenderDrawData(ImGui::GetDrawData());
        surface->Swap();
        glFinish();
    }
    ImGui_ImplOpenGL3_Shutdown();
    ImGui::DestroyContext();
    delete surface;
}

void BM_ImGuiFrame(benchmark::State& state) {
    std::vector<std::vector<std::string>> lines(kWindows);
    for (int w = 0; w < kWindows; ++w)
        for (int i = 0; i < kLinesPerWindow; ++i) lines[w].push_back(Line(w, i));
    ImGuiFrames(state, [&] {
        for (int w = 0; w < kWindows; ++w) {
            ImGui::SetNextWindowPos(ImVec2(float(w * 130), float(w * 8)));
            ImGui::SetNextWindowSize(ImVec2(kWindowW, kWindowH));
            ImGui::Begin(("window " + std::to_string(w)).c_str());
            ImDrawList* list = ImGui::GetWindowDrawList();
            for (int i = 0; i < kRectsPerWindow; ++i) {
                const ImVec2 p = ImGui::GetCursorScreenPos();
                list->AddRectFilled(p, ImVec2(p.x + 20, p.y + 10),
                                    ImGui::GetColorU32(ImVec4(0.2f * (i % 5), 0.5f, 0.8f, 1.0f)));
                ImGui::Dummy(ImVec2(20, 10));
                if (i % 10 != 9) ImGui::SameLine();
            }
            for (const std::string& l : lines[w]) ImGui::TextUnformatted(l.c_str(), l.c_str() + l.size());
            ImGui::End();
        }
    });
}

void BM_ImGuiTuning(benchmark::State& state) {
    TuningWindow data;  // the same values and texts
    ImGuiFrames(state, [&] {
        ImGui::SetNextWindowPos(ImVec2(10, 10));
        ImGui::SetNextWindowSize(ImVec2(600, 1000));
        ImGui::Begin("tuning");
        char label[32];
        for (int i = 0; i < kSliders; ++i) {
            std::snprintf(label, sizeof label, "slider %d", i);
            ImGui::SetNextItemWidth(200);
            ImGui::SliderFloat(label, &data.values[i], 0, 1, "%.3f");
        }
        for (int i = 0; i < kFields; ++i) {
            std::snprintf(label, sizeof label, "field %d", i);
            ImGui::SetNextItemWidth(150);
            ImGui::InputText(label, data.texts[i], sizeof data.texts[i]);
        }
        ImGui::End();
    });
}

}  // namespace

BENCHMARK(BM_DevGuiFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_ImGuiFrame)->Unit(benchmark::kMillisecond)->MinTime(2.0);
BENCHMARK(BM_DevGuiTuning)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ScriptTuning)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK(BM_ImGuiTuning)->Unit(benchmark::kMicrosecond)->MinTime(2.0);
BENCHMARK_MAIN();
