/*
 * Builds, from the text of C++ source files, an index of the natives that take a single gmThread*
 * and of the table rows that bind script names to them, and answers queries about a script
 * function's call text and argument reads. Load collects the .cpp and .h files under each folder
 * and hands each text to Scan. Scan fills maps keyed by unqualified native name, by script name,
 * by quoted name, or by (file, script name); nothing is ever removed from them. The Find methods
 * pick definitions from those maps and pass them to Details, which extracts the signature literal,
 * the named checks and the other read positions from each body, and succeeds only when every
 * definition agrees. Load must run before any query, because the queries read only the maps.
 */
#include "tools/gmref/source_index.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <cstring>
#include <set>
#include <sstream>

namespace fs = std::filesystem;

namespace gmref {
namespace {

// The cast to unsigned char keeps std::isalnum defined for bytes above 127 when char is signed.
bool IsIdentifierChar(char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; }

// Returns the first non-space index at or after i, or t.size() when only space remains.
size_t SkipSpace(const std::string& t, size_t i) {
    while (i < t.size() && std::isspace(static_cast<unsigned char>(t[i]))) ++i;
    return i;
}

// The end (one past the closing quote) of the string or character literal
// that starts at i.
size_t SkipLiteral(const std::string& t, size_t i) {
    const char quote = t[i];
    // A backslash skips the character after it, so in "a\"b" the escaped quote does not end the
    // literal.
    for (++i; i < t.size() && t[i] != quote; ++i)
        if (t[i] == '\\') ++i;
    // An unterminated literal ends at t.size() instead of past the end of the text.
    return std::min(t.size(), i + 1);
}

// One past the '}' matching the '{' at open, skipping literals and comments;
// npos when unbalanced.
size_t MatchBrace(const std::string& t, size_t open) {
    // Only braces outside literals and comments count, and the '{' at open brings depth to 1; for
    // "{ a{b} }" the result is one past the last '}'.
    int depth = 0;
    for (size_t i = open; i < t.size(); ++i) {
        const char c = t[i];
        if (c == '"' || c == '\'') {
            // A digit separator (1'000) is no literal.
            if (c == '\'' && i > 0 && std::isxdigit(static_cast<unsigned char>(t[i - 1]))) continue;
            // The -1 offsets the loop's ++i, so scanning resumes on the character right after the
            // closing quote.
            i = SkipLiteral(t, i) - 1;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            // An unterminated line comment runs to the end of the text, so no closing brace can
            // follow and the result is npos.
            i = t.find('\n', i);
            if (i == std::string::npos) return i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            i = t.find("*/", i + 2);
            if (i == std::string::npos) return i;
            ++i;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            return i + 1;
        }
    }
    return std::string::npos;
}

// The text of the string literal at i (escapes kept as written).
std::string LiteralText(const std::string& t, size_t i, size_t* end) {
    const size_t stop = SkipLiteral(t, i);
    if (end) *end = stop;
    // The length leaves out both quotes: for "ab" starting at i=10, stop is 14 and the text is
    // substr(11, 2).
    return t.substr(i + 1, stop - i - 2);
}

// "Name( a, b )" or "Name()" naming scriptName: the call text of a site.
bool IsSignatureOf(const std::string& text, const std::string& scriptName) {
    if (text.compare(0, scriptName.size(), scriptName) != 0) return false;
    size_t i = scriptName.size();
    while (i < text.size() && text[i] == ' ') ++i;
    // For scriptName "SetSpeed", "SetSpeed( speed )" matches, while "SetSpeedX()" fails because
    // 'X' is neither a space nor '('.
    return i < text.size() && text[i] == '(' && text.back() == ')';
}

// "Name( a, b )" with the spaces inside the parentheses made uniform.
std::string Tidy(const std::string& signature) {
    // Expects a '(' and a final ')', which IsSignatureOf has checked: "SetSpeed (speed  )" becomes
    // "SetSpeed( speed )", and "Name(  )" becomes "Name()".
    const size_t open = signature.find('(');
    std::string name = signature.substr(0, open);
    while (!name.empty() && name.back() == ' ') name.pop_back();
    std::string inside = signature.substr(open + 1, signature.size() - open - 2);
    const size_t first = inside.find_first_not_of(' ');
    const size_t last = inside.find_last_not_of(' ');
    inside = first == std::string::npos ? "" : inside.substr(first, last - first + 1);
    return name + "(" + (inside.empty() ? "" : " " + inside + " ") + ")";
}

// The named argument checks in a body: the gmBindArgs readers
// (args.Int(0, "x", ...)) and the script library's helpers
// (IntParamOr(t, 2, "x", ...), StringError(t, 0, "x")).
std::vector<ArgumentCheck> Checks(const std::string& body) {
    struct Reader {
        const char* call;
        const char* kind;
        bool threadFirst;  // a helper taking the thread before the index
    };
    // Each call text ends in '(' so that it matches only a call. The dotted entries match member
    // readers such as args.Int(. The thread-first helpers carry one argument before the index.
    static const Reader kReaders[] = {
        {".Int(", "int", false},
        {".IntOrFloat(", "int or float", false},
        {".FloatOrInt(", "float or int", false},
        {".String(", "string", false},
        {".Vector(", "vector3 or vector4", false},
        {".Object(", "object", false},
        {"IntParam(", "int", true},
        {"IntParamOr(", "int, optional", true},
        {"IntError(", "int", true},
        {"FloatOrIntError(", "float or int", true},
        {"StringParam(", "string", true},
        {"StringParamOr(", "string, optional", true},
        {"StringError(", "string", true},
        {"NumberParam(", "float or int", true},
        {"IntArg(", "int", true},
        {"ArrayArg<T>(", "array", true},
    };
    // Keyed by argument index, so each index appears once, and the output comes out in ascending
    // index order.
    std::map<int, ArgumentCheck> found;
    for (const Reader& reader : kReaders) {
        const std::string call = reader.call;
        // The identifier check below rejects a helper match inside a longer name, for example
        // IntError( inside FloatOrIntError(.
        for (size_t at = body.find(call); at != std::string::npos; at = body.find(call, at + 1)) {
            // A helper is called by its own name, not as part of another.
            if (reader.threadFirst && at > 0 && IsIdentifierChar(body[at - 1])) continue;
            size_t i = SkipSpace(body, at + call.size());
            // Skips the thread argument, a single identifier, and the comma after it; a call
            // without that comma is not counted.
            if (reader.threadFirst) {
                while (i < body.size() && IsIdentifierChar(body[i])) ++i;
                i = SkipSpace(body, i);
                if (i >= body.size() || body[i] != ',') continue;
                i = SkipSpace(body, i + 1);
            }
            // The index must be a decimal literal, so a call such as args.Int(i, "x") is not
            // recorded.
            size_t digits = i;
            while (digits < body.size() && std::isdigit(static_cast<unsigned char>(body[digits]))) ++digits;
            if (digits == i) continue;
            const int index = std::stoi(body.substr(i, digits - i));
            i = SkipSpace(body, digits);
            if (i >= body.size() || body[i] != ',') continue;
            i = SkipSpace(body, i + 1);
            // The name must be a string literal placed directly after the index.
            if (i >= body.size() || body[i] != '"') continue;
            const std::string name = LiteralText(body, i, nullptr);
            auto it = found.find(index);
            // One argument read two ways (an optional one, or a choice of
            // kinds) is shown once, with every kind.
            if (it == found.end()) {
                found[index] = ArgumentCheck{index, name, reader.kind};
            } else if (it->second.kind.find(reader.kind) == std::string::npos) {
                // Readers are tried in table order, so IntParam(t, 2, "x") together with
                // IntParamOr(t, 2, "x") gives "int / int, optional". In the reverse order, "int"
                // would already be found inside "int, optional" and would not be added again.
                it->second.kind += std::string(" / ") + reader.kind;
            }
        }
    }
    std::vector<ArgumentCheck> out;
    for (auto& [index, check] : found) out.push_back(check);
    return out;
}

// Argument positions read by index: Param(2), IntParamOr(2, ...), Arg(2),
// Has(2), and helpers called as F(thread, 2) or F(t, 2).
std::vector<int> Positions(const std::string& body) {
    // A set, so each position is reported once and in ascending order.
    std::set<int> found;
    for (size_t i = 0; i < body.size(); ++i) {
        // A number counts only where it starts a token: the digits in "x2" or "Param2" are
        // skipped.
        if (!std::isdigit(static_cast<unsigned char>(body[i])) || (i > 0 && IsIdentifierChar(body[i - 1]))) continue;
        size_t end = i;
        while (end < body.size() && std::isdigit(static_cast<unsigned char>(body[end]))) ++end;
        const size_t after = SkipSpace(body, end);
        // The number must be a whole argument, followed by ')' or ','.
        if (after >= body.size() || (body[after] != ')' && body[after] != ',')) continue;
        size_t before = i;
        while (before > 0 && body[before - 1] == ' ') --before;
        if (before == 0) continue;
        bool read = false;
        // After '(': the callee must end with one of the reader names. "thread->Param(2)" and
        // "IntParamOr(2, ...)" count, and by the suffix rule so does any name ending in "Arg",
        // such as "GetArg(1)".
        if (body[before - 1] == '(') {
            size_t start = before - 1;
            while (start > 0 && IsIdentifierChar(body[start - 1])) --start;
            const std::string callee = body.substr(start, before - 1 - start);
            for (const char* reader : {"Param", "ParamOr", "ParamOrDefault", "Arg", "Has"})
                if (callee.size() >= std::strlen(reader) &&
                    callee.compare(callee.size() - std::strlen(reader), std::string::npos, reader) == 0)
                    read = true;
        } else if (body[before - 1] == ',') {
            // After ',': the previous argument must be exactly "thread" or "t", and it must be the
            // first argument. "Arg(thread, 2)" counts, but "F(x, t, 2)" does not, because a space
            // rather than '(' precedes t.
            size_t start = before - 1;
            while (start > 0 && body[start - 1] == ' ') --start;
            size_t nameStart = start;
            while (nameStart > 0 && IsIdentifierChar(body[nameStart - 1])) --nameStart;
            const std::string name = body.substr(nameStart, start - nameStart);
            read = (name == "thread" || name == "t") && nameStart > 0 && body[nameStart - 1] == '(';
        }
        if (read) found.insert(std::stoi(body.substr(i, end - i)));
        // Jumps over the rest of the number; the loop's ++i then moves past the character that
        // ended it.
        i = end;
    }
    return std::vector<int>(found.begin(), found.end());
}

// Paths with '/' separators relative to root; this is the file key used in every map.
std::string Relative(const std::string& root, const fs::path& path) {
    return fs::relative(path, root).generic_string();
}

bool EndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

}  // namespace

std::string UnqualifiedName(const std::string& name) {
    std::string plain;
    int depth = 0;
    for (char c : name) {
        // Text inside angle brackets is dropped at any nesting depth, so "InfoBind<Vec<int>>::F"
        // becomes "InfoBind::F".
        if (c == '<') ++depth;
        else if (c == '>') --depth;
        else if (depth == 0) plain += c;
    }
    // Only the part after the last "::" is kept.
    const size_t colon = plain.rfind("::");
    if (colon != std::string::npos) plain = plain.substr(colon + 2);
    while (!plain.empty() && !IsIdentifierChar(plain.front())) plain.erase(plain.begin());
    return plain;
}

void SourceIndex::Load(const std::string& root, const std::vector<std::string>& folders) {
    std::vector<fs::path> files;
    for (const std::string& folder : folders) {
        const fs::path base = fs::path(root) / folder;
        // A folder that is missing or is not a directory is skipped without a message.
        if (!fs::is_directory(base)) continue;
        for (const auto& entry : fs::recursive_directory_iterator(base)) {
            const std::string ext = entry.path().extension().string();
            if (entry.is_regular_file() && (ext == ".cpp" || ext == ".h")) files.push_back(entry.path());
        }
    }
    // Directory iteration order is unspecified; sorting makes the scan order, and so the order of
    // definitions under one name, the same from run to run.
    std::sort(files.begin(), files.end());
    for (const fs::path& path : files) {
        // A source file is some hundred kilobytes; a larger one is no source of ours.
        constexpr std::uintmax_t kMaxSourceBytes = std::uintmax_t(16) << 20;
        std::error_code error;
        // When the size cannot be read, the error is set and the file is still read.
        if (const std::uintmax_t size = fs::file_size(path, error); !error && size > kMaxSourceBytes) {
            std::fprintf(stderr, "gmref: %s is not read: it is %ju bytes, more than the 16 MiB a source file may be\n",
                         path.string().c_str(), size);
            continue;
        }
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        Scan(Relative(root, path), text.str());
    }
}

void SourceIndex::Scan(const std::string& file, const std::string& t) {
    // Natives: NAME(gmThread* thread) { ... }
    for (size_t at = t.find("gmThread"); at != std::string::npos; at = t.find("gmThread", at + 1)) {
        size_t open = at;
        while (open > 0 && std::isspace(static_cast<unsigned char>(t[open - 1]))) --open;
        // Only whitespace may separate '(' from the type, so gmThread must be the first parameter.
        if (open == 0 || t[open - 1] != '(') continue;
        size_t nameEnd = open - 1;
        while (nameEnd > 0 && std::isspace(static_cast<unsigned char>(t[nameEnd - 1]))) --nameEnd;
        size_t nameStart = nameEnd;
        while (nameStart > 0 && IsIdentifierChar(t[nameStart - 1])) --nameStart;
        if (nameStart == nameEnd) continue;
        // For "int SetSpeed(gmThread* a_thread) {", the name is "SetSpeed".
        const std::string name = t.substr(nameStart, nameEnd - nameStart);
        // 8 is the length of "gmThread".
        size_t i = SkipSpace(t, at + 8);
        if (i >= t.size() || t[i] != '*') continue;
        i = SkipSpace(t, i + 1);
        while (i < t.size() && IsIdentifierChar(t[i])) ++i;
        i = SkipSpace(t, i);
        // After an optional parameter name the list must close, so only single-parameter functions
        // are taken.
        if (i >= t.size() || t[i] != ')') continue;
        i = SkipSpace(t, i + 1);
        if (i >= t.size() || t[i] != '{') continue;  // a declaration, or a parameter of something else
        const size_t end = MatchBrace(t, i);
        if (end == std::string::npos) continue;
        // Definitions with the same name in several files, or repeated in one file, are all kept
        // in scan order.
        m_definitions[name].push_back(Definition{file, t.substr(i, end - i)});
    }
    // Every name-like string literal, for FileOfNative.
    for (size_t at = t.find('"'); at != std::string::npos;) {
        size_t end = 0;
        const std::string literal = LiteralText(t, at, &end);
        // Only non-empty literals under 64 characters made entirely of identifier characters are
        // recorded.
        if (!literal.empty() && literal.size() < 64 && std::all_of(literal.begin(), literal.end(), IsIdentifierChar))
            m_literalFiles[literal].insert(file);
        // Searching from the end of the literal keeps a quote inside the literal from starting
        // another one.
        at = t.find('"', end);
    }
    // Rows of the template binders: <"ScriptName", ...
    for (size_t at = t.find("<\""); at != std::string::npos; at = t.find("<\"", at + 1)) {
        size_t end = 0;
        // at + 1 is the opening quote that follows '<'.
        const std::string scriptName = LiteralText(t, at + 1, &end);
        if (scriptName.empty() || !std::all_of(scriptName.begin(), scriptName.end(), IsIdentifierChar)) continue;
        const size_t i = SkipSpace(t, end);
        // These rows record only the file; they name no native, so they never feed m_rows.
        if (i < t.size() && t[i] == ',') m_rowFiles[scriptName].insert(file);
    }
    // Function table rows: {"ScriptName", &native ...
    for (size_t at = t.find("{\""); at != std::string::npos; at = t.find("{\"", at + 1)) {
        size_t end = 0;
        const std::string scriptName = LiteralText(t, at + 1, &end);
        if (scriptName.empty() || !std::all_of(scriptName.begin(), scriptName.end(), IsIdentifierChar)) continue;
        size_t i = SkipSpace(t, end);
        if (i >= t.size() || t[i] != ',') continue;
        // The file is recorded even when no native can be read from the rest of the row.
        m_rowFiles[scriptName].insert(file);
        i = SkipSpace(t, i + 1);
        if (i < t.size() && t[i] == '&') i = SkipSpace(t, i + 1);
        const size_t start = i;
        int depth = 0;
        // The native may contain "::" and template brackets, and commas or spaces only inside
        // brackets. In "&InfoBind<FontInfo, 2>::SetRenderPass, ..." it stops at the comma after
        // SetRenderPass.
        while (i < t.size() && (IsIdentifierChar(t[i]) || t[i] == ':' || t[i] == '<' || t[i] == '>' ||
                                (depth > 0 && (t[i] == ',' || t[i] == ' ')))) {
            if (t[i] == '<') ++depth;
            if (t[i] == '>') --depth;
            ++i;
        }
        if (i == start) continue;
        // Reduced to the same key form as m_definitions.
        const std::string native = UnqualifiedName(t.substr(start, i - start));
        if (!native.empty()) {
            m_rows[scriptName].insert(native);
            m_fileRows[{file, scriptName}].insert(native);
        }
    }
}

bool SourceIndex::Details(const std::vector<const Definition*>& definitions, const std::string& scriptName,
                          NativeDetails& out) const {
    // Stays true while no definition has been processed; out is first written from the first
    // definition.
    bool first = true;
    for (const Definition* d : definitions) {
        NativeDetails details;
        details.file = d->file;
        const std::string& body = d->body;
        // The signature is the first literal in the body that reads as a call of scriptName; it
        // stays "" when none does.
        for (size_t at = body.find('"'); at != std::string::npos;) {
            size_t end = 0;
            const std::string literal = LiteralText(body, at, &end);
            if (IsSignatureOf(literal, scriptName)) {
                details.signature = Tidy(literal);
                break;
            }
            at = body.find('"', end);
        }
        details.checks = Checks(body);
        // The positions read besides the named checks.
        for (int position : Positions(body)) {
            const auto named = [&](const ArgumentCheck& c) { return c.index == position; };
            if (std::none_of(details.checks.begin(), details.checks.end(), named))
                details.positions.push_back(position);
        }
        if (first) {
            out = details;
            first = false;
            continue;
        }
        // Definitions that read the same way are one function to a reader.
        auto same = [](const NativeDetails& a, const NativeDetails& b) {
            // Definitions are compared by signature, checks and positions; the file is not part of
            // the comparison.
            if (a.signature != b.signature || a.checks.size() != b.checks.size() || a.positions != b.positions)
                return false;
            for (size_t i = 0; i < a.checks.size(); ++i)
                if (a.checks[i].index != b.checks[i].index || a.checks[i].name != b.checks[i].name ||
                    a.checks[i].kind != b.checks[i].kind)
                    return false;
            return true;
        };
        // On disagreement out already holds the earlier definitions' details, but the result is
        // false.
        if (!same(out, details)) return false;
        // Agreeing definitions from different files give an empty file.
        if (details.file != out.file) out.file.clear();
    }
    // False for an empty list, or when nothing at all was found in the bodies.
    return !first && (!out.signature.empty() || !out.checks.empty() || !out.positions.empty());
}

bool SourceIndex::FindByNative(const std::string& nativeName, const std::string& scriptName,
                               const std::string& preferredFile, NativeDetails& out) const {
    const auto it = m_definitions.find(UnqualifiedName(nativeName));
    if (it == m_definitions.end()) return false;
    std::vector<const Definition*> definitions;
    for (const Definition& d : it->second)
        if (!preferredFile.empty() && EndsWith(preferredFile, d.file)) definitions.push_back(&d);
    // With no preferred match, all definitions of the name must agree.
    if (definitions.empty())
        for (const Definition& d : it->second) definitions.push_back(&d);
    return Details(definitions, scriptName, out);
}

bool SourceIndex::FindByScriptName(const std::string& scriptName, NativeDetails& out) const {
    const auto rows = m_rows.find(scriptName);
    if (rows == m_rows.end()) return false;
    std::vector<const Definition*> definitions;
    // Collects the natives of every row with this script name, across all files.
    for (const std::string& native : rows->second) {
        const auto it = m_definitions.find(native);
        // A row whose native is not a plain definition (a template made
        // elsewhere, a lambda) could be the one registered: say nothing.
        if (it == m_definitions.end()) return false;
        for (const Definition& d : it->second) definitions.push_back(&d);
    }
    return Details(definitions, scriptName, out);
}

std::string SourceIndex::FileOfNative(const std::string& nativeName, const std::string& scriptName) const {
    const auto definitions = m_definitions.find(UnqualifiedName(nativeName));
    const auto literals = m_literalFiles.find(scriptName);
    // The result is the intersection of the files that define the native and the files that quote
    // scriptName.
    if (definitions == m_definitions.end() || literals == m_literalFiles.end()) return "";
    std::set<std::string> files;
    for (const Definition& d : definitions->second)
        if (literals->second.count(d.file)) files.insert(d.file);
    return files.size() == 1 ? *files.begin() : "";
}

bool SourceIndex::FindByScriptNameIn(const std::string& file, const std::string& scriptName,
                                     NativeDetails& out) const {
    const auto rows = m_fileRows.find({file, scriptName});
    if (rows == m_fileRows.end()) return false;
    std::vector<const Definition*> definitions;
    for (const std::string& native : rows->second) {
        const auto it = m_definitions.find(native);
        // Any row native without a definition anywhere makes the lookup fail, as in
        // FindByScriptName.
        if (it == m_definitions.end()) return false;
        for (const Definition& d : it->second)
            if (d.file == file) definitions.push_back(&d);
    }
    // Natives defined only in other files leave the list empty, and the lookup fails.
    return !definitions.empty() && Details(definitions, scriptName, out);
}

bool SourceIndex::Defines(const std::string& file, const std::string& nativeName) const {
    const auto it = m_definitions.find(UnqualifiedName(nativeName));
    if (it == m_definitions.end()) return false;
    return std::any_of(it->second.begin(), it->second.end(), [&](const Definition& d) { return d.file == file; });
}

std::string SourceIndex::FileOfRow(const std::string& scriptName) const {
    const auto it = m_rowFiles.find(scriptName);
    // Counts both row forms, <"Name", and {"Name",.
    return it != m_rowFiles.end() && it->second.size() == 1 ? *it->second.begin() : std::string();
}

}  // namespace gmref
