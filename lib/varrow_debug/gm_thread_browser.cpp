/*
 * Draws a debugger window with three pages, picked by the tab buttons at its top: the script
 * threads (each with a button that hands it to the debugger's inspector), the source files (each
 * with a button that opens it in the source window) and the breakpoints that are not quiet (each
 * with a button that jumps to its line). The thread and file pages each have a filter box whose
 * patterns are rebuilt from the text every frame. Jumping goes through JumpToSource, which closes
 * this window, so drawing stops right after a jump.
 */
#include "lib/varrow_debug/gm_thread_browser.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

#include "engine/core/std_string.h"
#include "lib/devgui/items.h"
#include "lib/devgui/text_input.h"
#include "lib/varrow_debug/gm_debugger.h"
#include "lib/varrow_debug/gm_inspector.h"
#include "lib/varrow_debug/gm_source_watcher.h"
#include "script/gmMachine.h"

namespace varrow_debug {

GmThreadBrowser::GmThreadBrowser(gmMachine* owner, i32 shownPage)
    : DebuggerWindow(owner, 120, 120, 1200, 800), page(shownPage) {
    // The title changes to the shown page's name each frame.
    name = "Threads";
}

void GmThreadBrowser::Draw() {
    // Tab buttons use ids 1 to 3 under this window; the thread rows use 1000 and up, so the two
    // never collide.
    if (MOTTLE::Button(MOTTLE::ItemId{this, 1}, "THREADS", nullptr, 160)) page = kPageThreads;
    MOTTLE::SameLine();
    if (MOTTLE::Button(MOTTLE::ItemId{this, 2}, "FILES", nullptr, 160)) page = kPageFiles;
    MOTTLE::SameLine();
    if (MOTTLE::Button(MOTTLE::ItemId{this, 3}, "BREAKPOINTS", nullptr, 160)) page = kPageBreakpoints;
    MOTTLE::Separator();
    // Focus is requested once, on the first frame after construction.
    if (focusRequest) {
        RequestFocus(GetFocusCount());
        focusRequest = false;
    }
    // Any page value other than the threads or files page shows the breakpoints.
    if (page == kPageThreads)
        DrawThreads();
    else if (page == kPageFiles)
        DrawFiles();
    else
        DrawBreakpoints();
}

void GmThreadBrowser::DrawThreads() {
    name = "Threads";
    MOTTLE::InputText(MOTTLE::ItemId{threadsFilter, 0}, threadsFilter, sizeof threadsFilter,
                      "Filter (^F) (eg: \"update,survivor*object\")", 9, 400, nullptr, nullptr, "CTRL+F");
    threadPatterns.Update(threadsFilter);
    // The rows are drawn after the walk: inspecting a thread may change the queues.
    std::vector<i32> ids;
    // Only the ids are gathered during the walk; returning true keeps the visit going.
    machine->VisitThreads(
        [](gmThread* t, void* list) {
            static_cast<std::vector<i32>*>(list)->push_back(t->GetId());
            return true;
        },
        &ids);
    char location[512], text[64];
    for (i32 id : ids) {
        // The id is looked up again because the thread may have ended since the walk; a missing
        // one is skipped.
        gmThread* t = machine->FindThread(id);
        if (!t) continue;
        const gmFunctionObject* f = CurrentFrameFunction(t, nullptr);
        const gmSourceCode* source = f ? f->SourceInfo() : nullptr;
        // The filter matches this "file:line:function()" text, so a pattern can pick a file, a
        // line or a function name.
        orm::FormatShortened(location, sizeof location, "%s:%d:%s()",
                             source && source->m_fileName ? source->m_fileName : "N/A",
                             InstructionLine(f, t->m_instruction), t->CurrentFunctionName());
        if (!threadPatterns.Passes(location)) continue;
        std::snprintf(text, sizeof text, "ID: %d", id);
        MOTTLE::Text(text);
        MOTTLE::SameLine(100);
        // Only the lowest 24 bits of the mode mask are shown.
        std::snprintf(text, sizeof text, "RM: %02X", t->m_modeMask & 0xFFFFFFu);
        MOTTLE::Text(text);
        MOTTLE::SameLine(180);
        std::snprintf(text, sizeof text, "Pri: %d", i32(t->GetPriority()));
        MOTTLE::Text(text);
        MOTTLE::SameLine(260);
        MOTTLE::Text(gmThread::StateName(t->GetState()));
        MOTTLE::SameLine(360);
        // The button id includes the thread id, so each row's button stays the same item across
        // frames.
        const bool inspect = MOTTLE::Button(MOTTLE::ItemId{this, 1000 + i64(id)}, ">>");
        MOTTLE::SameLine();
        MOTTLE::Text(location);
        if (inspect)
            if (gmDebugger* debugger = GetDebugger(machine)) debugger->InspectThread(t);
    }
}

void GmThreadBrowser::DrawFiles() {
    name = "Source Files";
    MOTTLE::InputText(MOTTLE::ItemId{filesFilter, 0}, filesFilter, sizeof filesFilter,
                      "Filter (^F) (eg: \"volvox,*.gm\")", 9, 400, nullptr, nullptr, "CTRL+F");
    filePatterns.Update(filesFilter);
    std::vector<gmSourceCode*> sources;
    // The source list is a chain through m_next; it is copied so that it can be sorted by file
    // name.
    for (gmSourceCode* s = machine->FirstSourceCode(); s; s = s->m_next) sources.push_back(s);
    std::stable_sort(sources.begin(), sources.end(), [](const gmSourceCode* a, const gmSourceCode* b) {
        // A missing file name sorts as an empty string, so such files come first; the stable sort
        // keeps the chain order among equal names.
        return std::strcmp(a->m_fileName ? a->m_fileName : "", b->m_fileName ? b->m_fileName : "") < 0;
    });
    i32 number = 0;
    char digit[12];
    for (gmSourceCode* s : sources) {
        const char* file = s->m_fileName ? s->m_fileName : "";
        if (!filePatterns.Passes(file)) continue;
        // Numbering counts only the files that pass the filter, so the digits follow what is on
        // screen.
        ++number;
        const char* shortcut = nullptr;
        // The first nine shown files get their number as a label and as the button's keyboard
        // shortcut; later ones are indented to the same column without a number.
        if (number <= 9) {
            std::snprintf(digit, sizeof digit, "%d", number);
            MOTTLE::Text(digit);
            MOTTLE::SameLine(12);
            shortcut = digit;
        } else {
            if (MOTTLE::Layout* l = MOTTLE::GetCurrentLayout()) l->SetCursorX(12);
        }
        if (MOTTLE::Button(MOTTLE::ItemId{s, 1}, ">>", shortcut)) {
            JumpToSource(this, s, 1);
            // JumpToSource closes this window, so the rest of the list is not drawn.
            return;
        }
        MOTTLE::SameLine();
        MOTTLE::Text(file);
    }
}

void GmThreadBrowser::DrawBreakpoints() {
    name = "Breakpoints";
    MOTTLE::Text("While browsing source code:");
    MOTTLE::Text("      F9: Toggle breakpoint (all threads");
    MOTTLE::Text("SHIFT+F9: Toggle breakpoint (current thread)");
    MOTTLE::Separator();
    gmDebugger* debugger = GetDebugger(machine);
    if (!debugger) return;
    char text[512];
    for (const auto& entry : debugger->GetBreakpoints()) {
        const gmBreakpoint& b = *entry;
        // Quiet breakpoints are left out of the list.
        if (b.quiet) continue;
        MOTTLE::Text(b.enabled ? "ON" : "OFF");
        MOTTLE::SameLine(40);
        const bool jump = MOTTLE::Button(MOTTLE::ItemId{entry.get(), 1}, ">>");
        MOTTLE::SameLine();
        orm::FormatShortened(text, sizeof text, "%s:%d", b.source && b.source->m_fileName ? b.source->m_fileName : "",
                             b.line);
        MOTTLE::Text(text);
        if (jump) {
            // As on the files page, the jump closes the window and drawing stops here.
            JumpToSource(this, b.source, b.line);
            return;
        }
    }
}

}  // namespace varrow_debug
