// What the C++ sources of the script bindings say about a native function
// that the registered tables do not: the call text its argument reader logs
// errors with (the signature given to GM_BIND_SITE, "SetSpeed( speed )") and
// the arguments its reader checks by name (args.FloatOrInt(0, "speed", ...)),
// and the other argument positions it reads (thread->Param(2), Arg(thread, 2)).
//
// The index reads every .cpp and .h file under the given source folders once,
// finds each function taking a gmThread* and its body, and the rows of the
// function tables ({"ScriptName", &native, ...}). Nothing is guessed: a
// function whose native cannot be told apart from another of the same name
// gets no text.
#pragma once
#include <map>
#include <set>
#include <string>
#include <vector>

namespace gmref {

struct ArgumentCheck {
    int index = 0;
    std::string name;
    std::string kind;  // "int", "float or int", "string", ...
};

struct NativeDetails {
    std::string signature;              // "" when none was found
    std::vector<ArgumentCheck> checks;  // in argument order
    std::vector<int> positions;         // other argument positions read (Param(2), ...)
    std::string file;                   // the source file, relative to the root
};

class SourceIndex {
public:
    // Reads the sources under root/<folder> for every folder.
    void Load(const std::string& root, const std::vector<std::string>& folders);

    // The details of the script function `scriptName` whose native is named
    // `nativeName` (qualified or not, template arguments ignored), preferring
    // a definition in `preferredFile` (a path ending as one of the sources).
    // False when no such native was found, or its definitions disagree.
    bool FindByNative(const std::string& nativeName, const std::string& scriptName,
                      const std::string& preferredFile, NativeDetails& out) const;
    // The same for a function known only by its script name: the natives of
    // every table row with that name must agree.
    bool FindByScriptName(const std::string& scriptName, NativeDetails& out) const;
    // The same, from the table rows and natives of one file only.
    bool FindByScriptNameIn(const std::string& file, const std::string& scriptName, NativeDetails& out) const;
    // The one source file with a binding row of the script name
    // ({"Name", ...} or <"Name", ...>), "" when none or several have one.
    std::string FileOfRow(const std::string& scriptName) const;
    // Whether `file` has a table row of the script name.
    bool HasRow(const std::string& file, const std::string& scriptName) const {
        return m_fileRows.count({file, scriptName}) > 0;
    }
    // Whether `file` defines a native named `nativeName`.
    bool Defines(const std::string& file, const std::string& nativeName) const;
    // The one source file that defines a native named `nativeName` and holds
    // the text "scriptName" in quotes; "" when none or several do.
    std::string FileOfNative(const std::string& nativeName, const std::string& scriptName) const;

private:
    struct Definition {
        std::string file;
        std::string body;
    };
    bool Details(const std::vector<const Definition*>& definitions, const std::string& scriptName,
                 NativeDetails& out) const;
    void Scan(const std::string& file, const std::string& text);

    std::map<std::string, std::vector<Definition>> m_definitions;  // unqualified native name
    std::map<std::string, std::set<std::string>> m_rows;           // script name -> native names
    std::map<std::string, std::set<std::string>> m_rowFiles;       // script name -> files of its rows
    std::map<std::pair<std::string, std::string>, std::set<std::string>> m_fileRows;  // (file, script name) -> natives
    std::map<std::string, std::set<std::string>> m_literalFiles;   // "Name" literal -> files holding it
};

// The last component of a C++ name without template arguments:
// "InfoBind<FontInfo>::SetRenderPass" -> "SetRenderPass".
std::string UnqualifiedName(const std::string& name);

}  // namespace gmref
