/*
 * Binds the soup sales chart, its sales series, the recipe list and the menu click manager into
 * the script machine, and writes their reference pages. Each script method builds a gmBindArgs for
 * its signature, takes self as the bound class, reads its arguments in order and returns
 * GM_EXCEPTION at the first failure. The native object is therefore only touched once every
 * argument has passed, and results are pushed on the thread. gmRegisterMenuLib registers the three
 * classes with their constructors and gives the chart's type id to the chart module and the
 * drawable layer. It then adds RecipeRegistration.Add and four integer globals taken from the
 * classes' constants.
 */
#include "app/Kiln/cpp/menu/menu_bind.h"

#include "app/Kiln/cpp/menu/clickable_manager.h"
#include "app/Kiln/cpp/menu/soup_graph_object.h"
#include "app/Kiln/cpp/menu/soup_graph_source.h"
#include "lib/varrow_display/sprite2d.h"
#include "lib/varrow_display/sprite_mng.h"
#include "lib/varrow_display/va_font.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmTableObject.h"
#include "script/gmThread.h"
#include "script/gmVector4.h"

namespace {

using kiln::ClickableManager;
using kiln::SoupGraphObject;
using kiln::SoupGraphSource;

// Opening of most bound methods: declares args and self, and leaves with GM_EXCEPTION when Self
// finds no Class object, so later code can use self without checks. It must be the first statement
// of the function because it declares those names.
#define CALL(Class, signature)                        \
    gmBindArgs args(thread, GM_BIND_SITE(signature)); \
    Class* self = args.Self<Class>();                 \
    if (!self) return GM_EXCEPTION

// Reads a vector4 argument as a colour, keeping the components in order and unscaled. Any other
// kind raises a script error naming the parameter "color" and returns false, which the caller
// turns into GM_EXCEPTION.
bool Colour(const gmBindArgs& args, int i, math::v4& out) {
    f32 c[4];
    if (!gmGetVector4(args.Arg(i), c)) {
        args.Error("Expecting param %d (%s) as vector4", i, "color");
        return false;
    }
    out = {c[0], c[1], c[2], c[3]};
    return true;
}

// Reads a vector argument as a 2D point; the third component goes into a local and is dropped, so
// (3, 4, 9) gives (3, 4).
bool Point(const gmBindArgs& args, int i, const char* name, ClickableManager::Point& out) {
    f32 z = 0;
    return args.Vector(i, name, out.x, out.y, z);
}

// --- RecipeRegistration ---------------------------------------------------------------

int gmRecipeRegistrationAdd(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("Add( basePrice, color )"));
    i32 price = 0;
    math::v4 colour;
    // Both arguments are read before AddSoupRecipe, so a call with a bad colour registers no
    // recipe.
    if (!args.Int(0, "basePrice", price) || !Colour(args, 1, colour)) return GM_EXCEPTION;
    kiln::AddSoupRecipe(price, colour);
    return GM_OK;
}

// --- SoupGraphSource --------------------------------------------------------------------

int gmNewSoupGraphSource(gmThread* thread) {
    // Created inside a strong handle and pushed as a script object of the registered type; from
    // then on its lifetime follows the script value, as the reference page describes.
    common::StrongHandle<SoupGraphSource> source(new SoupGraphSource());
    StrongWrapper<SoupGraphSource>::Push(thread, source.Get());
    return GM_OK;
}

int gmSoupGraphSourceBeginSegment(gmThread* thread) {
    CALL(SoupGraphSource, "BeginSegment()");
    self->BeginSegment();
    return GM_OK;
}

int gmSoupGraphSourceAddItem(gmThread* thread) {
    CALL(SoupGraphSource, "AddItem( recipeIndex, extraAmount )");
    i32 recipe = 0, extra = 0;
    // Both ints are read before the call, so a bad extraAmount leaves the segment unchanged.
    if (!args.Int(0, "recipeIndex", recipe) || !args.Int(1, "extraAmount", extra)) return GM_EXCEPTION;
    self->AddItem(recipe, extra);
    return GM_OK;
}

int gmSoupGraphSourceEndSegment(gmThread* thread) {
    CALL(SoupGraphSource, "EndSegment()");
    self->EndSegment();
    return GM_OK;
}

int gmSoupGraphSourceSetSoupPrice(gmThread* thread) {
    CALL(SoupGraphSource, "SetSoupPrice( price )");
    i32 price = 0;
    if (!args.Int(0, "price", price)) return GM_EXCEPTION;
    self->SetSoupPrice(price);
    return GM_OK;
}

int gmSoupGraphSourceSetPriceRate(gmThread* thread) {
    CALL(SoupGraphSource, "SetPriceRate( val )");
    f32 rate = 0;
    // FloatOrInt also takes an int, so SetPriceRate(2) sets 2.0.
    if (!args.FloatOrInt(0, "val", rate)) return GM_EXCEPTION;
    self->SetPriceRate(rate);
    return GM_OK;
}

int gmSoupGraphSourceSetSegmentCount(gmThread* thread) {
    CALL(SoupGraphSource, "SetSegmentCount( count )");
    i32 count = 0;
    if (!args.Int(0, "count", count)) return GM_EXCEPTION;
    self->SetSegmentCount(count);
    return GM_OK;
}

// One body for every int getter without arguments, chosen by member pointer. They all share the
// signature text "Get()", so a failed GetTotal or GetSegmentNumberMax call reports "Get()" rather
// than its own name.
template <i32 (SoupGraphSource::*Getter)() const>
int SourceGetter(gmThread* thread) {
    CALL(SoupGraphSource, "Get()");
    thread->PushInt((self->*Getter)());
    return GM_OK;
}

int gmSoupGraphSourceGetSegmentSubtotalByNumber(gmThread* thread) {
    CALL(SoupGraphSource, "GetSegmentSubtotalByNumber( number )");
    i32 number = 0;
    if (!args.Int(0, "number", number)) return GM_EXCEPTION;
    thread->PushInt(self->GetSegmentSubtotalByNumber(number));
    return GM_OK;
}

// Method records for SoupGraphSource. gmRegisterMenuLib takes the count from this array's size, so
// adding an entry here needs no other change.
const gmBindingRecord kSourceRecords[] = {
    GM_BIND_METHOD_RECORD("BeginSegment", gmSoupGraphSourceBeginSegment),
    GM_BIND_METHOD_RECORD("AddItem", gmSoupGraphSourceAddItem),
    GM_BIND_METHOD_RECORD("EndSegment", gmSoupGraphSourceEndSegment),
    GM_BIND_METHOD_RECORD("SetSoupPrice", gmSoupGraphSourceSetSoupPrice),
    GM_BIND_METHOD_RECORD("SetPriceRate", gmSoupGraphSourceSetPriceRate),
    GM_BIND_METHOD_RECORD("SetSegmentCount", gmSoupGraphSourceSetSegmentCount),
    GM_BIND_METHOD_RECORD("GetTotal", SourceGetter<&SoupGraphSource::GetTotal>),
    GM_BIND_METHOD_RECORD("GetSegmentSubtotalByNumber", gmSoupGraphSourceGetSegmentSubtotalByNumber),
    GM_BIND_METHOD_RECORD("GetSegmentNumberMin", SourceGetter<&SoupGraphSource::GetSegmentNumberMin>),
    GM_BIND_METHOD_RECORD("GetSegmentNumberMax", SourceGetter<&SoupGraphSource::GetSegmentNumberMax>),
    GM_BIND_METHOD_RECORD("GetSegmentSubtotalMax", SourceGetter<&SoupGraphSource::GetSegmentSubtotalMax>),
};

// --- SoupGraphObject ----------------------------------------------------------------------

// The chart's own info: a buffered-vertex, sprite or font info.
plexa2d::BindableObject* BindableArg(const gmBindArgs& args, int i) {
    // Tries the three info wrappers in turn and returns the first that matches; any other value
    // raises the error and yields nullptr.
    const gmVariable v = args.Arg(i);
    gmMachine* m = args.Machine();
    if (auto* info = StrongWrapper<plexa2d::BufferedVertexInfo>::FromVariable(m, v)) return info;
    if (auto* info = StrongWrapper<plexa2d::SpriteInfo>::FromVariable(m, v)) return info;
    if (auto* info = StrongWrapper<plexa2d::FontInfo>::FromVariable(m, v)) return info;
    args.Error("Expecting param %d (%s) as BufferedVertexInfo, SpriteInfo or FontInfo", i, "info");
    return nullptr;
}

int gmNewSoupGraphObject(gmThread* thread) {
    // Only the first argument must be an info. Failing it stops creation before the chart is
    // allocated, while the other three are read without errors.
    gmBindArgs args(thread, GM_BIND_SITE("NewSoupGraphObject( info, lineInfo, pointInfo, spriteMng )"));
    plexa2d::BindableObject* info = BindableArg(args, 0);
    if (!info) return GM_EXCEPTION;
    gmMachine* m = args.Machine();
    // Anything but an info or a manager leaves that part empty.
    auto* lineInfo = StrongWrapper<plexa2d::BufferedVertexInfo>::FromVariable(m, args.Arg(1));
    auto* pointInfo = StrongWrapper<plexa2d::BufferedVertexInfo>::FromVariable(m, args.Arg(2));
    auto* manager = StrongWrapper<plexa2d::SpriteMng>::FromVariable(m, args.Arg(3));
    common::StrongHandle<SoupGraphObject> chart(new SoupGraphObject(info, lineInfo, pointInfo, manager));
    StrongWrapper<SoupGraphObject>::Push(thread, chart.Get());
    return GM_OK;
}

int gmSoupGraphObjectAddGraphSource(gmThread* thread) {
    CALL(SoupGraphObject, "AddGraphSource( source )");
    SoupGraphSource* source = nullptr;
    // args.Object rejects anything but a SoupGraphSource before the chart sees it.
    if (!args.Object(0, "source", source)) return GM_EXCEPTION;
    self->AddGraphSource(source);
    return GM_OK;
}

int gmSoupGraphObjectSetGraphType(gmThread* thread) {
    CALL(SoupGraphObject, "SetGraphType( type )");
    i32 type = 0;
    if (!args.Int(0, "type", type)) return GM_EXCEPTION;
    self->SetGraphType(type);
    return GM_OK;
}

int gmSoupGraphObjectSetGraphSize(gmThread* thread) {
    CALL(SoupGraphObject, "SetGraphSize( size )");
    f32 w = 0, h = 0, z = 0;
    // Only width and height are passed on; the vector's third component is read and dropped.
    if (!args.Vector(0, "size", w, h, z)) return GM_EXCEPTION;
    self->SetGraphSize(w, h);
    return GM_OK;
}

int gmSoupGraphObjectSetGraphSegmentNumberRange(gmThread* thread) {
    CALL(SoupGraphObject, "SetGraphSegmentNumberRange( min, max )");
    i32 min = 0, max = 0;
    if (!args.Int(0, "min", min) || !args.Int(1, "max", max)) return GM_EXCEPTION;
    // The chart refuses a span it cannot hold by returning false. The binding turns that into a
    // script error quoting kMaxColumns and returns the error's result.
    if (!self->SetGraphSegmentNumberRange(min, max))
        return args.Error("segment numbers %d to %d: a chart has 0 to %d columns", min, max,
                          SoupGraphObject::kMaxColumns);
    return GM_OK;
}

int gmSoupGraphObjectSetGraphValueMax(gmThread* thread) {
    CALL(SoupGraphObject, "SetGraphValueMax( value )");
    i32 value = 0;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    self->SetGraphValueMax(value);
    return GM_OK;
}

int gmSoupGraphObjectSetGraphValueGradations(gmThread* thread) {
    CALL(SoupGraphObject, "SetGraphValueGradations( count )");
    i32 count = 0;
    if (!args.Int(0, "count", count)) return GM_EXCEPTION;
    // Same pattern: a false from the chart becomes a script error giving the accepted range 1 to
    // kMaxGradations.
    if (!self->SetGraphValueGradations(count))
        return args.Error("gradations %d outside 1 to %d", count, SoupGraphObject::kMaxGradations);
    return GM_OK;
}

// Like CALL, but the signature is a runtime string so that one helper can serve several script
// methods. As a result, the site records the helper's file and line, not the wrapper's.
#define CHART_CALL(signature)                                       \
    gmBindArgs args(thread, gmBindSite{__FILE__, __LINE__, signature}); \
    SoupGraphObject* self = args.Self<SoupGraphObject>();           \
    if (!self) return GM_EXCEPTION

// Shared body of the colour setters: it reads argument 0 as a colour and calls the given member. A
// new colour setter needs only a one-line wrapper and a record.
int SetChartColour(gmThread* thread, const char* signature, void (SoupGraphObject::*setter)(const math::v4&)) {
    CHART_CALL(signature);
    math::v4 colour;
    if (!Colour(args, 0, colour)) return GM_EXCEPTION;
    (self->*setter)(colour);
    return GM_OK;
}
int gmSoupGraphObjectSetGraphBorderLineColor(gmThread* thread) {
    return SetChartColour(thread, "SetGraphBorderLineColor( color )", &SoupGraphObject::SetGraphBorderLineColor);
}
int gmSoupGraphObjectSetGraphGraduationLineColor(gmThread* thread) {
    return SetChartColour(thread, "SetGraphGraduationLineColor( color )",
                          &SoupGraphObject::SetGraphGraduationLineColor);
}

int gmSoupGraphObjectSetGraphBodyColor(gmThread* thread) {
    CALL(SoupGraphObject, "SetGraphBodyColor( sourceIndex, color )");
    i32 index = 0;
    math::v4 colour;
    // Both arguments are read before the index is tested, so a bad colour fails first even when
    // the index is also wrong.
    if (!args.Int(0, "sourceIndex", index) || !Colour(args, 1, colour)) return GM_EXCEPTION;
    if (!self->SetGraphBodyColor(index, colour))
        return args.Error("source index %d outside 0 to %d", index, self->SourceCount() - 1);
    return GM_OK;
}

// Shared body of the two label setters. count is used only to put the valid range into the error,
// so with 5 segment labels a slot of 5 reports "outside 0 to 4".
int SetLabel(gmThread* thread, const char* signature, bool (SoupGraphObject::*setter)(i32, plexa2d::SpriteHierarchy*),
             i32 (SoupGraphObject::*count)() const) {
    CHART_CALL(signature);
    i32 slot = 0;
    plexa2d::SpriteHierarchy* hierarchy = nullptr;
    if (!args.Int(0, "slot", slot) || !args.Object(1, "hierarchy", hierarchy)) return GM_EXCEPTION;
    if (!(self->*setter)(slot, hierarchy))
        return args.Error("label slot %d outside 0 to %d", slot, (self->*count)() - 1);
    return GM_OK;
}
int gmSoupGraphObjectSetGraphSegmentFontHierarchy(gmThread* thread) {
    return SetLabel(thread, "SetGraphSegmentFontHierarchy( slot, hierarchy )",
                    &SoupGraphObject::SetGraphSegmentFontHierarchy, &SoupGraphObject::SegmentLabelCount);
}
int gmSoupGraphObjectSetGraphValueFontHierarchy(gmThread* thread) {
    return SetLabel(thread, "SetGraphValueFontHierarchy( slot, hierarchy )",
                    &SoupGraphObject::SetGraphValueFontHierarchy, &SoupGraphObject::ValueLabelCount);
}

// Any nonzero int turns the flag on, so 2 or -1 act as 1.
int SetChartFlag(gmThread* thread, const char* signature, void (SoupGraphObject::*setter)(bool)) {
    CHART_CALL(signature);
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    (self->*setter)(flag != 0);
    return GM_OK;
}
int gmSoupGraphObjectSetGraphBorderLineVisible(gmThread* thread) {
    return SetChartFlag(thread, "SetGraphBorderLineVisible( flag )", &SoupGraphObject::SetGraphBorderLineVisible);
}
int gmSoupGraphObjectSetGraphGraduationLineVisible(gmThread* thread) {
    return SetChartFlag(thread, "SetGraphGraduationLineVisible( flag )",
                        &SoupGraphObject::SetGraphGraduationLineVisible);
}

// Shared body of the two size setters; FloatOrInt lets SetGraphLineChartLineWidth(3) pass 3.0.
int SetChartNumber(gmThread* thread, const char* signature, void (SoupGraphObject::*setter)(f32)) {
    CHART_CALL(signature);
    f32 value = 0;
    if (!args.FloatOrInt(0, "val", value)) return GM_EXCEPTION;
    (self->*setter)(value);
    return GM_OK;
}
int gmSoupGraphObjectSetGraphLineChartPointSize(gmThread* thread) {
    return SetChartNumber(thread, "SetGraphLineChartPointSize( val )", &SoupGraphObject::SetGraphLineChartPointSize);
}
int gmSoupGraphObjectSetGraphLineChartLineWidth(gmThread* thread) {
    return SetChartNumber(thread, "SetGraphLineChartLineWidth( val )", &SoupGraphObject::SetGraphLineChartLineWidth);
}

int gmSoupGraphObjectSetAlign(gmThread* thread) {
    CALL(SoupGraphObject, "SetAlign( flags )");
    i32 align = 0;
    // The flags go to the chart unchecked.
    if (!args.Int(0, "flags", align)) return GM_EXCEPTION;
    self->SetAlign(align);
    return GM_OK;
}

int gmSoupGraphObjectGetGraphSize(gmThread* thread) {
    CALL(SoupGraphObject, "GetGraphSize()");
    // Pushed as a vector3 with z 0, the same shape SetGraphSize takes.
    thread->PushVector3(self->Width(), self->Height(), 0.0f);
    return GM_OK;
}

int gmSoupGraphObjectGetGraphSegmentFontCount(gmThread* thread) {
    CALL(SoupGraphObject, "GetGraphSegmentFontCount()");
    thread->PushInt(self->SegmentLabelCount());
    return GM_OK;
}

int gmSoupGraphObjectGetGraphValueFontCount(gmThread* thread) {
    CALL(SoupGraphObject, "GetGraphValueFontCount()");
    thread->PushInt(self->ValueLabelCount());
    return GM_OK;
}

int gmSoupGraphObjectGetGraphValueLength(gmThread* thread) {
    CALL(SoupGraphObject, "GetGraphValueLength( value )");
    i32 value = 0;
    if (!args.Int(0, "value", value)) return GM_EXCEPTION;
    thread->PushFloat(self->GetGraphValueLength(value));
    return GM_OK;
}

int gmSoupGraphObjectGetGraphColumnPos(gmThread* thread) {
    CALL(SoupGraphObject, "GetGraphColumnPos( column )");
    i32 column = 0;
    if (!args.Int(0, "column", column)) return GM_EXCEPTION;
    f32 x, y;
    // The chart fills x and y through references, and they are pushed as a vector3 with z 0.
    self->GetGraphColumnPos(column, x, y);
    thread->PushVector3(x, y, 0.0f);
    return GM_OK;
}

int gmSoupGraphObjectGetGraphColumnWidth(gmThread* thread) {
    CALL(SoupGraphObject, "GetGraphColumnWidth()");
    thread->PushFloat(self->GetGraphColumnWidth());
    return GM_OK;
}

int gmSoupGraphObjectRefreshValueFontAll(gmThread* thread) {
    CALL(SoupGraphObject, "RefreshValueFontAll( rightSide )");
    i32 right = 0;
    if (!args.Int(0, "rightSide", right)) return GM_EXCEPTION;
    // Any nonzero int puts the labels on the right.
    self->RefreshValueFontAll(right != 0);
    return GM_OK;
}

int gmSoupGraphObjectRefreshSegmentFontAll(gmThread* thread) {
    CALL(SoupGraphObject, "RefreshSegmentFontAll()");
    self->RefreshSegmentFontAll();
    return GM_OK;
}


// The chart's own methods; ChartRecords appends them after the drawable methods it takes over.
const gmBindingRecord kChartRecords[] = {
    GM_BIND_METHOD_RECORD("AddGraphSource", gmSoupGraphObjectAddGraphSource),
    GM_BIND_METHOD_RECORD("SetGraphType", gmSoupGraphObjectSetGraphType),
    GM_BIND_METHOD_RECORD("SetGraphSize", gmSoupGraphObjectSetGraphSize),
    GM_BIND_METHOD_RECORD("SetGraphSegmentNumberRange", gmSoupGraphObjectSetGraphSegmentNumberRange),
    GM_BIND_METHOD_RECORD("SetGraphValueMax", gmSoupGraphObjectSetGraphValueMax),
    GM_BIND_METHOD_RECORD("SetGraphValueGradations", gmSoupGraphObjectSetGraphValueGradations),
    GM_BIND_METHOD_RECORD("SetGraphBorderLineColor", gmSoupGraphObjectSetGraphBorderLineColor),
    GM_BIND_METHOD_RECORD("SetGraphBodyColor", gmSoupGraphObjectSetGraphBodyColor),
    GM_BIND_METHOD_RECORD("SetGraphGraduationLineColor", gmSoupGraphObjectSetGraphGraduationLineColor),
    GM_BIND_METHOD_RECORD("SetGraphSegmentFontHierarchy", gmSoupGraphObjectSetGraphSegmentFontHierarchy),
    GM_BIND_METHOD_RECORD("SetGraphValueFontHierarchy", gmSoupGraphObjectSetGraphValueFontHierarchy),
    GM_BIND_METHOD_RECORD("SetGraphBorderLineVisible", gmSoupGraphObjectSetGraphBorderLineVisible),
    GM_BIND_METHOD_RECORD("SetGraphGraduationLineVisible", gmSoupGraphObjectSetGraphGraduationLineVisible),
    GM_BIND_METHOD_RECORD("SetGraphLineChartPointSize", gmSoupGraphObjectSetGraphLineChartPointSize),
    GM_BIND_METHOD_RECORD("SetGraphLineChartLineWidth", gmSoupGraphObjectSetGraphLineChartLineWidth),
    GM_BIND_METHOD_RECORD("SetAlign", gmSoupGraphObjectSetAlign),
    GM_BIND_METHOD_RECORD("GetGraphSize", gmSoupGraphObjectGetGraphSize),
    GM_BIND_METHOD_RECORD("GetGraphSegmentFontCount", gmSoupGraphObjectGetGraphSegmentFontCount),
    GM_BIND_METHOD_RECORD("GetGraphValueFontCount", gmSoupGraphObjectGetGraphValueFontCount),
    GM_BIND_METHOD_RECORD("GetGraphValueLength", gmSoupGraphObjectGetGraphValueLength),
    GM_BIND_METHOD_RECORD("GetGraphColumnPos", gmSoupGraphObjectGetGraphColumnPos),
    GM_BIND_METHOD_RECORD("GetGraphColumnWidth", gmSoupGraphObjectGetGraphColumnWidth),
    GM_BIND_METHOD_RECORD("RefreshValueFontAll", gmSoupGraphObjectRefreshValueFontAll),
    GM_BIND_METHOD_RECORD("RefreshSegmentFontAll", gmSoupGraphObjectRefreshSegmentFontAll),
};

// Built once, on first use: the chosen drawable methods come first and the chart's own follow. The
// vector is a function-local static that never changes after construction, so the pointer that
// gmRegisterMenuLib keeps from data() stays valid.
const std::vector<gmBindingRecord>& ChartRecords() {
    static const std::vector<gmBindingRecord> records = [] {
        // Only the named drawable methods are taken, giving the chart position, angle, pivot,
        // alpha, priority, scale, visibility, group, colour and Release.
        std::vector<gmBindingRecord> r = plexa2d::DrawableRecords(
            {"SetPos", "SetAngle", "SetPivot", "SetAlpha", "SetPriority", "GetScale", "GetPivot", "Release", "SetScale",
             "SetVisible", "SetGroup", "SetColor", "SetRGB", "GetPos", "GetPriority", "GetAngle", "GetVisible",
             "GetColor", "GetRGB", "GetAlpha"});
        r.insert(r.end(), std::begin(kChartRecords), std::end(kChartRecords));
        return r;
    }();
    return records;
}

// --- ClickableManager ------------------------------------------------------------------------

bool GroupArg(const gmBindArgs& args, const ClickableManager& self, i32& group) {
    // Reads argument 0 as a group index and checks it. This check matters because the manager's
    // setters index their vectors unchecked; with no groups, the message reads "outside 0 to -1".
    if (!args.Int(0, "group", group)) return false;
    if (self.HasGroup(group)) return true;
    args.Error("group %d outside 0 to %d", group, self.GroupCount() - 1);
    return false;
}

bool ItemArgs(const gmBindArgs& args, const ClickableManager& self, i32& group, i32& item) {
    // The group is checked before the item is even read, so a bad group reports only the group
    // error.
    if (!GroupArg(args, self, group) || !args.Int(1, "item", item)) return false;
    if (self.HasItem(group, item)) return true;
    args.Error("item %d of group %d does not exist", item, group);
    return false;
}

int gmNewClickableManager(gmThread* thread) {
    gmBindArgs args(thread, GM_BIND_SITE("NewClickableManager( active )"));
    i32 active = 0;
    if (!args.Int(0, "active", active)) return GM_EXCEPTION;
    // Any nonzero int makes the manager active. Active never changes afterwards, while SetEnabled
    // toggles the other half of IsEnabled.
    common::StrongHandle<ClickableManager> manager(new ClickableManager(active != 0));
    StrongWrapper<ClickableManager>::Push(thread, manager.Get());
    return GM_OK;
}

int gmClickableManagerAddGroup(gmThread* thread) {
    CALL(ClickableManager, "AddGroup()");
    self->AddGroup();
    return GM_OK;
}

int gmClickableManagerAddItem(gmThread* thread) {
    CALL(ClickableManager, "AddItem( group, min, max )");
    i32 group = 0;
    ClickableManager::Point min, max;
    // The group is validated before AddItem, which indexes m_groups unchecked. The new item's
    // index is the group's item count before the call.
    if (!GroupArg(args, *self, group) || !Point(args, 1, "min", min) || !Point(args, 2, "max", max))
        return GM_EXCEPTION;
    self->AddItem(group, min, max);
    return GM_OK;
}

int gmClickableManagerUpdateItem(gmThread* thread) {
    CALL(ClickableManager, "UpdateItem( group, item, min, max )");
    i32 group = 0, item = 0;
    ClickableManager::Point min, max;
    // Both indices are checked before UpdateItem, which replaces the item in place without bounds
    // checks.
    if (!ItemArgs(args, *self, group, item) || !Point(args, 2, "min", min) || !Point(args, 3, "max", max))
        return GM_EXCEPTION;
    self->UpdateItem(group, item, min, max);
    return GM_OK;
}

int gmClickableManagerSetCollisionOffset(gmThread* thread) {
    CALL(ClickableManager, "SetCollisionOffset( offset )");
    ClickableManager::Point offset;
    if (!Point(args, 0, "offset", offset)) return GM_EXCEPTION;
    self->SetCollisionOffset(offset);
    return GM_OK;
}

int gmClickableManagerSetGroupCollisionOffset(gmThread* thread) {
    CALL(ClickableManager, "SetGroupCollisionOffset( group, offset )");
    i32 group = 0;
    ClickableManager::Point offset;
    // The group check guards the unchecked index in SetGroupCollisionOffset.
    if (!GroupArg(args, *self, group) || !Point(args, 1, "offset", offset)) return GM_EXCEPTION;
    self->SetGroupCollisionOffset(group, offset);
    return GM_OK;
}

int gmClickableManagerSetItemCollisionOffset(gmThread* thread) {
    CALL(ClickableManager, "SetItemCollisionOffset( group, item, offset )");
    i32 group = 0, item = 0;
    ClickableManager::Point offset;
    // ItemArgs guards the unchecked group and item lookup in SetItemCollisionOffset.
    if (!ItemArgs(args, *self, group, item) || !Point(args, 2, "offset", offset)) return GM_EXCEPTION;
    self->SetItemCollisionOffset(group, item, offset);
    return GM_OK;
}

int gmClickableManagerSetEnabled(gmThread* thread) {
    CALL(ClickableManager, "SetEnabled( flag )");
    i32 flag = 0;
    if (!args.Int(0, "flag", flag)) return GM_EXCEPTION;
    self->SetEnabled(flag != 0);
    return GM_OK;
}

int gmClickableManagerIsEnabled(gmThread* thread) {
    CALL(ClickableManager, "IsEnabled()");
    // 1 only when the constructor's active flag and the SetEnabled flag are both on.
    thread->PushInt(self->IsEnabled() ? 1 : 0);
    return GM_OK;
}

int gmClickableManagerSetGroupEnabled(gmThread* thread) {
    CALL(ClickableManager, "SetGroupEnabled( group, flag )");
    i32 group = 0, flag = 0;
    if (!GroupArg(args, *self, group) || !args.Int(1, "flag", flag)) return GM_EXCEPTION;
    self->SetGroupEnabled(group, flag != 0);
    return GM_OK;
}

int gmClickableManagerSetItemEnabled(gmThread* thread) {
    CALL(ClickableManager, "SetItemEnabled( group, item, flag )");
    i32 group = 0, item = 0, flag = 0;
    if (!ItemArgs(args, *self, group, item) || !args.Int(2, "flag", flag)) return GM_EXCEPTION;
    self->SetItemEnabled(group, item, flag != 0);
    return GM_OK;
}

int gmClickableManagerSetGroupClippingArea(gmThread* thread) {
    CALL(ClickableManager, "SetGroupClippingArea( group, min, max )");
    i32 group = 0;
    ClickableManager::Point min, max;
    if (!GroupArg(args, *self, group) || !Point(args, 1, "min", min) || !Point(args, 2, "max", max))
        return GM_EXCEPTION;
    // A min equal to max on both axes, such as (0, 0) and (0, 0), turns clipping off again.
    self->SetGroupClippingArea(group, min, max);
    return GM_OK;
}

// The hit as one int64: the group in the upper 32 bits, the item in the lower; -1 for none.
int gmClickableManagerCollision(gmThread* thread) {
    CALL(ClickableManager, "Collision( point )");
    ClickableManager::Point p;
    if (!Point(args, 0, "point", p)) return GM_EXCEPTION;
    const ClickableManager::Hit hit = self->Collision(p.x, p.y);
    // Worked example: group 2, item 5 gives 2 << 32 | 5 = 8589934597, and no hit gives -1. The
    // group passes through u32 so that its bits fill only the upper half. A hit's item is never
    // negative, so it stays in the lower half.
    const i64 result = hit.group < 0 ? -1 : i64(u64(u32(hit.group)) << 32 | u64(i64(hit.item)));
    // Pushed as an int64 variable because the packed value needs 64 bits.
    thread->Push(gmVariable::Int64(result));
    return GM_OK;
}

int gmClickableManagerDebugDraw(gmThread* thread) {
    CALL(ClickableManager, "DebugDraw( color )");
    return GM_OK;
}

// The registration count comes from this array's size, so adding a record here needs no other
// change.
const gmBindingRecord kClickableRecords[] = {
    GM_BIND_METHOD_RECORD("AddGroup", gmClickableManagerAddGroup),
    GM_BIND_METHOD_RECORD("AddItem", gmClickableManagerAddItem),
    GM_BIND_METHOD_RECORD("UpdateItem", gmClickableManagerUpdateItem),
    GM_BIND_METHOD_RECORD("SetCollisionOffset", gmClickableManagerSetCollisionOffset),
    GM_BIND_METHOD_RECORD("SetGroupCollisionOffset", gmClickableManagerSetGroupCollisionOffset),
    GM_BIND_METHOD_RECORD("SetItemCollisionOffset", gmClickableManagerSetItemCollisionOffset),
    GM_BIND_METHOD_RECORD("SetEnabled", gmClickableManagerSetEnabled),
    GM_BIND_METHOD_RECORD("IsEnabled", gmClickableManagerIsEnabled),
    GM_BIND_METHOD_RECORD("SetGroupEnabled", gmClickableManagerSetGroupEnabled),
    GM_BIND_METHOD_RECORD("SetItemEnabled", gmClickableManagerSetItemEnabled),
    GM_BIND_METHOD_RECORD("SetGroupClippingArea", gmClickableManagerSetGroupClippingArea),
    GM_BIND_METHOD_RECORD("Collision", gmClickableManagerCollision),
    GM_BIND_METHOD_RECORD("DebugDraw", gmClickableManagerDebugDraw),
};

#undef CHART_CALL
#undef CALL

// The reference prose on these pages states how the bound classes behave, so it must change along
// with them.
GM_DOC_TYPE_PAGE("SoupGraphSource", "game",
                 "One series of soup sales for the sales chart: sales are reported per business period (a segment) and "
                 "priced when the segment closes. It keeps the newest 21 segments, dropping the oldest seven at a time, "
                 "and a running money total across the drops.",
                 "Made by `K.NewSoupGraphSource()`; it goes when the last value holding it is collected.", "");
const gmDocRow kSourceDocs[] = {
    {"BeginSegment", "", "nothing",
     "Opens a new segment numbered one past the segment count, with one tally per registered recipe."},
    {"AddItem", "recipeIndex: int -- as registered, from 0; extraAmount: int -- money added on top", "nothing",
     "Reports one bowl of the recipe sold in the newest segment. A recipe index outside the newest segment's "
     "tallies, or a source without segments, is ignored; a non-int is an error and the call fails."},
    {"EndSegment", "", "nothing",
     "Prices the newest segment's bowls with the soup price and price rate, and adds its subtotal to the running "
     "total."},
    {"SetSoupPrice", "price: int -- money", "nothing", "The soup price the next EndSegment uses."},
    {"SetPriceRate", "val: float or int -- factor on the price", "nothing", "The price rate the next EndSegment uses."},
    {"SetSegmentCount", "count: int -- number of the last segment", "nothing", "Sets the segment counter: the next segment is numbered count + 1."},
    {"GetTotal", "", "int -- money", "The running total up to the newest segment; 0 without segments."},
    {"GetSegmentSubtotalByNumber", "number: int -- segment number", "int -- money",
     "The money taken in that segment; 0 for a dropped, future or missing one."},
    {"GetSegmentNumberMin", "", "int", "The oldest kept segment's number; 0 without segments."},
    {"GetSegmentNumberMax", "", "int", "The newest segment's number; 0 without segments."},
    {"GetSegmentSubtotalMax", "", "int -- money", "The largest segment subtotal kept; 0 without segments."},
};
GM_DOC_TYPE("SoupGraphSource", kSourceDocs);

GM_DOC_TYPE_PAGE("SoupGraphObject", "game",
                 "The soup sales chart: a column or line chart of one or more sales sources, drawn as a drawable with "
                 "its border, graduation lines and label sprites. Sizes and positions are in the drawable's own units "
                 "(pixels of its layer), with y up: the chart's bottom edge is its zero line and the bars grow "
                 "upwards. Placed in window pixels (y down), as a sprite manager's drawables are, it hangs upside "
                 "down below its position; `SetScale(vector3(1, -1, 0))` stands it upright above its position.",
                 "Made by `K.NewSoupGraphObject( info, lineInfo, pointInfo, spriteMng )`; released with `Release` or "
                 "when collected.",
                 "geometry-and-effects.md");
const gmDocRow kChartDocs[] = {
    {"AddGraphSource", "source: SoupGraphSource -- the sales series", "nothing",
     "Adds a sales series to the chart. Another kind is an error and the call fails."},
    {"SetGraphType", "type: int -- g_SOUP_GRAPH_TYPE_COLUMN_CHART or g_SOUP_GRAPH_TYPE_LINE_CHART", "nothing",
     "Chooses the chart type; a new type resets the point size and line width."},
    {"SetGraphSize", "size: vector -- (width, height, ignored)", "nothing", "The chart's drawing area."},
    {"SetGraphSegmentNumberRange", "min: int -- first segment number shown; max: int -- last", "nothing",
     "The segments shown, one column each; the segment labels become max - min + 1 slots. A range of more columns "
     "than a chart holds is an error and the call fails."},
    {"SetGraphValueMax", "value: int -- money", "nothing", "The value at the top of the chart."},
    {"SetGraphValueGradations", "count: int -- bands", "nothing",
     "Divides the height into equal bands with count + 1 value labels. A count outside the chart's range is an "
     "error and the call fails."},
    {"SetGraphBorderLineColor", "color: vector4 -- 0-1 colour", "nothing",
     "The border's colour. Another kind is an error and the call fails."},
    {"SetGraphBodyColor", "sourceIndex: int -- from 0 in order of AddGraphSource; color: vector4 -- 0-1 colour",
     "nothing", "The colour of one series. An index without a series is an error and the call fails."},
    {"SetGraphGraduationLineColor", "color: vector4 -- 0-1 colour", "nothing",
     "The graduation lines' colour. Another kind is an error and the call fails."},
    {"SetGraphSegmentFontHierarchy", "slot: int -- from 0; hierarchy: SpriteHierarchy -- the label's text sprite",
     "nothing", "Sets the label of one column. A slot that does not exist is an error and the call fails."},
    {"SetGraphValueFontHierarchy", "slot: int -- from 0 at the bottom; hierarchy: SpriteHierarchy -- the label's text sprite", "nothing",
     "Sets one value label. A slot that does not exist is an error and the call fails."},
    {"SetGraphBorderLineVisible", "flag: int -- 1 shows, 0 hides", "nothing", "Shows or hides the border."},
    {"SetGraphGraduationLineVisible", "flag: int -- 1 shows, 0 hides", "nothing", "Shows or hides the graduation lines."},
    {"SetGraphLineChartPointSize", "val: float or int -- pixels", "nothing", "The point size of the line chart."},
    {"SetGraphLineChartLineWidth", "val: float or int -- pixels", "nothing", "The line width of the line chart."},
    {"SetAlign", "flags: int -- g_ALIGN_* flags", "nothing", "How the chart lies around its position."},
    {"GetGraphSize", "", "vector -- (width, height, 0)", "The chart's drawing area."},
    {"GetGraphSegmentFontCount", "", "int", "The number of column label slots."},
    {"GetGraphValueFontCount", "", "int", "The number of value label slots."},
    {"GetGraphValueLength", "value: int -- money", "float -- height units",
     "How tall a bar of that value is (value / value max x height)."},
    {"GetGraphColumnPos", "column: int -- from 0, not a segment number", "vector -- (x, y, 0), chart units",
     "The foot of a column's centre."},
    {"GetGraphColumnWidth", "", "float", "The width of a column's bar group."},
    {"RefreshValueFontAll", "rightSide: int -- 1 puts the labels right of the chart, 0 left", "nothing",
     "Places every value label beside its gradation and sets its text to the value."},
    {"RefreshSegmentFontAll", "", "nothing", "Places every column label under its column and sets its text to the segment number."},
};
GM_DOC_TYPE("SoupGraphObject", kChartDocs);

GM_DOC_TYPE_PAGE("ClickableManager", "input",
                 "Answers which clickable rectangle of a menu lies under a point (usually the mouse in the menu's "
                 "coordinates). Rectangles (items) sit in groups; manager, groups and items can each be switched off "
                 "and shifted, and a group can be clipped to a scroll area.",
                 "Made by `K.NewClickableManager( active )`; it goes when the last value holding it is collected.",
                 "geometry-and-effects.md#menus");
// The Collision row's encoding must match the packing in gmClickableManagerCollision.
const gmDocRow kClickableDocs[] = {
    {"AddGroup", "", "nothing", "Adds an enabled, empty group; its index is the previous group count."},
    {"AddItem", "group: int -- group index, from 0; min: vector -- (x, y) top left; max: vector -- (x, y) bottom right", "nothing",
     "Adds an enabled item to the group; its index is the group's previous item count. A group that does not "
     "exist is an error and the call fails."},
    {"UpdateItem", "group: int -- group index, from 0; item: int -- item index in the group, from 0; "
     "min: vector -- (x, y) top left; max: vector -- (x, y) bottom right", "nothing",
     "Replaces the item's rectangle, enabling it again and clearing its offset. An item that does not exist is an "
     "error and the call fails."},
    {"SetCollisionOffset", "offset: vector -- (x, y)", "nothing", "Shifts every item of the manager."},
    {"SetGroupCollisionOffset", "group: int -- group index, from 0; offset: vector -- (x, y)", "nothing",
     "Shifts every item of a group. A group that does not exist is an error and the call fails."},
    {"SetItemCollisionOffset", "group: int -- group index, from 0; item: int -- item index in the group, from 0; offset: vector -- (x, y)", "nothing",
     "Shifts one item. An item that does not exist is an error and the call fails."},
    {"SetEnabled", "flag: int -- 1 on, 0 off", "nothing", "Switches the whole manager on or off."},
    {"IsEnabled", "", "int -- 1 or 0", "1 when the manager is enabled and active."},
    {"SetGroupEnabled", "group: int -- group index, from 0; flag: int -- 1 on, 0 off", "nothing",
     "Switches a group on or off. A group that does not exist is an error and the call fails."},
    {"SetItemEnabled", "group: int -- group index, from 0; item: int -- item index in the group, from 0; flag: int -- 1 on, 0 off", "nothing",
     "Switches one item on or off. An item that does not exist is an error and the call fails."},
    {"SetGroupClippingArea", "group: int -- group index, from 0; min: vector -- (x, y); max: vector -- (x, y), equal to min for none",
     "nothing",
     "Items of the group wholly outside this area (not shifted by any offset) stop answering. A group that does not "
     "exist is an error and the call fails."},
    {"Collision", "point: vector -- (x, y)", "int64 -- group << 32 | item, -1 for none",
     "The first enabled item whose shifted rectangle holds the point (edges included), in order of creation; -1 "
     "when the manager is off or nothing is hit."},
    {"DebugDraw", "color: any (ignored) -- colour, unused", "nothing", "Draws nothing; kept for old scripts."},
};
GM_DOC_TYPE("ClickableManager", kClickableDocs);

const gmDocRow kMenuConstructorDocs[] = {
    {"NewSoupGraphSource", "", "SoupGraphSource", "Makes an empty sales series."},
    {"NewSoupGraphObject",
     "info: BufferedVertexInfo or SpriteInfo or FontInfo -- the chart's own draw info; lineInfo: BufferedVertexInfo "
     "or null -- for lines; pointInfo: BufferedVertexInfo or null -- for points; spriteMng: SpriteMng or null -- the sprite manager the chart draws in",
     "SoupGraphObject",
     "Makes a column chart. An info of another kind is an error and the call fails; the other parts may be left "
     "null (their drawing then needs them set)."},
    {"NewClickableManager", "active: int -- 1 active, 0 inactive", "ClickableManager",
     "Makes a manager with no groups, enabled. A non-int is an error and the call fails."},
};
GM_DOC_TABLE("K", kMenuConstructorDocs);

GM_DOC_TABLE_PAGE("RecipeRegistration", "game", "The program-wide recipe list that the soup sales charts read.", "");
const gmDocRow kRecipeDocs[] = {
    {"Add", "basePrice: int -- money per bowl; color: vector4 -- the chart colour, 0-1", "nothing",
     "Registers the next recipe (indices from 0 in order). A non-int price or a colour that is not a vector4 is "
     "an error and the call fails."},
};
GM_DOC_TABLE("RecipeRegistration", kRecipeDocs);

// The 21 and 7 in this text are literals, separate from the class constants registered in
// gmRegisterMenuLib, so the text must follow those constants by hand.
const gmDocRow kMenuConstantDocs[] = {
    {"g_SOUP_GRAPH_TYPE_COLUMN_CHART", "", "int", "Chart type 0: columns."},
    {"g_SOUP_GRAPH_TYPE_LINE_CHART", "", "int", "Chart type 1: lines with points."},
    {"g_SOUP_GRAPH_SEGMENT_MAX", "", "int", "21: the most segments a sales series keeps."},
    {"g_SOUP_GRAPH_SEGMENT_REMOVE_UNIT", "", "int", "7: how many of the oldest segments go when the limit is reached."},
};
GM_DOC_TABLE("globals", kMenuConstantDocs);

}  // namespace

void gmRegisterMenuLib(gmMachine* machine) {
    // These binding classes are function-local statics built on the first call and reused by any
    // later call, whatever the machine.
    static const gmBindingClass kSourceClass{"SoupGraphSource", "K", kSourceRecords,
                                             int(sizeof kSourceRecords / sizeof kSourceRecords[0])};
    StrongWrapper<SoupGraphSource>::Register(machine, kSourceClass, &gmNewSoupGraphSource);
    const std::vector<gmBindingRecord>& chartRecords = ChartRecords();
    // Points into ChartRecords' static vector, whose data stays in place for the program's life.
    static const gmBindingClass kChartClass{"SoupGraphObject", "K", chartRecords.data(), int(chartRecords.size())};
    // The returned script type id is kept for the two calls below, which must therefore come after
    // this registration.
    const i32 chartType = StrongWrapper<SoupGraphObject>::Register(machine, kChartClass, &gmNewSoupGraphObject);
    static const gmBindingClass kClickableClass{"ClickableManager", "K", kClickableRecords,
                                                int(sizeof kClickableRecords / sizeof kClickableRecords[0])};
    StrongWrapper<ClickableManager>::Register(machine, kClickableClass, &gmNewClickableManager);

    // The chart module and the drawable layer both receive the chart's script type id.
    kiln::SetSoupGraphObjectTypeId(chartType);
    plexa2d::AddDrawableScriptType<SoupGraphObject>(chartType);

    static const gmFunctionEntry kRecipes[] = {{"Add", &gmRecipeRegistrationAdd, nullptr}};
    // The count 1 must match the number of entries in kRecipes.
    machine->AddFunctionTable(kRecipes, 1, "RecipeRegistration");

    // Names and values of the four integer globals. The values are read from the two classes'
    // constants, so scripts see the same numbers the native code uses.
    static const struct {
        const char* name;
        i32 value;
    } kConstants[] = {
        {"g_SOUP_GRAPH_TYPE_COLUMN_CHART", SoupGraphObject::kColumnChart},
        {"g_SOUP_GRAPH_TYPE_LINE_CHART", SoupGraphObject::kLineChart},
        {"g_SOUP_GRAPH_SEGMENT_MAX", SoupGraphSource::kSegmentMax},
        {"g_SOUP_GRAPH_SEGMENT_REMOVE_UNIT", SoupGraphSource::kSegmentRemoveUnit},
    };
    for (const auto& c : kConstants) machine->GetGlobals()->SetByName(machine, c.name, gmVariable::Int(c.value));
}
