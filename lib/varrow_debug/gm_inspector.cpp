/*
 * Implements an inspector window that draws a tree of script values, rooted either at one
 * container (a table, a user array or a bound native object) or at the locals of one stack frame
 * of a thread. Each Draw walks the tree again: Row draws one key and value and, when its path is
 * in the expanded set, pushes a ScopeContainer for that value, draws its entries through Children
 * and pops it, so scopes.back() is always the container whose keys are being drawn. Paths of the
 * form "scope->key" identify rows across frames for expansion, function display, editing and
 * button ids. Edits are parsed back into the value's own type and written through the current
 * scope's SetValue. For thread roots, a call-stack panel picks the frame whose locals are listed
 * and opens the source watcher.
 */
#include "lib/varrow_debug/gm_inspector.h"

#include <strings.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "engine/core/std_string.h"
#include "engine/core/string_tokenizer.h"
#include "engine/input/keyboard_reader.h"
#include "lib/devgui/items.h"
#include "lib/devgui/text_input.h"
#include "lib/varrow_debug/gm_debugger.h"
#include "lib/varrow_debug/gm_source_watcher.h"
#include "lib/varrow_debug/gm_thread_browser.h"
#include "script/gmBind.h"
#include "script/gmMachine.h"
#include "script/gmUserArray.h"

namespace varrow_debug {

namespace {

// Pixel height of each row; rows are placed by moving the layout cursor down by this amount.
constexpr i32 kRowHeight = 13;
// X position where the value column starts.
constexpr i32 kValueX = 360;

// Only types from GM_USER upward are looked up as bound types.
const BoundTypeInfo* BoundInfo(const gmVariable& v) { return v.m_type >= GM_USER ? FindBoundTypeInfo(v.m_type) : nullptr; }

bool IsExpandable(const gmVariable& v) {
    // A bound object counts as expandable only when it wraps a native pointer.
    return v.IsTable() || v.m_type == GM_ARRAY || (BoundInfo(v) && v.m_user && v.m_user->m_user);
}

void* NativeObject(const gmVariable& v) { return v.m_user ? v.m_user->m_user : nullptr; }

// The shift drops the hash's top bit, so the id is never negative as an i64.
i64 KeyHash(const std::string& path) { return i64(std::hash<std::string>()(path) >> 1); }

}  // namespace

bool DescribeNativeFunction(gmNativeFunction function, char* buffer, int size) {
    const NativeFunctionInfo* info = FindNativeFunctionInfo(function);
    if (!info || !info->m_sourcePath) {
        std::snprintf(buffer, size_t(size), "function: [C++] __unknown()");
        return false;
    }
    const char* file = info->m_sourcePath;
    for (const char* p = file; *p; ++p)
        if (*p == '/' || *p == '\\') file = p + 1;
    std::snprintf(buffer, size_t(size), "function: [C++] %s:%d", file, info->m_sourceLine);
    return true;
}

// ---- scopes

gmVariable GmInspectorObject::ScopeContainer::GetValue(GmInspectorObject& inspector, const Key* key) const {
    // A null key means the row of the container itself, which is read through the scope's own key.
    const gmVariable k = key ? key->value : ownKey;
    if (container.IsTable()) return container.m_table->Get(k);
    if (const BoundTypeInfo* info = BoundInfo(container)) {
        // Bound objects are read by name: the key's text if it has one, otherwise the key itself
        // when it is a string.
        const char* name = key && key->text ? key->text : (k.IsString() ? k.m_string->GetString() : nullptr);
        void* object = NativeObject(container);
        // Getters run on the window's accessor thread and need a name, a native pointer and a
        // getter; otherwise the result is null.
        return name && object && info->m_get ? info->m_get(inspector.AccessThread(), info, object, name) : gmVariable();
    }
    if (gmUserArrayBase* array = gmGetUserArray(container)) {
        if (k.IsInt()) return array->GetAt(k.m_int);
        // A float index is truncated toward zero, so 2.9 reads element 2.
        if (k.IsFloat()) return array->GetAt(i32(k.m_float));
    }
    return gmVariable();
}

void GmInspectorObject::ScopeContainer::SetValue(GmInspectorObject& inspector, const gmVariable& value,
                                                 const Key* key) {
    const gmVariable k = key ? key->value : ownKey;
    gmMachine* machine = inspector.GetMachine();
    if (container.IsTable()) {
        // Null keys are never written into a table.
        if (!k.IsNull()) container.m_table->Set(machine, k, value);
    } else if (const BoundTypeInfo* info = BoundInfo(container)) {
        const char* name = key && key->text ? key->text : (k.IsString() ? k.m_string->GetString() : nullptr);
        void* object = NativeObject(container);
        if (name && object && info->m_set) info->m_set(inspector.AccessThread(), info, object, name, value);
    } else if (gmUserArrayBase* array = gmGetUserArray(container)) {
        // An int key is never a float, so at most one of these two writes happens.
        if (k.IsInt()) array->SetAt(machine, k.m_int, value);
        if (k.IsFloat()) array->SetAt(machine, i32(k.m_float), value);
    }
}

// Keeps the thread's id and integer base at construction; the own key -1 is the slot just below
// the base, which LocalsRows reads as the frame's function.
GmInspectorObject::ScopeStackLocals::ScopeStackLocals(gmThread* t)
    : Scope(kStackLocals, "Thread", gmVariable::Int(-1)), thread(t), threadId(t ? t->GetId() : 0),
      frameBase(t ? t->GetIntBase() : 0) {}

gmVariable* GmInspectorObject::ScopeStackLocals::Slot(gmMachine* machine, i32 index) const {
    // The thread is found again by id on each access rather than through the stored pointer, so a
    // thread that has ended yields null.
    gmThread* live = machine->FindThread(threadId);
    if (!live) return nullptr;
    // Indices are relative to the selected frame's base: with a base of 10, key -2 ("this") reads
    // slot 8, and a slot outside the stack gives null.
    const i32 at = frameBase + index;
    return at >= 0 && at < live->m_size ? live->m_stack + at : nullptr;
}

gmVariable GmInspectorObject::ScopeStackLocals::GetValue(GmInspectorObject& inspector, const Key* key) const {
    const gmVariable k = key ? key->value : ownKey;
    // Keys that are not ints read as null.
    const gmVariable* slot = k.IsInt() ? Slot(inspector.GetMachine(), k.m_int) : nullptr;
    return slot ? *slot : gmVariable();
}

void GmInspectorObject::ScopeStackLocals::SetValue(GmInspectorObject& inspector, const gmVariable& value,
                                                   const Key* key) {
    // Rows without a key of their own ("(globals)") write nothing.
    if (!key || !key->value.IsInt()) return;
    if (gmVariable* slot = Slot(inspector.GetMachine(), key->value.m_int)) *slot = value;
}

// ---- the window

GmInspectorObject::GmInspectorObject(gmMachine* owner, std::unique_ptr<Scope> scope)
    : DebuggerWindow(owner, 900, 290, 900, 780) {
    // The row colour set is pushed around the value rows and the call stack, so their buttons use
    // the zeroed state colours.
    rowColors = new MOTTLE::ColorSet();
    rowColors->values = DebuggerRowColors();
    SetScope(std::move(scope));
}

GmInspectorObject::~GmInspectorObject() = default;

gmThread* GmInspectorObject::AccessThread() {
    // Created on first use and kept for the window's life; only bound getters and setters use it.
    if (!accessThread) accessThread = std::make_unique<gmThread>(machine);
    return accessThread.get();
}

// Replaces the whole scope stack; a null scope leaves it empty, and Draw then draws nothing. Both
// panels are rebuilt for the new root.
void GmInspectorObject::SetScope(std::unique_ptr<Scope> scope) {
    scopes.clear();
    if (!scope) return;
    const bool locals = scope->kind == Scope::kStackLocals;
    // Pre-expands the root row, whose path is "name->name" because Row joins the scope name to a
    // key text that is that same name.
    if (!locals) expanded.insert(scope->name + "->" + scope->name);
    name = locals ? "Thread" : scope->name;
    scopes.push_back(std::move(scope));
    // -1 matches no id, so the next Draw rewrites the thread id field.
    threadIdShows = -1;
    // The call stack's share of the height shrinks with the window.
    const i32 stackHeight = locals ? std::min(ScaledHeight(150), 150) : 0;
    stackPanel = locals ? NewDebuggerPanel(PanelWidth(880), stackHeight) : nullptr;
    valuePanel = NewDebuggerPanel(PanelWidth(880), PanelHeight(locals ? 580 + 150 - stackHeight : 740));
}

void GmInspectorObject::SetSourceWatcher(GmSourceWatcher* window) { sourceWatcher = window; }

gmThread* GmInspectorObject::SelectedThread() const {
    const Scope* root = Root();
    // Null when the root is not a thread's locals or when that thread no longer exists.
    if (!root || root->kind != Scope::kStackLocals) return nullptr;
    return machine->FindThread(static_cast<const ScopeStackLocals*>(root)->threadId);
}

// Outside Draw only the root is on the stack, because child scopes are popped after their rows; a
// stack-locals scope holds no value of its own to grey.
void GmInspectorObject::Trace(gmGarbageCollector* gc) {
    for (const auto& scope : scopes)
        if (scope->kind == Scope::kContainer) {
            const gmVariable& v = static_cast<const ScopeContainer&>(*scope).container;
            if (v.IsReference()) gc->GreyObject(v.m_ref);
        }
}

// Each '.'-separated segment filters one depth of the tree: "phy.pos" requires depth-0 keys to
// contain "phy" and depth-1 keys "pos". A segment containing '?' or '*' is wrapped as "*seg*" for
// wildcard matching; others are matched as case-insensitive substrings.
void GmInspectorObject::UpdateFilter() {
    if (lastFilter == filterBuffer) return;
    lastFilter = filterBuffer;
    segments.clear();
    wildcards.clear();
    StringTokenizer pieces(lastFilter.c_str(), ".", 0xF);
    char piece[512];
    while (pieces.Next(piece, sizeof piece)) {
        const bool wild = std::strpbrk(piece, "?*") != nullptr;
        segments.push_back(wild ? std::string("*") + piece + "*" : std::string(piece));
        wildcards.push_back(wild);
    }
}

bool GmInspectorObject::PassesFilter(i32 index, const char* keyText) const {
    // Depths past the last segment, and the -1 given to the "(globals)" and "this" rows, always
    // pass.
    if (index < 0 || index >= i32(segments.size())) return true;
    const std::string& segment = segments[size_t(index)];
    if (wildcards[size_t(index)]) return WildcardMatch(keyText, segment.c_str(), false);
    return strcasestr(keyText, segment.c_str()) != nullptr;
}

void GmInspectorObject::Title() {
    const Scope* root = Root();
    // Container roots take the root's name as the title.
    if (!root || root->kind != Scope::kStackLocals) {
        if (root) name = root->name;
        return;
    }
    auto* locals = static_cast<ScopeStackLocals*>(scopes.front().get());
    char title[128];
    if (gmThread* t = machine->FindThread(locals->threadId)) {
        // When the run mask and the thread's mode mask share no bit under this mask, the thread is
        // shown as STOPPED whatever its state.
        const bool runnable = (machine->GetRunMask() & t->m_modeMask & 0xFFFFFFu) != 0;
        const char* state = runnable ? gmThread::StateName(t->GetState()) : "STOPPED";
        if (runnable && t->GetState() == GM_THREAD_RUNNING) {
            static const char kSpinner[] = "|/-\\|/-\\";
            // Steps the spinner one of its 8 characters per 50 clock units of group 0.
            const char spin = kSpinner[(u32(machine->m_groups[0].m_clock) / 50u) % 8u];
            std::snprintf(title, sizeof title, "Thread %d (%s) %c", locals->threadId, state, spin);
        } else {
            std::snprintf(title, sizeof title, "Thread %d (%s)", locals->threadId, state);
        }
    } else {
        // The stored pointer of a thread that has ended is cleared.
        locals->thread = nullptr;
        std::snprintf(title, sizeof title, "Thread %d (%s)", locals->threadId, "KILLED");
    }
    name = title;
}

// Order per frame: title, filter field, address check box, thread controls, value rows, then the
// call stack.
void GmInspectorObject::Draw() {
    if (scopes.empty()) return;
    Title();
    MOTTLE::InputText(MOTTLE::ItemId{filterBuffer, 0}, filterBuffer, sizeof filterBuffer, "Filter (eg: \"phy.pos\")", 9,
                      370);
    UpdateFilter();
    MOTTLE::CheckBox(MOTTLE::ItemId{&showAddresses, 0}, &showAddresses, "ShowAddr");
    Scope* root = scopes.front().get();
    const bool locals = root->kind == Scope::kStackLocals;
    if (locals) {
        auto* r = static_cast<ScopeStackLocals*>(root);
        MOTTLE::SameLine(720);
        MOTTLE::Text("Thread");
        MOTTLE::SameLine();
        const MOTTLE::ItemId idField{threadIdBuffer, 0};
        // The buffer is not rewritten while the field is being typed in.
        if (threadIdShows != r->threadId && MOTTLE::GetActiveItem() != idField) {
            std::snprintf(threadIdBuffer, sizeof threadIdBuffer, "%d", r->threadId);
            threadIdShows = r->threadId;
        }
        if (MOTTLE::InputText(idField, threadIdBuffer, sizeof threadIdBuffer, "Thread ID", 0x12, 70) &&
            threadIdBuffer[0]) {
            if (gmThread* t = machine->FindThread(std::atoi(threadIdBuffer))) {
                // SetScope destroys the current root, so Draw returns before anything touches root
                // again.
                SetScope(std::make_unique<ScopeStackLocals>(t));
                return;
            }
        }
        MOTTLE::SameLine();
        if (MOTTLE::Button(MOTTLE::ItemId{this, 1}, "List")) new GmThreadBrowser(machine, GmThreadBrowser::kPageThreads);
    }
    MOTTLE::Separator();
    // A local strong handle keeps the panel alive from Begin to End even if valuePanel is
    // reassigned meanwhile.
    common::StrongHandle<MOTTLE::Layout> values = valuePanel;
    values->Begin();
    MOTTLE::PushColorSet(*rowColors);
    // depthBase -1 keeps the "(globals)" and "this" rows outside the filter; locals then start at
    // filter depth 0.
    depth = 0;
    depthBase = -1;
    if (locals) {
        auto* r = static_cast<ScopeStackLocals*>(root);
        Row(Key{gmVariable(), "(globals)"}, gmVariable::Table(machine->GetGlobals()));
        if (machine->FindThread(r->threadId)) {
            const Key thisKey{gmVariable::Int(-2), "this"};
            Row(thisKey, r->GetValue(*this, &thisKey));
        }
        depthBase = 0;
        LocalsRows(*r);
    } else {
        Row(Key{gmVariable(), root->name.c_str()}, static_cast<ScopeContainer*>(root)->container);
    }
    MOTTLE::PopColorSet();
    values->End();
    if (locals && !scopes.empty() && scopes.front()->kind == Scope::kStackLocals) {
        MOTTLE::Separator();
        CallStack(*static_cast<ScopeStackLocals*>(scopes.front().get()));
    }
}

// The function sits in slot -1 of the frame; without one no locals are listed. Locals run from the
// last parameter or local down to index 0.
void GmInspectorObject::LocalsRows(ScopeStackLocals& root) {
    gmThread* t = machine->FindThread(root.threadId);
    if (!t) return;
    const gmVariable* fn = root.Slot(machine, -1);
    gmFunctionObject* f = fn ? fn->GetFunctionObjectSafe() : nullptr;
    if (!f) return;
    for (i32 i = f->GetNumParamsLocals() - 1; i >= 0; --i) {
        const Key key{gmVariable::Int(i), f->VariableName(i)};
        Row(key, root.GetValue(*this, &key));
    }
}

// Returns false when the row is hidden, because it is a function in a scope that does not show
// functions or because the filter rejects it; the cursor then does not move and no children are
// drawn.
bool GmInspectorObject::Row(const Key& key, const gmVariable& value) {
    Scope& scope = *scopes.back();
    if (value.IsFunction() && !scope.showFunctions) return false;
    char keyBuffer[128];
    // When there is no key text, the key is formatted into the buffer, limited to 125 characters.
    const char* keyText = key.text ? key.text : key.value.GetTextOrFormat(machine, keyBuffer, 125);
    if (!PassesFilter(depth + depthBase, keyText)) return false;
    const std::string path = scope.name + "->" + keyText;
    const bool expandable = IsExpandable(value);
    const bool isExpanded = expandable && expanded.count(path) != 0;
    const bool showsFunctions = showFunctionPaths.count(path) != 0;

    MOTTLE::Layout* panel = MOTTLE::GetCurrentLayout();
    const i32 y = panel->cursorY;
    i32 sx, sy;
    MOTTLE::ItemScreenPos(&sx, &sy);
    // Off-screen rows skip drawing but still move the cursor and recurse, so the height of the
    // panel stays right.
    const bool visible = MOTTLE::IsVisible(sx, sy, sx + 500, sy + kRowHeight);
    bool clicked = false, control = false;
    if (visible) {
        const i32 x = depth * 20;
        if (expandable)
            MOTTLE::TextAt(x, y, isExpanded ? "-" : "+");
        else if (depth >= 1)
            MOTTLE::TextAt(x, y, "|");
        char label[140];
        if (value.IsFunction() && key.value.IsString())
            std::snprintf(label, sizeof label, "%s()", keyText);
        else
            std::snprintf(label, sizeof label, "%s", keyText);
        const i64 id = KeyHash(path);
        MOTTLE::PushCursor(x + 14, y);
        // The label button and the value button share the hash id but differ in their pointer,
        // this and &expanded, which keeps the two apart.
        if (MOTTLE::Button(MOTTLE::ItemId{this, id}, label)) {
            clicked = true;
            control = framework::KeyboardReader.IsKeyDown(framework::kVirtualKeyControl);
        }
        MOTTLE::PopCursor();
        MOTTLE::PushCursor(kValueX, y);
        if (path != editedPath) {
            std::string text = ValueText(value, key);
            if (text.size() > 63) text.resize(63);
            if (MOTTLE::Button(MOTTLE::ItemId{&expanded, id}, text.c_str())) {
                // Values whose type codes run from GM_INT to GM_STRING open an inline editor in
                // place of the button; other values act like a click on the label.
                if (value.m_type >= GM_INT && value.m_type <= GM_STRING) {
                    // Only one row is edited at a time, the one whose path is in editedPath.
                    editedPath = path;
                    std::snprintf(editBuffer, sizeof editBuffer, "%s", EditText(machine, value).c_str());
                } else {
                    clicked = true;
                    control = framework::KeyboardReader.IsKeyDown(framework::kVirtualKeyControl);
                }
            }
        } else {
            const MOTTLE::ItemId field{editBuffer, 0};
            // When InputText reports input, the buffer is parsed into a copy of the old value's
            // type and written through the scope that owns the row; if the field is no longer
            // active, the edit is dropped.
            if (MOTTLE::InputText(field, editBuffer, sizeof editBuffer, "", 0xB1, 300)) {
                gmVariable copy = value;
                ParseEdit(machine, editBuffer, &copy);
                scope.SetValue(*this, copy, &key);
                editedPath.clear();
            } else if (MOTTLE::GetActiveItem() != field) {
                editedPath.clear();
            }
        }
        MOTTLE::PopCursor();
    }
    panel->SetCursorX(0);
    panel->SetCursorY(y + kRowHeight);

    if (isExpanded) {
        if (showsFunctions && visible) MOTTLE::TextAt(320, y, "(Fn)");
        // The child scope is named by this row's path, so its rows get paths such as "G->G->x",
        // and it carries this row's function display setting.
        auto child = std::make_unique<ScopeContainer>(path, value);
        child->showFunctions = showsFunctions;
        scopes.push_back(std::move(child));
        ++depth;
        Children(value);
        --depth;
        scopes.pop_back();
    }

    // Clicks are handled after the children are drawn, so a toggle shows on the next frame. A
    // plain click toggles expansion or opens a function; a control-click toggles function display
    // and makes sure the row is expanded. Null values ignore clicks.
    if (clicked && !value.IsNull()) {
        if (!control) {
            if (expandable) {
                if (!expanded.erase(path)) expanded.insert(path);
            } else if (value.IsFunction()) {
                OpenFunction(value, key);
            }
        } else if (expandable) {
            if (!showFunctionPaths.erase(path)) showFunctionPaths.insert(path);
            expanded.insert(path);
        }
    }
    return true;
}

// Table entries are collected and then stable-sorted by key text, ignoring case, before they are
// drawn; user arrays are drawn in index order with keys formatted from the index.
void GmInspectorObject::Children(const gmVariable& value) {
    if (value.IsTable()) {
        struct Entry {
            gmVariable key, value;
            std::string text;
        };
        std::vector<Entry> entries;
        i32 it = -2;
        gmVariable k, v;
        char buffer[512];
        while (value.m_table->NextEntry(it, k, v)) entries.push_back({k, v, k.GetTextOrFormat(machine, buffer, 512)});
        std::stable_sort(entries.begin(), entries.end(),
                         [](const Entry& a, const Entry& b) { return strcasecmp(a.text.c_str(), b.text.c_str()) < 0; });
        for (const Entry& e : entries) Row(Key{e.key, e.text.c_str()}, e.value);
    } else if (gmUserArrayBase* array = gmGetUserArray(value)) {
        for (i32 i = 0; i < array->GetSize(); ++i) Row(Key{gmVariable::Int(i), nullptr}, array->GetAt(i));
    } else if (const BoundTypeInfo* info = BoundInfo(value)) {
        // Pushed while a bound object's members are drawn, so ValueText and OpenFunction can tell
        // that a function row belongs to a native object.
        typeInfos.push_back(info);
        void* object = NativeObject(value);
        if (info->m_members && object && info->m_get) {
            std::vector<std::string> names;
            // Member names are sorted and each member is read through the getter; the type's
            // methods follow in the order of its table.
            for (const auto& member : *info->m_members) names.push_back(member.first);
            std::sort(names.begin(), names.end());
            for (const std::string& member : names)
                Row(Key{gmVariable(), member.c_str()}, info->m_get(AccessThread(), info, object, member.c_str()));
        }
        if (gmTableObject* methods = machine->GetTypeVariables(value.m_type)) {
            i32 it = -2;
            gmVariable k, v;
            char buffer[128];
            while (methods->NextEntry(it, k, v)) {
                const std::string text = k.GetTextOrFormat(machine, buffer, sizeof buffer);
                Row(Key{k, text.c_str()}, v);
            }
        }
        typeInfos.pop_back();
    }
}

// Example: a table of 3 entries gives "table (3): " followed by its formatted text; a user array
// holding 2 of a capacity of 4 gives "<type> (2/4): ".
std::string GmInspectorObject::ValueText(const gmVariable& value, const Key& key) const {
    char body[512];
    char head[160];
    if (value.IsTable()) {
        if (showAddresses)
            std::snprintf(head, sizeof head, "table:%p (%d): ", static_cast<void*>(value.m_table), value.m_table->Count());
        else
            std::snprintf(head, sizeof head, "table (%d): ", value.m_table->Count());
        return std::string(head) + value.m_table->FormatText(machine, body, sizeof body);
    }
    if (gmUserArrayBase* array = gmGetUserArray(value)) {
        const char* type = machine->TypeNameOf(value.m_type);
        const i32 size = array->GetSize(), capacity = array->GetCapacity();
        const void* address = static_cast<const void*>(value.m_user);
        if (showAddresses && size != capacity)
            std::snprintf(head, sizeof head, "%s:%p (%d/%d): ", type, address, size, capacity);
        else if (showAddresses)
            std::snprintf(head, sizeof head, "%s:%p (%d): ", type, address, size);
        else if (size != capacity)
            std::snprintf(head, sizeof head, "%s (%d/%d): ", type, size, capacity);
        else
            std::snprintf(head, sizeof head, "%s (%d): ", type, size);
        return std::string(head) + value.FormatText(machine, body, sizeof body);
    }
    if (value.IsString()) return std::string("string: \"") + value.m_string->GetString() + "\"";
    // Native functions show their source location only inside a bound object and under a string
    // key.
    if (value.IsFunction() && !typeInfos.empty() && key.value.IsString() && value.m_function &&
        value.m_function->IsNative()) {
        DescribeNativeFunction(value.m_function->GetNative(), body, sizeof body);
        return body;
    }
    return value.FormatTypedText(machine, body, sizeof body);
}

std::string GmInspectorObject::EditText(gmMachine* machine, const gmVariable& value) {
    char buffer[256];
    if (value.m_type == GM_VEC3) {
        f32 x, y, z;
        value.GetVector(x, y, z);
        // A vector whose z is nearly zero is shown with two parts, (1,2,0) as "1,2", which
        // ParseEdit reads back as z=0.
        if (std::fabs(z) < 1e-6f)
            std::snprintf(buffer, sizeof buffer, "%g,%g", double(x), double(y));
        else
            std::snprintf(buffer, sizeof buffer, "%g,%g,%g", double(x), double(y), double(z));
        return buffer;
    }
    return value.FormatText(machine, buffer, sizeof buffer);
}

// A failed parse leaves the value unchanged, so SetValue writes the old value back. For vectors,
// "5" gives (5,5,5) and "1,2" gives (1,2,0). Strings are always replaced.
void GmInspectorObject::ParseEdit(gmMachine* machine, const char* text, gmVariable* value) {
    switch (value->m_type) {
        case GM_INT: {
            i32 i;
            if (std::sscanf(text, "%d", &i) == 1) *value = gmVariable::Int(i);
            break;
        }
        case GM_FLOAT: {
            f32 f;
            if (std::sscanf(text, "%f", &f) == 1) *value = gmVariable::Float(f);
            break;
        }
        case GM_VEC3: {
            f32 v[3] = {0, 0, 0};
            const int n = std::sscanf(text, "%f,%f,%f", &v[0], &v[1], &v[2]);
            if (n == 1) v[1] = v[2] = v[0];
            if (n >= 1) *value = gmVariable::Vector(v[0], v[1], v[2]);
            break;
        }
        case GM_STRING:
            *value = gmVariable::String(machine->NewString(text));
            break;
        default:
            break;
    }
}

// Walks at most 100 frames from the innermost outward: each entry pairs a base with the
// instruction pointer inside that frame, and the caller's base and pointer come from the frame's
// saved base and return address. The function of each entry is the stack slot just below its base.
void GmInspectorObject::CallStack(ScopeStackLocals& root) {
    gmThread* t = machine->FindThread(root.threadId);
    if (!t) return;
    MOTTLE::Layout& panel = *stackPanel;
    panel.Begin();
    MOTTLE::PushColorSet(*rowColors);
    struct Frame {
        i32 base;
        const u8* ip;
    };
    std::vector<Frame> frames;
    i32 base = 0;
    CurrentFrameFunction(t, &base);
    const u8* ip = t->m_instruction;
    for (const gmStackFrame* frame = t->GetFrame(); frame && frames.size() < 100; frame = frame->m_prev) {
        frames.push_back({base, ip});
        ip = frame->m_returnAddress;
        base = frame->m_savedBase;
    }
    char text[512];
    for (size_t i = 0; i < frames.size(); ++i) {
        const Frame& fr = frames[i];
        const gmFunctionObject* f =
            fr.base >= 1 && fr.base - 1 < t->m_size ? t->m_stack[fr.base - 1].GetFunctionObjectSafe() : nullptr;
        // The frame whose base matches the selected one is marked with "->".
        if (fr.base == root.frameBase) {
            MOTTLE::Text("->");
            MOTTLE::SameLine(25);
        } else if (MOTTLE::Layout* l = MOTTLE::GetCurrentLayout()) {
            l->SetCursorX(25);
        }
        if (f && f->SourceInfo()) {
            const gmSourceCode* source = f->SourceInfo();
            // A long file name is shortened in its middle, so the label
            // keeps its line and function.
            std::string label = orm::FormatWhole("[%d] %s(%d):", i32(i), source->m_fileName ? source->m_fileName : "",
                                                 InstructionLine(f, fr.ip));
            // Pads the label to 55 characters, with at least 2 spaces: a 40-character label gets
            // 15.
            const int pad = std::max(55 - int(std::min<size_t>(label.size(), 55)), 2);
            label.append(size_t(pad), ' ').append(f->GetDebugName() ? f->GetDebugName() : "__unknown").append("()");
            orm::ShortenInMiddleInto(label, text, sizeof text);
        } else if (f) {
            std::snprintf(text, sizeof text, "[%d] unknown file(%d)", i32(i), InstructionLine(f, fr.ip));
        } else {
            std::snprintf(text, sizeof text, "Error");
        }
        if (MOTTLE::Button(MOTTLE::ItemId{&frames, i64(i) + 1}, text) && f) {
            // Selecting a frame changes which frame's locals the next Draw lists.
            root.frameBase = fr.base;
            GmSourceWatcher* window = sourceWatcher.Get();
            common::StrongHandle<GmSourceWatcher> shown;
            if (!window)
                if (gmDebugger* debugger = GetDebugger(machine)) window = (shown = debugger->ShowSourceWindow()).Get();
            if (window) window->ShowThread(t, fr.ip, f);
        }
    }
    MOTTLE::PopColorSet();
    panel.End();
}

// Script functions with source info are shown in the source watcher on the halted thread, or else
// on the current one; native functions under a string key inside a bound object open an editor at
// their recorded file and line.
void GmInspectorObject::OpenFunction(const gmVariable& function, const Key& key) {
    gmFunctionObject* f = function.m_function;
    if (!f) return;
    if (!f->IsNative()) {
        if (!f->SourceInfo()) return;
        gmDebugger* debugger = GetDebugger(machine);
        gmThread* t = debugger && debugger->GetHaltedThread() ? debugger->GetHaltedThread() : machine->GetCurrentThread();
        if (!t) return;
        GmSourceWatcher* window = sourceWatcher.Get();
        common::StrongHandle<GmSourceWatcher> shown;
        if (!window && debugger) window = (shown = debugger->ShowSourceWindow()).Get();
        if (window) window->ShowThread(t, f->m_execCode + 1, f);
        return;
    }
    if (typeInfos.empty() || !key.value.IsString()) return;
    if (const NativeFunctionInfo* info = FindNativeFunctionInfo(f->GetNative()))
        gmDebugger::LaunchSourceEditor(info->m_sourcePath, info->m_sourceLine);
}

}  // namespace varrow_debug
