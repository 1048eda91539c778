// gmref: writes the script reference. It sets up a script machine as the game
// sets up its own (SetUpGameScripting: the core types, the start-up globals,
// the engine libraries, the application and system functions, the game's
// bindings) and walks what was registered: every type with its methods, data
// members, operators and constructor, every global table (K, system, ...)
// with its functions and values, and the global functions and values. The
// text of each comes from the rows declared beside its binding
// (script/gmDoc.h); the rows are checked against what the bindings read: the
// argument names the readers give in their messages (taken from the C++
// source, tools/gmref/source_index.h) and the arguments the table binder's
// rows read.
//
// usage: gmref OUTPUT_DIR [SOURCE_ROOT]
//        gmref --missing [--rows] [SOURCE_ROOT]
//        gmref --check LIST [SOURCE_ROOT]
//        gmref --calls PAGE.md [SOURCE_ROOT]
// The first writes OUTPUT_DIR/README.md (the index, grouped by area),
// OUTPUT_DIR/types/<Type>.md and OUTPUT_DIR/libraries/<Table>.md, and removes
// other .md files there, so that the folder is exactly the reference.
// --missing lists, per source file, the rows that lack text or disagree with
// their binding (--rows names each). --check fails when a file that LIST
// does not name has such rows, or a file LIST names has none left. SOURCE_ROOT
// (default: the source tree the tool was built from) is where the C++ sources
// are read. --calls writes a page whose script calls one method of every type
// in the form the type pages state (see WriteCallCheck).
#include "app/main/script_setup.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "script/gmBind.h"
#include "script/gmDoc.h"
#include "script/gmMachine.h"
#include "script/gmTableObject.h"
#include "tools/gmref/source_index.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;

#ifndef GMREF_SOURCE_ROOT
#define GMREF_SOURCE_ROOT "."
#endif

namespace {

const char* const kSourceFolders[] = {"app", "engine", "lib", "script"};
const char* const kRefreshCommand = "cmake --build build --target reference";
// How a method is called, as every type page states it and the call-form
// check runs it: `value.Name(...)` calls the method with `this` = value
// (`value:Name(...)` would call a global Name).
const std::string kMethodPrefix = "value.";

// --- the declared text -------------------------------------------------------------

struct DocArg {
    std::string name, kinds, def, meaning;
    bool optional = false;
};

struct Doc {
    const gmDocRow* row = nullptr;
    std::string file;
    std::vector<DocArg> args;
    bool argsParsed = true;
    mutable bool used = false;
};

struct PageDoc {
    gmDocPage page{};
    std::string file;
    mutable bool used = false;
};

// What the binding code says of each row, beside what was registered.
struct Documented {
    const Doc* doc = nullptr;
    std::string file;                   // the source file the row is bound in, "" when unknown
    std::vector<std::string> problems;  // what the row lacks
};

// --- what was registered -----------------------------------------------------------

struct Function : Documented {
    std::string name;
    gmNativeFunction native = nullptr;  // null for a script function
    std::string arguments;              // from the registering table
    bool tableArguments = false;        // the registering table gave them
    gmref::NativeDetails details;       // from the source
    bool hasDetails = false;
    std::string recordFile;             // the file of its binding record
    std::string nativeName;             // the C++ name its binding record gives
};

struct Value : Documented {
    std::string name;
    std::string type;
    std::string text;  // the value as set up, "" for objects
};

struct Member : Documented {
    std::string name;
    std::string kind;
    bool readOnly = false;
};

struct Library {
    std::string name;  // "K", "K.Sub"
    std::vector<Function> functions;
    std::vector<Value> values;
    std::vector<Library> tables;  // nested tables
    const PageDoc* page = nullptr;
    std::string file;  // where most of its rows are bound
};

struct Type {
    i32 id = 0;
    std::string name;
    bool bound = false;
    std::vector<Function> methods;
    std::vector<Function> sharedMethods;  // SW_*: the same on every bound type
    std::vector<Value> variables;
    std::vector<Member> members;
    std::vector<Member> operators;
    bool iterates = false;
    std::vector<std::string> constructors;  // "K.NewThing"
    const PageDoc* page = nullptr;
    std::string file;  // where most of its rows are bound
};

std::string KeyText(gmMachine& machine, const gmVariable& key) {
    if (key.m_type == GM_STRING) return key.m_string->GetString();
    if (key.m_type == GM_INT) return "[" + std::to_string(key.m_int) + "]";
    return std::string("[") + machine.TypeNameOf(key.m_type) + "]";
}

// The value as script prints it, for the value types, strings and vectors;
// "" for objects, whose text would name their address.
std::string ValueText(gmMachine& machine, const gmVariable& v) {
    switch (v.m_type) {
    case GM_INT:
    case GM_FLOAT:
    case GM_INT64:
    case GM_VEC3:
    case GM_COLOR:
    case GM_VEC4: {
        char text[256];
        return v.FormatText(&machine, text, sizeof(text));
    }
    case GM_STRING: return std::string("\"") + v.m_string->GetString() + "\"";
    default: return "";
    }
}

bool ByName(const auto& a, const auto& b) { return a.name < b.name; }

class Walker {
public:
    Walker(gmMachine& machine, const gmref::SourceIndex& index) : m_machine(machine), m_index(index) {}

    Function MakeFunction(const std::string& name, gmFunctionObject* f) {
        Function out;
        out.name = name;
        out.native = f->GetNative();
        if (!out.native) return out;
        std::string nativeName, recordFile;
        if (const NativeFunctionInfo* info = FindNativeFunctionInfo(out.native)) {
            if (info->m_arguments) {
                out.arguments = info->m_arguments;
                out.tableArguments = true;
            }
            // Rows made by the table binder name only their script name.
            if (info->m_nativeName && !info->m_arguments) nativeName = info->m_nativeName;
            if (info->m_sourcePath && !info->m_arguments) recordFile = info->m_sourcePath;
            if (info->m_sourcePath) out.recordFile = info->m_sourcePath;
            if (info->m_nativeName) out.nativeName = info->m_nativeName;
        }
        out.hasDetails = nativeName.empty() ? m_index.FindByScriptName(name, out.details)
                                            : m_index.FindByNative(nativeName, name, recordFile, out.details);
        return out;
    }

    Value MakeValue(const std::string& name, const gmVariable& value) {
        Value v;
        v.name = name;
        v.type = m_machine.TypeNameOf(value.m_type);
        v.text = ValueText(m_machine, value);
        return v;
    }

    Library WalkTable(const std::string& name, gmTableObject* table, int depth) {
        Library lib;
        lib.name = name;
        m_seen.insert(table);
        i32 it = -2;
        gmVariable key, value;
        while (table->NextEntry(it, key, value)) {
            const std::string k = KeyText(m_machine, key);
            if (gmFunctionObject* f = value.GetFunctionObjectSafe()) {
                lib.functions.push_back(MakeFunction(k, f));
                m_functionOwners[k].push_back(name);
            } else if (gmTableObject* t = value.GetTableObjectSafe(); t && depth < 2 && !m_seen.count(t)) {
                lib.tables.push_back(WalkTable(name + "." + k, t, depth + 1));
            } else {
                lib.values.push_back(MakeValue(k, value));
            }
        }
        std::sort(lib.functions.begin(), lib.functions.end(), ByName<Function, Function>);
        std::sort(lib.values.begin(), lib.values.end(), ByName<Value, Value>);
        std::sort(lib.tables.begin(), lib.tables.end(), ByName<Library, Library>);
        return lib;
    }

    // The global table: its functions and values as one library, its tables
    // as libraries of their own.
    void WalkGlobals() {
        gmTableObject* globals = m_machine.GetGlobals();
        m_seen.insert(globals);
        m_globals.name = "globals";
        i32 it = -2;
        gmVariable key, value;
        std::vector<std::pair<std::string, gmTableObject*>> tables;
        while (globals->NextEntry(it, key, value)) {
            const std::string k = KeyText(m_machine, key);
            if (gmFunctionObject* f = value.GetFunctionObjectSafe()) {
                m_globals.functions.push_back(MakeFunction(k, f));
                m_functionOwners[k].push_back("");
            } else if (gmTableObject* t = value.GetTableObjectSafe()) {
                tables.emplace_back(k, t);
            } else {
                m_globals.values.push_back(MakeValue(k, value));
            }
        }
        std::sort(tables.begin(), tables.end());
        for (const auto& [name, table] : tables) m_libraries.push_back(WalkTable(name, table, 1));
        std::sort(m_globals.functions.begin(), m_globals.functions.end(), ByName<Function, Function>);
        std::sort(m_globals.values.begin(), m_globals.values.end(), ByName<Value, Value>);
    }

    void WalkTypes() {
        for (i32 id = 0; id < m_machine.TypeCount(); ++id) {
            Type type;
            type.id = id;
            type.name = m_machine.TypeNameOf(id);
            if (type.name.empty()) continue;
            const gmTypeRecord& record = m_machine.TypeRecord(id);
            for (int op = 0; op < O_MAXOPERATORS; ++op)
                if (record.m_nativeOperators[op] || record.m_scriptOperators[op])
                {
                    Member m;
                    m.name = gmOperatorName(op);
                    type.operators.push_back(m);
                }
            type.iterates = record.m_iterator != nullptr;
            if (gmTableObject* vars = m_machine.GetTypeVariables(id)) {
                i32 it = -2;
                gmVariable key, value;
                while (vars->NextEntry(it, key, value)) {
                    const std::string k = KeyText(m_machine, key);
                    if (gmFunctionObject* f = value.GetFunctionObjectSafe()) {
                        Function fn = MakeFunction(k, f);
                        (k.rfind("SW_", 0) == 0 ? type.sharedMethods : type.methods).push_back(fn);
                    } else {
                        type.variables.push_back(MakeValue(k, value));
                    }
                }
            }
            if (const BoundTypeInfo* info = FindBoundTypeInfo(id)) {
                type.bound = true;
                if (info->m_alternate)
                    for (const auto& [name, descriptor] : *info->m_alternate) {
                        const u32 kind = descriptor & 0xFFFF;
                        if (kind == GM_BIND_FUNCTION) {
                            // A function member that is no method of the type.
                            const auto known = [&](const Function& f) { return f.name == name; };
                            if (std::none_of(type.methods.begin(), type.methods.end(), known)) {
                                Member m;
                                m.name = name;
                                m.kind = "function";
                                m.readOnly = true;
                                type.members.push_back(m);
                            }
                            continue;
                        }
                        const bool settable = info->m_members && info->m_members->count(name);
                        Member m;
                        m.name = name;
                        m.kind = KindText(kind);
                        m.readOnly = !settable;
                        type.members.push_back(m);
                    }
            }
            std::sort(type.methods.begin(), type.methods.end(), ByName<Function, Function>);
            std::sort(type.sharedMethods.begin(), type.sharedMethods.end(), ByName<Function, Function>);
            std::sort(type.variables.begin(), type.variables.end(), ByName<Value, Value>);
            std::sort(type.members.begin(), type.members.end(), ByName<Member, Member>);
            const auto owners = m_functionOwners.find("New" + type.name);
            if (owners != m_functionOwners.end())
                for (const std::string& owner : owners->second)
                    type.constructors.push_back((owner.empty() ? "" : owner + ".") + "New" + type.name);
            std::sort(type.constructors.begin(), type.constructors.end());
            m_types.push_back(std::move(type));
        }
    }

    static std::string KindText(u32 kind) {
        switch (kind) {
        case GM_BIND_INT: return "int";
        case GM_BIND_FLOAT: return "float";
        case GM_BIND_VECTOR3: return "vector (x, y, z)";
        case GM_BIND_VECTOR2: return "vector (x, y; z reads 0)";
        case GM_BIND_BOOL: return "bool (0 or 1)";
        case GM_BIND_VARIABLE: return "any value";
        default: return "";
        }
    }

    const Library& Globals() const { return m_globals; }
    const std::vector<Library>& Libraries() const { return m_libraries; }
    const std::vector<Type>& Types() const { return m_types; }
    Library& Globals() { return m_globals; }
    std::vector<Library>& Libraries() { return m_libraries; }
    std::vector<Type>& Types() { return m_types; }

private:
    gmMachine& m_machine;
    const gmref::SourceIndex& m_index;
    std::set<const gmTableObject*> m_seen;
    std::map<std::string, std::vector<std::string>> m_functionOwners;  // function name -> tables ("" global)
    Library m_globals;
    std::vector<Library> m_libraries;
    std::vector<Type> m_types;
};

// --- the declared text: reading and matching -----------------------------------------

std::string Trim(const std::string& text) {
    const size_t first = text.find_first_not_of(" \t\n");
    if (first == std::string::npos) return "";
    const size_t last = text.find_last_not_of(" \t\n");
    return text.substr(first, last - first + 1);
}

// Splits at sep, outside parentheses and brackets.
std::vector<std::string> SplitTop(const std::string& text, const std::string& sep) {
    std::vector<std::string> out;
    int depth = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '(' || c == '[') ++depth;
        else if (c == ')' || c == ']') --depth;
        else if (depth == 0 && text.compare(i, sep.size(), sep) == 0) {
            out.push_back(text.substr(start, i - start));
            start = i + sep.size();
            i = start - 1;
        }
    }
    out.push_back(text.substr(start));
    return out;
}

// "name: kinds [= default] [-- meaning]; ..." (see script/gmDoc.h).
bool ParseArguments(const std::string& text, std::vector<DocArg>& out) {
    out.clear();
    if (Trim(text).empty()) return true;
    // Split as the argument readers split it (script/gmDoc.cpp): at every "; ".
    std::vector<std::string> items;
    for (size_t start = 0;;) {
        const size_t at = text.find("; ", start);
        items.push_back(text.substr(start, at == std::string::npos ? std::string::npos : at - start));
        if (at == std::string::npos) break;
        start = at + 2;
    }
    for (const std::string& item : items) {
        DocArg arg;
        std::string rest = item;
        const size_t dash = rest.find(" -- ");
        if (dash != std::string::npos) {
            arg.meaning = Trim(rest.substr(dash + 4));
            rest = rest.substr(0, dash);
        }
        const size_t colon = rest.find(':');
        if (colon == std::string::npos) return false;
        arg.name = Trim(rest.substr(0, colon));
        rest = rest.substr(colon + 1);
        const size_t equals = rest.find(" = ");
        if (equals != std::string::npos) {
            arg.def = Trim(rest.substr(equals + 3));
            arg.optional = true;
            rest = rest.substr(0, equals);
        }
        arg.kinds = Trim(rest);
        if (arg.name.empty() || arg.kinds.empty()) return false;
        if (arg.name == "...") arg.optional = true;
        out.push_back(arg);
    }
    return true;
}

std::string RelativePath(const std::string& root, const std::string& file);

// The source-relative path of a file name as the compiler gave it, "" when
// it names no file of the tree.
std::string RelativeFile(const std::string& root, const std::string& file) {
    const std::string rel = RelativePath(root, file);
    // A record may carry a path of another system's tree: no file of ours.
    return !rel.empty() && fs::is_regular_file(fs::path(root) / rel) ? rel : "";
}

std::string RelativePath(const std::string& root, const std::string& file) {
    if (file.empty()) return "";
    std::error_code error;
    const fs::path absolute = fs::weakly_canonical(fs::path(file), error);
    const fs::path base = fs::weakly_canonical(fs::path(root), error);
    std::string rel = fs::path(file).is_absolute() ? absolute.lexically_relative(base).generic_string() : file;
    if (rel.empty() || rel.rfind("..", 0) == 0) {
        // Relative to the build folder, or built from another tree: the path
        // from the first source folder on.
        size_t first = std::string::npos;
        for (const char* folder : kSourceFolders) {
            const size_t at = file.find(std::string("/") + folder + "/");
            if (at < first) first = at;
        }
        return first == std::string::npos ? file : file.substr(first + 1);
    }
    return rel;
}

const char kBinderFile[] = "app/Kiln/cpp/script_bind_table.h";

class Docs {
public:
    void Load(const std::string& root) {
        for (const gmDocSet* set = gmDocSet::First(); set; set = set->Next()) {
            const std::string file = RelativeFile(root, set->File());
            const char kind = set->Kind() == gmDocKind::Type ? 'T' : 'L';
            for (const std::string& owner : SplitTop(set->Owners(), " ")) {
                if (owner.empty()) continue;
                const std::string base = std::string(1, kind) + "|" + owner + "|";
                if (const gmDocPage* page = set->Page()) {
                    if (!m_pages.emplace(base, PageDoc{*page, file}).second)
                        m_duplicates.push_back({file, owner, "a second page opening for " + owner});
                }
                for (int i = 0; i < set->Count(); ++i) {
                    const gmDocRow& row = set->Rows()[i];
                    Doc doc;
                    doc.row = &row;
                    doc.file = file;
                    doc.argsParsed = ParseArguments(row.m_arguments ? row.m_arguments : "", doc.args);
                    const std::string key = base + row.m_name;
                    if (!m_rows.emplace(key, std::move(doc)).second)
                        m_duplicates.push_back({file, owner + " " + row.m_name, "documented twice"});
                }
            }
        }
    }

    const Doc* Row(char kind, const std::string& owner, const std::string& name) const {
        const auto it = m_rows.find(std::string(1, kind) + "|" + owner + "|" + name);
        if (it == m_rows.end()) return nullptr;
        it->second.used = true;
        return &it->second;
    }
    // A value's row, or the row of a name pattern ending in '*' that covers it.
    const Doc* ValueRow(char kind, const std::string& owner, const std::string& name) const {
        if (const Doc* d = Row(kind, owner, name)) return d;
        const std::string base = std::string(1, kind) + "|" + owner + "|";
        const Doc* best = nullptr;
        size_t bestLength = 0;
        for (auto it = m_rows.lower_bound(base); it != m_rows.end() && it->first.rfind(base, 0) == 0; ++it) {
            const std::string pattern = it->first.substr(base.size());
            if (pattern.empty() || pattern.back() != '*') continue;
            const std::string prefix = pattern.substr(0, pattern.size() - 1);
            if (name.rfind(prefix, 0) == 0 && prefix.size() >= bestLength) {
                best = &it->second;
                bestLength = prefix.size();
            }
        }
        if (best) best->used = true;
        return best;
    }
    const PageDoc* Page(char kind, const std::string& owner) const {
        const auto it = m_pages.find(std::string(1, kind) + "|" + owner + "|");
        if (it == m_pages.end()) return nullptr;
        it->second.used = true;
        return &it->second;
    }

    struct Unmatched {
        std::string file, row, what;
    };
    // Rows and pages that name nothing registered, and rows given twice.
    std::vector<Unmatched> Stray() const {
        std::vector<Unmatched> out = m_duplicates;
        for (const auto& [key, doc] : m_rows)
            if (!doc.used) out.push_back({doc.file, Label(key), "documents nothing that is registered"});
        for (const auto& [key, page] : m_pages)
            if (!page.used) out.push_back({page.file, Label(key) + "(page)", "opens a page of nothing registered"});
        return out;
    }

private:
    static std::string Label(const std::string& key) {
        std::string out = key.substr(2);
        std::replace(out.begin(), out.end(), '|', ' ');
        return (key[0] == 'T' ? "type " : "table ") + out;
    }

    std::map<std::string, Doc> m_rows;  // "T|owner|name" or "L|owner|name"
    std::map<std::string, PageDoc> m_pages;
    std::vector<Unmatched> m_duplicates;
};

// The arguments a table binder's row reads ("vector, x (float or int)").
struct TableArgument {
    std::string name;  // "" when the binder gives none
    std::string kind;
};
std::vector<TableArgument> TableArguments(const std::string& text) {
    std::vector<TableArgument> out;
    if (Trim(text).empty()) return out;
    for (const std::string& item : SplitTop(text, ", ")) {
        TableArgument a;
        const size_t open = item.find(" (");
        if (open != std::string::npos && item.back() == ')') {
            a.name = item.substr(0, open);
            a.kind = item.substr(open + 2, item.size() - open - 3);
        } else {
            a.kind = Trim(item);
        }
        out.push_back(a);
    }
    return out;
}

// Matches a function's row and notes what it lacks or where it and the
// binding disagree.
void CheckFunction(Function& f, const Doc* doc, const std::string& root, const gmref::SourceIndex& index) {
    f.doc = doc;
    if (doc) {
        f.file = doc->file;
    } else if (f.hasDetails && !f.details.file.empty()) {
        f.file = f.details.file;
    } else {
        const std::string record = RelativeFile(root, f.recordFile);
        f.file = record != kBinderFile ? record : "";
        if (f.file.empty() && !f.nativeName.empty()) f.file = index.FileOfNative(f.nativeName, f.name);
        if (f.file.empty()) f.file = index.FileOfRow(f.name);
    }
    if (!f.native) {
        if (!doc) f.problems.push_back("a script function without a row");
    } else if (!doc) {
        f.problems.push_back("no row: call form, arguments, result and description are missing");
        return;
    }
    if (!doc) return;
    const gmDocRow& row = *doc->row;
    if (!doc->argsParsed) f.problems.push_back("arguments are not written as `name: kinds [= default] [-- meaning]`");
    if (!row.m_result || !*row.m_result) f.problems.push_back("no result (or \"nothing\")");
    if (!row.m_text || !*row.m_text) f.problems.push_back("no description");
    const bool more = !doc->args.empty() && doc->args.back().name == "...";
    for (size_t i = 0; i < doc->args.size(); ++i)
        if (doc->args[i].meaning.empty() && doc->args[i].name != "...")
            f.problems.push_back("argument " + std::to_string(i) + " (`" + doc->args[i].name +
                                 "`) has no meaning (`-- what it is`)");
    // The names the argument readers give in their messages, read from the
    // natives of the row's own file.
    if (!(f.hasDetails && f.details.file == doc->file) && f.native) {
        gmref::NativeDetails details;
        bool found = !f.nativeName.empty() && index.FindByNative(f.nativeName, f.name, doc->file, details) &&
                     details.file == doc->file;
        if (!found) found = index.FindByScriptNameIn(doc->file, f.name, details);
        if (found) {
            f.details = details;
            f.hasDetails = true;
        }
    }
    if (f.hasDetails && f.details.file == doc->file) {
        for (const gmref::ArgumentCheck& c : f.details.checks) {
            const bool named = size_t(c.index) < doc->args.size() && doc->args[size_t(c.index)].name == c.name;
            if (!named && !(more && size_t(c.index) + 1 >= doc->args.size()))
                f.problems.push_back("argument " + std::to_string(c.index) + " is `" + c.name +
                                     "` in the reader's messages but documented as `" +
                                     (size_t(c.index) < doc->args.size() ? doc->args[size_t(c.index)].name : "") +
                                     "`");
        }
    }
    // The arguments a table binder's row reads, which it names when it can.
    if (f.tableArguments) {
        const std::vector<TableArgument> read = TableArguments(f.arguments);
        // Arguments a script may pass that the binding does not read are
        // documented with "(ignored)" in their kinds.
        size_t documented = doc->args.size();
        while (documented > read.size() && doc->args[documented - 1].kinds.find("(ignored)") != std::string::npos)
            --documented;
        if (!more && read.size() != documented)
            f.problems.push_back("the binding reads " + std::to_string(read.size()) + " argument(s), the row documents " +
                                 std::to_string(doc->args.size()));
        for (size_t i = 0; i < read.size() && i < doc->args.size(); ++i)
            if (!read[i].name.empty() && read[i].name != doc->args[i].name)
                f.problems.push_back("argument " + std::to_string(i) + " is `" + read[i].name +
                                     "` in the reader's messages but documented as `" + doc->args[i].name + "`");
    }
}

void CheckText(Documented& d, const Doc* doc, const std::string& file, const char* missing) {
    d.doc = doc;
    d.file = doc ? doc->file : file;
    if (!doc) d.problems.push_back(missing);
    else if (!doc->row->m_text || !*doc->row->m_text) d.problems.push_back("no description");
}

// The file most of the rows come from.
template <class... Lists>
std::string CommonFile(const Lists&... lists) {
    std::map<std::string, int> count;
    auto add = [&](const auto& list) {
        for (const auto& item : list)
            if (!item.file.empty()) ++count[item.file];
    };
    (add(lists), ...);
    std::string best;
    int most = 0;
    for (const auto& [file, n] : count)
        if (n > most) best = file, most = n;
    return best;
}

void MatchLibrary(Library& lib, const Docs& docs, const std::string& root, const gmref::SourceIndex& index,
                  bool top) {
    for (Function& f : lib.functions) CheckFunction(f, docs.Row('L', lib.name, f.name), root, index);
    for (Library& sub : lib.tables) MatchLibrary(sub, docs, root, index, false);
    lib.file = CommonFile(lib.functions);
    for (Value& v : lib.values) CheckText(v, docs.ValueRow('L', lib.name, v.name), lib.file, "no description");
    lib.page = docs.Page('L', lib.name);
    (void)top;
}

void MatchTypes(std::vector<Type>& types, const Docs& docs, const std::string& root, const gmref::SourceIndex& index) {
    for (Type& type : types) {
        for (Function& f : type.methods) CheckFunction(f, docs.Row('T', type.name, f.name), root, index);
        for (Function& f : type.sharedMethods) CheckFunction(f, docs.Row('T', "*", f.name), root, index);
        type.file = CommonFile(type.methods);
        // An undescribed method whose file was guessed from its name alone is
        // bound with the type's others when their file defines its native or
        // has a row of its name, or when its record names no file of ours.
        for (Function& f : type.methods)
            if (!f.doc && f.file != type.file && !type.file.empty() &&
                ((!f.nativeName.empty() && index.Defines(type.file, f.nativeName)) || index.HasRow(type.file, f.name) ||
                 RelativeFile(root, f.recordFile).empty() || RelativeFile(root, f.recordFile) == kBinderFile))
                f.file = type.file;
        if (const BoundTypeInfo* info = FindBoundTypeInfo(type.id); info && type.file.empty() && info->m_records)
            type.file = RelativeFile(root, info->m_records[0].m_sourcePath ? info->m_records[0].m_sourcePath : "");
        for (Member& m : type.members) CheckText(m, docs.Row('T', type.name, m.name), type.file, "no description");
        // The operators every registered type gets are documented once ("*").
        for (Member& m : type.operators) {
            const Doc* doc = docs.Row('T', type.name, m.name);
            if (!doc && type.id >= GM_BUILTIN_TYPE_COUNT) doc = docs.Row('T', "*", m.name);
            CheckText(m, doc, type.file, "no description");
        }
        for (Value& v : type.variables)
            CheckText(v, docs.ValueRow('T', type.name, v.name), type.file, "no description");
        type.page = docs.Page('T', type.name);
    }
}

// A constructor K.NewThing whose file is unknown is bound with its type.
void PlaceConstructors(Library& lib, const std::vector<Type>& types) {
    for (Function& f : lib.functions) {
        if (!f.file.empty() || f.name.rfind("New", 0) != 0) continue;
        for (const Type& type : types)
            if (type.name == f.name.substr(3) && !type.file.empty()) f.file = type.file;
    }
}

// The registered function a name such as "K.NewThing" (or a global's bare
// name) stands for, null when none.
const Function* FindFunction(const Library& lib, const std::string& qualified) {
    const std::string prefix = lib.name == "globals" ? "" : lib.name + ".";
    for (const Function& f : lib.functions)
        if (prefix + f.name == qualified) return &f;
    for (const Library& sub : lib.tables)
        if (const Function* f = FindFunction(sub, qualified)) return f;
    return nullptr;
}
const Function* FindFunction(const Walker& walker, const std::string& qualified) {
    for (const Library& lib : walker.Libraries())
        if (const Function* f = FindFunction(lib, qualified)) return f;
    return FindFunction(walker.Globals(), qualified);
}

std::string ResultKinds(const std::string& result);

// A row's kinds ("RawBuffer, array or int") as the kinds each stands for; a
// note in parentheses ("any (ignored)") is dropped.
std::vector<std::string> Alternatives(std::string kinds) {
    std::vector<std::string> out;
    if (const size_t paren = kinds.find(" ("); paren != std::string::npos) kinds = kinds.substr(0, paren);
    for (const std::string& either : SplitTop(kinds, " or "))
        for (const std::string& one : SplitTop(either, ", "))
            if (!Trim(one).empty()) out.push_back(Trim(one));
    return out;
}

// A type's constructors are those of its name ("New" + the type) whose rows
// say they give a value of the type: K.NewSoundInstance, which answers null,
// makes none.
void KeepGivingConstructors(Walker& walker) {
    for (Type& type : walker.Types()) {
        std::vector<std::string> kept;
        for (const std::string& name : type.constructors) {
            const Function* f = FindFunction(walker, name);
            const std::string result = f && f->doc && f->doc->row->m_result ? f->doc->row->m_result : "";
            const std::vector<std::string> kinds = Alternatives(ResultKinds(result));
            if (result.empty() || std::find(kinds.begin(), kinds.end(), type.name) != kinds.end())
                kept.push_back(name);
        }
        type.constructors = kept;
    }
}

// --- the pages ---------------------------------------------------------------------------

std::string Cell(std::string text) {
    std::string out;
    for (char c : text) {
        if (c == '|') out += "\\|";
        else if (c == '\n') out += ' ';
        else out += c;
    }
    return out;
}

std::string Code(const std::string& text) { return text.empty() ? "" : "`" + Cell(text) + "`"; }

std::string FileName(const std::string& name) {
    std::string out;
    for (char c : name) out += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-' || c == '.') ? c : '_';
    return out + ".md";
}

// The anchor of a row on its page.
std::string Anchor(const std::string& name) {
    std::string out;
    for (char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? char(std::tolower(c)) : '-';
    return out;
}

const char kGenerated[] =
    "<!-- Generated by gmref from the game's script set-up and the rows beside its bindings; do not edit. -->\n";
const char kUndocumented[] = "*Not yet described.*";

// "K.Color( r, g, b, [a] )"
std::string CallForm(const std::string& prefix, const Function& f) {
    if (f.doc) {
        std::string args;
        for (const DocArg& a : f.doc->args) {
            if (!args.empty()) args += ", ";
            args += a.optional && a.name != "..." ? "[" + a.name + "]" : a.name;
        }
        return prefix + f.name + (args.empty() ? "()" : "( " + args + " )");
    }
    if (f.tableArguments) return prefix + (f.arguments.empty() ? f.name + "()" : f.name + "( " + f.arguments + " )");
    if (f.hasDetails && !f.details.signature.empty()) return prefix + f.details.signature;
    return "";
}

std::string ResultKinds(const std::string& result) {
    const size_t dash = result.find(" -- ");
    return Trim(dash == std::string::npos ? result : result.substr(0, dash));
}
std::string ResultMeaning(const std::string& result) {
    const size_t dash = result.find(" -- ");
    return dash == std::string::npos ? "" : Trim(result.substr(dash + 4));
}

// One function: its call form, what it does, its arguments, result and file.
void FunctionSection(std::ostream& out, const Function& f, const std::string& prefix, const std::string& level) {
    const std::string full = prefix + f.name;
    out << level << " " << Code(full) << "\n\n";
    const std::string call = CallForm(prefix, f);
    if (!call.empty()) out << Code(call) << "\n\n";
    if (!f.native && !f.doc) {
        out << "A function written in script.\n\n";
        return;
    }
    if (!f.doc) {
        out << kUndocumented;
        std::string checks;
        if (f.hasDetails) {
            for (const gmref::ArgumentCheck& c : f.details.checks)
                checks += (checks.empty() ? "" : "; ") + std::to_string(c.index) + " `" + c.name + "`: " + c.kind;
            if (!f.details.positions.empty()) {
                checks += checks.empty() ? "reads position" : "; also reads position";
                checks += f.details.positions.size() > 1 ? "s " : " ";
                for (size_t i = 0; i < f.details.positions.size(); ++i)
                    checks += (i ? ", " : "") + std::to_string(f.details.positions[i]);
            }
        }
        if (!checks.empty()) out << " Its reader checks: " << checks << ".";
        out << "\n\n";
        if (!f.file.empty()) out << "Source: " << Code(f.file) << "\n\n";
        return;
    }
    const gmDocRow& row = *f.doc->row;
    out << row.m_text << "\n\n";
    if (f.doc->args.empty()) {
        out << "No arguments.\n\n";
    } else {
        out << "| Argument | Kinds | Default | Meaning |\n|---|---|---|---|\n";
        for (const DocArg& a : f.doc->args) {
            // "..." stands for whatever else a call passes; its meaning goes
            // without saying unless the row says more.
            std::string meaning = a.meaning;
            if (meaning.empty() && a.name == "...")
                meaning = a.kinds.find("(ignored)") != std::string::npos ? "any further arguments, not read"
                                                                          : "any further arguments";
            out << "| " << Code(a.name) << " | " << Cell(a.kinds) << " | "
                << (a.optional ? (a.def.empty() ? "optional" : Code(a.def)) : "required") << " | " << Cell(meaning)
                << " |\n";
        }
        out << "\n";
    }
    const std::string result = row.m_result ? row.m_result : "";
    const std::string meaning = ResultMeaning(result);
    out << "Result: " << (ResultKinds(result) == "nothing" ? "nothing" : Cell(ResultKinds(result)))
        << (meaning.empty() ? "" : " — " + Cell(meaning)) << ".";
    if (!f.file.empty()) out << " Source: " << Code(f.file) << ".";
    out << "\n\n";
}

void FunctionList(std::ostream& out, const std::vector<Function>& functions, const std::string& prefix,
                  const std::string& level) {
    // A summary with links, then one section per function.
    out << "| Function | Result | What it does |\n|---|---|---|\n";
    for (const Function& f : functions) {
        std::string result = f.doc && f.doc->row->m_result ? ResultKinds(f.doc->row->m_result) : "";
        std::string text = f.doc ? f.doc->row->m_text : (f.native ? kUndocumented : "A function written in script.");
        const size_t stop = text.find(". ");
        if (stop != std::string::npos) text = text.substr(0, stop + 1);
        out << "| [" << Code(prefix + f.name) << "](#" << Anchor(prefix + f.name) << ") | "
            << (result.empty() ? "—" : Cell(result)) << " | " << Cell(text) << " |\n";
    }
    out << "\n";
    for (const Function& f : functions) {
        out << "<a id=\"" << Anchor(prefix + f.name) << "\"></a>\n\n";
        FunctionSection(out, f, prefix, level);
    }
}

std::string Meaning(const Documented& d) {
    return d.doc && d.doc->row->m_text && *d.doc->row->m_text ? d.doc->row->m_text : kUndocumented;
}

void ValueTable(std::ostream& out, const std::vector<Value>& values, const std::string& prefix) {
    out << "| Name | Type | Value at set-up | Meaning |\n|---|---|---|---|\n";
    for (const Value& v : values)
        out << "| " << Code(prefix + v.name) << " | " << Cell(v.type) << " | " << (v.text.empty() ? "—" : Code(v.text))
            << " | " << Cell(Meaning(v)) << " |\n";
    out << "\n";
}

void LibraryBody(std::ostream& out, const Library& lib, int level) {
    const std::string heading(size_t(level), '#');
    const std::string prefix = lib.name == "globals" ? "" : lib.name + ".";
    if (!lib.functions.empty()) {
        out << heading << " Functions\n\n";
        FunctionList(out, lib.functions, prefix, heading + "#");
    }
    if (!lib.values.empty()) {
        out << heading << " Values\n\n";
        ValueTable(out, lib.values, prefix);
    }
    for (const Library& sub : lib.tables) {
        out << heading << " Table `" << sub.name << "`\n\n";
        if (sub.page) out << sub.page->page.m_about << "\n\n";
        if (sub.functions.empty() && sub.values.empty() && sub.tables.empty()) out << "Empty at set-up.\n\n";
        LibraryBody(out, sub, level + 1);
    }
}

size_t CountFunctions(const Library& lib) {
    size_t n = lib.functions.size();
    for (const Library& sub : lib.tables) n += CountFunctions(sub);
    return n;
}
size_t CountValues(const Library& lib) {
    size_t n = lib.values.size();
    for (const Library& sub : lib.tables) n += CountValues(sub);
    return n;
}

void GuideLink(std::ostream& out, const PageDoc* page) {
    if (page && page->page.m_guide && *page->page.m_guide)
        out << "Guide: [" << page->page.m_guide << "](../../" << page->page.m_guide << ").\n\n";
}

const char kUnits[] =
    "Each function gives its call form, its arguments (name, accepted kinds, default when optional, meaning), "
    "its result and what it does, with the unit of every value that has one. An argument shown in brackets "
    "is optional.\n\n";

bool WriteLibraryPage(const fs::path& path, const Library& lib) {
    std::ofstream out(path, std::ios::binary);
    out << kGenerated << "# " << (lib.name == "globals" ? "Global functions and values" : "Table `" + lib.name + "`")
        << "\n\n[Script reference](../README.md)\n\n";
    if (lib.page) out << lib.page->page.m_about << "\n\n";
    else out << kUndocumented << "\n\n";
    GuideLink(out, lib.page);
    if (lib.name == "globals")
        out << "The functions and values the game's set-up puts straight into the global table (its tables have "
               "pages of their own). Values are those of a set-up without command-line arguments.\n\n";
    else
        out << "A global table the game's set-up fills: call its functions as `" << lib.name
            << ".Name(...)`. Values are those of a set-up without command-line arguments.\n\n";
    out << kUnits;
    LibraryBody(out, lib, 2);
    out.close();
    return !out.fail();
}

std::string MethodFormSentence() {
    return std::string("Methods are called as `") + kMethodPrefix + "Name(...)`.";
}

bool WriteTypePage(const fs::path& path, const Type& type) {
    std::ofstream out(path, std::ios::binary);
    out << kGenerated << "# Type `" << type.name << "`\n\n[Script reference](../README.md)\n\n";
    if (type.page) {
        out << type.page->page.m_about << "\n\n";
        if (type.page->page.m_lifetime && *type.page->page.m_lifetime) out << type.page->page.m_lifetime << "\n\n";
    } else {
        out << kUndocumented << "\n\n";
    }
    GuideLink(out, type.page);
    if (type.id < GM_BUILTIN_TYPE_COUNT)
        out << "A type of the script language itself.";
    else if (type.bound)
        out << "A native object bound to script: a value of this type holds one reference to its object.";
    else
        out << "A type registered by the game's libraries.";
    if (!type.methods.empty() || !type.sharedMethods.empty()) out << " " << MethodFormSentence();
    out << "\n\n";
    if (!type.constructors.empty()) {
        out << "Made by: ";
        for (size_t i = 0; i < type.constructors.size(); ++i)
            out << (i ? ", " : "") << "`" << type.constructors[i] << "(...)`";
        out << ".\n\n";
    }
    if (!type.methods.empty()) {
        out << "## Methods\n\n" << kUnits;
        FunctionList(out, type.methods, kMethodPrefix, "###");
    }
    if (!type.members.empty()) {
        out << "## Data members\n\nRead and written as `value.name`.\n\n"
               "| Member | Kind | Access | Meaning |\n|---|---|---|---|\n";
        for (const Member& m : type.members)
            out << "| " << Code(m.name) << " | " << Cell(m.kind) << " | " << (m.readOnly ? "read only" : "read, write")
                << " | " << Cell(Meaning(m)) << " |\n";
        out << "\n";
    }
    if (!type.variables.empty()) {
        out << "## Type values\n\n";
        ValueTable(out, type.variables, "");
    }
    if (!type.sharedMethods.empty()) {
        out << "## Shared methods\n\n";
        for (size_t i = 0; i < type.sharedMethods.size(); ++i)
            out << (i ? ", " : "") << "`" << type.sharedMethods[i].name << "`";
        out << ": the methods of every bound type (see the [index](../README.md#shared-methods-of-bound-types)).\n\n";
    }
    if (!type.operators.empty()) {
        out << "## Operators\n\nNative or script operators the type defines.\n\n| Operator | Meaning |\n|---|---|\n";
        for (const Member& m : type.operators) out << "| " << Code(m.name) << " | " << Cell(Meaning(m)) << " |\n";
        out << "\n";
    }
    if (type.iterates) out << "`foreach` walks values of this type.\n\n";
    out.close();
    return !out.fail();
}

const char* const kAreas[] = {"drawing", "sprites", "tile world", "physics", "input",    "audio",
                              "saves",   "online",  "debug",      "geometry", "language", "game"};

std::string AreaOf(const PageDoc* page) {
    if (!page || !page->page.m_area) return "";
    for (const char* area : kAreas)
        if (page->page.m_area == std::string(area)) return area;
    return "";
}

std::string AreaTitle(const std::string& area) {
    if (area.empty()) return "Not yet placed";
    std::string title = area;
    title[0] = char(std::toupper(title[0]));
    return title;
}

bool WriteIndex(const fs::path& path, const Walker& walker) {
    std::ofstream out(path, std::ios::binary);
    out << kGenerated;
    out << "# Script reference\n\n"
           "Every script type, global table and global function that the game's script set-up registers, as the "
           "tool `gmref` finds them on a machine set up as the game sets up its own (the core types, the start-up "
           "globals, the engine libraries, the application and system functions, then the game's bindings). "
           "Each function, member, operator and value is described by the row declared beside its binding "
           "(`script/gmDoc.h`): call form, arguments with their kinds and defaults, result and what it does.\n\n"
           "The pages are generated and checked in; a test fails when they no longer match the bindings. "
           "Refresh them with `"
        << kRefreshCommand << "` (or `build/bin/gmref docs/reference`); `build/bin/gmref --missing` lists "
        << "the rows still to be described, per source file.\n\n";
    std::vector<std::string> areas(std::begin(kAreas), std::end(kAreas));
    areas.push_back("");
    for (const std::string& area : areas) {
        bool any = false;
        for (const Library& lib : walker.Libraries()) any = any || AreaOf(lib.page) == area;
        for (const Type& type : walker.Types()) any = any || AreaOf(type.page) == area;
        if (!any) continue;
        out << "## " << AreaTitle(area) << "\n\n| Page | What it is for | Functions | Values or members |\n"
            << "|---|---|---|---|\n";
        for (const Library& lib : walker.Libraries()) {
            if (AreaOf(lib.page) != area) continue;
            std::string about = lib.page ? lib.page->page.m_about : kUndocumented;
            const size_t stop = about.find(". ");
            if (stop != std::string::npos) about = about.substr(0, stop + 1);
            out << "| table [" << Cell(lib.name) << "](libraries/" << FileName(lib.name) << ") | " << Cell(about)
                << " | " << CountFunctions(lib) << " | " << CountValues(lib) << " |\n";
        }
        for (const Type& type : walker.Types()) {
            if (AreaOf(type.page) != area) continue;
            std::string about = type.page ? type.page->page.m_about : kUndocumented;
            const size_t stop = about.find(". ");
            if (stop != std::string::npos) about = about.substr(0, stop + 1);
            out << "| type [" << Cell(type.name) << "](types/" << FileName(type.name) << ") | " << Cell(about)
                << " | " << type.methods.size() << " | " << type.members.size() << " |\n";
        }
        out << "\n";
    }
    out << "## Global functions and values\n\n[Global functions and values](libraries/globals.md): "
        << walker.Globals().functions.size() << " functions, " << walker.Globals().values.size() << " values.\n\n";
    out << "## Shared methods of bound types\n\n"
           "Every bound type (a native object held by script) also has these methods, from the binding "
           "framework. "
        << MethodFormSentence() << "\n\n";
    for (const Type& type : walker.Types()) {
        if (type.sharedMethods.empty()) continue;
        FunctionList(out, type.sharedMethods, kMethodPrefix, "###");
        break;
    }
    out.close();
    return !out.fail();
}

// Removes the .md files of dir that are not in keep.
void RemoveOthers(const fs::path& dir, const std::set<fs::path>& keep) {
    if (!fs::is_directory(dir)) return;
    for (const auto& entry : fs::directory_iterator(dir))
        if (entry.path().extension() == ".md" && !keep.count(entry.path())) fs::remove(entry.path());
}

// --- what is still missing -----------------------------------------------------------------

struct Missing {
    std::string file;  // "" when the row's file is unknown
    std::string row;
    std::string what;
};

void CollectFunctions(std::vector<Missing>& out, const std::vector<Function>& functions, const std::string& prefix) {
    for (const Function& f : functions)
        for (const std::string& p : f.problems) out.push_back({f.file, prefix + f.name, p});
}
template <class T>
void CollectText(std::vector<Missing>& out, const std::vector<T>& rows, const std::string& prefix,
                 const std::string& what) {
    for (const T& r : rows)
        for (const std::string& p : r.problems) out.push_back({r.file, prefix + r.name + " (" + what + ")", p});
}
void CollectLibrary(std::vector<Missing>& out, const Library& lib, bool top) {
    const std::string prefix = lib.name == "globals" ? "" : lib.name + ".";
    if (top && !lib.page) out.push_back({lib.file, "table " + lib.name, "no page opening (area, what it is for)"});
    if (lib.page && AreaOf(lib.page).empty())
        out.push_back({lib.page->file, "table " + lib.name, "an area that is not one of the index's areas"});
    CollectFunctions(out, lib.functions, prefix);
    CollectText(out, lib.values, prefix, "value");
    for (const Library& sub : lib.tables) CollectLibrary(out, sub, false);
}

std::vector<Missing> CollectMissing(const Walker& walker, const Docs& docs) {
    std::vector<Missing> out;
    for (const Library& lib : walker.Libraries()) CollectLibrary(out, lib, true);
    CollectLibrary(out, walker.Globals(), true);
    bool shared = false;
    for (const Type& type : walker.Types()) {
        if (!type.page) out.push_back({type.file, "type " + type.name, "no page opening (area, what it is for, lifetime)"});
        if (type.page && AreaOf(type.page).empty())
            out.push_back({type.page->file, "type " + type.name, "an area that is not one of the index's areas"});
        CollectFunctions(out, type.methods, type.name + ".");
        if (!shared && !type.sharedMethods.empty()) {
            CollectFunctions(out, type.sharedMethods, "*.");
            shared = true;
        }
        CollectText(out, type.members, type.name + ".", "member");
        CollectText(out, type.operators, type.name + " ", "operator");
        CollectText(out, type.variables, type.name + ".", "type value");
    }
    for (const Docs::Unmatched& u : docs.Stray()) out.push_back({u.file, u.row, u.what});
    return out;
}

const char kUnknownFile[] = "(source unknown)";

// Prints the rows still missing text, per source file.
void PrintMissing(const std::vector<Missing>& missing, bool details) {
    std::map<std::string, std::vector<const Missing*>> byFile;
    for (const Missing& m : missing) byFile[m.file.empty() ? kUnknownFile : m.file].push_back(&m);
    for (const auto& [file, rows] : byFile) {
        std::printf("%s: %zu\n", file.c_str(), rows.size());
        if (details)
            for (const Missing* m : rows) std::printf("    %s: %s\n", m->row.c_str(), m->what.c_str());
    }
    std::printf("%zu row(s) to describe in %zu file(s)\n", missing.size(), byFile.size());
}

// The check: every row of every file is described and agrees with its binding.
int CheckMissing(const std::vector<Missing>& missing) {
    if (missing.empty()) return 0;
    std::map<std::string, std::vector<const Missing*>> byFile;
    for (const Missing& m : missing) byFile[m.file.empty() ? kUnknownFile : m.file].push_back(&m);
    for (const auto& [file, rows] : byFile) {
        std::printf("%s: %zu row(s) lack text:\n", file.c_str(), rows.size());
        for (const Missing* m : rows) std::printf("    %s: %s\n", m->row.c_str(), m->what.c_str());
    }
    std::printf("%zu file(s) fail the reference check\n", byFile.size());
    return 1;
}

// --- the call-form check -------------------------------------------------------------------
//
// `gmref --calls PAGE.md` writes a page whose one script block makes a value of
// every type whose page lists methods and calls one of those methods in the
// form the pages state (kMethodPrefix), each type in a thread of its own that
// prints the call once it has returned; the block after it is what the script
// must print. tests/docs/run_doc_snippets.py runs it through `gmrun --game`, so
// a stated form that does not call the method fails the tests.

// Values of the types that no constructor row makes: the language's own types,
// and bound types whose constructors answer null or need more than plain
// arguments (a font's name, a scene's drawable).
const std::map<std::string, std::string> kSampleValues = {
    {"int", "7"},
    {"float", "1.5"},
    {"string", "\"soil\""},
    {"vector", "vector3(1, 2, 3)"},
    {"vector4", "vector4(1, 2, 3, 4)"},
    {"int64", "int64(1, 0)"},
    {"colortype", "colortype(1, 0.5, 0, 1)"},
    {"array", "array(1, 2)"},
    {"array_float", "array_float(1.5)"},
    {"array_int", "array_int(1)"},
    {"array_int64", "array_int64(int64(1, 0))"},
    {"array_ref", "array_ref(typeId(vector4(0, 0, 0, 0)))"},
    {"file", "system.File()"},
    {"fileFind", "system.FileFindFirst(\"*\")"},
    {"FontInfo", "K.NewFontInfo(\"Fonts/DejaVuSans_32\")"},
    {"BinaryStreamer", "K.NewBinaryStreamerMemory()"},
    {"SoundData", "K.NewSoundData(\"Chime\")"},
    {"SoundInstance", "K.PlaySound(K.NewSoundData(\"Chime\"), 0.0)"},
    {"Texture", "K.NewTexture(null, \"Textures/tile_atlas.tga\")"},
    {"NBufferedVertexArray", "K.NewNBufferedVertexArray(1, \"POSITION_4F\", 1, null)"},
    {"Networking", "KSteam.NewClientNetworking()"},
    {"Fake3DObject",
     "K.NewFake3DScene(vector3(320, 180, 0), 0, 10).CreateObj(K.NewSprite2D(K.NewSpriteInfo()), K.NewSpriteHierarchy())"},
};

// Values that only a callback is handed: the script that runs the check's
// statements (at "$CALL") with the value as `value`.
const std::map<std::string, std::string> kSampleScopes = {
    {"ConsoleCommandContext",
     "  KDebug.ConsoleAddCommand(\"check\", \"callform\", \"\", function(value) {\n$CALL    return 1;\n  });\n"
     "  KDebug.ConsoleExecuteInput(\"callform\", 0);\n"},
};

class CallCheck {
public:
    explicit CallCheck(const Walker& walker) : m_walker(walker) {
        for (const Function& f : walker.Globals().functions) m_globals.insert(f.name);
    }

    // Script that runs `statements` with a value of the type as `value`, ""
    // when no value is known.
    std::string Scope(const std::string& type, const std::string& statements) const {
        if (const auto scope = kSampleScopes.find(type); scope != kSampleScopes.end()) {
            std::string text = scope->second;
            text.replace(text.find("$CALL"), 5, statements);
            return text;
        }
        const std::string value = Make(type, 0);
        return value.empty() ? "" : "  local value = " + value + ";\n" + statements;
    }

    // An expression that gives a value of the type, "" when none is known.
    std::string Make(const std::string& type, int depth) const {
        if (const auto known = kSampleValues.find(type); known != kSampleValues.end()) return known->second;
        if (depth > 3) return "";
        for (const Type& t : m_walker.Types()) {
            if (t.name != type) continue;
            for (const std::string& name : t.constructors) {
                const Function* f = FindFunction(m_walker, name);
                std::string args;
                if (f && Arguments(*f, depth + 1, args)) return name + "(" + args + ")";
            }
        }
        return "";
    }

    // The required arguments of a function's row, made from their kinds
    // (none without a row); false when one cannot be made.
    bool Arguments(const Function& f, int depth, std::string& out) const {
        out.clear();
        if (!f.doc) return true;
        for (const DocArg& a : f.doc->args) {
            if (a.optional) break;
            const std::string value = Sample(a.kinds, depth);
            if (value.empty()) return false;
            out += (out.empty() ? "" : ", ") + value;
        }
        return true;
    }

    // The method of a type the check calls: the first by name that no global
    // function shadows (so that a form calling a global would not reach
    // something all the same), preferring queries (Get..., Is...), then
    // methods that begin or bind nothing (which would stay so for the calls
    // after them), those without required arguments first. Null when there
    // is none.
    const Function* Choose(const Type& type, std::string& args) const {
        const Function* best = nullptr;
        int bestRank = 6;
        for (const Function& f : type.methods) {
            std::string a;
            if (!f.doc || m_globals.count(f.name) || !Arguments(f, 0, a)) continue;
            const bool query = f.name.rfind("Get", 0) == 0 || f.name.rfind("Is", 0) == 0;
            const bool lasting = f.name == "Begin" || f.name == "Bind";
            const int rank = (query ? 0 : lasting ? 4 : 2) + (a.empty() ? 0 : 1);
            if (rank < bestRank) best = &f, bestRank = rank, args = a;
        }
        return best;
    }

private:
    std::string Sample(const std::string& kinds, int depth) const {
        static const char* const kOrder[] = {"null", "int", "float", "string", "vector", "vector4", "table", "function"};
        static const char* const kValues[] = {"null", "1", "1.5", "\"soil\"", "vector3(1, 2, 3)", "vector4(1, 2, 3, 4)",
                                              "{}", "function() {}"};
        const std::vector<std::string> alternatives = Alternatives(kinds);
        for (size_t i = 0; i < std::size(kOrder); ++i)
            if (std::find(alternatives.begin(), alternatives.end(), kOrder[i]) != alternatives.end()) return kValues[i];
        for (const std::string& kind : alternatives)
            if (std::string made = Make(kind, depth); !made.empty()) return made;
        if (std::find(alternatives.begin(), alternatives.end(), "any") != alternatives.end()) return "1";
        return "";
    }

    const Walker& m_walker;
    std::set<std::string> m_globals;
};

std::string Quoted(const std::string& text) {
    std::string out = "\"";
    for (char c : text) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// Writes the check's page; false (with the types named on standard error)
// when a type with methods has no value to call them on.
bool WriteCallCheck(const fs::path& path, const Walker& walker) {
    const CallCheck check(walker);
    std::string script, output;
    std::vector<std::string> missing;
    for (const Type& type : walker.Types()) {
        if (type.methods.empty()) continue;
        std::string args;
        const Function* method = check.Choose(type, args);
        const std::string call = method ? kMethodPrefix + method->name + "(" + args + ")" : "";
        const std::string scope =
            method ? check.Scope(type.name, "  " + call + ";\n  print(" + Quoted(type.name + ": " + call) + ");\n")
                   : "";
        if (scope.empty()) {
            missing.push_back(type.name + (method ? " (no value)" : " (no method to call)"));
            continue;
        }
        script += "thread(function() {\n" + scope + "});\n";
        output += type.name + ": " + call + "\n";
    }
    for (const std::string& m : missing) std::fprintf(stderr, "gmref: no call for type %s\n", m.c_str());
    std::ofstream out(path, std::ios::binary);
    out << kGenerated << "# Method call forms\n\nOne call of a method of every type, in the form the type's page "
        << "states (" << MethodFormSentence() << ")\n\n```gm\n" << script << "```\n\n```output\n" << output
        << "```\n";
    out.close();
    return !out.fail() && missing.empty();
}

}  // namespace

int main(int argc, char** argv) {
    // gmref OUTPUT_DIR [SOURCE_ROOT]
    // gmref --missing [--rows] [SOURCE_ROOT]
    // gmref --check [SOURCE_ROOT]
    // gmref --calls PAGE.md [SOURCE_ROOT]
    enum class Mode { Write, Missing, Check, Calls } mode = Mode::Write;
    std::vector<std::string> args(argv + 1, argv + argc);
    bool rows = false;
    if (!args.empty() && args[0] == "--missing") {
        mode = Mode::Missing;
        args.erase(args.begin());
        if (!args.empty() && args[0] == "--rows") {
            rows = true;
            args.erase(args.begin());
        }
    } else if (!args.empty() && args[0] == "--check") {
        mode = Mode::Check;
        args.erase(args.begin());
    } else if (!args.empty() && args[0] == "--calls") {
        mode = Mode::Calls;
        args.erase(args.begin());
    }
    const size_t positional = mode == Mode::Write || mode == Mode::Calls ? 1 : 0;
    if (args.size() < positional || args.size() > positional + 1 || (!args.empty() && args[0][0] == '-')) {
        std::fprintf(stderr,
                     "usage: gmref OUTPUT_DIR [SOURCE_ROOT]\n"
                     "       gmref --missing [--rows] [SOURCE_ROOT]\n"
                     "       gmref --check [SOURCE_ROOT]\n"
                     "       gmref --calls PAGE.md [SOURCE_ROOT]\n");
        return 2;
    }
    const fs::path outDir = mode == Mode::Write || mode == Mode::Calls ? fs::path(args[0]) : fs::path();
    const std::string root = args.size() > positional ? args[positional] : GMREF_SOURCE_ROOT;
    if (!fs::is_directory(fs::path(root) / "script")) {
        std::fprintf(stderr, "gmref: %s is not the source tree (no script folder)\n", root.c_str());
        return 2;
    }
    gmref::SourceIndex index;
    index.Load(root, std::vector<std::string>(std::begin(kSourceFolders), std::end(kSourceFolders)));
    Docs docs;
    docs.Load(root);

    if (mode == Mode::Write) {
        std::error_code error;
        fs::create_directories(outDir / "types", error);
        fs::create_directories(outDir / "libraries", error);
        if (error) {
            std::fprintf(stderr, "gmref: cannot make %s: %s\n", outDir.string().c_str(), error.message().c_str());
            return 2;
        }
    }

    int status = 0;
    {
        gmMachine machine;
        varrow_steam::UserStats::Init();
        varrow_steam::AchievementManager::Init();
        SetUpGameScripting(&machine);
        Walker walker(machine, index);
        walker.WalkGlobals();
        walker.WalkTypes();
        for (Library& lib : walker.Libraries()) MatchLibrary(lib, docs, root, index, true);
        MatchLibrary(walker.Globals(), docs, root, index, true);
        MatchTypes(walker.Types(), docs, root, index);
        for (Library& lib : walker.Libraries()) PlaceConstructors(lib, walker.Types());
        PlaceConstructors(walker.Globals(), walker.Types());
        KeepGivingConstructors(walker);

        if (mode == Mode::Write) {
            std::set<fs::path> types, libraries;
            bool written = true;
            for (const Type& type : walker.Types()) {
                const fs::path path = outDir / "types" / FileName(type.name);
                written = WriteTypePage(path, type) && written;
                types.insert(path);
            }
            for (const Library& lib : walker.Libraries()) {
                const fs::path path = outDir / "libraries" / FileName(lib.name);
                written = WriteLibraryPage(path, lib) && written;
                libraries.insert(path);
            }
            const fs::path globals = outDir / "libraries" / "globals.md";
            written = WriteLibraryPage(globals, walker.Globals()) && written;
            libraries.insert(globals);
            written = WriteIndex(outDir / "README.md", walker) && written;
            RemoveOthers(outDir / "types", types);
            RemoveOthers(outDir / "libraries", libraries);
            if (!written) status = 1;
            if (status) std::fprintf(stderr, "gmref: could not write every page under %s\n", outDir.string().c_str());
        } else if (mode == Mode::Calls) {
            if (!WriteCallCheck(outDir, walker)) status = 1;
        } else if (mode == Mode::Missing) {
            PrintMissing(CollectMissing(walker, docs), rows);
        } else {
            status = CheckMissing(CollectMissing(walker, docs));
        }

        varrow_steam::AchievementManager::Shutdown();
        varrow_steam::UserStats::Shutdown();
        ShutdownGameScripting(&machine);
    }
    return status;
}
