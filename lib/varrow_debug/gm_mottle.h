// The debug GUI for scripts: the types Layout (a window whose content a
// script callback builds every frame) and LayoutColorSet, and the MOTTLE...
// immediate functions in K that place items into the layout being drawn.
#pragma once
#include "lib/devgui/layout.h"
#include "script/gmVariable.h"

class gmMachine;
class gmFunctionObject;
class gmGarbageCollector;

namespace MOTTLE {

// A window drawn by a script callback: each Draw (unless minimised) calls the
// callback at once on a new thread with the this value, then clears the
// machine's log. The callback and a reference this value stay reachable for
// the collector while the layout lives.
class GM_Layout : public Layout {
public:
    GM_Layout(gmMachine* machine, i32 x, i32 y, i32 width, i32 height);
    ~GM_Layout() override;
    void Draw() override;
    void SetCallback(const gmVariable& thisValue, gmFunctionObject* callback);
    void Trace(gmGarbageCollector* gc) const;
    // The machine is gone: the layout calls nothing any more.
    void Detach();

    gmMachine* machine;
    gmFunctionObject* callback = nullptr;
    gmVariable thisValue;
};

// Registers Layout, LayoutColorSet, NewChildLayout and the immediate
// functions in K.
void RegisterGmLibrary(gmMachine* machine);

}  // namespace MOTTLE
