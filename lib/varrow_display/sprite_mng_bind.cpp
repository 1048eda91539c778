// The script type SpriteMng, the sprite constants and the K functions and the
// SpriteRenderConfig table registered with it.
#include <cstring>

#include "lib/varrow_display/offscreen.h"
#include "lib/varrow_display/sprite_mng.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmGarbageCollector.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"

namespace plexa2d {
namespace {

// The script type id that Register hands back in RegisterSpriteMngBindings; GetScriptTypeId
// returns it, and it stays 0 until registration has run.
i32 g_spriteMngType = 0;
// Written only by SetShooterLine and read only by GetShooterLine; 1.0 until a script stores
// another number.
f32 g_shooterLine = 1.0f;
// Per-mode values scripts store; nothing in this system reads them.
f32 g_lineModeWidth[2] = {0, 0};
// Indexed by mode (0 or 1) through SetModeValue, as g_lineModeWidth is.
f32 g_alphaModeValue[2] = {0, 0};

// Reads argument i as the render pass and checks it against kPasses. For example, 4 reports
// "render pass 4 outside 0 to 3". A value that is not an int fails inside args.Int. Every caller
// turns false into GM_EXCEPTION and changes nothing.
bool PassArg(const gmBindArgs& args, int i, i32& pass) {
    if (!args.Int(i, "pass", pass)) return false;
    if (pass < 0 || pass >= SpriteMng::kPasses) {
        args.Error("render pass %d outside 0 to 3", pass);
        return false;
    }
    return true;
}

// Sets or clears only the given bits, so the other flags (kDirty, kScissor and the rest) keep
// their values.
void SetFlag(SpriteMng* m, u32 flag, bool on) { m->flags = on ? m->flags | flag : m->flags & ~flag; }

// Must open each method body: it declares the args and self used below, and returns GM_EXCEPTION
// before any work when the receiver is not a SpriteMng.
#define MNG_CALL(signature)                           \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    SpriteMng* self = args.Self<SpriteMng>();         \
    if (!self) return GM_EXCEPTION

// Arguments are ignored. The strong handle holds the new manager while Push makes the script value
// that keeps it alive after this returns.
int gmfNewSpriteMng(gmThread* thread) {
    common::StrongHandle<SpriteMng> m(new SpriteMng());
    StrongWrapper<SpriteMng>::Push(thread, m.Get());
    return GM_OK;
}

// Draw reads the program-wide current pass, so SetCurrentPass must run first. The pass is checked
// before either call, so a bad pass leaves the current pass as it was.
int gmfDraw(gmThread* thread) {
    MNG_CALL("Draw( pass )");
    i32 pass = 0;
    if (!PassArg(args, 0, pass)) return GM_EXCEPTION;
    SpriteMng::SetCurrentPass(pass);
    self->Draw();
    return GM_OK;
}

// Argument 0 (value) is never read. The object is stored only after both checks pass, so a failed
// call keeps the previous object.
int gmfPrepareDraw(gmThread* thread) {
    MNG_CALL("PrepareDraw( value, object, [offScreenBits] )");
    const gmVariable object = args.Arg(1);
    // Needs all three: a bound script type, a user object, and a native pointer inside it.
    if (!FindBoundTypeInfo(object.m_type) || !object.m_user || !object.m_user->m_user)
        return args.Error("Expecting param %d (%s) as a bound object", 1, "object");
    // The target and the value go to a preparation hook that has nothing to do here.
    const gmVariable target = args.Arg(2);
    // Null is allowed; any other value must unwrap as a GmOffscreen, and it is dropped after the
    // check.
    if (!target.IsNull() && !StrongWrapper<GmOffscreen>::FromVariable(thread->GetMachine(), target))
        return args.Error("Expecting param %d (%s) as plexa2d::GmOffscreen", 2, "offScreenBits");
    // Replaces any earlier object. From then on only the new one is greyed by TraceSpriteMng,
    // which keeps it alive for the collector.
    self->SetPrepareObject(object);
    return GM_OK;
}

int gmfEmpty(gmThread* thread) {
    MNG_CALL("Empty()");
    // registered keeps slots of released drawables until it is compacted, so this can report 0
    // while no drawable is live.
    thread->PushInt(self->registered.empty() ? 1 : 0);
    return GM_OK;
}

int gmfSize(gmThread* thread) {
    MNG_CALL("Size()");
    thread->PushInt(i32(self->registered.size()));
    return GM_OK;
}

// Counts the visible list as stored, hidden slots included until CompactVisible runs.
int gmfVisibleSize(gmThread* thread) {
    MNG_CALL("VisibleSize()");
    thread->PushInt(i32(self->visible.size()));
    return GM_OK;
}

// Any non-zero int turns the check on. SetFrustumCheck moves the drawables between the visible
// list and the grid.
int gmfEnableFrustumCheck(gmThread* thread) {
    MNG_CALL("EnableFrustumCheck( on )");
    i32 on = 0;
    if (!args.Int(0, "on", on)) return GM_EXCEPTION;
    self->SetFrustumCheck(on != 0);
    return GM_OK;
}

// Sets kDirty as well, because sort order and depths both come from this flag and the draw lists
// must be rebuilt before the next draw.
int gmfSetAutoZSortDescending(gmThread* thread) {
    MNG_CALL("SetAutoZSortDescending( on )");
    i32 on = 0;
    if (!args.Int(0, "on", on)) return GM_EXCEPTION;
    SetFlag(self, SpriteMng::kSortDescending, on != 0);
    self->flags |= SpriteMng::kDirty;
    return GM_OK;
}

// PassArg has already bounded the index to 0..3. The pass order changes the draw lists, hence
// kDirty.
int gmfSetSortDescending(gmThread* thread) {
    MNG_CALL("SetSortDescending( pass, on )");
    i32 pass = 0, on = 0;
    if (!PassArg(args, 0, pass) || !args.Int(1, "on", on)) return GM_EXCEPTION;
    self->passes[pass].descending = on != 0;
    self->flags |= SpriteMng::kDirty;
    return GM_OK;
}

// kDirty is not set here because the alpha test is applied while drawing.
int gmfSetAlphaTest(gmThread* thread) {
    MNG_CALL("SetAlphaTest( on )");
    i32 on = 0;
    if (!args.Int(0, "on", on)) return GM_EXCEPTION;
    SetFlag(self, SpriteMng::kAlphaTest, on != 0);
    return GM_OK;
}

// Keeps only the low 16 bits: -1 becomes 0xFFFF (every group) and 0x10001 becomes 1.
int gmfSetVisibleGroup(gmThread* thread) {
    MNG_CALL("SetVisibleGroup( mask )");
    i32 mask = 0;
    if (!args.Int(0, "mask", mask)) return GM_EXCEPTION;
    self->visibleGroup = u16(mask & 0xFFFF);
    return GM_OK;
}

// Both values go through RawFloat without a type check; argument 2 is never read. kDirty is set
// because depths are handed out from start and step, e.g. start 0 and step -1 give 0, -1, -2 in
// draw order.
int gmfSetDepthParams(gmThread* thread) {
    MNG_CALL("SetDepthParams( start, step, unused )");
    self->depthStart = RawFloat(args.Arg(0));
    self->depthStep = RawFloat(args.Arg(1));
    self->flags |= SpriteMng::kDirty;
    return GM_OK;
}

// -1 draws both infos, 0 only the first and 1 only the second. Values outside -1..1 are rejected
// before the pass is touched.
int gmfSetRenderVertexArrayType(gmThread* thread) {
    MNG_CALL("SetRenderVertexArrayType( pass, type )");
    i32 pass = 0, type = 0;
    if (!PassArg(args, 0, pass) || !args.Int(1, "type", type)) return GM_EXCEPTION;
    if (type < -1 || type > 1) return args.Error("vertex array type %d outside -1 to 1", type);
    self->passes[pass].infoFilter = type;
    return GM_OK;
}

// All four ints are read into r before anything is copied, so a bad argument leaves the old
// rectangle. kScissor is only ever set, never cleared.
int gmfSetScissor(gmThread* thread) {
    MNG_CALL("SetScissor( x, y, width, height )");
    static const char* const kNames[4] = {"x", "y", "width", "height"};
    i32 r[4];
    for (int i = 0; i < 4; ++i)
        if (!args.Int(i, kNames[i], r[i])) return GM_EXCEPTION;
    std::memcpy(self->scissorRect, r, sizeof r);
    self->flags |= SpriteMng::kScissor;
    return GM_OK;
}

// Registered under both NotifyShaderChanged and NotifyRenderPassChanged. Its only effect is
// kDirty.
int gmfMarkDirty(gmThread* thread) {
    MNG_CALL("NotifyShaderChanged()");
    self->flags |= SpriteMng::kDirty;
    return GM_OK;
}

// Checks the receiver and ignores the name.
int gmfSetDebugName(gmThread* thread) {
    MNG_CALL("SetDebugName( name )");
    return GM_OK;
}

#undef MNG_CALL

// Takes no bind args and cannot fail. With no argument, a default gmVariable goes to RawFloat.
int gmfSetShooterLine(gmThread* thread) {
    g_shooterLine = RawFloat(thread->GetNumParams() > 0 ? *thread->Param(0) : gmVariable());
    return GM_OK;
}

int gmfGetShooterLine(gmThread* thread) {
    thread->PushFloat(g_shooterLine);
    return GM_OK;
}

// Shared by both SpriteRenderConfig setters. The call site carries the caller's signature, so
// errors name the script function. The mode is checked to 0 or 1 before it indexes the two-slot
// table.
int SetModeValue(gmThread* thread, f32 (&table)[2], const char* signature) {
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    i32 mode = 0;
    if (!args.Int(0, "mode", mode)) return GM_EXCEPTION;
    if (mode < 0 || mode > 1) return args.Error("mode %d outside 0 to 1", mode);
    table[mode] = RawFloat(args.Arg(1));
    return GM_OK;
}

int gmfSetLineModeLineWidth(gmThread* thread) {
    return SetModeValue(thread, g_lineModeWidth, "SetLineModeLineWidth( mode, value )");
}
int gmfSetAlphaModeAlphaValue(gmThread* thread) {
    return SetModeValue(thread, g_alphaModeValue, "SetAlphaModeAlphaValue( mode, value )");
}

// Greys prepareObject only when it holds a reference, so the collector keeps it while this manager
// lives. Returns true to say the object is fully traced in one step. A null native pointer is
// skipped.
bool TraceSpriteMng(gmMachine*, gmUserObject* object, gmGarbageCollector* gc, int, int& workDone) {
    if (const SpriteMng* m = static_cast<const SpriteMng*>(object->m_user))
        if (m->prepareObject.IsReference()) {
            gc->GreyObject(m->prepareObject.m_ref);
            ++workDone;
        }
    return true;
}

// The method table passed to Register. Two script names share gmfMarkDirty.
const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("Draw", gmfDraw),
    GM_BIND_METHOD_RECORD("PrepareDraw", gmfPrepareDraw),
    GM_BIND_METHOD_RECORD("Empty", gmfEmpty),
    GM_BIND_METHOD_RECORD("Size", gmfSize),
    GM_BIND_METHOD_RECORD("VisibleSize", gmfVisibleSize),
    GM_BIND_METHOD_RECORD("EnableFrustumCheck", gmfEnableFrustumCheck),
    GM_BIND_METHOD_RECORD("SetAutoZSortDescending", gmfSetAutoZSortDescending),
    GM_BIND_METHOD_RECORD("SetSortDescending", gmfSetSortDescending),
    GM_BIND_METHOD_RECORD("SetAlphaTest", gmfSetAlphaTest),
    GM_BIND_METHOD_RECORD("SetVisibleGroup", gmfSetVisibleGroup),
    GM_BIND_METHOD_RECORD("SetDepthParams", gmfSetDepthParams),
    GM_BIND_METHOD_RECORD("SetRenderVertexArrayType", gmfSetRenderVertexArrayType),
    GM_BIND_METHOD_RECORD("SetScissor", gmfSetScissor),
    GM_BIND_METHOD_RECORD("NotifyShaderChanged", gmfMarkDirty),
    GM_BIND_METHOD_RECORD("NotifyRenderPassChanged", gmfMarkDirty),
    GM_BIND_METHOD_RECORD("SetDebugName", gmfSetDebugName),
};

GM_DOC_TYPE_PAGE("SpriteMng", "sprites",
                 "Draws the sprites, texts, buffered vertices and primitive sprites made for it: it sorts them by "
                 "priority and order, gives them depths and draws each of four passes, one draw call per run of "
                 "drawables sharing an info.",
                 "Made by `K.NewSpriteMng()`; drawables hold it while they live, and it goes when the last value or "
                 "drawable holding it is gone.",
                 "sprites.md");
GM_DOC_TABLE_PAGE("SpriteRenderConfig", "sprites",
                  "Per-mode values of the sprite render modes; kept for scripts, nothing draws with them.",
                  "sprites.md");

// Appended to doc strings by literal concatenation, so refusal wording matches across rows.
#define MNG_REFUSED " A value of another kind is an error and the call fails."
#define MNG_PASS_REFUSED " A pass outside 0 to 3 or a value of another kind is an error and the call fails."

// Doc rows of the script methods. Keep them in step with the checks above, e.g. the pass range
// that PassArg enforces.
const gmDocRow kSpriteMngDocs[] = {
    {"Draw", "pass: int -- 0 to 3", "nothing",
     "Draws the manager's visible drawables whose info has this render pass and whose group shares a bit with "
     "the visible group." MNG_PASS_REFUSED},
    {"PrepareDraw",
     "value: any (ignored) -- not read; object: any -- a value of a bound type, kept by the manager; offScreenBits: Offscreen "
     "or null = null -- an offscreen target, checked and not used",
     "nothing",
     "Keeps the object with the manager for its drawing hooks. An object that is not of a bound type, or a third "
     "argument that is neither null nor an offscreen target, is an error and the call fails."},
    {"Empty", "", "int -- 1 or 0", "Whether no drawable is registered with the manager."},
    {"Size", "", "int", "The number of registered drawables (slots of released ones included until compacted)."},
    {"VisibleSize", "", "int", "The number of visible drawables (slots of hidden ones included until compacted)."},
    {"EnableFrustumCheck", "on: int -- non-zero on", "nothing",
     "Turns the spatial grid on or off, with which texts and buffered vertices outside the view are not drawn."
     MNG_REFUSED},
    {"SetAutoZSortDescending", "on: int -- non-zero descending", "nothing",
     "Sorts by priority from the highest down (for every pass without its own order) and gives depths in that "
     "order." MNG_REFUSED},
    {"SetSortDescending", "pass: int -- 0 to 3; on: int -- non-zero descending", "nothing",
     "Draws one pass from the highest priority down." MNG_PASS_REFUSED},
    {"SetAlphaTest", "on: int -- non-zero on", "nothing",
     "Skips drawables whose alpha is (almost) 0 while drawing." MNG_REFUSED},
    {"SetVisibleGroup", "mask: int -- group bits, the low 16 used (all 16 when new)", "nothing",
     "Draws only drawables whose group mask shares a bit with this one." MNG_REFUSED},
    {"SetDepthParams",
     "start: float -- depth of the first drawable (0 when new); step: float -- depth added for each next one (-1 "
     "when new, kept within -1000 to 1000); unused: any (ignored) -- not read",
     "nothing",
     "Sets the depths the manager gives its drawables in draw order; an int counts as its "
     "value."},
    {"SetRenderVertexArrayType",
     "pass: int -- 0 to 3; type: int -- g_SPRITE_VATYPE_TRIANGLES (0: the first info of each drawable), "
     "g_SPRITE_VATYPE_LINES (1: the second) or -1 (both, as when new)",
     "nothing",
     "Chooses which info of drawables with two infos the pass draws. A pass outside 0 to 3, a type outside -1 to "
     "1 or a value of another kind is an error and the call fails."},
    {"SetScissor", "x: int -- left edge, manager's space; y: int -- top edge, manager's space; width: int -- pixels; height: int -- a rectangle in the manager's space", "nothing",
     "Draws only inside the rectangle from now on (there is no way to turn it off)." MNG_REFUSED},
    {"NotifyShaderChanged", "", "nothing", "Rebuilds the manager's draw lists before the next draw."},
    {"NotifyRenderPassChanged", "", "nothing",
     "Rebuilds the manager's draw lists before the next draw; call it after an info's `SetRenderPass`."},
    {"SetDebugName", "name: any (ignored) -- not read", "nothing", "Does nothing; kept for scripts."},
};
GM_DOC_TYPE("SpriteMng", kSpriteMngDocs);

const gmDocRow kSpriteMngFunctionDocs[] = {
    {"NewSpriteMng", "...: any (ignored)", "SpriteMng", "Makes an empty sprite manager that shows every group."},
    {"SetShooterLine", "value: float -- an int counts as its value", "nothing",
     "Stores a number for scripts (1.0 at start); nothing else reads it."},
    {"GetShooterLine", "", "float", "The number `SetShooterLine` stored (1.0 at start)."},
};
GM_DOC_TABLE("K", kSpriteMngFunctionDocs);

const gmDocRow kSpriteRenderConfigDocs[] = {
    {"SetLineModeLineWidth", "mode: int -- 0 or 1; value: float -- an int counts as its value", "nothing",
     "Stores a line width for the mode; nothing draws with it. A mode outside 0 to 1 or of another kind is an "
     "error and the call fails."},
    {"SetAlphaModeAlphaValue", "mode: int -- 0 or 1; value: float -- an int counts as its value",
     "nothing",
     "Stores an alpha reference for the mode; nothing draws with it. A mode outside 0 to 1 or of another kind is "
     "an error and the call fails."},
};
GM_DOC_TABLE("SpriteRenderConfig", kSpriteRenderConfigDocs);

const gmDocRow kSpriteConstantDocs[] = {
    {"g_SPRITE_VATYPE_*", "", "int -- TRIANGLES 0, LINES 1",
     "Which info of a drawable a pass draws (`SpriteMng.SetRenderVertexArrayType`)."},
    {"g_SPRITE_BLENDMODE_*", "", "int -- NONE 0, BLEND 1, ADDITIVE 2",
     "Blend modes of infos (`SetBlendMode`): none, by alpha, added."},
    {"g_SPRITE_DEPTHMODE_*", "", "int -- NONE 0, READ 1, READ_WRITE 2",
     "Depth modes of infos (`SetDepthMode`): no depth test, test only, test and write."},
    {"g_SPRITE_MASKMODE_*", "", "int -- NONE 0, RGB 1, RGBA 2",
     "Colour write modes of infos (`SetMaskMode`): nothing, colour only, colour and alpha."},
    {"g_SPRITE_LINEMODE_*", "", "int -- NONE 0, SMOOTH0 1, SMOOTH1 2, SMOOTH2 3",
     "Line modes of buffered-vertex infos (`SetLineMode`)."},
    {"g_SPRITE_ALPHAMODE_*", "", "int -- NONE 0, GREATER 1",
     "Alpha modes of infos (`SetAlphaMode`): keep every pixel, or drop pixels of zero alpha."},
};
GM_DOC_TABLE("globals", kSpriteConstantDocs);

}  // namespace

// Returns the id stored at registration, or 0 before RegisterSpriteMngBindings.
i32 SpriteMng::GetScriptTypeId() const { return g_spriteMngType; }

// Registers the type with its constructor and trace hook, then the two function tables and the
// global constants. It must run before scripts call NewSpriteMng or use the constants.
void RegisterSpriteMngBindings(gmMachine* machine) {
    static const gmBindingClass kClass = {"SpriteMng", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};
    g_spriteMngType = StrongWrapper<SpriteMng>::Register(machine, kClass, &gmfNewSpriteMng, &TraceSpriteMng);
    static const gmFunctionEntry kK[] = {
        {"SetShooterLine", &gmfSetShooterLine, nullptr},
        {"GetShooterLine", &gmfGetShooterLine, nullptr},
    };
    // The count 2 must match the number of entries in kK; the same holds for kConfig below.
    machine->AddFunctionTable(kK, 2, "K");
    static const gmFunctionEntry kConfig[] = {
        {"SetLineModeLineWidth", &gmfSetLineModeLineWidth, nullptr},
        {"SetAlphaModeAlphaValue", &gmfSetAlphaModeAlphaValue, nullptr},
    };
    machine->AddFunctionTable(kConfig, 2, "SpriteRenderConfig");
    static const struct {
        const char* name;
        i32 value;
    } kConstants[] = {
        {"g_SPRITE_VATYPE_TRIANGLES", 0}, {"g_SPRITE_VATYPE_LINES", 1},      {"g_SPRITE_DEPTHMODE_NONE", 0},
        {"g_SPRITE_DEPTHMODE_READ", 1},   {"g_SPRITE_DEPTHMODE_READ_WRITE", 2}, {"g_SPRITE_BLENDMODE_NONE", 0},
        {"g_SPRITE_BLENDMODE_BLEND", 1},  {"g_SPRITE_BLENDMODE_ADDITIVE", 2}, {"g_SPRITE_MASKMODE_NONE", 0},
        {"g_SPRITE_MASKMODE_RGB", 1},     {"g_SPRITE_MASKMODE_RGBA", 2},      {"g_SPRITE_LINEMODE_NONE", 0},
        {"g_SPRITE_LINEMODE_SMOOTH0", 1}, {"g_SPRITE_LINEMODE_SMOOTH1", 2},   {"g_SPRITE_LINEMODE_SMOOTH2", 3},
        {"g_SPRITE_ALPHAMODE_NONE", 0},   {"g_SPRITE_ALPHAMODE_GREATER", 1},
    };
    // Each name becomes a global int. Values repeat across groups (several are 0), so scripts tell
    // them apart only by name.
    for (const auto& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}

}  // namespace plexa2d
