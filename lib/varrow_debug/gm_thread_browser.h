// The debugger's browser: three pages listing the script threads (to inspect
// one), the source files (to open one, the first nine by their digit) and
// the breakpoints (to jump to one).
#pragma once
#include "lib/varrow_debug/gm_debugger_window.h"

namespace varrow_debug {

class GmThreadBrowser : public DebuggerWindow {
public:
    enum Page_e : i32 { kPageThreads = 0, kPageFiles = 1, kPageBreakpoints = 2 };

    GmThreadBrowser(gmMachine* machine, i32 page);
    void Draw() override;

    i32 page;
    char threadsFilter[512] = {};
    char filesFilter[512] = {};

private:
    void DrawThreads();
    void DrawFiles();
    void DrawBreakpoints();

    FilterPatterns threadPatterns, filePatterns;
    bool focusRequest = true;
};

}  // namespace varrow_debug
