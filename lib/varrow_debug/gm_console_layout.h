// The console window: a debugger layout without title bar that slides down
// from the top edge when PAUSE (or pad 0's actions 10 + 1) opens it and back
// up when closed. An output panel shows the console's lines (levels in
// colour, tags, optional frame numbers and source positions, a filter); an
// input field below runs command lines on Enter, completes command names
// with Tab or Ctrl+Space and browses the entered lines with Up and Down.
#pragma once
#include <string>
#include <vector>

#include "engine/core/types.h"
#include "lib/devgui/layout.h"
#include "lib/devgui/text_input.h"

namespace varrow_debug {

class gmConsole;

class gmConsoleLayout : public MOTTLE::Layout {
public:
    static constexpr i32 kHistorySlots = 100;
    static constexpr i32 kPanelWidth = 1880, kPanelHeight = 225;
    static constexpr i32 kLineHeight = 16;

    explicit gmConsoleLayout(gmConsole* console);
    ~gmConsoleLayout() override;

    void Draw() override;
    void SetOpen(bool open);
    bool IsOpen() const { return open; }
    f32 GetOpenness() const { return openness; }
    void UpdateToggle();

    void AddToHistory(const char* text);
    bool BrowseHistory(i32 step, std::string* line, i32* cursor);
    void ResetHistory();
    const std::vector<std::string>& GetHistory() const { return history; }
    // The input field's key requests: history steps and completion.
    static bool InputKeyHandler(void* window, MOTTLE::InputTextRequest* request, std::string* line, i32* cursor);

    MOTTLE::ItemId InputId() const { return MOTTLE::ItemId{inputBuffer, 0}; }
    char* InputBuffer() { return inputBuffer; }
    char* FilterBuffer() { return filterBuffer; }
    bool showFrame = false, showLocation = false;

private:
    gmConsole* console;
    bool open = false;
    f32 slideSpeed = 10.0f;
    f32 openness = -0.01f;
    common::StrongHandle<MOTTLE::Layout> panel;
    char inputBuffer[512] = {};
    char filterBuffer[256] = {};
    bool focusRequest = false;
    u64 lastSeenOutput = ~0ull;
    std::vector<std::string> history{std::string()};
    i32 browsePosition = 0;
    i32 savedCursor = -1;
};

// The window's colours.
const MOTTLE::ColorValues& ConsoleColors();

}  // namespace varrow_debug
