#include "lib/varrow_misc/audio_debug_text.h"

#include "engine/render2d/font.h"
#include "lib/tyx/render_startup.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmThread.h"

namespace varrow_audio {
namespace {

orm::ResourceRef<orm::Font_c>& DebugFont() {
    static orm::ResourceRef<orm::Font_c>* font = new orm::ResourceRef<orm::Font_c>();  // released explicitly
    return *font;
}

// x, y (ints; a float is truncated), text: drawn as it is (a percent sign is
// a percent sign), scale 1, opaque white.
int gmfAudioDebugText(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("AudioDebugText(x, y, text)"));
    i32 x = 0, y = 0;
    const char* text = nullptr;
    if (!args.IntOrFloat(0, "x", x) || !args.IntOrFloat(1, "y", y) || !args.String(2, "text", text)) return GM_EXCEPTION;
    orm::FontSystem_c* fonts = orm::GetFontSystem();
    if (fonts && DebugFont())
        fonts->DrawTextF(static_cast<f32>(x), static_cast<f32>(y), 1.0f, 0xFFFFFFFFu, DebugFont().Get(), 0, "%s", text);
    return GM_OK;
}

// The reference (script/gmDoc.h).
const gmDocRow kAudioDebugTextDocs[] = {
    {"AudioDebugText", "x: int or float -- pixels from the left; y: int or float -- pixels from the top; text: string -- the text to draw",
     "nothing",
     "Draws the text as it is, in white with the debug font (nothing without one). Another kind is an error and "
     "the call fails."},
};
GM_DOC_TABLE("K", kAudioDebugTextDocs);

}  // namespace

void KeepAudioDebugFont() {
    if (DebugFont()) return;
    DebugFont() = orm::ResourceRef<orm::Font_c>::Adopt(orm::GetFont("Fonts/Courier New_10.fnt", false));
    // The font's page textures belong to the device: they go with the render
    // layer at the latest.
    if (DebugFont()) tyx::AddRenderLayerShutdownHook(&ReleaseAudioDebugFont);
}

void ReleaseAudioDebugFont() { DebugFont().Reset(); }

void RegisterAudioDebugText(gmMachine* machine) {
    static const gmFunctionEntry kEntry[] = {{"AudioDebugText", &gmfAudioDebugText, nullptr}};
    machine->AddFunctionTable(kEntry, 1, "K");
}

}  // namespace varrow_audio
