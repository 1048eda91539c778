// The inspector: a debugger window showing script values as an expandable
// tree. Its root scope is a script thread's call frame (its globals, this and
// locals, with the call stack below) or a single value. Ints, floats,
// vectors and strings are edited in place; tables, arrays and bound objects
// expand; functions open their source. A filter of dot-separated pieces
// (with wildcards) narrows the rows level by level.
#pragma once
#include <deque>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "lib/varrow_debug/gm_debugger_window.h"
#include "script/gmVariable.h"

class gmThread;
struct BoundTypeInfo;

namespace varrow_debug {

class GmSourceWatcher;

class GmInspectorObject : public DebuggerWindow {
public:
    // A row's key: the script value (null for rows that have none) and its text.
    struct Key {
        gmVariable value;
        const char* text = nullptr;
    };

    struct Scope {
        enum Kind_e : i32 { kContainer = 0, kStackLocals = 1 };
        Scope(i32 kind, std::string name, gmVariable ownKey) : kind(kind), name(std::move(name)), ownKey(ownKey) {}
        virtual ~Scope() = default;
        // key null: the scope's own key.
        virtual gmVariable GetValue(GmInspectorObject& inspector, const Key* key) const = 0;
        virtual void SetValue(GmInspectorObject& inspector, const gmVariable& value, const Key* key) = 0;
        bool HasKey() const { return !ownKey.IsNull(); }
        virtual std::unique_ptr<Scope> Clone() const = 0;

        i32 kind;
        std::string name;
        gmVariable ownKey;
        bool showFunctions = true;
    };

    struct ScopeContainer : Scope {
        ScopeContainer(std::string name, const gmVariable& value) : Scope(kContainer, std::move(name), gmVariable()), container(value) {}
        gmVariable GetValue(GmInspectorObject& inspector, const Key* key) const override;
        void SetValue(GmInspectorObject& inspector, const gmVariable& value, const Key* key) override;
        std::unique_ptr<Scope> Clone() const override { return std::make_unique<ScopeContainer>(*this); }
        gmVariable container;
    };

    struct ScopeStackLocals : Scope {
        explicit ScopeStackLocals(gmThread* thread);
        gmVariable GetValue(GmInspectorObject& inspector, const Key* key) const override;
        void SetValue(GmInspectorObject& inspector, const gmVariable& value, const Key* key) override;
        std::unique_ptr<Scope> Clone() const override { return std::make_unique<ScopeStackLocals>(*this); }
        // The slot at frame base + index, or null when the thread or slot is gone.
        gmVariable* Slot(gmMachine* machine, i32 index) const;
        gmThread* thread;
        i32 threadId;
        i32 frameBase;
    };

    GmInspectorObject(gmMachine* machine, std::unique_ptr<Scope> scope);
    ~GmInspectorObject() override;

    void Draw() override;
    void SetScope(std::unique_ptr<Scope> scope);
    void SetSourceWatcher(GmSourceWatcher* window);
    // The root scope's thread while it is a thread's frame, else null.
    gmThread* SelectedThread() const;
    Scope* Root() const { return scopes.empty() ? nullptr : scopes.front().get(); }
    void Trace(gmGarbageCollector* gc) override;

    // The texts the rows show.
    std::string ValueText(const gmVariable& value, const Key& key) const;
    static std::string EditText(gmMachine* machine, const gmVariable& value);
    // Parses text into value by its type; text that does not parse leaves it.
    static void ParseEdit(gmMachine* machine, const char* text, gmVariable* value);
    // Rebuilds the filter's pieces when its text changed.
    void UpdateFilter();
    // The key text passes the filter's piece for a depth (none: passes).
    bool PassesFilter(i32 index, const char* keyText) const;

    char filterBuffer[512] = {};
    bool showAddresses = false;
    std::set<std::string> expanded, showFunctionPaths;
    std::string editedPath;
    char editBuffer[256] = {};
    char threadIdBuffer[32] = {};
    // A thread for the bound types' member getters and setters.
    gmThread* AccessThread();

private:
    bool Row(const Key& key, const gmVariable& value);
    void Children(const gmVariable& value);
    void LocalsRows(ScopeStackLocals& root);
    void CallStack(ScopeStackLocals& root);
    void OpenFunction(const gmVariable& function, const Key& key);
    void Title();

    std::deque<std::unique_ptr<Scope>> scopes;
    std::string lastFilter;
    std::vector<std::string> segments;
    std::vector<bool> wildcards;
    std::vector<const BoundTypeInfo*> typeInfos;
    common::StrongHandle<GmSourceWatcher> sourceWatcher;
    i32 depth = 0, depthBase = -1;
    i32 threadIdShows = -1;
    common::StrongHandle<MOTTLE::Layout> stackPanel, valuePanel;
    common::StrongHandle<MOTTLE::ColorSet> rowColors;
    std::unique_ptr<gmThread> accessThread;
};

// "function: [C++] FILE:LINE" for a bound native function, else
// "function: [C++] __unknown()" and false.
bool DescribeNativeFunction(gmNativeFunction function, char* buffer, int size);

}  // namespace varrow_debug
