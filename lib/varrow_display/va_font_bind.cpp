// The script types FontInfo and VaFont, the alignment, word-wrap and shader
// update constants. Texts come from script as strings (widened byte by byte)
// or WStrings; anything else is refused.
#include <cstring>

#include "lib/varrow_display/info_bind.h"
#include "lib/varrow_display/va_font.h"
#include "lib/varrow_misc/wstring.h"
#include "script/gmDoc.h"
#include "script/gmBind.h"
#include "script/gmPath.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmUserArray.h"
#include "script/gmVector4.h"

namespace plexa2d {
namespace {

using varrow_misc::GM_WString;
using varrow_misc::WStringTextArg;

// Wraps a UTF-16 text in a new script WString and pushes it as the call's result. The text is
// taken by value and moved into the WString, so GetStr hands script its own copy and later SetStr
// calls do not change a string script already holds.
void PushWString(gmThread* thread, std::u16string text) {
    common::StrongHandle<GM_WString> w(new GM_WString(std::move(text)));
    thread->Push(varrow_misc::MakeWStringVariable(thread->GetMachine(), w.Get()));
}

// Opens a bound FontInfo method: declares `args` for the call and `self` for the receiver, and
// returns GM_EXCEPTION before the body runs when the receiver is not a FontInfo. The final
// statement has no semicolon, so the use site's own semicolon closes it.
#define FONTINFO_CALL(signature)                      \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    FontInfo* self = args.Self<FontInfo>();           \
    if (!self) return GM_EXCEPTION

// Script constructor behind K.NewFontInfo. The name must be a string. FontInfo::Create checks it
// for the underscore and size and loads the font, and any reason it gives becomes the script
// error.
int gmfNewFontInfo(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewFontInfo( name )"));
    const char* name = nullptr;
    if (!args.String(0, "name", name)) return GM_EXCEPTION;
    // A script string can hold a NUL byte, but `name` is read as a C string that stops at the
    // first NUL. Such a name is refused here, before it reaches the loader.
    if (gmPathHoldsNul(args.Arg(0).m_string)) return gmPathRefusedError(thread, "K.NewFontInfo", args.Arg(0).m_string);
    std::string error;
    // The handle holds the new info until StrongWrapper has pushed it. On the error path nothing
    // is pushed.
    common::StrongHandle<FontInfo> info(FontInfo::Create(name, error));
    if (!info) return args.Error("%s", error.c_str());
    StrongWrapper<FontInfo>::Push(thread, info.Get());
    return GM_OK;
}

// Uses the defaulted copy constructor, so every field is copied member by member: scales, offsets,
// shader settings, and the texture and font references. The clone therefore refers to the same
// font as the original, and later setting changes on either side do not reach the other.
int gmfInfoClone(gmThread* thread) {
    FONTINFO_CALL("Clone()");
    common::StrongHandle<FontInfo> copy(new FontInfo(*self));
    StrongWrapper<FontInfo>::Push(thread, copy.Get());
    return GM_OK;
}

int gmfInfoGetTexture(gmThread* thread) {
    FONTINFO_CALL("GetTexture()");
    StrongWrapper<tyx::TextureObject>::Push(thread, self->texture.Get());
    return GM_OK;
}

// Pushes LineAdvance(), which truncates line height × scale × global scale. For example, a line
// height of 21 at scale 1 and global scale 1.5 gives 31.5, pushed as 31.
int gmfGetFontHeight(gmThread* thread) {
    FONTINFO_CALL("GetFontHeight()");
    thread->PushInt(self->LineAdvance());
    return GM_OK;
}

// The line advance is optional. When it is absent or null it stays -1, and MeasureText takes a
// negative advance as the font's own. The size is pushed as (width, height, 0).
int gmfGetStrSize(gmThread* thread) {
    FONTINFO_CALL("GetStrSize( text, [lineAdvance] )");
    std::u16string text;
    i32 advance = -1;
    if (!WStringTextArg(args, 0, "text", text)) return GM_EXCEPTION;
    // Short-circuiting means Int is only reached for an argument that is present and not null. So
    // only a non-null value of the wrong kind fails the call.
    if (args.Has(1) && !args.Arg(1).IsNull() && !args.Int(1, "lineAdvance", advance)) return GM_EXCEPTION;
    const TextSize size = self->GetStrSize(text, advance);
    thread->PushVector3(size.width, size.height, 0.0f);
    return GM_OK;
}

int gmfWordWrap(gmThread* thread) {
    FONTINFO_CALL("WordWrap( width, text, keepSet, breakSet, [flags] )");
    f32 width = 0;
    std::u16string text, keep, breaks;
    i32 flags = 0;
    // The arguments are read in order, and the first one that fails stops the call. Text arguments
    // go through WStringTextArg, which accepts byte strings and WStrings.
    if (!args.FloatOrInt(0, "width", width) || !WStringTextArg(args, 1, "text", text) ||
        !WStringTextArg(args, 2, "keepSet", keep) || !WStringTextArg(args, 3, "breakSet", breaks))
        return GM_EXCEPTION;
    // Flags default to 0, and they are bits combined from kWordWrapNoSpaceBreak and
    // kWordWrapNoHalfPos.
    if (args.Has(4) && !args.Arg(4).IsNull() && !args.Int(4, "flags", flags)) return GM_EXCEPTION;
    const std::vector<std::u16string> lines = self->WordWrap(width, text, keep, breaks, flags);
    // The line count is passed as i32. When NewVariableArray gives no array, the call fails with
    // the count in the message, and none of the lines are pushed.
    gmUserArrayBase* array = NewVariableArray(thread->GetMachine(), i32(lines.size()));
    if (!array) return args.Error("%zu lines are more than an array holds", lines.size());
    // The array is on the stack before its WStrings are made, so a collection
    // in between keeps it.
    thread->Push(array->AsVariable());
    // Each line gets its own WString, stored at the same index in the array that is already on the
    // stack.
    for (size_t i = 0; i < lines.size(); ++i) {
        common::StrongHandle<GM_WString> w(new GM_WString(lines[i]));
        array->SetAt(thread->GetMachine(), i32(i), varrow_misc::MakeWStringVariable(thread->GetMachine(), w.Get()));
    }
    return GM_OK;
}

// FloatOrInt writes straight into globalScale. This call touches no VaFont; it only changes the
// field that Scale() and LineAdvance() read.
int gmfSetGlobalScale(gmThread* thread) {
    FONTINFO_CALL("SetGlobalScale( val )");
    return args.FloatOrInt(0, "val", self->globalScale) ? GM_OK : GM_EXCEPTION;
}

int gmfGetGlobalScale(gmThread* thread) {
    FONTINFO_CALL("GetGlobalScale()");
    thread->PushFloat(self->globalScale);
    return GM_OK;
}

// Reads an int directly into minOffset. No bounds are checked, so a negative value is stored as
// given.
int gmfSetMinOffset(gmThread* thread) {
    FONTINFO_CALL("SetMinOffset( val )");
    return args.Int(0, "val", self->minOffset) ? GM_OK : GM_EXCEPTION;
}

// Only defaultShadowSize changes here. Texts that already exist keep the shadow offset they have.
int gmfSetDefaultShadowSize(gmThread* thread) {
    FONTINFO_CALL("SetDefaultShadowSize( val )");
    return args.FloatOrInt(0, "val", self->defaultShadowSize) ? GM_OK : GM_EXCEPTION;
}

#undef FONTINFO_CALL

// Same as FONTINFO_CALL, but the receiver must be a VaFont.
#define TEXT_CALL(signature)                          \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    VaFont* self = args.Self<VaFont>();               \
    if (!self) return GM_EXCEPTION

// Script constructor behind K.NewVaFont. The first argument must be a FontInfo, or the call fails.
// The second argument is passed to FromVariable and never checked here, so no value of it makes
// the call fail.
int gmfNewVaFont(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewVaFont( fontInfo, [spriteMng] )"));
    FontInfo* info = nullptr;
    if (!args.Object(0, "fontInfo", info)) return GM_EXCEPTION;
    SpriteMng* manager = StrongWrapper<SpriteMng>::FromVariable(thread->GetMachine(), args.Arg(1));
    common::StrongHandle<VaFont> text(new VaFont(info, manager));
    StrongWrapper<VaFont>::Push(thread, text.Get());
    return GM_OK;
}

// The converted text is moved into SetStr rather than copied.
int gmfSetStr(gmThread* thread) {
    TEXT_CALL("SetStr( text )");
    std::u16string text;
    if (!WStringTextArg(args, 0, "text", text)) return GM_EXCEPTION;
    self->SetStr(std::move(text));
    return GM_OK;
}

int gmfGetStr(gmThread* thread) {
    TEXT_CALL("GetStr()");
    PushWString(thread, self->text);
    return GM_OK;
}

// Any int is accepted and passed on. It is not checked against the kAlign* bits.
int gmfSetAlign(gmThread* thread) {
    TEXT_CALL("SetAlign( align )");
    i32 align = 0;
    if (!args.Int(0, "align", align)) return GM_EXCEPTION;
    self->SetAlign(align);
    return GM_OK;
}

int gmfGetAlign(gmThread* thread) {
    TEXT_CALL("GetAlign()");
    thread->PushInt(self->align);
    return GM_OK;
}

// Any int is passed to SetLineSpace. The doc row gives -1 as the font's own line advance.
int gmfSetLineSpace(gmThread* thread) {
    TEXT_CALL("SetLineSpace( n )");
    i32 n = 0;
    if (!args.Int(0, "n", n)) return GM_EXCEPTION;
    self->SetLineSpace(n);
    return GM_OK;
}

// Handles the four arguments in order, skipping any that are null. A failure returns at once, so
// the properties set before it stay set, as the doc row for this method says.
int gmfSetParams(gmThread* thread) {
    TEXT_CALL("SetParams( pos, text, color, [align] )");
    if (!args.Arg(0).IsNull()) {
        f32 z = 0;
        // The z component is read into a local and dropped. Because `position` is written directly
        // rather than through a setter, the change is flagged with MarkTransformChanged right
        // after, and only in this branch.
        if (!args.Vector(0, "pos", self->position[0], self->position[1], z)) return GM_EXCEPTION;
        self->MarkTransformChanged();
    }
    if (!args.Arg(1).IsNull()) {
        std::u16string text;
        if (!WStringTextArg(args, 1, "text", text)) return GM_EXCEPTION;
        self->SetStr(std::move(text));
    }
    if (!args.Arg(2).IsNull()) {
        f32 c[4];
        // A non-vector4 colour reports parameter index 2 by hand, because gmGetVector4 reads the
        // raw variable rather than going through `args`.
        if (!gmGetVector4(args.Arg(2), c)) return args.Error("Expecting param %d (%s) as vector4", 2, "color");
        self->SetColor(c[0], c[1], c[2], c[3]);
    }
    // Align is the only argument checked against Count() before it is read, so a call with three
    // arguments leaves the alignment as it is.
    if (args.Count() >= 4 && !args.Arg(3).IsNull()) {
        i32 align = 0;
        if (!args.Int(3, "align", align)) return GM_EXCEPTION;
        self->SetAlign(align);
    }
    return GM_OK;
}

// gmGetVector4 writes into outColour itself, so no separate store step follows.
int gmfSetOutColor(gmThread* thread) {
    TEXT_CALL("SetOutColor( vector4 )");
    if (!gmGetVector4(args.Arg(0), self->outColour)) return args.Error("Expecting param %d (%s) as vector4", 0, "val");
    return GM_OK;
}

int gmfGetOutColor(gmThread* thread) {
    TEXT_CALL("GetOutColor()");
    PushVector4(thread, self->outColour);
    return GM_OK;
}

// Only the first three components are written, so the outline alpha in outColour[3] is kept.
int gmfSetOutRGB(gmThread* thread) {
    TEXT_CALL("SetOutRGB( vector )");
    return args.Vector(0, "val", self->outColour[0], self->outColour[1], self->outColour[2]) ? GM_OK : GM_EXCEPTION;
}

int gmfGetOutRGB(gmThread* thread) {
    TEXT_CALL("GetOutRGB()");
    thread->PushVector3(self->outColour[0], self->outColour[1], self->outColour[2]);
    return GM_OK;
}

int gmfSetOutAlpha(gmThread* thread) {
    TEXT_CALL("SetOutAlpha( val )");
    return args.FloatOrInt(0, "val", self->outColour[3]) ? GM_OK : GM_EXCEPTION;
}

int gmfGetOutAlpha(gmThread* thread) {
    TEXT_CALL("GetOutAlpha()");
    thread->PushFloat(self->outColour[3]);
    return GM_OK;
}

// Any non-zero int turns the shadow on, and 0 turns it off.
int gmfSetShadow(gmThread* thread) {
    TEXT_CALL("SetShadow( on )");
    i32 on = 0;
    if (!args.Int(0, "on", on)) return GM_EXCEPTION;
    self->shadow = on != 0;
    return GM_OK;
}

// Only x and y are stored; z goes to a local and is dropped.
int gmfSetShadowOffset(gmThread* thread) {
    TEXT_CALL("SetShadowOffset( vector )");
    f32 z = 0;
    return args.Vector(0, "val", self->shadowOffset[0], self->shadowOffset[1], z) ? GM_OK : GM_EXCEPTION;
}

int gmfSetShadowColor(gmThread* thread) {
    TEXT_CALL("SetShadowColor( vector4 )");
    if (!gmGetVector4(args.Arg(0), self->shadowColour))
        return args.Error("Expecting param %d (%s) as vector4", 0, "val");
    return GM_OK;
}

// Info() is the drawable's first bindable info, cast to FontInfo.
int gmfGetFontInfo(gmThread* thread) {
    TEXT_CALL("GetFontInfo()");
    StrongWrapper<FontInfo>::Push(thread, self->Info());
    return GM_OK;
}

// LayoutIfNeeded lays the text out only when lineStarts is empty. The layout size is then
// multiplied by the drawable's scale; for example, a layout of (120, 40) at scale (2, 0.5) pushes
// (240, 20, 0).
int gmfGetSize(gmThread* thread) {
    TEXT_CALL("GetSize()");
    self->LayoutIfNeeded();
    thread->PushVector3(self->layoutSize[0] * self->scale[0], self->layoutSize[1] * self->scale[1], 0.0f);
    return GM_OK;
}

// Unlike GetSize, this measures straight from the text through the font info, with no layout step.
int gmfGetPartialSize(gmThread* thread) {
    TEXT_CALL("GetPartialSize( start, count )");
    i32 start = 0, count = 0;
    if (!args.Int(0, "start", start) || !args.Int(1, "count", count)) return GM_EXCEPTION;
    const FontInfo* info = self->Info();
    if (!info) {
        thread->PushVector3(0.0f, 0.0f, 0.0f);
        return GM_OK;
    }
    // Negative values count as 0; the range is clipped to the text.
    const size_t length = self->text.size();
    // Clipping trace for a text of length 10: start 8 and count 5 give from 8 and to min(13, 10) =
    // 10, so 2 characters are measured. Start -3 gives from 0. Start 15 gives from 10 and count 0.
    const size_t from = std::min(size_t(std::max(start, 0)), length);
    const size_t to = std::min(from + size_t(std::max(count, 0)), length);
    // The advance passed is -1, so this measures with the font's own line advance, not the value
    // set by SetLineSpace. The result is then scaled like GetSize.
    const TextSize size = info->GetPartialSize(self->text, from, to - from, -1);
    thread->PushVector3(size.width * self->scale[0], size.height * self->scale[1], 0.0f);
    return GM_OK;
}

#undef TEXT_CALL

// Method table for FontInfo. Its own functions stand beside the shared InfoBind<FontInfo> methods
// for passes, modes, shaders and the shader update type.
const gmBindingRecord kFontInfoRecords[] = {
    GM_BIND_METHOD_RECORD("Clone", gmfInfoClone),
    GM_BIND_METHOD_RECORD("SetRenderPass", InfoBind<FontInfo>::SetRenderPass),
    GM_BIND_METHOD_RECORD("GetRenderPass", InfoBind<FontInfo>::GetRenderPass),
    GM_BIND_METHOD_RECORD("SetBlendMode", InfoBind<FontInfo>::SetBlendMode),
    GM_BIND_METHOD_RECORD("SetDepthMode", InfoBind<FontInfo>::SetDepthMode),
    GM_BIND_METHOD_RECORD("SetMaskMode", InfoBind<FontInfo>::SetMaskMode),
    GM_BIND_METHOD_RECORD("SetAlphaMode", InfoBind<FontInfo>::SetAlphaMode),
    GM_BIND_METHOD_RECORD("SetVertBin", InfoBind<FontInfo>::SetVertBin),
    GM_BIND_METHOD_RECORD("SetFragBin", InfoBind<FontInfo>::SetFragBin),
    GM_BIND_METHOD_RECORD("GetTexture", gmfInfoGetTexture),
    GM_BIND_METHOD_RECORD("GetFontHeight", gmfGetFontHeight),
    GM_BIND_METHOD_RECORD("GetStrSize", gmfGetStrSize),
    GM_BIND_METHOD_RECORD("WordWrap", gmfWordWrap),
    GM_BIND_METHOD_RECORD("SetGlobalScale", gmfSetGlobalScale),
    GM_BIND_METHOD_RECORD("GetGlobalScale", gmfGetGlobalScale),
    GM_BIND_METHOD_RECORD("SetMinOffset", gmfSetMinOffset),
    GM_BIND_METHOD_RECORD("SetDefaultShadowSize", gmfSetDefaultShadowSize),
    GM_BIND_METHOD_RECORD("SetShaderUpdateType", InfoBind<FontInfo>::SetShaderUpdateType),
};

// The text-specific methods of VaFont. The SetVertVec family comes from the shared VertVecBind
// template.
const gmBindingRecord kTextRecords[] = {
    GM_BIND_METHOD_RECORD("SetStr", gmfSetStr),
    GM_BIND_METHOD_RECORD("GetStr", gmfGetStr),
    GM_BIND_METHOD_RECORD("SetAlign", gmfSetAlign),
    GM_BIND_METHOD_RECORD("GetAlign", gmfGetAlign),
    GM_BIND_METHOD_RECORD("SetLineSpace", gmfSetLineSpace),
    GM_BIND_METHOD_RECORD("SetParams", gmfSetParams),
    GM_BIND_METHOD_RECORD("SetOutColor", gmfSetOutColor),
    GM_BIND_METHOD_RECORD("GetOutColor", gmfGetOutColor),
    GM_BIND_METHOD_RECORD("SetOutRGB", gmfSetOutRGB),
    GM_BIND_METHOD_RECORD("GetOutRGB", gmfGetOutRGB),
    GM_BIND_METHOD_RECORD("SetOutAlpha", gmfSetOutAlpha),
    GM_BIND_METHOD_RECORD("GetOutAlpha", gmfGetOutAlpha),
    GM_BIND_METHOD_RECORD("SetVertVec", VertVecBind<VaFont>::SetVertVec),
    GM_BIND_METHOD_RECORD("SetVertVecV2", VertVecBind<VaFont>::SetVertVecV2),
    GM_BIND_METHOD_RECORD("SetVertVecF", VertVecBind<VaFont>::SetVertVecF),
    GM_BIND_METHOD_RECORD("SetShadow", gmfSetShadow),
    GM_BIND_METHOD_RECORD("SetShadowOffset", gmfSetShadowOffset),
    GM_BIND_METHOD_RECORD("SetShadowColor", gmfSetShadowColor),
    GM_BIND_METHOD_RECORD("GetFontInfo", gmfGetFontInfo),
    GM_BIND_METHOD_RECORD("GetSize", gmfGetSize),
    GM_BIND_METHOD_RECORD("GetPartialSize", gmfGetPartialSize),
};

// Builds the VaFont method list once, in a function-local static that C++ initialises a single
// time. It starts with the drawable methods picked by name and then appends kTextRecords. The
// vector lives for the whole program, so the records.data() pointer that RegisterFontBindings
// stores stays valid.
const std::vector<gmBindingRecord>& VaFontRecords() {
    static const std::vector<gmBindingRecord> records = [] {
        std::vector<gmBindingRecord> r =
            DrawableRecords({"Release", "SetColor", "SetRGB", "SetAlpha", "SetPos", "SetPriority", "SetScale",
                             "SetVisible", "SetGroup", "GetColor", "GetRGB", "GetAlpha", "GetPos", "GetDepth",
                             "GetPriority", "GetScale", "GetVisible"});
        r.insert(r.end(), std::begin(kTextRecords), std::end(kTextRecords));
        return r;
    }();
    return records;
}

// Sets one int as a named global of the machine. RegisterFontBindings uses it for every constant.
void SetIntGlobal(gmMachine* machine, const char* name, i32 value) {
    machine->GetGlobals()->SetByName(machine, name, gmVariable::Int(value));
}

// Documentation page for the FontInfo script type.
GM_DOC_TYPE_PAGE("FontInfo", "drawing",
                 "A bitmap font at a scale with the programs and modes its texts are drawn with; it also measures "
                 "and word-wraps text.",
                 "Made by `K.NewFontInfo( name )` (or `Clone`); it goes when the last value holding it (texts "
                 "included) is collected.",
                 "drawing.md");
GM_DOC_TYPE_PAGE("VaFont", "drawing",
                 "A text drawn by a sprite manager in a font info's font, with alignment, outline colour and "
                 "shadow.",
                 "Made by `K.NewVaFont( fontInfo, mng )`; `Release` takes it out of its manager, and it goes when "
                 "the last value holding it is collected.",
                 "drawing.md");

// Appended to doc texts by string-literal concatenation, so every method with a refusable argument
// ends its description with the same sentence.
#define TEXT_TAIL_REFUSED " A value of another kind is an error and the call fails."

// Doc rows for FontInfo's methods, after the rows shared by all infos.
const gmDocRow kFontInfoDocs[] = {
    INFO_BIND_DOC_ROWS,
    {"Clone", "", "FontInfo -- a new info", "A copy of the font info with every setting; the font is shared."},
    {"GetTexture", "", "Texture or null", "The texture of the font's glyph page."},
    {"GetFontHeight", "", "int -- pixels at the text's scale 1", "The line advance: line height x scale x global "
     "scale, truncated."},
    {"GetStrSize",
     "text: string or WString -- the text to measure; lineAdvance: int or null = -1 -- pixels between lines, -1 the font's own",
     "vector -- (width, height, 0) in pixels at scale 1",
     "Measures the text as it would be laid out, newlines included." TEXT_TAIL_REFUSED},
    {"WordWrap",
     "width: float or int -- line width in pixels at scale 1; text: string or WString -- the text to break; keepSet: string or WString "
     "-- characters after which a space does not break; breakSet: string or WString -- characters after which a "
     "line may break; flags: int or null = 0 -- g_WORDWRAP_NO_SPACE_BREAK and g_WORDWRAP_NO_HALF_POS (added)",
     "array -- one WString a line",
     "Breaks the text into lines no wider than the width; a width of 0 gives an empty array." TEXT_TAIL_REFUSED},
    {"SetGlobalScale", "val: float or int -- factor, 1 the font's size", "nothing",
     "Scales every text of the font info." TEXT_TAIL_REFUSED},
    {"GetGlobalScale", "", "float -- factor", "The font info's scale (1 when new)."},
    {"SetMinOffset", "val: int -- pixels", "nothing",
     "Adds spacing after every glyph (0 when new)." TEXT_TAIL_REFUSED},
    {"SetDefaultShadowSize", "val: float or int -- pixels", "nothing",
     "Sets the shadow offset of texts made afterwards to (val, -val) (4 when new): right, and down where y runs "
     "up; in window pixels, which run down, that is right and up (see `VaFont.SetShadowOffset`)."
     TEXT_TAIL_REFUSED},
};
GM_DOC_TYPE("FontInfo", kFontInfoDocs);

// Doc rows for VaFont's methods, after the shared SetVertVec rows.
const gmDocRow kVaFontDocs[] = {
    VERT_VEC_DOC_ROWS,
    {"SetStr", "text: string or WString -- the text to show", "nothing", "Sets the text shown; newlines start new lines." TEXT_TAIL_REFUSED},
    {"GetStr", "", "WString -- a copy", "The text shown."},
    {"SetAlign",
     "align: int -- g_ALIGN_LEFT, g_ALIGN_V_CENTER (centred across), g_ALIGN_RIGHT, added to g_ALIGN_TOP, "
     "g_ALIGN_BOTTOM or g_ALIGN_H_CENTER (centred up and down) and g_ALIGN_BASE_LINE",
     "nothing", "Sets where the text lies relative to its position." TEXT_TAIL_REFUSED},
    {"GetAlign", "", "int -- the g_ALIGN_* bits", "The text's alignment."},
    {"SetLineSpace", "n: int -- pixels between lines, -1 the font's own", "nothing",
     "Sets the line advance of the text." TEXT_TAIL_REFUSED},
    {"SetParams",
     "pos: vector or null -- (x, y) in the manager's space; text: string or WString or null -- the text to show; color: vector4 or null "
     "-- 0-1 colour; align: int or null = null -- g_ALIGN_* bits",
     "nothing",
     "Sets position, text, colour and alignment at once; a null argument leaves its property as it is. A value of "
     "another kind is an error and the call fails, after the properties before it were set."},
    {"SetOutColor", "val: vector4 -- 0-1 colour (r, g, b, a)", "nothing",
     "Sets the outline colour the text programs get." TEXT_TAIL_REFUSED},
    {"GetOutColor", "", "vector4 -- 0-1 colour", "The outline colour ((0, 0, 0, 0) when new)."},
    {"SetOutRGB", "val: vector -- 0-1 colour (r, g, b)", "nothing",
     "Sets the outline colour, keeping its alpha." TEXT_TAIL_REFUSED},
    {"GetOutRGB", "", "vector -- 0-1 colour (r, g, b)", "The outline colour without alpha."},
    {"SetOutAlpha", "val: float or int -- 0-1", "nothing", "Sets the outline colour's alpha." TEXT_TAIL_REFUSED},
    {"GetOutAlpha", "", "float -- 0-1", "The outline colour's alpha."},
    {"SetShadow", "on: int -- non-zero draws a shadow", "nothing",
     "Draws a copy of the text in the shadow colour behind it, or stops." TEXT_TAIL_REFUSED},
    {"SetShadowOffset", "val: vector -- (x, y) in the units the text's position is in, not scaled by its scale",
     "nothing",
     "Sets how far the shadow lies from the text; (4, -4) when new, which in window pixels (y down) puts it "
     "above and to the right of the glyphs: `SetShadowOffset(vector3(2, 2, 0))` drops it below and to the right."
     TEXT_TAIL_REFUSED},
    {"SetShadowColor", "val: vector4 -- 0-1 colour (r, g, b, a)", "nothing",
     "Sets the shadow colour (opaque black when new)." TEXT_TAIL_REFUSED},
    {"GetFontInfo", "", "FontInfo", "The font info the text was made with."},
    {"GetSize", "", "vector -- (width, height, 0) in pixels, scale applied", "The laid-out text's size."},
    {"GetPartialSize", "start: int -- first character, from 0; count: int -- characters",
     "vector -- (width, height, 0) in pixels, scale applied; (0, 0, 0) without a font info",
     "The size of part of the text; the range is clipped to the text and negative values count as 0."
     TEXT_TAIL_REFUSED},
};
GM_DOC_TYPE("VaFont", kVaFontDocs);

// Doc rows for the two constructors, listed under the K table they are registered in.
const gmDocRow kFontFunctionDocs[] = {
    {"NewFontInfo", "name: string -- font path without extension, e.g. Fonts/DejaVuSans_32", "FontInfo",
     "Loads the font at scale 1, with no programs. A font that cannot be loaded, or a name of another kind, is "
     "an error and the call fails."},
    {"NewVaFont",
     "fontInfo: FontInfo -- the font and drawing modes to use; mng: SpriteMng or any = null -- the manager that draws it, anything else leaves it "
     "undrawn",
     "VaFont",
     "Makes an empty text at (0, 0) with group 0 (set a group to draw it). A first argument that is not a font "
     "info is an error and the call fails."},
};
GM_DOC_TABLE("K", kFontFunctionDocs);

// Doc rows for the globals. The numbers in them match the enum values that RegisterFontBindings
// sets.
const gmDocRow kFontConstantDocs[] = {
    {"g_ALIGN_LEFT", "", "int -- 1", "Text alignment: starts at the position."},
    {"g_ALIGN_V_CENTER", "", "int -- 2", "Text alignment: centred across the position (left to right)."},
    {"g_ALIGN_RIGHT", "", "int -- 4", "Text alignment: ends at the position."},
    {"g_ALIGN_TOP", "", "int -- 8", "Text alignment: the top at the position."},
    {"g_ALIGN_BOTTOM", "", "int -- 16", "Text alignment: the bottom at the position."},
    {"g_ALIGN_H_CENTER", "", "int -- 32", "Text alignment: centred up and down on the position."},
    {"g_ALIGN_BASE_LINE", "", "int -- 64", "Text alignment: the first baseline on the position."},
    {"g_WORDWRAP_NO_SPACE_BREAK", "", "int -- 1", "`WordWrap` flag: spaces are not break points."},
    {"g_WORDWRAP_NO_HALF_POS", "", "int -- 2", "`WordWrap` flag: break-set characters may break a line before it is half full."},
    {"g_VAFONT_SHADER_UPDATE_NONE", "", "int -- 0", "Font info shader update type: texts share the program's "
     "vectors."},
    {"g_VAFONT_SHADER_UPDATE_VECS", "", "int -- 1", "Font info shader update type: each text hands its own "
     "`SetVertVec` vectors to the program."},
};
GM_DOC_TABLE("globals", kFontConstantDocs);

}  // namespace

// Registers FontInfo with its constructor, then VaFont. It then records VaFont's type id and sets
// the alignment, word-wrap and shader-update constants as globals.
void RegisterFontBindings(gmMachine* machine) {
    // The record count is taken from the array's size, so it follows any record that is added to
    // or removed from kFontInfoRecords.
    static const gmBindingClass kInfoClass = {"FontInfo", "K", kFontInfoRecords,
                                              int(sizeof(kFontInfoRecords) / sizeof(kFontInfoRecords[0]))};
    StrongWrapper<FontInfo>::Register(machine, kInfoClass, &gmfNewFontInfo);
    const std::vector<gmBindingRecord>& records = VaFontRecords();
    // This static is initialised on the first call only, from VaFontRecords, which is itself
    // static. Its pointer and count therefore stay valid.
    static const gmBindingClass kTextClass = {"VaFont", "K", records.data(), int(records.size())};
    const i32 type = StrongWrapper<VaFont>::Register(machine, kTextClass, &gmfNewVaFont);
    // GetScriptTypeId returns this id, so it is stored right after the type is registered.
    SetVaFontTypeId(type);
    SetVaFontScriptType(type);
    AddDrawableScriptType<VaFont>(type);
    static const struct {
        const char* name;
        i32 value;
    } kConstants[] = {
        {"g_ALIGN_LEFT", kAlignLeft},
        {"g_ALIGN_V_CENTER", kAlignVCenter},
        {"g_ALIGN_RIGHT", kAlignRight},
        {"g_ALIGN_TOP", kAlignTop},
        {"g_ALIGN_BOTTOM", kAlignBottom},
        {"g_ALIGN_H_CENTER", kAlignHCenter},
        {"g_ALIGN_BASE_LINE", kAlignBaseLine},
        {"g_WORDWRAP_NO_SPACE_BREAK", kWordWrapNoSpaceBreak},
        {"g_WORDWRAP_NO_HALF_POS", kWordWrapNoHalfPos},
        {"g_VAFONT_SHADER_UPDATE_NONE", FontInfo::kShaderUpdateNone},
        {"g_VAFONT_SHADER_UPDATE_VECS", FontInfo::kShaderUpdateVecs},
    };
    // Each constant takes its value from the C++ enums, so a value script passes is the same bit
    // the C++ code tests.
    for (const auto& c : kConstants) SetIntGlobal(machine, c.name, c.value);
}

}  // namespace plexa2d
