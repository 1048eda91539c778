// The script type SpriteHierarchy: trees of nodes built from script, each node
// carrying a drawable of any drawable type or none.
#include <cstring>
#include <string>

#include "engine/core/std_string.h"
#include "lib/varrow_display/sprite_hierarchy.h"
#include "lib/varrow_display/va_font.h"
#include "lib/varrow_misc/wstring.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

// Pushes any node as a SpriteHierarchy; script code only ever sees nodes made by this file or by
// SpriteHierarchy::AddNode.
void PushNode(gmThread* thread, BaseHierarchy* node) {
    StrongWrapper<SpriteHierarchy>::Push(thread, static_cast<SpriteHierarchy*>(node));
}

// Null when the variable does not wrap a SpriteHierarchy. Callers rely on this to go on and try
// other kinds of argument.
SpriteHierarchy* NodeOf(const gmBindArgs& args, const gmVariable& v) {
    return StrongWrapper<SpriteHierarchy>::FromVariable(args.Machine(), v);
}

// An optional name argument: absent or null gives the default.
bool NameArg(const gmBindArgs& args, int i, const char* fallback, std::string& out) {
    if (!args.Has(i) || args.Arg(i).IsNull()) {
        out = fallback;
        return true;
    }
    const char* name = nullptr;
    // A value that is neither absent, null nor a string fails in args.String, which reports the
    // error.
    if (!args.String(i, "name", name)) return false;
    out = name;
    return true;
}

// A scale given as one number (both axes) or a vector; anything else logs
// "Expecting param %d (%s) as v2 or float".
bool ScaleArg(const gmBindArgs& args, int i, f32 out[2]) {
    const gmVariable v = args.Arg(i);
    // An int or a float sets both axes to the same factor; for example 2 gives (2, 2).
    if (v.IsFloat() || v.IsInt()) {
        out[0] = out[1] = v.IsFloat() ? v.m_float : f32(v.m_int);
        return true;
    }
    f32 c[4];
    // The vector's third component is read into z and dropped, so only x and y become the scale.
    if (v.m_type == GM_VEC3 || gmGetVector4(v, c)) {
        f32 z = 0;
        return args.Vector(i, "scale", out[0], out[1], z);
    }
    args.Error("Expecting param %d (%s) as v2 or float", i, "scale");
    return false;
}

// z goes into depth, which Update adds to the depth of each ancestor.
void SetPosition(BaseHierarchy* node, f32 x, f32 y, f32 z) {
    node->position[0] = x;
    node->position[1] = y;
    node->depth = z;
}

// Opens each method: binds the arguments to the signature text and gets the node being called. It
// returns GM_EXCEPTION when the receiver is not a SpriteHierarchy.
#define NODE_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    SpriteHierarchy* self = args.Self<SpriteHierarchy>(); \
    if (!self) return GM_EXCEPTION

// A drawable is looked for only when there is exactly one argument. Any other count gives an empty
// root, and so does one argument that is not a drawable. The local handle keeps the new node alive
// while it is pushed.
int gmfNewSpriteHierarchy(gmThread* thread) {
    DrawableObject* drawable = thread->GetNumParams() == 1 ? GetDrawableFromVariable(*thread->Param(0)) : nullptr;
    common::StrongHandle<SpriteHierarchy> root(new SpriteHierarchy(drawable));
    PushNode(thread, root.Get());
    return GM_OK;
}

int gmfAddNode(gmThread* thread) {
    NODE_CALL("AddNode( name, [node or drawable] )");
    std::string name;
    // An absent or null name gives an empty string here, not "root".
    if (!NameArg(args, 0, "", name)) return GM_EXCEPTION;
    // With only a name, an empty new node is added under this one.
    if (args.Count() < 2) {
        PushNode(thread, SpriteHierarchy::AddNode(self, name, nullptr));
        return GM_OK;
    }
    const gmVariable second = args.Arg(1);
    // A node argument is tried before a drawable, so a SpriteHierarchy passed in is moved into
    // place rather than carried as a drawable.
    if (SpriteHierarchy* node = NodeOf(args, second)) {
        // Fails only on a cycle. The node then keeps its old parent and its old name, because the
        // check comes before any change.
        if (!BaseHierarchy::AddNode(self, name, node))
            return args.Error("node \"%s\" is this node or one of its ancestors: the tree would be a cycle",
                              orm::ShownInLine(node->name).c_str());
        PushNode(thread, node);
        return GM_OK;
    }
    // Any other drawable is wrapped in a fresh node appended to this one.
    if (DrawableObject* drawable = GetDrawableFromVariable(second)) {
        PushNode(thread, SpriteHierarchy::AddNode(self, name, drawable));
        return GM_OK;
    }
    return args.Error("Unknown sprite type: %d", second.m_type);
}

int gmfRemoveNode(gmThread* thread) {
    NODE_CALL("RemoveNode( name or node )");
    // Searches only below this node, never this node itself. A node that is not found is no error;
    // the result of RemoveChild is not passed on to the script.
    if (SpriteHierarchy* node = NodeOf(args, args.Arg(0))) {
        self->RemoveChild(node);
        return GM_OK;
    }
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    // Removes only the first match in pre-order; other nodes with the same name stay.
    self->RemoveNamed(name);
    return GM_OK;
}

int gmfGetNode(gmThread* thread) {
    NODE_CALL("GetNode( [name] )");
    std::string name;
    // With no name it looks for "root". On a tree made by NewSpriteHierarchy this finds the root
    // itself, which has that name.
    if (!NameArg(args, 0, "root", name)) return GM_EXCEPTION;
    PushNode(thread, self->FindNamed(name));
    return GM_OK;
}

int gmfHasNode(gmThread* thread) {
    NODE_CALL("HasNode( [name] )");
    std::string name;
    if (!NameArg(args, 0, "root", name)) return GM_EXCEPTION;
    // Pushes 1 when the pre-order search finds the name and 0 otherwise.
    thread->PushInt(self->FindNamed(name) ? 1 : 0);
    return GM_OK;
}

int gmfGetNodeByIndex(gmThread* thread) {
    NODE_CALL("GetNodeByIndex( index )");
    i32 index = 0;
    if (!args.Int(0, "index", index)) return GM_EXCEPTION;
    // An index outside [0, count) pushes a null node instead of failing. The negative check comes
    // before the size_t conversion, which would otherwise turn -1 into a huge index.
    PushNode(thread, index >= 0 && size_t(index) < self->children.size() ? self->children[size_t(index)].Get()
                                                                          : nullptr);
    return GM_OK;
}

int gmfGetNodeCount(gmThread* thread) {
    NODE_CALL("GetNodeCount()");
    // Counts only direct children.
    thread->PushInt(i32(self->children.size()));
    return GM_OK;
}

int gmfGetParent(gmThread* thread) {
    NODE_CALL("GetParent()");
    // A root's parent handle is empty, so null is pushed.
    PushNode(thread, self->Parent());
    return GM_OK;
}

int gmfGetName(gmThread* thread) {
    NODE_CALL("GetName()");
    thread->PushNewString(self->name.c_str(), i32(self->name.size()));
    return GM_OK;
}

int gmfSetSprite(gmThread* thread) {
    NODE_CALL("SetSprite( drawable )");
    const gmVariable v = args.Arg(0);
    // Null clears the drawable. Any other value that is not a drawable leaves the current one and
    // still returns GM_OK.
    if (v.IsNull())
        self->SetDrawable(nullptr);
    else if (DrawableObject* d = GetDrawableFromVariable(v))
        self->SetDrawable(d);
    return GM_OK;
}

int gmfGetSprite(gmThread* thread) {
    NODE_CALL("GetSprite()");
    // Converts the drawable back into a script value of its own type.
    thread->Push(DrawableToVariable(thread->GetMachine(), self->drawable.Get()));
    return GM_OK;
}

int gmfSetPos(gmThread* thread) {
    NODE_CALL("SetPos( vector )");
    f32 x = 0, y = 0, z = 0;
    // The vector's z becomes the node's depth.
    if (!args.Vector(0, "val", x, y, z)) return GM_EXCEPTION;
    SetPosition(self, x, y, z);
    return GM_OK;
}

int gmfGetPos(gmThread* thread) {
    NODE_CALL("GetPos()");
    // Returns the local values, not the ones worked out by Update.
    thread->PushVector3(self->position[0], self->position[1], self->depth);
    return GM_OK;
}

int gmfSetAngle(gmThread* thread) {
    NODE_CALL("SetAngle( val )");
    // args.FloatOrInt writes straight into the angle.
    return args.FloatOrInt(0, "val", self->angle) ? GM_OK : GM_EXCEPTION;
}

int gmfGetAngle(gmThread* thread) {
    NODE_CALL("GetAngle()");
    thread->PushFloat(self->angle);
    return GM_OK;
}

int gmfSetScale(gmThread* thread) {
    NODE_CALL("SetScale( scale )");
    // Writes straight into scale; for an unsupported kind, ScaleArg reports the error.
    return ScaleArg(args, 0, self->scale) ? GM_OK : GM_EXCEPTION;
}

int gmfGetScale(gmThread* thread) {
    NODE_CALL("GetScale()");
    thread->PushVector3(self->scale[0], self->scale[1], 0.0f);
    return GM_OK;
}

int gmfSetColor(gmThread* thread) {
    NODE_CALL("SetColor( vector4 )");
    // gmGetVector4 writes straight into colour; on failure the error is raised here.
    if (!gmGetVector4(args.Arg(0), self->colour)) return args.Error("Expecting param %d (%s) as vector4", 0, "val");
    return GM_OK;
}

int gmfGetColor(gmThread* thread) {
    NODE_CALL("GetColor()");
    PushVector4(thread, self->colour);
    return GM_OK;
}

int gmfSetRGB(gmThread* thread) {
    NODE_CALL("SetRGB( vector )");
    // Only r, g and b are written, so alpha keeps its value.
    return args.Vector(0, "val", self->colour[0], self->colour[1], self->colour[2]) ? GM_OK : GM_EXCEPTION;
}

int gmfGetRGB(gmThread* thread) {
    NODE_CALL("GetRGB()");
    thread->PushVector3(self->colour[0], self->colour[1], self->colour[2]);
    return GM_OK;
}

int gmfSetAlpha(gmThread* thread) {
    NODE_CALL("SetAlpha( val )");
    // Unlike the other setters, this reads the argument with RawFloat and has no GM_EXCEPTION
    // path.
    self->colour[3] = RawFloat(args.Arg(0));
    return GM_OK;
}

int gmfGetAlpha(gmThread* thread) {
    NODE_CALL("GetAlpha()");
    thread->PushFloat(self->colour[3]);
    return GM_OK;
}

// Shared by the four flag setters. A non-zero value sets the bit and zero clears it, while the
// other bits keep their values. The bind site is built here from the signature that is passed in.
int SetFlag(gmThread* thread, const char* signature, u8 flag) {
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature});
    SpriteHierarchy* self = args.Self<SpriteHierarchy>();
    i32 on = 0;
    if (!self || !args.Int(0, "val", on)) return GM_EXCEPTION;
    // Example: with the default flags 0x1D (visible plus the three inherit bits), SetVisible(0)
    // leaves 0x1C.
    self->flags = on ? u8(self->flags | flag) : u8(self->flags & ~flag);
    return GM_OK;
}

int gmfSetVisible(gmThread* t) { return SetFlag(t, "SetVisible( val )", BaseHierarchy::kVisible); }
int gmfSetParentScale(gmThread* t) { return SetFlag(t, "SetParentScale( val )", BaseHierarchy::kParentScale); }
int gmfSetParentAngle(gmThread* t) { return SetFlag(t, "SetParentAngle( val )", BaseHierarchy::kParentAngle); }
int gmfSetParentColor(gmThread* t) { return SetFlag(t, "SetParentColor( val )", BaseHierarchy::kParentColour); }

int gmfGetVisible(gmThread* thread) {
    NODE_CALL("GetVisible()");
    // Pushes 1 or 0 from the node's own bit; the visibility of its ancestors is not taken into
    // account.
    thread->PushInt(self->flags & BaseHierarchy::kVisible);
    return GM_OK;
}

int gmfSetParams(gmThread* thread) {
    NODE_CALL("SetParams( pos, angle, scale, color )");
    // Each argument is applied as soon as it is read, so an error leaves the earlier values
    // already changed. A null argument skips its value.
    if (!args.Arg(0).IsNull()) {
        f32 x = 0, y = 0, z = 0;
        if (!args.Vector(0, "pos", x, y, z)) return GM_EXCEPTION;
        SetPosition(self, x, y, z);
    }
    // The angle is read with RawFloat, without a check of its kind.
    if (!args.Arg(1).IsNull()) self->angle = RawFloat(args.Arg(1));
    if (!args.Arg(2).IsNull() && !ScaleArg(args, 2, self->scale)) return GM_EXCEPTION;
    if (!args.Arg(3).IsNull() && !gmGetVector4(args.Arg(3), self->colour))
        return args.Error("Expecting param %d (%s) as vector4", 3, "color");
    return GM_OK;
}

int gmfSetNodeParams(gmThread* thread) {
    NODE_CALL("SetNodeParams( name, pos, angle, scale, rgb, alpha )");
    std::string name;
    if (!NameArg(args, 0, "root", name)) return GM_EXCEPTION;
    // An unknown name returns GM_OK and changes nothing. Because this happens before the value
    // arguments are read, their kinds are not checked in that case.
    BaseHierarchy* node = self->FindNamed(name);
    if (!node) return GM_OK;
    if (!args.Arg(1).IsNull()) {
        f32 x = 0, y = 0, z = 0;
        if (!args.Vector(1, "pos", x, y, z)) return GM_EXCEPTION;
        SetPosition(node, x, y, z);
    }
    if (!args.Arg(2).IsNull()) node->angle = RawFloat(args.Arg(2));
    if (!args.Arg(3).IsNull() && !ScaleArg(args, 3, node->scale)) return GM_EXCEPTION;
    // rgb writes only the first three channels; alpha comes separately from argument 5.
    if (!args.Arg(4).IsNull() && !args.Vector(4, "rgb", node->colour[0], node->colour[1], node->colour[2]))
        return GM_EXCEPTION;
    if (!args.Arg(5).IsNull()) node->colour[3] = RawFloat(args.Arg(5));
    return GM_OK;
}

int gmfSetNodeColor(gmThread* thread) {
    NODE_CALL("SetNodeColor( name, vector4 )");
    std::string name;
    if (!NameArg(args, 0, "root", name)) return GM_EXCEPTION;
    f32 c[4];
    // The colour is read into a temporary first, so a bad vector leaves the node untouched. The
    // colour is checked even when the name is not found.
    if (!gmGetVector4(args.Arg(1), c)) return args.Error("Expecting param %d (%s) as vector4", 1, "color");
    if (BaseHierarchy* node = self->FindNamed(name)) std::memcpy(node->colour, c, sizeof c);
    return GM_OK;
}

int gmfSetNodeFrame(gmThread* thread) {
    NODE_CALL("SetNodeFrame( name, a_frame )");
    std::string name;
    f32 frame = 0;
    if (!NameArg(args, 0, "root", name) || !args.FloatOrInt(1, "a_frame", frame)) return GM_EXCEPTION;
    BaseHierarchy* node = self->FindNamed(name);
    // Only a node whose drawable passes AsFrameAnimatedDrawable gets the frame. Other nodes and
    // names that are not found are skipped without an error.
    DrawableObject* d = node ? AsFrameAnimatedDrawable(static_cast<SpriteHierarchy*>(node)->drawable.Get()) : nullptr;
    if (d) static_cast<DrawableObjectHasFrame*>(d)->frame = frame;
    return GM_OK;
}

int gmfSetNodeStr(gmThread* thread) {
    NODE_CALL("SetNodeStr( name, text )");
    std::string name;
    std::u16string text;
    // Both arguments are checked before the search, so a bad text fails even when the name is not
    // found.
    if (!NameArg(args, 0, "root", name) || !varrow_misc::WStringTextArg(args, 1, "text", text)) return GM_EXCEPTION;
    BaseHierarchy* node = self->FindNamed(name);
    DrawableObject* d = node ? AsVaFont(static_cast<SpriteHierarchy*>(node)->drawable.Get()) : nullptr;
    // The text is moved into the font rather than copied.
    if (d) static_cast<VaFont*>(d)->SetStr(std::move(text));
    return GM_OK;
}

int gmfGetPosAbsoluteCurrent(gmThread* thread) {
    NODE_CALL("GetPosAbsoluteCurrent()");
    // These are the values stored by the last Update. Before any Update they hold what the
    // constructor copied from the drawable, or the defaults. After a local change they stay old
    // until Update runs again.
    thread->PushVector3(self->absPosition[0], self->absPosition[1], self->absPosition[2]);
    return GM_OK;
}

int gmfGetScaleAbsoluteCurrent(gmThread* thread) {
    NODE_CALL("GetScaleAbsoluteCurrent()");
    thread->PushVector3(self->absScale[0], self->absScale[1], 0.0f);
    return GM_OK;
}

int gmfGetAngleAbsoluteCurrent(gmThread* thread) {
    NODE_CALL("GetAngleAbsoluteCurrent()");
    thread->PushFloat(self->absAngle);
    return GM_OK;
}

// Called on the root, it gives every node its full absolute transform. Called on an inner node, it
// treats that node as a root and ignores its ancestors.
int gmfUpdate(gmThread* thread) {
    NODE_CALL("Update()");
    self->Update();
    return GM_OK;
}

int gmfClear(gmThread* thread) {
    NODE_CALL("Clear()");
    // Only detaches the children; their drawables stay in their managers.
    self->ClearChildren();
    return GM_OK;
}

int gmfReleaseSprites(gmThread* thread) {
    NODE_CALL("ReleaseSprites()");
    // Unlike Clear, this runs ClearOwn on every node, taking the drawables out of their managers,
    // and this node stays under its parent.
    self->Clear();
    return GM_OK;
}

int gmfRelease(gmThread* thread) {
    NODE_CALL("Release()");
    // `keep` holds the node while Clear and SetParent run, because leaving the parent's list may
    // drop its last strong reference.
    const common::StrongHandle<SpriteHierarchy> keep(self);
    self->Clear();
    // Leaves the parent's list. For a root it only sets the parent handle, which is already empty.
    BaseHierarchy::SetParent(self, nullptr);
    return GM_OK;
}

// Checks the receiver and returns without output.
int gmfPrint(gmThread* thread) {
    NODE_CALL("Print()");
    return GM_OK;
}

#undef NODE_CALL

// Several script names share one function: most getters also have a short alias, and Print and
// PrintVerbose both go to gmfPrint.
const gmBindingRecord kRecords[] = {
    GM_BIND_METHOD_RECORD("AddNode", gmfAddNode),
    GM_BIND_METHOD_RECORD("RemoveNode", gmfRemoveNode),
    GM_BIND_METHOD_RECORD("GetNode", gmfGetNode),
    GM_BIND_METHOD_RECORD("Node", gmfGetNode),
    GM_BIND_METHOD_RECORD("HasNode", gmfHasNode),
    GM_BIND_METHOD_RECORD("GetNodeByIndex", gmfGetNodeByIndex),
    GM_BIND_METHOD_RECORD("NodeByIndex", gmfGetNodeByIndex),
    GM_BIND_METHOD_RECORD("GetNodeCount", gmfGetNodeCount),
    GM_BIND_METHOD_RECORD("GetParent", gmfGetParent),
    GM_BIND_METHOD_RECORD("GetName", gmfGetName),
    GM_BIND_METHOD_RECORD("Named", gmfGetName),
    GM_BIND_METHOD_RECORD("SetSprite", gmfSetSprite),
    GM_BIND_METHOD_RECORD("GetSprite", gmfGetSprite),
    GM_BIND_METHOD_RECORD("Sprite", gmfGetSprite),
    GM_BIND_METHOD_RECORD("SetPos", gmfSetPos),
    GM_BIND_METHOD_RECORD("GetPos", gmfGetPos),
    GM_BIND_METHOD_RECORD("Pos", gmfGetPos),
    GM_BIND_METHOD_RECORD("SetAngle", gmfSetAngle),
    GM_BIND_METHOD_RECORD("GetAngle", gmfGetAngle),
    GM_BIND_METHOD_RECORD("Angle", gmfGetAngle),
    GM_BIND_METHOD_RECORD("SetScale", gmfSetScale),
    GM_BIND_METHOD_RECORD("GetScale", gmfGetScale),
    GM_BIND_METHOD_RECORD("Scale", gmfGetScale),
    GM_BIND_METHOD_RECORD("SetColor", gmfSetColor),
    GM_BIND_METHOD_RECORD("GetColor", gmfGetColor),
    GM_BIND_METHOD_RECORD("Color", gmfGetColor),
    GM_BIND_METHOD_RECORD("SetRGB", gmfSetRGB),
    GM_BIND_METHOD_RECORD("GetRGB", gmfGetRGB),
    GM_BIND_METHOD_RECORD("RGB", gmfGetRGB),
    GM_BIND_METHOD_RECORD("SetAlpha", gmfSetAlpha),
    GM_BIND_METHOD_RECORD("GetAlpha", gmfGetAlpha),
    GM_BIND_METHOD_RECORD("Alpha", gmfGetAlpha),
    GM_BIND_METHOD_RECORD("SetVisible", gmfSetVisible),
    GM_BIND_METHOD_RECORD("GetVisible", gmfGetVisible),
    GM_BIND_METHOD_RECORD("Visible", gmfGetVisible),
    GM_BIND_METHOD_RECORD("SetParentScale", gmfSetParentScale),
    GM_BIND_METHOD_RECORD("SetParentAngle", gmfSetParentAngle),
    GM_BIND_METHOD_RECORD("SetParentColor", gmfSetParentColor),
    GM_BIND_METHOD_RECORD("SetParams", gmfSetParams),
    GM_BIND_METHOD_RECORD("SetNodeParams", gmfSetNodeParams),
    GM_BIND_METHOD_RECORD("SetNodeColor", gmfSetNodeColor),
    GM_BIND_METHOD_RECORD("SetNodeFrame", gmfSetNodeFrame),
    GM_BIND_METHOD_RECORD("SetNodeStr", gmfSetNodeStr),
    GM_BIND_METHOD_RECORD("GetPosAbsoluteCurrent", gmfGetPosAbsoluteCurrent),
    GM_BIND_METHOD_RECORD("GetScaleAbsoluteCurrent", gmfGetScaleAbsoluteCurrent),
    GM_BIND_METHOD_RECORD("GetAngleAbsoluteCurrent", gmfGetAngleAbsoluteCurrent),
    GM_BIND_METHOD_RECORD("Update", gmfUpdate),
    GM_BIND_METHOD_RECORD("Clear", gmfClear),
    GM_BIND_METHOD_RECORD("ReleaseSprites", gmfReleaseSprites),
    GM_BIND_METHOD_RECORD("Release", gmfRelease),
    GM_BIND_METHOD_RECORD("Print", gmfPrint),
    GM_BIND_METHOD_RECORD("PrintVerbose", gmfPrint),
};

GM_DOC_TYPE_PAGE("SpriteHierarchy", "sprites",
                 "A node of a tree of named nodes, each with a local position, angle, scale, colour and visibility "
                 "and at most one drawable; `Update` on the root hands every drawable its absolute transform.",
                 "Made by `K.NewSpriteHierarchy( drawable )` (a root) or `AddNode`; `Release` or `ReleaseSprites` "
                 "takes its drawables out of their managers, and a node goes when no value or parent holds it.",
                 "geometry-and-effects.md");

// Appended to the text of each row whose method fails on an argument of the wrong kind.
#define HIER_REFUSED " A value of another kind is an error and the call fails."
// A getter and its short alias.
#define HIER_ALIAS_ROWS(get, alias, arguments, result, text) \
    {get, arguments, result, text}, {alias, arguments, result, text " The same as `" get "`."}
// The two-row form for getters that take no arguments.
#define HIER_GETTER_ROWS(get, alias, result, text) HIER_ALIAS_ROWS(get, alias, "", result, text)
// Argument text shared by the methods that look up a node by name with the "root" default.
#define HIER_NODE_NAME "name: string or null = \"root\" -- a node's name, searched in this node's subtree"

// One row per script method in kRecords, with the aliases produced by the row macros.
const gmDocRow kSpriteHierarchyDocs[] = {
    {"AddNode", "name: string or null = \"\" -- the child's name; node: SpriteHierarchy or any = none -- a node "
     "to move here, or a drawable to carry",
     "SpriteHierarchy -- the child",
     "Adds a child: the given node (moved from its old parent and renamed), a new node carrying the drawable, or "
     "an empty new node. A node that would make a cycle, or a second argument that is neither a node nor a "
     "drawable (\"Unknown sprite type\"), is an error and the call fails."},
    {"RemoveNode", "name: string or SpriteHierarchy -- a name or a node of this subtree", "nothing",
     "Takes the node out of this subtree; nothing when there is none." HIER_REFUSED},
    HIER_ALIAS_ROWS("GetNode", "Node", HIER_NODE_NAME, "SpriteHierarchy or null -- null when not found",
                    "The first node of this subtree (itself included, depth first) with the name." HIER_REFUSED),
    {"HasNode", HIER_NODE_NAME, "int -- 1 or 0", "Whether this subtree has a node of that name." HIER_REFUSED},
    HIER_ALIAS_ROWS("GetNodeByIndex", "NodeByIndex", "index: int -- from 0",
                    "SpriteHierarchy or null -- null outside the children", "The child at the index." HIER_REFUSED),
    {"GetNodeCount", "", "int", "The number of children (grandchildren not counted)."},
    {"GetParent", "", "SpriteHierarchy or null", "The node's parent; null for a root."},
    HIER_GETTER_ROWS("GetName", "Named", "string", "The node's name (\"root\" for a root)."),
    {"SetSprite", "drawable: any -- a drawable, or null for none, other values change nothing", "nothing",
     "Sets the drawable the node moves."},
    HIER_GETTER_ROWS("GetSprite", "Sprite", "any -- the drawable as its own type, or null", "The node's drawable."),
    {"SetPos", "val: vector -- (x, y) in its parent's space (window pixels for a root), z the depth added", "nothing",
     "Sets the node's local position and depth." HIER_REFUSED},
    HIER_GETTER_ROWS("GetPos", "Pos", "vector -- (x, y, depth), local", "The node's local position and depth."),
    {"SetAngle", "val: float or int -- radians", "nothing", "Sets the node's local angle." HIER_REFUSED},
    HIER_GETTER_ROWS("GetAngle", "Angle", "float -- radians, local", "The node's local angle."),
    {"SetScale", "scale: float or int or vector -- one factor for both axes, or (x, y)", "nothing",
     "Sets the node's local scale. Another kind is an error and the call fails."},
    HIER_GETTER_ROWS("GetScale", "Scale", "vector -- (x, y, 0) factors, local", "The node's local scale."),
    {"SetColor", "val: vector4 -- 0-1 colour (r, g, b, a)", "nothing", "Sets the node's colour." HIER_REFUSED},
    HIER_GETTER_ROWS("GetColor", "Color", "vector4 -- 0-1 colour", "The node's own colour."),
    {"SetRGB", "val: vector -- 0-1 colour (r, g, b)", "nothing",
     "Sets the node's colour, keeping its alpha." HIER_REFUSED},
    HIER_GETTER_ROWS("GetRGB", "RGB", "vector -- 0-1 colour (r, g, b)", "The node's colour without alpha."),
    {"SetAlpha", "val: float -- 0-1, an int counts as its value", "nothing",
     "Sets the node's alpha."},
    HIER_GETTER_ROWS("GetAlpha", "Alpha", "float -- 0-1", "The node's alpha."),
    {"SetVisible", "val: int -- non-zero shows", "nothing",
     "Shows or hides the node; a hidden node hides its subtree at the next `Update`." HIER_REFUSED},
    HIER_GETTER_ROWS("GetVisible", "Visible", "int -- 1 or 0", "Whether the node itself is shown."),
    {"SetParentScale", "val: int -- non-zero on (the default)", "nothing",
     "Whether the node's scale is multiplied by its parent's." HIER_REFUSED},
    {"SetParentAngle", "val: int -- non-zero on (the default)", "nothing",
     "Whether the parent's angle is added to the node's." HIER_REFUSED},
    {"SetParentColor", "val: int -- non-zero on (the default)", "nothing",
     "Whether the node's colour is multiplied by its parent's." HIER_REFUSED},
    {"SetParams",
     "pos: vector or null -- (x, y, depth), local; angle: float or null -- radians (an int counts as its "
     "value); scale: float or int or vector or null -- one factor or (x, y); color: vector4 or null -- 0-1 colour",
     "nothing",
     "Sets several of the node's values at once; a null argument leaves its value. A value of another kind is an "
     "error and the call fails, after the values before it were set."},
    {"SetNodeParams",
     HIER_NODE_NAME "; pos: vector or null -- (x, y, depth), local; angle: float or null -- radians (an int "
     "counts as its value); scale: float or int or vector or null -- local scale factor, one number for both axes or (x, y); rgb: vector or null -- 0-1 colour; alpha: "
     "float or null -- 0-1",
     "nothing",
     "Sets several values of the named node at once (nothing when there is none); a null argument leaves its "
     "value. A value of another kind is an error and the call fails, after the values before it were set."},
    {"SetNodeColor", HIER_NODE_NAME "; color: vector4 -- 0-1 colour", "nothing",
     "Sets the named node's colour; nothing when there is none." HIER_REFUSED},
    {"SetNodeFrame", HIER_NODE_NAME "; a_frame: float or int -- frame number", "nothing",
     "Sets the frame of the named node's sprite or buffered vertex; nothing for other nodes." HIER_REFUSED},
    {"SetNodeStr", HIER_NODE_NAME "; text: string or WString -- the text to show", "nothing",
     "Sets the text of the named node's text drawable; nothing for other nodes." HIER_REFUSED},
    {"GetPosAbsoluteCurrent", "", "vector -- (x, y, depth) in the root's space",
     "The node's position as the last `Update` worked it out."},
    {"GetScaleAbsoluteCurrent", "", "vector -- (x, y, 0) factors", "The node's scale as the last `Update` worked it out."},
    {"GetAngleAbsoluteCurrent", "", "float -- radians", "The node's angle as the last `Update` worked it out."},
    {"Update", "", "nothing",
     "Works out the absolute position, angle, scale, colour and visibility of this node and its subtree and hands "
     "them to their drawables (which keep their own depth)."},
    {"Clear", "", "nothing", "Lets go of the node's children (their own children stay with them)."},
    {"ReleaseSprites", "", "nothing",
     "Takes the drawables of the node and its whole subtree out of their managers and empties the subtree."},
    {"Release", "", "nothing", "As `ReleaseSprites`, then takes the node from its parent."},
    {"Print", "", "nothing", "Prints nothing; kept for scripts."},
    {"PrintVerbose", "", "nothing", "Prints nothing; kept for scripts."},
};
GM_DOC_TYPE("SpriteHierarchy", kSpriteHierarchyDocs);

// Documents the constructor under the table K, matching the name that kClass registers.
const gmDocRow kSpriteHierarchyFunctionDocs[] = {
    {"NewSpriteHierarchy", "drawable: any = null -- a drawable the root carries, when it is the only argument",
     "SpriteHierarchy -- a root named \"root\"", "Makes the root of a new tree."},
};
GM_DOC_TABLE("K", kSpriteHierarchyFunctionDocs);

}  // namespace

// Register's result is the script type id, which is stored so that
// SpriteHierarchy::GetScriptTypeId can return it.
void RegisterSpriteHierarchyBindings(gmMachine* machine) {
    static const gmBindingClass kClass = {"SpriteHierarchy", "K", kRecords, int(sizeof(kRecords) / sizeof(kRecords[0]))};
    SetSpriteHierarchyTypeId(StrongWrapper<SpriteHierarchy>::Register(machine, kClass, &gmfNewSpriteHierarchy));
}

}  // namespace plexa2d
