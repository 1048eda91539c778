#include "devgui_scenes.h"

#include <algorithm>
#include <memory>
#include <string>

#include "app/main/screenshot.h"
#include "engine/core/matrix.h"
#include "engine/gfx/gfx_context.h"
#include "engine/gfx/gfx_device.h"
#include "engine/gfx/gfx_display.h"
#include "lib/devgui/graph.h"
#include "lib/devgui/items.h"
#include "lib/devgui/layout.h"
#include "lib/devgui/text_input.h"
#include "lib/tyx/glwrap.h"
#include "lib/tyx/render_startup.h"
#include "lib/varrow_debug/gm_console.h"
#include "lib/varrow_debug/gm_console_layout.h"

namespace {

// The window of "devgui_window": title "Win" at (20, 10), 160 x 90, default
// flags, a button "Go" and an unticked check box "Chk".
struct SceneWindow : MOTTLE::Layout {
    SceneWindow() : Layout(20, 10, 160, 90) { name = "Win"; }
    void Draw() override {
        MOTTLE::Button(MOTTLE::KeyedId("go"), "Go");
        MOTTLE::CheckBox(MOTTLE::KeyedId("chk"), &ticked, "Chk");
    }
    bool ticked = false;
};

// The window of "devgui_fields": "Win" at (10, 10), 150 x 221 (a client 200
// high), holding an inactive text field 30 wide that keeps its width and
// shows "abcdefghij" cut short, and content 300 pixels high in all, so that
// the second frame shows the vertical scroll bar.
struct FieldsWindow : MOTTLE::Layout {
    FieldsWindow() : Layout(10, 10, 150, 221) { name = "Win"; }
    void Draw() override {
        MOTTLE::InputText(MOTTLE::KeyedId("field"), text, sizeof text, "",
                          MOTTLE::kInputKeepWidth | MOTTLE::kInputNoLabel, 30);
        AdvanceCursor(10, 300 - cursorY);
    }
    char text[16] = "abcdefghij";
};

// The graph scenes: one bare layout (no title, edge, background or clip) at
// (10, 10) holding one 80 x 40 graph in green with a yellow frame, of the
// eight values below or of none.
struct GraphScene {
    const char* name;
    i32 count, offset;
    f32 min, max;
    bool filled;
};
constexpr GraphScene kGraphScenes[] = {
    {"devgui_graph_line", 8, 0, -1, 1, false},
    {"devgui_graph_bars", 8, 0, -1, 1, true},
    {"devgui_graph_ring", 8, 7, -1, 1, true},
    {"devgui_graph_empty", 0, 0, -1, 1, false},
    {"devgui_graph_above", 0, 0, 0.5f, 2, true},
};
constexpr f32 kGraphValues[8] = {0.5f, -0.5f, 1, -1, 0.25f, 0.75f, -3, 2};

const GraphScene* FindGraphScene(const std::string& name) {
    for (const GraphScene& scene : kGraphScenes)
        if (name == scene.name) return &scene;
    return nullptr;
}

struct GraphWindow : MOTTLE::Layout {
    explicit GraphWindow(const GraphScene& scene) : Layout(10, 10, 80, 40), scene(scene) { flags = 0; }
    void Draw() override {
        static constexpr f32 kGreen[4] = {0, 1, 0, 1}, kYellow[4] = {1, 1, 0, 1};
        MOTTLE::DrawGraph(kGraphValues, scene.count, scene.offset, scene.min, scene.max, 80, 40, scene.filled, kGreen,
                          kYellow);
    }
    const GraphScene& scene;
};

// Pixel space with y down, as the game frame leaves it for the debug GUI.
void PixelSpace(tyx::GlWrap& wrap, i32 w, i32 h) {
    wrap.Viewport(0, 0, w, h);
    wrap.Scissor(0, 0, w, h);
    wrap.Enable(tyx::kCapScissorTest);
    math::matrix ortho;
    MakeOrthoMatrix(ortho.m, 0.0f, f32(w), f32(h), 0.0f, -9999.0f, 9999.0f);
    wrap.SelectProjection();
    wrap.LoadMatrix(ortho);
    wrap.SelectModelview();
    wrap.LoadIdentity();
}

}  // namespace

const std::vector<std::string>& DevGuiSceneNames() {
    static const std::vector<std::string> names = [] {
        std::vector<std::string> all = {"devgui_font", "devgui_window", "devgui_fields", "devgui_console"};
        for (const GraphScene& scene : kGraphScenes) all.push_back(scene.name);
        return all;
    }();
    return names;
}

bool IsDevGuiScene(const std::string& name) {
    const auto& names = DevGuiSceneNames();
    return std::find(names.begin(), names.end(), name) != names.end();
}

bool RenderDevGuiScene(orm::GfxDevice_c* device, const std::string& name, u32* width, u32* height,
                       std::vector<u8>* rgba) {
    orm::GfxDisplay_c* display = device ? device->GetDisplay() : nullptr;
    if (!display || !IsDevGuiScene(name)) return false;
    tyx::GlWrap& wrap = *tyx::CreateThreadGlWrap();
    tyx::StartRenderLayer(wrap);
    MOTTLE::InitialiseRenderer();
    MOTTLE::Initialise();
    orm::GfxContext_c* ctx = device->GetImmediateContext();
    const i32 w = i32(display->GetWidth()), h = i32(display->GetHeight());
    common::StrongHandle<MOTTLE::Layout> window;
    std::unique_ptr<varrow_debug::gmConsole> console;
    if (name == "devgui_console") {
        // The console window without lines, slid all the way in.
        console = std::make_unique<varrow_debug::gmConsole>(nullptr);
        console->GetLayout()->SetOpen(true);
        for (int update = 0; update < 11; ++update) console->GetLayout()->UpdateToggle();
    } else if (name == "devgui_window") {
        window = new SceneWindow();
        MOTTLE::GetPaneManager().AddLayout(window, false);
    } else if (name == "devgui_fields") {
        window = new FieldsWindow();
        MOTTLE::GetPaneManager().AddLayout(window, false);
    } else if (const GraphScene* graph = FindGraphScene(name)) {
        window = new GraphWindow(*graph);
        MOTTLE::GetPaneManager().AddLayout(window, false);
    }
    bool ok = false;
    // Two frames: the first finds the window under the mouse, the second
    // draws it as the active pane.
    for (int frame = 0; frame < 2; ++frame) {
        if (!ctx->BeginFrame()) break;
        ctx->SetFrameBuffer(nullptr);
        PixelSpace(wrap, w, h);
        MOTTLE::FeedMousePosition(100, 15);
        MOTTLE::FeedMouseButtons(false, false);
        if (name == "devgui_font") {
            wrap.SetClearColor(0, 0, 0, 1);
            wrap.Clear(orm::kClearColour | orm::kClearDepth);
            std::string all;
            for (char c = 32; c < 127; ++c) all += c;
            MOTTLE::SetupRenderState();
            wrap.SetColor(1, 1, 1, 1);
            debug_gui::DrawText(all.data(), all.size(), 3, 5, false, 1.0f);
        } else {
            if (FindGraphScene(name)) wrap.SetClearColor(0, 0, 0, 1);
            else wrap.SetClearColor(0.2f, 0.4f, 0.6f, 1);
            wrap.Clear(orm::kClearColour | orm::kClearDepth);
            MOTTLE::DrawLayouts();
            MOTTLE::CommitLayoutUnderMouse();
        }
        MOTTLE::EndFrame();
        if (frame == 1) {
            std::vector<u8> pixels;
            i32 rw = 0, rh = 0;
            ok = ReadBackColourTarget(&pixels, &rw, &rh);
            rgba->swap(pixels);
            *width = u32(rw);
            *height = u32(rh);
        }
        ctx->EndFrame();
    }
    window = nullptr;
    console.reset();
    MOTTLE::Shutdown();
    tyx::ReleaseThreadGlWrap();
    return ok;
}
