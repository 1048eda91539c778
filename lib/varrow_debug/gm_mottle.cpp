/*
 * Exposes the debug GUI to the script machine: script-made windows that run a script callback each
 * time they draw, colour sets, and a table "K" of immediate item functions that draw into
 * whichever window is current. Each GM_Layout joins one shared live list while it exists. Through
 * that list the machine's root marker keeps every layout's callback and this value from being
 * collected, and the machine's destroy listener detaches the layouts of a machine that goes away.
 * Each native reads its arguments through gmBindArgs, draws only while GetCurrentLayout() is
 * non-null, and answers the value as edited, or as given when nothing was drawn. RegisterGmLibrary
 * wires all of this into one machine.
 */
#include "lib/varrow_debug/gm_mottle.h"

#include <algorithm>
#include <string>
#include <vector>

#include "engine/core/v4.h"
#include "lib/devgui/editors.h"
#include "lib/devgui/graph.h"
#include "lib/devgui/items.h"
#include "lib/devgui/slider.h"
#include "lib/devgui/text_input.h"
#include "lib/tyx/texture_object.h"
#include "lib/varrow_display/colour_functions.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmCall.h"
#include "script/gmStringObject.h"
#include "script/gmThread.h"
#include "script/gmUserArrayImpl.h"
#include "script/gmVector4.h"

namespace MOTTLE {

namespace {

// Every script layout alive, for the collector and for the machine's end.
// Never destroyed: layouts still open at the program's end go with the pane
// manager's static destruction, which may come after this list's.
std::vector<GM_Layout*>& LiveLayouts() {
    // The vector lives on the heap behind a function-local static pointer, so no destructor ever
    // runs for it. The first call creates it. Every later call, including those from GM_Layout
    // destructors during static destruction, finds the same vector.
    static auto* layouts = new std::vector<GM_Layout*>();
    return *layouts;
}

// The marker is registered once per machine, but the list holds the layouts of every machine. Only
// layouts whose machine matches are traced. The unnamed pointer is the null user data given to
// AddRootMarker.
void MarkLayoutValues(gmMachine* machine, gmGarbageCollector* gc, void*) {
    for (const GM_Layout* layout : LiveLayouts())
        if (layout->machine == machine) layout->Trace(gc);
}

// The listener gets every machine's destruction, so it filters on the machine. Layouts can outlive
// their machine, for example while the pane manager still holds them. Detaching them lets a later
// Draw return at once instead of calling into a destroyed machine.
void OnMachineDestroyed(gmMachine* machine) {
    for (GM_Layout* layout : LiveLayouts())
        if (layout->machine == machine) layout->Detach();
}

}  // namespace

// Every layout joins the list, including child layouts that never reach the pane manager. Tracing
// and detaching therefore cover them too.
GM_Layout::GM_Layout(gmMachine* m, i32 px, i32 py, i32 w, i32 h) : Layout(px, py, w, h), machine(m) {
    LiveLayouts().push_back(this);
}

// Remove-erase drops this layout's entry and keeps the others in order. After it, the marker and
// the destroy listener no longer see this layout.
GM_Layout::~GM_Layout() {
    auto& all = LiveLayouts();
    all.erase(std::remove(all.begin(), all.end(), this), all.end());
}

// Nothing runs while the layout is minimised, detached (machine null) or without a callback. The
// callback runs with thisValue as its this. End is called only when BeginFunction succeeded. The
// log is cleared after every draw, so messages from one frame's callback do not carry into the
// next.
void GM_Layout::Draw() {
    if (minimised || !machine || !callback) return;
    gmCall call;
    if (call.BeginFunction(machine, callback, thisValue)) call.End();
    machine->GetLog().Clear();
}

// Both values are simply replaced. The old callback and this stop being marked by Trace, so they
// become collectable once nothing else holds them.
void GM_Layout::SetCallback(const gmVariable& self, gmFunctionObject* function) {
    thisValue = self;
    callback = function;
}

// The callback is greyed as a plain object. The this value is greyed only when it refers to an
// object: the type test together with IsReference keeps null, ints, floats and vector3s away from
// GreyObject.
void GM_Layout::Trace(gmGarbageCollector* gc) const {
    if (callback) gc->GreyObject(reinterpret_cast<gmObject*>(callback));
    if (thisValue.m_type > GM_VEC3 && thisValue.IsReference()) gc->GreyObject(thisValue.m_ref);
}

// Detaching leaves the layout in the live list until its destructor runs. With machine null, Draw
// returns early and MarkLayoutValues skips it. With callback and thisValue cleared, Trace greys
// nothing.
void GM_Layout::Detach() {
    machine = nullptr;
    callback = nullptr;
    thisValue = gmVariable();
}

namespace {

using LayoutWrapper = StrongWrapper<GM_Layout>;
using ColorSetWrapper = StrongWrapper<ColorSet>;

// ---- argument helpers

// Pixel sizes and lengths a script gives an item pass through ClampPixels
// (layout.h) before the item adds them to its place.

// An optional int: its default when absent or of another type.
i32 OptInt(const gmBindArgs& args, int i, i32 fallback) {
    // Only an int counts. A float such as 1.0 is "another type" and gives the fallback, so a flag
    // passed as 1.0 reads as its default.
    const gmVariable v = args.Arg(i);
    return v.IsInt() ? v.m_int : fallback;
}

// An int is converted, so 3 gives 3.0f. A float is taken as it is. Anything else, including a
// missing argument, gives the fallback.
f32 OptFloat(const gmBindArgs& args, int i, f32 fallback) {
    const gmVariable v = args.Arg(i);
    if (v.IsInt()) return f32(v.m_int);
    if (v.m_type == GM_FLOAT) return v.m_float;
    return fallback;
}

// An optional string: null when absent or of another type.
const char* OptString(const gmBindArgs& args, int i) {
    // A string object's text is borrowed, not copied. It stays valid only as long as the string
    // object does, which is the length of the call.
    const gmStringObject* s = args.Arg(i).GetStringObjectSafe();
    return s ? s->GetString() : nullptr;
}

// A vector3 (alpha 1 unless given) or vector4 argument, without logging.
bool ReadColour(const gmVariable& v, f32 out[4], bool* isVector3 = nullptr, f32 vector3W = 1.0f) {
    // A vector3 fills x, y and z and takes vector3W for the fourth channel. Anything else goes to
    // gmGetVector4. isVector3 is set to false before that call, so it reads false even when
    // gmGetVector4 fails.
    if (v.m_type == GM_VEC3) {
        v.GetVector(out[0], out[1], out[2]);
        out[3] = vector3W;
        if (isVector3) *isVector3 = true;
        return true;
    }
    if (isVector3) *isVector3 = false;
    return gmGetVector4(v, out);
}

gmUserArray<float>* FloatArray(const gmBindArgs& args, int i, const char* name) {
    // The user array must be of the float array type, or null comes back. The error names the
    // index and parameter, and the caller turns the null into GM_EXCEPTION.
    auto* a = static_cast<gmUserArray<float>*>(gmGetUserArray(args.Arg(i), GM_ARRAY_FLOAT));
    if (!a) args.Error("Expecting param %d (%s) as array_float", i, name);
    return a;
}

// The answer is a new vector4 user object made on this thread. If none can be made, null is pushed
// instead, so the script always gets exactly one return value.
void PushVector4(gmThread* thread, const f32 c[4]) {
    gmUserObject* u = NewVector4ObjectOnThread(thread, c[0], c[1], c[2], c[3]);
    // The value is tagged with the object's own user type, so scripts see it as a vector4.
    if (u) thread->Push(gmVariable::Object(u->m_userType, reinterpret_cast<gmObject*>(u)));
    else thread->PushNull();
}

// Colour editors answer in the kind they were given: a vector3 (alpha dropped) when the input was
// a vector3, else a vector4.
void PushColour(gmThread* thread, const f32 c[4], bool asVector3) {
    if (asVector3) thread->PushVector3(c[0], c[1], c[2]);
    else PushVector4(thread, c);
}

// A script layout as a value, or null for none or for a native window.
void PushLayout(gmThread* thread, Layout* layout) { LayoutWrapper::Push(thread, dynamic_cast<GM_Layout*>(layout)); }

// The name's item id in the current layout.
ItemId Key(const char* name) { return KeyedId(name); }

// The bind site carries the signature text used in argument errors. NAME_ARG declares the string
// variable and makes the enclosing native return GM_EXCEPTION when argument i is not a string. It
// therefore belongs only in functions returning int, before anything has been drawn.
#define MOTTLE_ARGS(signature) gmBindArgs args(thread, GM_BIND_SITE(signature))
#define NAME_ARG(i, var)                                          \
    const char* var = nullptr;                                    \
    if (!args.String(i, #var, var)) return GM_EXCEPTION;

// ---- constructors

int MakeLayout(gmThread* thread, const char* signature, bool child) {
    // Shared by NewLayout and NewChildLayout. Arguments 0 to 3 are the rectangle, 4 is the
    // callback's this (any value, null included), 5 the callback, and 6 the optional modal flag
    // (top-level only).
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    i32 x, y, w, h;
    if (!args.IntOrFloat(0, "x", x) || !args.IntOrFloat(1, "y", y) || !args.IntOrFloat(2, "width", w) ||
        !args.IntOrFloat(3, "height", h))
        return GM_EXCEPTION;
    const gmVariable function = args.Arg(5);
    // The callback is checked before the layout is made, so a bad call creates nothing and adds
    // nothing to the live list.
    if (function.m_type != GM_FUNCTION) return args.Error("Expecting param 5 (callback) as function");
    // The handle holds the new layout through the setup below. It is then passed on to the pane
    // manager (top-level windows only) and to the pushed script value.
    common::StrongHandle<GM_Layout> layout(new GM_Layout(thread->GetMachine(), x, y, w, h));
    layout->SetCallback(args.Arg(4), reinterpret_cast<gmFunctionObject*>(function.m_ref));
    // A child gets the child and auto-resize flags and loses title, edge, background, dragging and
    // resizing. It is not added to the pane manager, so it appears only when a script calls its
    // Draw inside another layout's callback.
    if (child) {
        layout->flags |= kLayoutChild | kLayoutAutoResize;
        layout->flags &= ~u32(kLayoutTitle | kLayoutEdge | kLayoutBackground | kLayoutResizeWidth |
                              kLayoutResizeHeight | kLayoutMove);
    } else {
        // Modal only for an int argument that is non-zero; 1.0 or a missing argument give a normal
        // window.
        GetPaneManager().AddLayout(common::StrongHandle<Layout>(layout.Get()), OptInt(args, 6, 0) != 0);
    }
    // The layout goes to the script as a Layout value whatever its kind, so both constructors
    // answer the same type.
    LayoutWrapper::Push(thread, layout.Get());
    return GM_OK;
}

int NewLayout(gmThread* thread) {
    return MakeLayout(thread, "NewLayout( x, y, width, height, this, callback, [modal] )", false);
}
int NewChildLayout(gmThread* thread) {
    return MakeLayout(thread, "NewChildLayout( x, y, width, height, this, callback )", true);
}
int NewLayoutColorSet(gmThread* thread) {
    // A fresh set built by ColorSet's default constructor, which the docs below call the default
    // colours. The pushed value is what keeps it alive afterwards.
    common::StrongHandle<ColorSet> set(new ColorSet());
    ColorSetWrapper::Push(thread, set.Get());
    return GM_OK;
}

// ---- Layout methods

#define LAYOUT_CALL(signature)                   \
    MOTTLE_ARGS(signature);                      \
    GM_Layout* self = args.Self<GM_Layout>();    \
    if (!self) return GM_EXCEPTION;

// Shared by every Enable* and SetVertical method. Any non-zero number sets all the given bits and
// zero clears them, leaving the layout's other flags untouched.
int SetFlag(gmThread* thread, const char* signature, u32 bits) {
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    GM_Layout* self = args.Self<GM_Layout>();
    i32 on = 0;
    if (!self || !args.IntOrFloat(0, "value", on)) return GM_EXCEPTION;
    if (on) self->flags |= bits;
    else self->flags &= ~bits;
    return GM_OK;
}

int gmfEnableTitle(gmThread* t) { return SetFlag(t, "EnableTitle( on )", kLayoutTitle); }
int gmfEnableClip(gmThread* t) { return SetFlag(t, "EnableClip( on )", kLayoutClip); }
int gmfEnableMove(gmThread* t) { return SetFlag(t, "EnableMove( on )", kLayoutMove); }
int gmfEnableResize(gmThread* t) {
    // One call switches both resize directions together. There is no script method to change width
    // or height resizing alone.
    return SetFlag(t, "EnableResize( on )", kLayoutResizeWidth | kLayoutResizeHeight);
}
int gmfEnableBackground(gmThread* t) { return SetFlag(t, "EnableBackground( on )", kLayoutBackground); }
int gmfEnableEdge(gmThread* t) { return SetFlag(t, "EnableEdge( on )", kLayoutEdge); }
int gmfEnableMinimize(gmThread* t) { return SetFlag(t, "EnableMinimize( on )", kLayoutMinimize); }
int gmLayoutEnableCloseButton(gmThread* t) {
    return SetFlag(t, "EnableCloseButton( on )", kLayoutCloseButton);
}
int gmLayoutEnableAutoResize(gmThread* t) {
    return SetFlag(t, "EnableAutoResize( on )", kLayoutAutoResize);
}
int gmLayoutEnableDebuggerLayout(gmThread* t) {
    return SetFlag(t, "EnableDebuggerLayout( on )", kLayoutDebugger);
}
int gmfSetVertical(gmThread* t) { return SetFlag(t, "SetVertical( on )", kLayoutVertical); }

// The title is copied into the layout's own string, so the script string may be collected
// afterwards.
int gmfSetName(gmThread* thread) {
    LAYOUT_CALL("SetName( name )");
    NAME_ARG(0, name);
    self->name = name;
    return GM_OK;
}
int gmfGetName(gmThread* thread) {
    LAYOUT_CALL("GetName()");
    // The length is passed explicitly, taken from the stored title.
    thread->PushNewString(self->name.c_str(), i32(self->name.size()));
    return GM_OK;
}

// Methods that set one thing from an int.
int IntSetter(gmThread* thread, const char* signature, void (*apply)(GM_Layout*, i32)) {
    // Shared by setters taking one number. The lambdas passed in capture nothing, so they convert
    // to the plain function pointer apply.
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    GM_Layout* self = args.Self<GM_Layout>();
    i32 v = 0;
    if (!self || !args.IntOrFloat(0, "value", v)) return GM_EXCEPTION;
    apply(self, v);
    return GM_OK;
}
int gmfSetVisible(gmThread* t) {
    return IntSetter(t, "SetVisible( on )", [](GM_Layout* l, i32 v) { l->visible = v != 0; });
}
int gmfSetMinimized(gmThread* t) {
    return IntSetter(t, "SetMinimized( on )", [](GM_Layout* l, i32 v) { l->minimised = v != 0; });
}
int gmLayoutResizeX(gmThread* t) {
    // Width from the argument, height kept as it is; ResizeY below is the mirror case.
    return IntSetter(t, "ResizeX( width )", [](GM_Layout* l, i32 v) { l->Resize(v, l->height); });
}
int gmLayoutResizeY(gmThread* t) {
    return IntSetter(t, "ResizeY( height )", [](GM_Layout* l, i32 v) { l->Resize(l->width, v); });
}

// Layout::Draw only runs the script callback. Begin and End around it open and close this layout
// for drawing, so the three calls must stay together and in this order.
int gmfDraw(gmThread* thread) {
    LAYOUT_CALL("Draw()");
    self->Begin();
    self->Draw();
    self->End();
    return GM_OK;
}
int gmfRelease(gmThread* thread) {
    LAYOUT_CALL("Release()");
    // Closing is left to the pane manager; the script value keeps referring to the same layout
    // object.
    GetPaneManager().ReleaseLayout(self);
    return GM_OK;
}
int gmfSetCallback(gmThread* thread) {
    LAYOUT_CALL("SetCallback( this, callback )");
    // Argument 0 is the new this and may be any value; argument 1 must be a function, or nothing
    // changes.
    const gmVariable function = args.Arg(1);
    if (function.m_type != GM_FUNCTION) return args.Error("Expecting param 1 (callback) as function");
    self->SetCallback(args.Arg(0), reinterpret_cast<gmFunctionObject*>(function.m_ref));
    return GM_OK;
}

// Methods that answer an int.
int IntGetter(gmThread* thread, const char* signature, i32 (*read)(const GM_Layout*)) {
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    GM_Layout* self = args.Self<GM_Layout>();
    if (!self) return GM_EXCEPTION;
    thread->PushInt(read(self));
    return GM_OK;
}
// While the layout is being drawn its width and height are those of its client.
bool Drawing(const GM_Layout* l) { return GetCurrentLayout() == l; }
int gmLayoutIsMinimized(gmThread* t) {
    return IntGetter(t, "IsMinimized()", [](const GM_Layout* l) { return i32(l->minimised); });
}
int gmLayoutIsVisible(gmThread* t) {
    return IntGetter(t, "IsVisible()", [](const GM_Layout* l) { return i32(l->visible); });
}
int gmLayoutIsClosed(gmThread* t) {
    return IntGetter(t, "IsClosed()", [](const GM_Layout* l) { return i32((l->flags & kLayoutClosed) != 0); });
}
int gmLayoutIsUnderMouse(gmThread* t) {
    return IntGetter(t, "IsUnderMouse()", [](const GM_Layout* l) { return i32(l->IsUnderMouse()); });
}
int gmLayoutIsTop(gmThread* t) {
    return IntGetter(t, "IsTop()", [](const GM_Layout* l) { return i32(l->IsTop()); });
}
int gmLayoutGetX(gmThread* t) { return IntGetter(t, "GetX()", [](const GM_Layout* l) { return l->x; }); }
int gmLayoutGetY(gmThread* t) { return IntGetter(t, "GetY()", [](const GM_Layout* l) { return l->y; }); }
int gmLayoutGetWidth(gmThread* t) {
    // Example: a layout 300 wide reports 300 from outside its callback, and its clientWidth from
    // inside it.
    return IntGetter(t, "GetWidth()", [](const GM_Layout* l) { return Drawing(l) ? l->clientWidth : l->width; });
}
int gmLayoutGetHeight(gmThread* t) {
    return IntGetter(t, "GetHeight()", [](const GM_Layout* l) { return Drawing(l) ? l->clientHeight : l->height; });
}

int gmLayoutMove(gmThread* thread) {
    LAYOUT_CALL("Move( x, y )");
    i32 x, y;
    if (!args.IntOrFloat(0, "x", x) || !args.IntOrFloat(1, "y", y)) return GM_EXCEPTION;
    self->SetPosition(x, y);
    return GM_OK;
}
int gmLayoutResize(gmThread* thread) {
    LAYOUT_CALL("Resize( width, height )");
    i32 w, h;
    if (!args.IntOrFloat(0, "width", w) || !args.IntOrFloat(1, "height", h)) return GM_EXCEPTION;
    self->Resize(w, h);
    return GM_OK;
}
int gmLayoutGetColorSet(gmThread* thread) {
    LAYOUT_CALL("GetColorSet()");
    ColorSetWrapper::Push(thread, self->colorSet.Get());
    return GM_OK;
}
int gmLayoutSetColorSet(gmThread* thread) {
    LAYOUT_CALL("SetColorSet( colorset )");
    ColorSet* set = nullptr;
    // The trailing true lets null through and leaves set null. Null is what returns the layout to
    // the default colours, as GetColorSet's docs describe.
    if (!args.Object(0, "colorset", set, true)) return GM_EXCEPTION;
    // The raw pointer is stored in the layout's strong handle, which then shares ownership with
    // the script value.
    self->colorSet = set;
    return GM_OK;
}

// Script method names bound to the natives above. The docs table below describes each entry.
const gmBindingRecord kLayoutRecords[] = {
    GM_BIND_METHOD_RECORD("SetName", gmfSetName),
    GM_BIND_METHOD_RECORD("GetName", gmfGetName),
    GM_BIND_METHOD_RECORD("EnableTitle", gmfEnableTitle),
    GM_BIND_METHOD_RECORD("EnableClip", gmfEnableClip),
    GM_BIND_METHOD_RECORD("EnableMove", gmfEnableMove),
    GM_BIND_METHOD_RECORD("EnableResize", gmfEnableResize),
    GM_BIND_METHOD_RECORD("EnableBackground", gmfEnableBackground),
    GM_BIND_METHOD_RECORD("EnableEdge", gmfEnableEdge),
    GM_BIND_METHOD_RECORD("EnableMinimize", gmfEnableMinimize),
    GM_BIND_METHOD_RECORD("EnableCloseButton", gmLayoutEnableCloseButton),
    GM_BIND_METHOD_RECORD("EnableAutoResize", gmLayoutEnableAutoResize),
    GM_BIND_METHOD_RECORD("EnableDebuggerLayout", gmLayoutEnableDebuggerLayout),
    GM_BIND_METHOD_RECORD("SetVertical", gmfSetVertical),
    GM_BIND_METHOD_RECORD("SetVisible", gmfSetVisible),
    GM_BIND_METHOD_RECORD("Draw", gmfDraw),
    GM_BIND_METHOD_RECORD("Release", gmfRelease),
    GM_BIND_METHOD_RECORD("SetCallback", gmfSetCallback),
    GM_BIND_METHOD_RECORD("SetMinimized", gmfSetMinimized),
    GM_BIND_METHOD_RECORD("IsMinimized", gmLayoutIsMinimized),
    GM_BIND_METHOD_RECORD("IsVisible", gmLayoutIsVisible),
    GM_BIND_METHOD_RECORD("IsClosed", gmLayoutIsClosed),
    GM_BIND_METHOD_RECORD("IsUnderMouse", gmLayoutIsUnderMouse),
    GM_BIND_METHOD_RECORD("IsTop", gmLayoutIsTop),
    GM_BIND_METHOD_RECORD("Move", gmLayoutMove),
    GM_BIND_METHOD_RECORD("GetX", gmLayoutGetX),
    GM_BIND_METHOD_RECORD("GetY", gmLayoutGetY),
    GM_BIND_METHOD_RECORD("Resize", gmLayoutResize),
    GM_BIND_METHOD_RECORD("ResizeX", gmLayoutResizeX),
    GM_BIND_METHOD_RECORD("ResizeY", gmLayoutResizeY),
    GM_BIND_METHOD_RECORD("GetWidth", gmLayoutGetWidth),
    GM_BIND_METHOD_RECORD("GetHeight", gmLayoutGetHeight),
    GM_BIND_METHOD_RECORD("GetColorSet", gmLayoutGetColorSet),
    GM_BIND_METHOD_RECORD("SetColorSet", gmLayoutSetColorSet),
};
// The type is named "Layout" and its constructor lives in table "K"; the entry count comes from
// the array.
const gmBindingClass kLayoutClass = {"Layout", "K", kLayoutRecords, int(std::size(kLayoutRecords))};

// ---- LayoutColorSet methods

int gmLayoutColorSetGetColor(gmThread* thread) {
    MOTTLE_ARGS("GetColor( name )");
    ColorSet* self = args.Self<ColorSet>();
    if (!self) return GM_EXCEPTION;
    NAME_ARG(0, name);
    // ColorIndexFromName picks the slot; an unknown name gives the first one, per the docs. The
    // answer is a new vector4 copy, so editing it does not change the set.
    PushVector4(thread, self->values.colors[ColorIndexFromName(name)]);
    return GM_OK;
}
int gmLayoutColorSetSetColor(gmThread* thread) {
    MOTTLE_ARGS("SetColor( name, val )");
    ColorSet* self = args.Self<ColorSet>();
    if (!self) return GM_EXCEPTION;
    NAME_ARG(0, name);
    f32 c[4];
    // Both a vector3 (alpha 1) and a vector4 are accepted; any other kind fails before the set is
    // touched.
    if (!ReadColour(args.Arg(1), c)) return args.Error("Expecting param %d (%s) as v3 or v4", 1, "val");
    // All four channels are overwritten, alpha included.
    std::copy(c, c + 4, self->values.colors[ColorIndexFromName(name)]);
    return GM_OK;
}
const gmBindingRecord kColorSetRecords[] = {
    GM_BIND_METHOD_RECORD("GetColor", gmLayoutColorSetGetColor),
    GM_BIND_METHOD_RECORD("SetColor", gmLayoutColorSetSetColor),
};
// Named "LayoutColorSet" in table "K", with its own constructor given at registration.
const gmBindingClass kColorSetClass = {"LayoutColorSet", "K", kColorSetRecords, int(std::size(kColorSetRecords))};

// ---- immediate functions

int gmfMOTTLEPushColorSet(gmThread* thread) {
    // The argument is checked even outside a layout, so errors are raised either way. Pushing
    // happens only inside a callback; pushes and pops should be paired within the same callback.
    MOTTLE_ARGS("MOTTLEPushColorSet( colorset )");
    ColorSet* set = nullptr;
    if (!args.Object(0, "colorset", set)) return GM_EXCEPTION;
    if (GetCurrentLayout()) PushColorSet(*set);
    return GM_OK;
}
int gmfMOTTLEPopColorSet(gmThread*) {
    if (GetCurrentLayout()) PopColorSet();
    return GM_OK;
}
int gmfMOTTLELayoutUnderMouse(gmThread* thread) {
    // The pane under the mouse may be a native window. PushLayout's dynamic_cast then gives null,
    // and the script sees null.
    PushLayout(thread, GetPaneManager().GetActivePane().Get());
    return GM_OK;
}
int gmfMOTTLEGetCurrentLayout(gmThread* thread) {
    PushLayout(thread, GetCurrentLayout());
    return GM_OK;
}
int gmfMOTTLEGetModalLayout(gmThread* thread) {
    PushLayout(thread, GetPaneManager().GetModalLayout().Get());
    return GM_OK;
}

// The optional arguments both sliders share: [length], [step], [label], [power].
struct SliderOptions {
    // Pixels after ClampPixels; 350 when absent.
    i32 length;
    // Step used by the slider, 1.0 when absent.
    f32 step;
    // The name to show, or an empty string when hidden.
    const char* label;
    // Shape of the scale; 1.0 unless a float was given.
    f32 power;
};

SliderOptions ReadSliderOptions(const gmBindArgs& args, const char* name) {
    // Arguments 4 to 7. The label shows unless argument 6 is an int equal to 0. Power is read only
    // from a float, so an int 2 gives 1.0 while 2.0 gives 2.0.
    return {ClampPixels(OptInt(args, 4, 350)), OptFloat(args, 5, 1.0f), OptInt(args, 6, 1) ? name : "",
            args.Arg(7).m_type == GM_FLOAT ? args.Arg(7).m_float : 1.0f};
}

int gmfMOTTLESliderFloat(gmThread* thread) {
    MOTTLE_ARGS("MOTTLESliderFloat( var, limit_lo, limit_hi, name, [length], [step], [label], [power], [marker] )");
    f32 value, lo, hi;
    // All three numbers are checked before anything is drawn, so a failed call neither draws nor
    // answers a value.
    if (!args.FloatOrInt(0, "var", value) || !args.FloatOrInt(1, "limit_lo", lo) ||
        !args.FloatOrInt(2, "limit_hi", hi))
        return GM_EXCEPTION;
    NAME_ARG(3, name);
    // Outside a layout nothing is drawn and the value goes back as it came in.
    if (Layout* l = GetCurrentLayout()) {
        const SliderOptions o = ReadSliderOptions(args, name);
        // A marker only from a float argument; an int such as 5 leaves kNoMarker.
        const f32 marker = args.Arg(8).m_type == GM_FLOAT ? args.Arg(8).m_float : kNoMarker;
        // A layout marked vertical gets SliderFloatH, any other gets SliderFloatV. The -1 and 0.0f
        // are passed as they stand.
        if (l->flags & kLayoutVertical)
            SliderFloatH(Key(name), &value, lo, hi, o.label, o.length, o.step, -1, 0.0f, o.power, marker);
        else
            SliderFloatV(Key(name), &value, lo, hi, o.label, o.length, o.step, -1, 0.0f, o.power, marker);
    }
    // Pushed whether or not the slider moved; a script keeps the edit by storing the answer.
    thread->PushFloat(value);
    return GM_OK;
}

int gmfMOTTLESliderInt(gmThread* thread) {
    MOTTLE_ARGS("MOTTLESliderInt( var, limit_lo, limit_hi, name, [length], [step], [label], [power], [marker] )");
    i32 value, lo, hi;
    // Floats are taken as ints here, so a float var can come back as an int.
    if (!args.IntOrFloat(0, "var", value) || !args.IntOrFloat(1, "limit_lo", lo) ||
        !args.IntOrFloat(2, "limit_hi", hi))
        return GM_EXCEPTION;
    NAME_ARG(3, name);
    if (Layout* l = GetCurrentLayout()) {
        const SliderOptions o = ReadSliderOptions(args, name);
        // A non-int argument 8, or none, gives the default shown.
        const i32 marker = OptInt(args, 8, -999999);
        // A thumb when every step gets at least two pixels.
        const i32 thumb = 2 * (i64(hi) - lo) < o.length ? 1 : 0;
        if (l->flags & kLayoutVertical)
            SliderIntH(Key(name), &value, lo, hi, o.label, o.length, o.step, thumb, o.power, marker);
        else
            SliderIntV(Key(name), &value, lo, hi, o.label, o.length, o.step, thumb, o.power, marker);
    }
    thread->PushInt(value);
    return GM_OK;
}

// "expecting param 0 (vec) as vector3 or vector4" for anything else.
bool VectorArg(const gmBindArgs& args, f32 c[4], bool* isVector3, f32 vector3W) {
    // A vector3 or vector4 fills c. For anything else, args.Vector is called only for its standard
    // error about param 0, and its result and values are thrown away.
    if (ReadColour(args.Arg(0), c, isVector3, vector3W)) return true;
    f32 ignored[3];
    args.Vector(0, "vec", ignored[0], ignored[1], ignored[2]);
    return false;
}

// A vector3 comes in with w 0 (vector3W 0.0f). The answer is always a vector4, whatever kind was
// given.
int gmfMOTTLESliderXYZW(gmThread* thread) {
    MOTTLE_ARGS("MOTTLESliderXYZW( vec, name, [length] )");
    f32 c[4];
    bool v3 = false;
    // VectorArg has already reported the error, so the call just fails.
    if (!VectorArg(args, c, &v3, 0.0f)) return GM_EXCEPTION;
    NAME_ARG(1, name);
    if (Layout* l = GetCurrentLayout()) {
        const i32 length = ClampPixels(OptInt(args, 2, 150));
        // The vertical flag and the value-text setting are saved here and restored after the loop.
        // In between all four sliders are drawn the same way, whatever the layout was set to.
        const u32 vertical = l->flags & kLayoutVertical;
        const bool valueText = IsValueTextEnabled();
        l->flags &= ~u32(kLayoutVertical);
        SetValueTextEnabled(false);
        const char* letters[4] = {"x", "y", "z", "w"};
        // Each slider has its own key, the name plus a letter: "pos" gives "posx", "posy", "posz"
        // and "posw". Only the last slider shows the name. All four run from 0 to 1 with step 0.1.
        for (int i = 0; i < 4; ++i)
            SliderFloatH(Key((std::string(name) + letters[i]).c_str()), &c[i], 0.0f, 1.0f, i == 3 ? name : "",
                         length, 0.1f, -1, 0.0f, 1.0f, kNoMarker);
        SetValueTextEnabled(valueText);
        l->flags |= vertical;
    }
    PushVector4(thread, c);
    return GM_OK;
}

int gmfMOTTLECheckBox(gmThread* thread) {
    MOTTLE_ARGS("MOTTLECheckBox( value, name, [label], [shortcut] )");
    // A missing or non-int value counts as 0; a float 1.0 reads as unticked.
    i32 value = OptInt(args, 0, 0);
    NAME_ARG(1, name);
    if (GetCurrentLayout()) {
        bool on = value != 0;
        // The value changes only when CheckBox returns true. Otherwise the given value is
        // answered, reduced to the int OptInt read.
        if (CheckBox(Key(name), &on, OptInt(args, 2, 1) ? name : "", OptString(args, 3))) value = on ? 1 : 0;
    }
    thread->PushInt(value);
    return GM_OK;
}

int gmfMOTTLEText(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEText( text )");
    NAME_ARG(0, text);
    // Outside a layout the string is still checked, then ignored.
    if (GetCurrentLayout()) Text(text, true);
    return GM_OK;
}

// Shared by both buttons. Argument 1 picks the key and defaults to the label, so two buttons with
// the same label need distinct keys.
int ButtonCall(gmThread* thread, const char* signature, bool hover) {
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    NAME_ARG(0, label);
    const char* key = OptString(args, 1);
    i32 result = 0;
    if (GetCurrentLayout()) {
        const ItemId id = Key(key ? key : label);
        // ButtonHover's int is answered as it is; Button's bool becomes 0 or 1.
        result = hover ? ButtonHover(id, label, OptString(args, 2)) : i32(Button(id, label, OptString(args, 2)));
    }
    thread->PushInt(result);
    return GM_OK;
}
int gmfMOTTLEButton(gmThread* t) { return ButtonCall(t, "MOTTLEButton( label, [key], [shortcut] )", false); }
int gmfMOTTLEButtonHover(gmThread* t) {
    return ButtonCall(t, "MOTTLEButtonHover( label, [key], [shortcut] )", true);
}

int gmfMOTTLEColorSquare(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEColorSquare( color_rgba, [key] )");
    f32 c[4];
    // Colour comes first; a bad colour fails even outside a layout.
    if (!ReadColour(args.Arg(0), c)) return args.Error("Expecting param %d (%s) as v3 or v4", 0, "color_rgba");
    const char* key = OptString(args, 1);
    i32 clicked = 0;
    // Without a key the square gets an empty ItemId, which the docs describe as not clickable. The
    // square is always 13 by 13 pixels.
    if (GetCurrentLayout()) clicked = ColorSquare(key ? Key(key) : ItemId{}, c[0], c[1], c[2], c[3], 13, 13);
    thread->PushInt(clicked);
    return GM_OK;
}

// Draws a colour square, then one 0-255 horizontal slider per channel (three or four), then the
// name as text on the line after. The layout's vertical flag is changed in between and restored at
// the end.
int gmfMOTTLEColorDirect(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEColorDirect( vec, name, [length], [alpha], [hsv] )");
    f32 c[4];
    bool v3 = false;
    if (!VectorArg(args, c, &v3, 1.0f)) return GM_EXCEPTION;
    NAME_ARG(1, name);
    Layout* l = GetCurrentLayout();
    if (l) {
        const i32 length = ClampPixels(OptInt(args, 2, 350));
        const bool alpha = OptInt(args, 3, 1) != 0;
        const bool hsv = OptInt(args, 4, 0) != 0;
        const u32 vertical = l->flags & kLayoutVertical;
        l->flags &= ~u32(kLayoutVertical);
        // The square shows the colour with alpha forced to 1.
        ColorSquare(Key((std::string(name) + "color_square").c_str()), c[0], c[1], c[2], 1.0f, 13, 13);
        math::v4 v{c[0], c[1], c[2], c[3]};
        // In HSV mode the sliders edit hue, saturation and value. The fourth channel goes through
        // the conversion along with them.
        if (hsv) v = plexa2d::RgbToHsv(v);
        f32 channels[4] = {v.x * 255, v.y * 255, v.z * 255, v.w * 255};
        const i32 k = alpha ? 4 : 3;
        // The length is split among the sliders after 3 pixels per slider and the 13-pixel square.
        // Example: 350 with alpha gives (350 - 12 - 13) / 4 = 81 each; without alpha, (350 - 9 -
        // 13) / 3 = 109.
        const i32 each = (length - 3 * k - 13) / k;
        const char* letters[4] = {"x", "y", "z", "w"};
        // Keys are the name plus "x", "y", "z" and "w". With alpha off the fourth channel has no
        // slider and comes back as it went in.
        for (i32 i = 0; i < k; ++i)
            SliderFloatH(Key((std::string(name) + letters[i]).c_str()), &channels[i], 0.0f, 255.0f, "", each, 8.0f,
                         0, 0.0f, 1.0f, kNoMarker);
        v = {channels[0] / 255, channels[1] / 255, channels[2] / 255, channels[3] / 255};
        if (hsv) v = plexa2d::HsvToRgb(v);
        c[0] = v.x, c[1] = v.y, c[2] = v.z, c[3] = v.w;
        // The cursor is moved to at least length before the text, so the name starts at the same x
        // after every colour row.
        l->SetCursorX(std::max(length, l->cursorX));
        // The text is placed with the vertical flag on. The next line then restores the saved flag
        // and leaves every other flag as it is now.
        l->flags |= kLayoutVertical;
        // Only the first 63 characters of the name are shown.
        Text(std::string(name).substr(0, 63).c_str(), true);
        l->flags = (l->flags & ~u32(kLayoutVertical)) | vertical;
    }
    // The colour is answered in the kind it came in; a vector3 loses the alpha it carried as 1.
    PushColour(thread, c, v3);
    return GM_OK;
}

int gmfMOTTLEInputColorHex(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEInputColorHex( vec, label, key, [alpha], [label_on] )");
    f32 c[4];
    bool v3 = false;
    // A vector3 comes in with alpha 1.
    if (!VectorArg(args, c, &v3, 1.0f)) return GM_EXCEPTION;
    NAME_ARG(1, label);
    NAME_ARG(2, key);
    if (GetCurrentLayout()) {
        // The field edits 0-255 values, so the colour is scaled up here and back down after.
        f32 scaled[4] = {c[0] * 255, c[1] * 255, c[2] * 255, c[3] * 255};
        // Argument 3 is alpha (RRGGBB only when 0) and argument 4 shows the label; both default to
        // on.
        InputColorHex(Key(key), scaled, label, OptInt(args, 3, 1) != 0, OptInt(args, 4, 1) != 0);
        for (int i = 0; i < 4; ++i) c[i] = scaled[i] / 255;
    }
    PushColour(thread, c, v3);
    return GM_OK;
}

int gmfMOTTLEInputText(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEInputText( text, name, [commit], [numeric], [width], [label], [fixed], [shortcut] )");
    NAME_ARG(0, text);
    NAME_ARG(1, name);
    // Outside a layout the original argument is pushed back as it is, without copying the string.
    if (!GetCurrentLayout()) {
        thread->Push(args.Arg(0));
        return GM_OK;
    }
    // Up to 256 characters can be added per call.
    std::string buffer(text);
    // The text is padded with 257 zero bytes and the full size is passed as the capacity. Example:
    // "abc" gives a 260-byte buffer, room for 256 more characters and a terminator.
    buffer.resize(buffer.size() + 257, '\0');
    i32 flags = 0;
    // Each option is an int argument; floats or absent arguments take the defaults shown.
    if (OptInt(args, 2, 0)) flags |= kInputCommitAlways;
    if (OptInt(args, 3, 0)) flags |= kInputNumeric;
    if (!OptInt(args, 5, 1)) flags |= kInputNoLabel;
    if (OptInt(args, 6, 0)) flags |= kInputKeepWidth;
    InputText(Key(name), buffer.data(), i32(buffer.size()), name, flags, ClampPixels(OptInt(args, 4, 400)), nullptr,
              nullptr, OptString(args, 7));
    // The new string stops at the first zero byte, so the padding never reaches the script.
    thread->PushNewString(buffer.c_str());
    return GM_OK;
}

int gmfMOTTLETexture(gmThread* thread) {
    MOTTLE_ARGS("MOTTLETexture( texture, width, height, [flag] )");
    tyx::TextureObject* texture = nullptr;
    i32 w, h;
    // Texture and both sizes are checked first; the sizes are clamped only when drawing.
    if (!args.Object(0, "texture", texture) || !args.IntOrFloat(1, "width", w) || !args.IntOrFloat(2, "height", h))
        return GM_EXCEPTION;
    if (GetCurrentLayout()) Texture(texture, ClampPixels(w), ClampPixels(h), OptInt(args, 3, 0) != 0);
    return GM_OK;
}

int gmfMOTTLEDrawGraph(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEDrawGraph( array, offset, min, max, width, height, [filled], [color_value], [color_border] )");
    gmUserArray<float>* values = FloatArray(args, 0, "array");
    if (!values) return GM_EXCEPTION;
    f32 lo, hi;
    i32 w, h;
    if (!args.FloatOrInt(2, "min", lo) || !args.FloatOrInt(3, "max", hi) || !args.IntOrFloat(4, "width", w) ||
        !args.IntOrFloat(5, "height", h))
        return GM_EXCEPTION;
    f32 value[4] = {1, 1, 1, 1}, border[4] = {0.65f, 0.4f, 0.4f, 1};
    // An absent or null colour keeps its default: white for values, and the border colour given
    // above. Any other non-colour is an error even outside a layout.
    if (args.Has(7) && !args.Arg(7).IsNull() && !ReadColour(args.Arg(7), value))
        return args.Error("Expecting param %d (%s) as v3 or v4", 7, "color_value");
    if (args.Has(8) && !args.Arg(8).IsNull() && !ReadColour(args.Arg(8), border))
        return args.Error("Expecting param %d (%s) as v3 or v4", 8, "color_border");
    if (GetCurrentLayout())
        DrawGraph(values->Data(), values->GetSize(), OptInt(args, 1, 0), lo, hi, ClampPixels(w), ClampPixels(h),
                  OptInt(args, 6, 0) != 0,
                  value, border);
    return GM_OK;
}

int gmfMOTTLEEditArrayBinary(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEEditArrayBinary( name, array, width, height )");
    NAME_ARG(0, name);
    gmUserArray<float>* values = FloatArray(args, 1, "array");
    i32 w, h;
    // All three are checked before any drawing; the cells are then edited in place in the array.
    if (!values || !args.IntOrFloat(2, "width", w) || !args.IntOrFloat(3, "height", h)) return GM_EXCEPTION;
    bool changed = false;
    if (GetCurrentLayout())
        changed = EditArrayBinary(Key(name), values->GetSize(), values->Data(), ClampPixels(w), ClampPixels(h));
    // The bool becomes 0 or 1, and 0 outside a layout.
    thread->PushInt(changed);
    return GM_OK;
}

int gmfMOTTLEEditArrayFloat(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEEditArrayFloat( name, array, low, high, width, height )");
    NAME_ARG(0, name);
    gmUserArray<float>* values = FloatArray(args, 1, "array");
    f32 lo, hi;
    i32 w, h;
    if (!values || !args.FloatOrInt(2, "low", lo) || !args.FloatOrInt(3, "high", hi) ||
        !args.IntOrFloat(4, "width", w) || !args.IntOrFloat(5, "height", h))
        return GM_EXCEPTION;
    bool changed = false;
    if (GetCurrentLayout())
        changed = EditArrayFloat(Key(name), values->GetSize(), values->Data(), lo, hi, ClampPixels(w), ClampPixels(h));
    thread->PushInt(changed);
    return GM_OK;
}

int gmfMOTTLEEditFunction(gmThread* thread) {
    MOTTLE_ARGS(
        "MOTTLEEditFunction( name, count, min_count, max_count, xs, ys, x_min, x_max, y_min, y_max, width, height )");
    NAME_ARG(0, name);
    i32 count, minCount, maxCount, w, h;
    f32 xMin, xMax, yMin, yMax;
    if (!args.IntOrFloat(1, "count", count) || !args.IntOrFloat(2, "min_count", minCount) ||
        !args.IntOrFloat(3, "max_count", maxCount))
        return GM_EXCEPTION;
    gmUserArray<float>* xs = FloatArray(args, 4, "xs");
    // ys is read only when xs was valid, so one bad call logs at most one array error.
    gmUserArray<float>* ys = xs ? FloatArray(args, 5, "ys") : nullptr;
    if (!xs || !ys || !args.FloatOrInt(6, "x_min", xMin) || !args.FloatOrInt(7, "x_max", xMax) ||
        !args.FloatOrInt(8, "y_min", yMin) || !args.FloatOrInt(9, "y_max", yMax) ||
        !args.IntOrFloat(10, "width", w) || !args.IntOrFloat(11, "height", h))
        return GM_EXCEPTION;
    if (GetCurrentLayout()) {
        // Neither the count nor the maximum may reach past the shorter array.
        const i32 room = std::min(xs->GetSize(), ys->GetSize());
        maxCount = std::min(maxCount, room);
        count = std::clamp(count, 0, room);
        EditFunction(Key(name), &count, minCount, maxCount, xs->Data(), ys->Data(), xMin, xMax, yMin, yMax,
                     ClampPixels(w), ClampPixels(h));
    }
    // Outside a layout the count goes back exactly as given, without clamping.
    thread->PushInt(count);
    return GM_OK;
}

int gmfMOTTLESeparator(gmThread* thread) {
    MOTTLE_ARGS("MOTTLESeparator( [width], [height] )");
    // Missing sizes are -1, which the docs describe as the whole window; ClampPixels leaves -1
    // unchanged.
    if (GetCurrentLayout()) Separator(ClampPixels(OptInt(args, 0, -1)), ClampPixels(OptInt(args, 1, -1)));
    return GM_OK;
}
int gmfMOTTLEClearFocus(gmThread*) {
    if (GetCurrentLayout()) ClearActiveItem();
    return GM_OK;
}
int gmfMOTTLERequestFocusHere(gmThread*) {
    // The -1 is passed as it stands; the docs describe the effect as focus for the next item.
    if (Layout* l = GetCurrentLayout()) l->RequestFocus(-1);
    return GM_OK;
}
int gmfMOTTLESameLine(gmThread* thread) {
    MOTTLE_ARGS("MOTTLESameLine( [position] )");
    if (GetCurrentLayout()) SameLine(OptInt(args, 0, -1));
    return GM_OK;
}
int gmfMOTTLEPushCursor(gmThread*) {
    // The cursor position at this moment is saved, and PopCursor returns to it.
    if (Layout* l = GetCurrentLayout()) PushCursor(l->cursorX, l->cursorY);
    return GM_OK;
}
int gmfMOTTLEPopCursor(gmThread*) {
    if (GetCurrentLayout()) PopCursor();
    return GM_OK;
}
// Shared by the three cursor setters. Both numbers are read when both are set, otherwise one.
// Arguments are checked even outside a layout, so bad calls fail there too.
int CursorSetter(gmThread* thread, const char* signature, bool setX, bool setY) {
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    i32 v[2] = {0, 0};
    const int n = setX && setY ? 2 : 1;
    for (int i = 0; i < n; ++i)
        if (!args.IntOrFloat(i, i == 0 && setX ? "x" : "y", v[i])) return GM_EXCEPTION;
    if (Layout* l = GetCurrentLayout()) {
        if (setX) l->SetCursorX(v[0]);
        // y is the second argument only when x is also set. Example: MOTTLESetCursorY(40) reads
        // v[0] = 40.
        if (setY) l->SetCursorY(v[setX ? 1 : 0]);
    }
    return GM_OK;
}
int gmfMOTTLESetCursor(gmThread* t) { return CursorSetter(t, "MOTTLESetCursor( x, y )", true, true); }
int gmfMOTTLESetCursorX(gmThread* t) { return CursorSetter(t, "MOTTLESetCursorX( x )", true, false); }
int gmfMOTTLESetCursorY(gmThread* t) { return CursorSetter(t, "MOTTLESetCursorY( y )", false, true); }
int gmfMOTTLEGetCursor(gmThread* thread) {
    const Layout* l = GetCurrentLayout();
    // Answered as a vector3 with z 0; zeros outside a layout.
    thread->PushVector3(l ? f32(l->cursorX) : 0.0f, l ? f32(l->cursorY) : 0.0f, 0.0f);
    return GM_OK;
}
// Shared by the current-layout getters; 0 outside a layout.
int LayoutInt(gmThread* thread, i32 (*read)(const Layout*)) {
    const Layout* l = GetCurrentLayout();
    thread->PushInt(l ? read(l) : 0);
    return GM_OK;
}
int gmfMOTTLEGetCursorX(gmThread* t) { return LayoutInt(t, [](const Layout* l) { return l->cursorX; }); }
int gmfMOTTLEGetCursorY(gmThread* t) { return LayoutInt(t, [](const Layout* l) { return l->cursorY; }); }
// Unlike Layout:GetWidth, this always answers the layout's width field, never the client width.
int gmfMOTTLEGetLayoutWidth(gmThread* t) { return LayoutInt(t, [](const Layout* l) { return l->width; }); }
int gmfMOTTLEGetLayoutHeight(gmThread* t) { return LayoutInt(t, [](const Layout* l) { return l->height; }); }
int gmfMOTTLESetScrollFocusHere(gmThread*) {
    if (Layout* l = GetCurrentLayout()) l->SetScrollFocusHere();
    return GM_OK;
}
int gmfMOTTLEPushKeyPrefix(gmThread* thread) {
    MOTTLE_ARGS("MOTTLEPushKeyPrefix( prefix )");
    NAME_ARG(0, prefix);
    // The prefix string is checked even outside a layout, but pushed only inside one; it should be
    // popped in the same callback.
    if (Layout* l = GetCurrentLayout()) l->PushKeyPrefix(prefix);
    return GM_OK;
}
int gmfMOTTLEPopKeyPrefix(gmThread*) {
    if (Layout* l = GetCurrentLayout()) l->PopKeyPrefix();
    return GM_OK;
}

// ---- reference rows

GM_DOC_TYPE_PAGE("Layout", "debug",
                 "A debug-GUI window whose contents a script callback draws each frame with the K.MOTTLE* functions. "
                 "Positions and sizes are window pixels from the top left; positions, sizes and the lengths given to "
                 "items are kept within plus or minus 67,108,864 (2^26) pixels.",
                 "Made by `K.NewLayout( ... )` (a window of its own) or `K.NewChildLayout( ... )` (drawn inside "
                 "another with Draw); closed with `Release`.",
                 "debug-tools.md");
// Page for the colour-set type. Its lifetime note follows from the strong handles: the set lives
// while any layout or script value holds it.
GM_DOC_TYPE_PAGE("LayoutColorSet", "debug", "The colours a debug-GUI window draws with, by name.",
                 "Made by `K.NewLayoutColorSet()` or read with `Layout:GetColorSet()`; it goes when the last value "
                 "holding it is collected.",
                 "debug-tools.md");

// Builds the docs row of a flag method. The description text is joined to the flag's wording at
// compile time, so what must be a string literal.
#define LAYOUT_FLAG_DOC(method, what)                                                                     \
    {method, "value: int or float -- non-zero on", "nothing",                                            \
     "Switches the window's " what " on or off. A non-number is an error and the call fails."}
// Builds the row of an argument-less getter.
#define LAYOUT_INT_DOC(method, result, what) {method, "", result, what}
// Each row is method, arguments, result and description, in the order shown by the entries.
const gmDocRow kLayoutDocs[] = {
    {"SetName", "name: string -- the new title", "nothing",
     "The window's title. A non-string is an error and the call fails."},
    {"GetName", "", "string", "The window's title."},
    LAYOUT_FLAG_DOC("EnableTitle", "title bar"),
    LAYOUT_FLAG_DOC("EnableClip", "clipping of its contents"),
    LAYOUT_FLAG_DOC("EnableMove", "moving by dragging"),
    LAYOUT_FLAG_DOC("EnableResize", "resizing by dragging"),
    LAYOUT_FLAG_DOC("EnableBackground", "background"),
    LAYOUT_FLAG_DOC("EnableEdge", "edge"),
    LAYOUT_FLAG_DOC("EnableMinimize", "minimise button"),
    LAYOUT_FLAG_DOC("EnableCloseButton", "close button"),
    LAYOUT_FLAG_DOC("EnableAutoResize", "fitting of its size to its contents"),
    LAYOUT_FLAG_DOC("EnableDebuggerLayout", "debugger-window marking"),
    LAYOUT_FLAG_DOC("SetVertical", "vertical placing of its items (each below the last)"),
    LAYOUT_FLAG_DOC("SetVisible", "visibility"),
    LAYOUT_FLAG_DOC("SetMinimized", "minimised state"),
    {"Draw", "", "nothing", "Draws a child window here, running its callback (inside the current window)."},
    {"Release", "", "nothing", "Closes the window and takes it from the screen."},
    {"SetCallback", "this: any -- the callback's this; callback: function -- draws the contents", "nothing",
     "Sets what draws the window. A callback that is not a function is an error and the call fails."},
    LAYOUT_INT_DOC("IsMinimized", "int -- 1 or 0", "1 while the window is minimised."),
    LAYOUT_INT_DOC("IsVisible", "int -- 1 or 0", "1 while the window is shown."),
    LAYOUT_INT_DOC("IsClosed", "int -- 1 or 0", "1 once the close button was clicked."),
    LAYOUT_INT_DOC("IsUnderMouse", "int -- 1 or 0", "1 while the mouse is over the window."),
    LAYOUT_INT_DOC("IsTop", "int -- 1 or 0", "1 when the window is in front of all others."),
    {"Move", "x: int or float -- pixels; y: int or float -- pixels", "nothing",
     "Moves the window's top left corner. Non-numbers are an error and the call fails."},
    LAYOUT_INT_DOC("GetX", "int -- pixels", "The window's left edge."),
    LAYOUT_INT_DOC("GetY", "int -- pixels", "The window's top edge."),
    {"Resize", "width: int or float -- pixels; height: int or float -- pixels", "nothing",
     "Sets the window's size. Non-numbers are an error and the call fails."},
    {"ResizeX", "value: int or float -- width, pixels", "nothing",
     "Sets the window's width. A non-number is an error and the call fails."},
    {"ResizeY", "value: int or float -- height, pixels", "nothing",
     "Sets the window's height. A non-number is an error and the call fails."},
    LAYOUT_INT_DOC("GetWidth", "int -- pixels", "The window's width; while it draws, the width of its inside."),
    LAYOUT_INT_DOC("GetHeight", "int -- pixels", "The window's height; while it draws, the height of its inside."),
    {"GetColorSet", "", "LayoutColorSet or null", "The window's own colours; null when it uses the defaults."},
    {"SetColorSet", "colorset: LayoutColorSet or null -- null for the defaults", "nothing",
     "Sets the window's colours. Another kind is an error and the call fails."},
};
// Attaches the rows to the "Layout" type page; the macros are dropped right after so they cannot
// leak into later code.
GM_DOC_TYPE("Layout", kLayoutDocs);
#undef LAYOUT_FLAG_DOC
#undef LAYOUT_INT_DOC

// Rows for the colour-set methods; the unknown-name rule matches ColorIndexFromName's use above.
const gmDocRow kColorSetDocs[] = {
    {"GetColor", "name: string -- a colour name of the debug GUI", "vector4 -- 0-1 colour",
     "One colour of the set (an unknown name gives the first). A non-string is an error and the call fails."},
    {"SetColor", "name: string -- a colour name of the debug GUI; "
     "val: vector or vector4 -- 0-1 colour, alpha 1 for a vector", "nothing",
     "Sets one colour of the set. Arguments of another kind are an error and the call fails."},
};
// Attaches the rows to the "LayoutColorSet" page.
GM_DOC_TYPE("LayoutColorSet", kColorSetDocs);

// The immediate functions draw into the window whose callback is running and do
// nothing (answering their input value) outside one.
#define SLIDER_TAIL                                                                                             \
    "name: string -- label and item key; length: int = 350 -- pixels; step: float or int = 1.0 -- wheel step; " \
    "label: int = 1 -- 0 hides the label; power: float = 1.0 -- curve of the scale; "
// One row per function in table "K", including the two constructors registered through the
// wrappers. SLIDER_TAIL's text is joined into both slider rows at compile time.
const gmDocRow kMottleDocs[] = {
    {"NewChildLayout",
     "x: int or float -- pixels; y: int or float -- pixels; width: int or float -- pixels; "
     "height: int or float -- pixels; this: any -- the "
     "callback's this; callback: function -- draws the contents",
     "Layout", "Makes a child window without title, edge or background, drawn with Draw inside another. "
     "Non-numbers or a callback that is not a function are an error and the call fails."},
    {"NewLayoutColorSet", "", "LayoutColorSet", "Makes a colour set with the default colours."},
    {"MOTTLEPushColorSet", "colorset: LayoutColorSet -- the colours to use", "nothing",
     "Draws the following items with the set's colours. Another kind is an error and the call fails."},
    {"MOTTLEPopColorSet", "", "nothing", "Returns to the colours before the last MOTTLEPushColorSet."},
    {"MOTTLELayoutUnderMouse", "", "Layout or null", "The script window under the mouse; null for none or another window."},
    {"MOTTLEGetCurrentLayout", "", "Layout or null", "The script window being drawn; null outside a callback."},
    {"MOTTLEGetModalLayout", "", "Layout or null", "The modal script window; null when there is none."},
    {"MOTTLESliderFloat",
     "var: float or int -- the value; limit_lo: float or int -- the scale's low end; "
     "limit_hi: float or int -- the scale's high end; " SLIDER_TAIL
     "marker: float = none -- a value marked on the scale",
     "float -- the value, as moved", "A slider for a float. Non-numbers or a non-string name are an error and the call fails."},
    {"MOTTLESliderInt",
     "var: int or float -- the value; limit_lo: int or float -- the scale's low end; "
     "limit_hi: int or float -- the scale's high end; " SLIDER_TAIL
     "marker: int = none -- a value marked on the scale",
     "int -- the value, as moved", "A slider for an int. Non-numbers or a non-string name are an error and the call fails."},
    {"MOTTLESliderXYZW", "vec: vector or vector4 -- components 0-1; name: string -- label and item key; "
     "length: int = 150 -- pixels per slider",
     "vector4 -- as moved", "Four sliders, one per component. Arguments of another kind are an error and the call fails."},
    {"MOTTLECheckBox",
     "value: int = 0 -- 1 ticked; name: string -- label and item key; label: int = 1 -- 0 hides the label; "
     "shortcut: string = none -- keys that toggle it",
     "int -- 1 or 0, as clicked", "A check box. A non-string name is an error and the call fails."},
    {"MOTTLEText", "text: string -- the line shown", "nothing",
     "A line of text. A non-string is an error and the call fails."},
    {"MOTTLEButton", "label: string -- the text on the button; key: string = label -- the item key; "
     "shortcut: string = none -- keys that press it",
     "int -- 1 when clicked", "A button. A non-string label is an error and the call fails."},
    {"MOTTLEButtonHover", "label: string -- the text on the button; key: string = label -- the item key; "
     "shortcut: string = none -- keys that press it",
     "int -- 0 idle, else hovered or clicked", "A button that also reports the mouse over it. A non-string label is an "
     "error and the call fails."},
    {"MOTTLEColorSquare", "color_rgba: vector or vector4 -- 0-1 colour; key: string = none -- makes it clickable",
     "int -- 1 when clicked", "A small square of the colour. Another kind is an error and the call fails."},
    {"MOTTLEColorDirect",
     "vec: vector or vector4 -- 0-1 colour; name: string -- label and item key; length: int = 350 -- pixels; "
     "alpha: int = 1 -- 0 leaves out "
     "the alpha slider; hsv: int = 0 -- 1 edits hue, saturation and value",
     "vector or vector4 -- the colour as edited, the kind of vec",
     "A colour square with a 0-255 slider per channel. Arguments of another kind are an error and the call fails."},
    {"MOTTLEInputColorHex",
     "vec: vector or vector4 -- 0-1 colour; label: string -- the text beside the field; key: string -- the item key; "
     "alpha: int = 1 -- 0 edits RRGGBB only; "
     "label_on: int = 1 -- 0 hides the label",
     "vector or vector4 -- the colour as edited", "A hex text field for a colour. Arguments of another kind are an error "
     "and the call fails."},
    {"MOTTLEInputText",
     "text: string -- the text now; name: string -- label and item key; "
     "commit: int = 0 -- 1 answers every change, not only on Enter; "
     "numeric: int = 0 -- digits only; width: int = 400 -- pixels; label: int = 1 -- 0 hides the label; "
     "fixed: int = 0 -- 1 keeps the width; shortcut: string = none -- keys that focus it",
     "string -- the text, as edited (up to 256 characters added per call)",
     "A text field. Non-strings are an error and the call fails."},
    {"MOTTLETexture",
     "texture: Texture -- the texture shown; width: int or float -- pixels; height: int or float -- pixels; "
     "flag: int = 0 -- 1 shows alpha",
     "nothing", "Shows a texture at that size. Arguments of another kind are an error and the call fails."},
    {"MOTTLEDrawGraph",
     "array: array_float -- the values; offset: int = 0 -- index of the first value drawn; min: float or int -- value "
     "at the bottom; max: float or int -- value at the top; width: int or float -- pixels; height: int or float -- "
     "pixels; filled: int = 0 -- 1 fills under the line; color_value: vector or vector4 = white -- 0-1; "
     "color_border: vector or vector4 = (0.65, 0.4, 0.4, 1) -- 0-1 colour of the frame",
     "nothing", "Draws the values as a graph. Arguments of another kind are an error and the call fails."},
    {"MOTTLEEditArrayBinary", "name: string -- the item key; array: array_float -- 0 or 1 each; "
     "width: int or float -- pixels; "
     "height: int or float -- pixels",
     "int -- 1 when changed", "A row of on/off cells to click. Arguments of another kind are an error and the call fails."},
    {"MOTTLEEditArrayFloat",
     "name: string -- the item key; array: array_float -- the values, edited in place; "
     "low: float or int -- value at the bottom of a bar; high: float or int -- value at the top; "
     "width: int or float -- pixels; "
     "height: int or float -- pixels",
     "int -- 1 when changed", "Bars to drag, one per value between low and high. Arguments of another kind are an "
     "error and the call fails."},
    {"MOTTLEEditFunction",
     "name: string -- the item key; count: int or float -- points used; "
     "min_count: int or float -- fewest points kept; "
     "max_count: int or float -- most points, at most the shorter array; "
     "xs: array_float -- the points' x, edited in place; ys: array_float -- the points' y, edited in place; "
     "x_min: float or int -- x at the left edge; x_max: float or int -- x at the right edge; "
     "y_min: float or int -- y at the bottom; "
     "y_max: float or int -- y at the top; width: int or float -- pixels; height: int or float -- pixels",
     "int -- the point count, as edited",
     "A curve of points to drag, add and remove, kept within the shorter array. Arguments of another kind are an "
     "error and the call fails."},
    {"MOTTLESeparator", "width: int = -1 -- pixels, -1 the whole window; height: int = -1 -- pixels", "nothing",
     "A separating line."},
    {"MOTTLEClearFocus", "", "nothing", "Takes the keyboard focus from the active item."},
    {"MOTTLERequestFocusHere", "", "nothing", "Gives the keyboard focus to the next item."},
    {"MOTTLESameLine", "position: int = -1 -- pixels from the left, -1 just after", "nothing",
     "Places the next item beside the last one."},
    {"MOTTLEPushCursor", "", "nothing", "Remembers where the next item goes."},
    {"MOTTLEPopCursor", "", "nothing", "Returns to the position remembered last."},
    {"MOTTLESetCursor", "x: int or float -- pixels; y: int or float -- pixels", "nothing",
     "Where the next item goes, from the window's inside top left. Non-numbers are an error and the call fails."},
    {"MOTTLESetCursorX", "x: int or float -- pixels", "nothing",
     "The x of the next item. A non-number is an error and the call fails."},
    {"MOTTLESetCursorY", "y: int or float -- pixels", "nothing",
     "The y of the next item. A non-number is an error and the call fails."},
    {"MOTTLEGetCursor", "", "vector -- (x, y, 0), pixels", "Where the next item goes; zeros outside a window."},
    {"MOTTLEGetCursorX", "", "int -- pixels", "The x of the next item; 0 outside a window."},
    {"MOTTLEGetCursorY", "", "int -- pixels", "The y of the next item; 0 outside a window."},
    {"MOTTLEGetLayoutWidth", "", "int -- pixels", "The width of the window being drawn; 0 outside one."},
    {"MOTTLEGetLayoutHeight", "", "int -- pixels", "The height of the window being drawn; 0 outside one."},
    {"MOTTLESetScrollFocusHere", "", "nothing", "Scrolls the window so that the next item shows."},
    {"MOTTLEPushKeyPrefix", "prefix: string -- put before each following key", "nothing",
     "Prefixes the keys of the following items, so repeated names stay apart. A non-string is an error and the "
     "call fails."},
    {"MOTTLEPopKeyPrefix", "", "nothing", "Drops the last key prefix."},
    {"NewLayout",
     "x: int or float -- window pixels from the left; y: int or float -- window pixels from the top; "
     "width: int or float -- pixels; height: int or float -- pixels; this: any -- the "
     "callback's this; callback: function -- draws the contents; modal: int = 0 -- 1 holds all input",
     "Layout", "Opens a debug-GUI window. Non-numbers or a callback that is not a function are an error and the call "
     "fails."},
};
#undef SLIDER_TAIL
// Attaches the function rows to table "K".
GM_DOC_TABLE("K", kMottleDocs);

}  // namespace

// Must run once per machine that should have the GUI. The root marker and the destroy listener are
// what keep script layouts in step with that machine's collector and lifetime.
void RegisterGmLibrary(gmMachine* machine) {
    // NewLayout and NewLayoutColorSet go to the wrappers' Register as the types' constructors, so
    // they are not in the table below.
    LayoutWrapper::Register(machine, kLayoutClass, &NewLayout);
    ColorSetWrapper::Register(machine, kColorSetClass, &NewLayoutColorSet);
    // Static and const, so the same entries serve every machine registered.
    static const gmFunctionEntry kFunctions[] = {
        {"NewChildLayout", NewChildLayout, nullptr},
        {"MOTTLEPushColorSet", gmfMOTTLEPushColorSet, nullptr},
        {"MOTTLEPopColorSet", gmfMOTTLEPopColorSet, nullptr},
        {"MOTTLELayoutUnderMouse", gmfMOTTLELayoutUnderMouse, nullptr},
        {"MOTTLEGetCurrentLayout", gmfMOTTLEGetCurrentLayout, nullptr},
        {"MOTTLEGetModalLayout", gmfMOTTLEGetModalLayout, nullptr},
        {"MOTTLESliderFloat", gmfMOTTLESliderFloat, nullptr},
        {"MOTTLESliderInt", gmfMOTTLESliderInt, nullptr},
        {"MOTTLESliderXYZW", gmfMOTTLESliderXYZW, nullptr},
        {"MOTTLECheckBox", gmfMOTTLECheckBox, nullptr},
        {"MOTTLEText", gmfMOTTLEText, nullptr},
        {"MOTTLEButton", gmfMOTTLEButton, nullptr},
        {"MOTTLEButtonHover", gmfMOTTLEButtonHover, nullptr},
        {"MOTTLEColorSquare", gmfMOTTLEColorSquare, nullptr},
        {"MOTTLEColorDirect", gmfMOTTLEColorDirect, nullptr},
        {"MOTTLEInputColorHex", gmfMOTTLEInputColorHex, nullptr},
        {"MOTTLEInputText", gmfMOTTLEInputText, nullptr},
        {"MOTTLETexture", gmfMOTTLETexture, nullptr},
        {"MOTTLEDrawGraph", gmfMOTTLEDrawGraph, nullptr},
        {"MOTTLEEditArrayBinary", gmfMOTTLEEditArrayBinary, nullptr},
        {"MOTTLEEditArrayFloat", gmfMOTTLEEditArrayFloat, nullptr},
        {"MOTTLEEditFunction", gmfMOTTLEEditFunction, nullptr},
        {"MOTTLESeparator", gmfMOTTLESeparator, nullptr},
        {"MOTTLEClearFocus", gmfMOTTLEClearFocus, nullptr},
        {"MOTTLERequestFocusHere", gmfMOTTLERequestFocusHere, nullptr},
        {"MOTTLESameLine", gmfMOTTLESameLine, nullptr},
        {"MOTTLEPushCursor", gmfMOTTLEPushCursor, nullptr},
        {"MOTTLEPopCursor", gmfMOTTLEPopCursor, nullptr},
        {"MOTTLESetCursor", gmfMOTTLESetCursor, nullptr},
        {"MOTTLESetCursorX", gmfMOTTLESetCursorX, nullptr},
        {"MOTTLESetCursorY", gmfMOTTLESetCursorY, nullptr},
        {"MOTTLEGetCursor", gmfMOTTLEGetCursor, nullptr},
        {"MOTTLEGetCursorX", gmfMOTTLEGetCursorX, nullptr},
        {"MOTTLEGetCursorY", gmfMOTTLEGetCursorY, nullptr},
        {"MOTTLEGetLayoutWidth", gmfMOTTLEGetLayoutWidth, nullptr},
        {"MOTTLEGetLayoutHeight", gmfMOTTLEGetLayoutHeight, nullptr},
        {"MOTTLESetScrollFocusHere", gmfMOTTLESetScrollFocusHere, nullptr},
        {"MOTTLEPushKeyPrefix", gmfMOTTLEPushKeyPrefix, nullptr},
        {"MOTTLEPopKeyPrefix", gmfMOTTLEPopKeyPrefix, nullptr},
    };
    // Every immediate function lives in table "K", next to the two types.
    machine->AddFunctionTable(kFunctions, int(std::size(kFunctions)), "K");
    // Without this marker the collector would not see the callbacks and this values the layouts
    // hold, and could free them while a layout still calls them.
    machine->AddRootMarker(&MarkLayoutValues, nullptr);
    // The listener belongs to the class, not one machine, and is called for any machine destroyed;
    // OnMachineDestroyed filters the layouts by machine.
    gmMachine::AddDestroyListener(&OnMachineDestroyed);
}

}  // namespace MOTTLE
