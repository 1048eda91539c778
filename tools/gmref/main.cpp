// gmref: writes the script reference. It sets up a script machine as the game
// sets up its own (SetUpGameScripting: the core types, the start-up globals,
// the engine libraries, the application and system functions, the game's
// bindings) and walks what was registered: every type with its methods, data
// members, operators and constructor, every global table (K, system, ...)
// with its functions and values, and the global functions and values. What
// the registered tables say about a function's arguments is used where they
// say it; the call text and argument checks of a function's own argument
// reader are taken from its C++ source (tools/gmref/source_index.h). Nothing
// else is said: no description is made up.
//
// usage: gmref OUTPUT_DIR [SOURCE_ROOT]
// Writes OUTPUT_DIR/README.md (the index), OUTPUT_DIR/types/<Type>.md and
// OUTPUT_DIR/libraries/<Table>.md, and removes other .md files there, so that
// the folder is exactly the reference. SOURCE_ROOT (default: the source tree
// the tool was built from) is where the C++ sources are read.
#include "app/main/script_setup.h"
#include "lib/varrow_steam/user/achievement_manager.h"
#include "lib/varrow_steam/user/user_stats.h"
#include "script/gmBind.h"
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

// --- what was registered -----------------------------------------------------------

struct Function {
    std::string name;
    gmNativeFunction native = nullptr;  // null for a script function
    std::string arguments;              // from the registering table
    bool tableArguments = false;        // the registering table gave them
    gmref::NativeDetails details;       // from the source
    bool hasDetails = false;
};

struct Value {
    std::string name;
    std::string type;
    std::string text;  // the value as set up, "" for objects
};

struct Member {
    std::string name;
    std::string kind;
    bool readOnly = false;
};

struct Library {
    std::string name;  // "K", "K.Sub"
    std::vector<Function> functions;
    std::vector<Value> values;
    std::vector<Library> tables;  // nested tables
};

struct Type {
    i32 id = 0;
    std::string name;
    bool bound = false;
    std::vector<Function> methods;
    std::vector<Function> sharedMethods;  // SW_*: the same on every bound type
    std::vector<Value> variables;
    std::vector<Member> members;
    std::vector<std::string> operators;
    bool iterates = false;
    std::vector<std::string> constructors;  // "K.NewThing"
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
        }
        out.hasDetails = nativeName.empty() ? m_index.FindByScriptName(name, out.details)
                                            : m_index.FindByNative(nativeName, name, recordFile, out.details);
        return out;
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
                lib.values.push_back(Value{k, m_machine.TypeNameOf(value.m_type), ValueText(m_machine, value)});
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
                m_globals.values.push_back(Value{k, m_machine.TypeNameOf(value.m_type), ValueText(m_machine, value)});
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
                    type.operators.push_back(gmOperatorName(op));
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
                        type.variables.push_back(Value{k, m_machine.TypeNameOf(value.m_type), ValueText(m_machine, value)});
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
                            if (std::none_of(type.methods.begin(), type.methods.end(), known))
                                type.members.push_back(Member{name, "function", true});
                            continue;
                        }
                        const bool settable = info->m_members && info->m_members->count(name);
                        type.members.push_back(Member{name, KindText(kind), !settable});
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

private:
    gmMachine& m_machine;
    const gmref::SourceIndex& m_index;
    std::set<const gmTableObject*> m_seen;
    std::map<std::string, std::vector<std::string>> m_functionOwners;  // function name -> tables ("" global)
    Library m_globals;
    std::vector<Library> m_libraries;
    std::vector<Type> m_types;
};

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

const char kGenerated[] =
    "<!-- Generated by gmref from the game's script set-up and the binding sources; do not edit. -->\n";

void FunctionTable(std::ostream& out, const std::vector<Function>& functions, const std::string& prefix) {
    out << "| Function | Call | Arguments | Source |\n|---|---|---|---|\n";
    for (const Function& f : functions) {
        std::string call, checks;
        if (f.tableArguments) {
            call = f.arguments.empty() ? f.name + "()" : f.name + "( " + f.arguments + " )";
        } else if (f.hasDetails) {
            call = f.details.signature;
        }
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
        std::string source = f.hasDetails ? f.details.file : "";
        if (!f.native) source = "(script function)";
        out << "| " << Code(prefix + f.name) << " | " << Code(call) << " | " << Cell(checks) << " | "
            << Code(source) << " |\n";
    }
    out << "\n";
}

void ValueTable(std::ostream& out, const std::vector<Value>& values, const std::string& prefix) {
    out << "| Name | Type | Value at set-up |\n|---|---|---|\n";
    for (const Value& v : values)
        out << "| " << Code(prefix + v.name) << " | " << Cell(v.type) << " | " << Code(v.text) << " |\n";
    out << "\n";
}

void LibraryBody(std::ostream& out, const Library& lib, int level) {
    const std::string heading(size_t(level), '#');
    const std::string prefix = lib.name == "globals" ? "" : lib.name + ".";
    if (!lib.functions.empty()) {
        out << heading << " Functions\n\n";
        FunctionTable(out, lib.functions, prefix);
    }
    if (!lib.values.empty()) {
        out << heading << " Values\n\n";
        ValueTable(out, lib.values, prefix);
    }
    for (const Library& sub : lib.tables) {
        out << heading << " Table `" << sub.name << "`\n\n";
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

const char kColumns[] =
    "Columns: **Call** is the call as the function's argument reader names it in its error messages, or the "
    "argument kinds the binding table reads (for rows made by the table binder); **Arguments** lists the "
    "arguments the reader checks by name, by position (from 0), with the kinds it accepts, and the other "
    "positions the function reads; **Source** is the C++ file of the function. An empty cell means the bindings say nothing more; the function's behaviour is in its source.\n\n";

bool WriteLibraryPage(const fs::path& path, const Library& lib) {
    std::ofstream out(path, std::ios::binary);
    out << kGenerated << "# " << (lib.name == "globals" ? "Global functions and values" : "Table `" + lib.name + "`")
        << "\n\n[Script reference](../README.md)\n\n";
    if (lib.name == "globals")
        out << "The functions and values the game's set-up puts straight into the global table (its tables have "
               "pages of their own). Values are those of a set-up without command-line arguments.\n\n";
    else
        out << "A global table the game's set-up fills: call its functions as `" << lib.name
            << ".Name(...)`. Values are those of a set-up without command-line arguments.\n\n";
    out << kColumns;
    LibraryBody(out, lib, 2);
    out.close();
    return !out.fail();
}

bool WriteTypePage(const fs::path& path, const Type& type) {
    std::ofstream out(path, std::ios::binary);
    out << kGenerated << "# Type `" << type.name << "`\n\n[Script reference](../README.md)\n\n";
    if (type.id < GM_BUILTIN_TYPE_COUNT)
        out << "A type of the script language itself.\n\n";
    else if (type.bound)
        out << "A native object bound to script: a value of this type holds one reference to its object. "
               "Methods are called as `value:Name(...)`.\n\n";
    else
        out << "A type registered by the game's libraries. Methods are called as `value:Name(...)`.\n\n";
    if (!type.constructors.empty()) {
        out << "Made by: ";
        for (size_t i = 0; i < type.constructors.size(); ++i)
            out << (i ? ", " : "") << "`" << type.constructors[i] << "(...)`";
        out << ".\n\n";
    }
    if (!type.methods.empty()) {
        out << "## Methods\n\n" << kColumns;
        FunctionTable(out, type.methods, "");
    }
    if (!type.members.empty()) {
        out << "## Data members\n\nRead and written as `value.name`.\n\n| Member | Kind | Access |\n|---|---|---|\n";
        for (const Member& m : type.members)
            out << "| " << Code(m.name) << " | " << Cell(m.kind) << " | " << (m.readOnly ? "read only" : "read, write")
                << " |\n";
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
        out << "## Operators\n\nNative or script operators the type defines: ";
        for (size_t i = 0; i < type.operators.size(); ++i) out << (i ? ", " : "") << "`" << type.operators[i] << "`";
        out << ".\n\n";
    }
    if (type.iterates) out << "`foreach` walks values of this type.\n\n";
    out.close();
    return !out.fail();
}

bool WriteIndex(const fs::path& path, const Walker& walker) {
    std::ofstream out(path, std::ios::binary);
    out << kGenerated;
    out << "# Script reference\n\n"
           "Every script type, global table and global function that the game's script set-up registers, as the "
           "tool `gmref` finds them on a machine set up as the game sets up its own (the core types, the start-up "
           "globals, the engine libraries, the application and system functions, then the game's bindings). "
           "The pages list names, the arguments the bindings read and check, data members with their kinds, "
           "constructors, operators and values; where the bindings carry no more, a page says no more.\n\n"
           "The pages are generated and checked in; a test fails when they no longer match the bindings. "
           "Refresh them with `"
        << kRefreshCommand << "` (or `build/bin/gmref docs/reference`).\n\n";
    out << "## Global tables\n\n| Table | Functions | Values |\n|---|---|---|\n";
    for (const Library& lib : walker.Libraries())
        out << "| [" << Cell(lib.name) << "](libraries/" << FileName(lib.name) << ") | " << CountFunctions(lib) << " | "
            << CountValues(lib) << " |\n";
    out << "\n## Global functions and values\n\n[Global functions and values](libraries/globals.md): "
        << walker.Globals().functions.size() << " functions, " << walker.Globals().values.size() << " values.\n\n";
    out << "## Types\n\n| Type | Made by | Methods | Data members |\n|---|---|---|---|\n";
    for (const Type& type : walker.Types()) {
        std::string made;
        for (const std::string& c : type.constructors) made += (made.empty() ? "" : ", ") + Code(c);
        out << "| [" << Cell(type.name) << "](types/" << FileName(type.name) << ") | " << made << " | "
            << type.methods.size() << " | " << type.members.size() << " |\n";
    }
    out << "\n## Shared methods of bound types\n\n"
           "Every bound type (a native object held by script) also has these methods, from the binding "
           "framework:\n\n";
    for (const Type& type : walker.Types()) {
        if (type.sharedMethods.empty()) continue;
        FunctionTable(out, type.sharedMethods, "");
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

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 3 || argv[1][0] == '-') {
        std::fprintf(stderr, "usage: gmref OUTPUT_DIR [SOURCE_ROOT]\n");
        return 2;
    }
    const fs::path outDir = argv[1];
    const std::string root = argc > 2 ? argv[2] : GMREF_SOURCE_ROOT;
    if (!fs::is_directory(fs::path(root) / "script")) {
        std::fprintf(stderr, "gmref: %s is not the source tree (no script folder)\n", root.c_str());
        return 2;
    }
    gmref::SourceIndex index;
    index.Load(root, std::vector<std::string>(std::begin(kSourceFolders), std::end(kSourceFolders)));

    std::error_code error;
    fs::create_directories(outDir / "types", error);
    fs::create_directories(outDir / "libraries", error);
    if (error) {
        std::fprintf(stderr, "gmref: cannot make %s: %s\n", outDir.string().c_str(), error.message().c_str());
        return 2;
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

        varrow_steam::AchievementManager::Shutdown();
        varrow_steam::UserStats::Shutdown();
        ShutdownGameScripting(&machine);
    }
    if (status) std::fprintf(stderr, "gmref: could not write every page under %s\n", outDir.string().c_str());
    return status;
}
