/*
 * Turns configuration variables into display text through printf-style formats, and keeps the
 * variables in a tree of namespaces. ParseFormat scans a format for conversions, and ToString
 * hands a format to snprintf only when it has exactly one conversion whose kind matches the
 * argument passed; otherwise it prints a default form for the type. WalkPath splits a '/' path
 * into parts and finds, or creates, each child namespace keyed by the hash of that part. FindVar,
 * CreateVar, CreateVarIn and DeleteVar all build on that walk. Each namespace deletes its children
 * and variables in Clear, so DeleteVar erases the map entry before it deletes the variable.
 */
#include "engine/config/config_system.h"

#include <cstdio>
#include <cstring>
#include <string>

#include "engine/core/fnv.h"

namespace orm {

u32 ConfigNameHash(const char* name) { return Fnv1HashString(name); }

// ---------------------------------------------------------------------------
// Display formats

namespace {

constexpr int kMaxFormatField = 128;  // largest width or precision we print

bool IsFlag(char c) { return c == '-' || c == '+' || c == ' ' || c == '#' || c == '0' || c == '\''; }

// Reads a run of digits; false when it is larger than we are willing to print.
bool ReadField(const char*& p) {
    int value = 0;
    while (*p >= '0' && *p <= '9') {
        value = value * 10 + (*p - '0');
        // The limit is checked after every digit, so the value cannot overflow: for "129" the
        // check fails at the third digit.
        if (value > kMaxFormatField) return false;
        ++p;
    }
    return true;
}

// kFormatInvalid also stands for "no conversion" inside the parser; the caller
// tells the two apart by the count.
ConfigFormatKind_e ReadConversion(const char*& p) {
    while (IsFlag(*p)) ++p;
    // A width comes before '.' and a precision after it. For "%-08.3f" the flags "-0" are skipped,
    // then width 8, precision 3 and 'f' give kFormatFloat.
    if (!ReadField(p)) return kFormatInvalid;
    if (*p == '.') {
        ++p;
        if (!ReadField(p)) return kFormatInvalid;
    }
    const bool longFlag = *p == 'l';
    if (longFlag) ++p;
    switch (*p) {
        case 'd': case 'i': case 'u': case 'o': case 'x': case 'X':
            if (longFlag) return kFormatInvalid;  // would read a 64-bit argument
            ++p;
            return kFormatInt;
        case 'f': case 'F': case 'e': case 'E': case 'g': case 'G': case 'a': case 'A':
            ++p;  // "%lf" is the same as "%f"
            return kFormatFloat;
        case 's':
            if (longFlag) return kFormatInvalid;  // wide text
            ++p;
            return kFormatString;
        default:
            return kFormatInvalid;  // %n, %p, %c, '*', positional '$', other lengths
    }
}

// kLiteral means no conversion at all ("%%" does not count), and kOne means exactly one valid
// conversion.
enum class Parsed { kInvalid, kLiteral, kOne };

Parsed ParseFormat(const char* format, ConfigFormatKind_e* kind) {
    int conversions = 0;
    *kind = kFormatInvalid;
    for (const char* p = format; *p;) {
        if (*p != '%') {
            ++p;
            continue;
        }
        ++p;
        // "%%" prints a plain percent sign and takes no argument.
        if (*p == '%') {
            ++p;
            continue;
        }
        // A '%' at the very end leaves p on the NUL, and ReadConversion returns kFormatInvalid
        // there, so "50%" is refused.
        ConfigFormatKind_e k = ReadConversion(p);
        // A second conversion refuses the format even when both are valid: "%d/%d" is kInvalid
        // when the parser reaches the second one.
        if (k == kFormatInvalid || ++conversions > 1) return Parsed::kInvalid;
        *kind = k;
    }
    return conversions == 0 ? Parsed::kLiteral : Parsed::kOne;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
void FormatInto(String_c& out, const char* format, T arg) {
    char small[256];
    // snprintf returns the full length it needed. When the output does not fit in 256 bytes, the
    // text is formatted again into a buffer of that length plus one: a 300-character result gets a
    // buffer of 301 bytes. A length of zero or less clears the output.
    int n = std::snprintf(small, sizeof small, format, arg);
    if (n <= 0) {
        out.Clear();
        return;
    }
    if (n < static_cast<int>(sizeof small)) {
        out.Assign(small, n);
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(big.data(), big.size(), format, arg);
    out.Assign(big.data(), n);
}
#pragma GCC diagnostic pop

}  // namespace

ConfigFormatKind_e ClassifyConfigFormat(const char* format) {
    if (!format) return kFormatInvalid;
    ConfigFormatKind_e kind;
    // A literal format with no conversion is classified invalid here, although ToString still
    // prints it.
    return ParseFormat(format, &kind) == Parsed::kOne ? kind : kFormatInvalid;
}

void ConfigVar_c::SetFormat(const char* newFormat) {
    // A null format, or one that is not a single float conversion, clears the flag.
    floatFormat = ClassifyConfigFormat(newFormat) == kFormatFloat;
    format = newFormat ? newFormat : "";
}

void ConfigVar_c::SetIntRange(i32 min, i32 max) {
    type = kConfigInt;
    rangeMin.i = min;
    rangeMax.i = max;
    hasRange = true;
}

void ConfigVar_c::SetUIntRange(u32 min, u32 max) {
    type = kConfigUInt;
    rangeMin.u = min;
    rangeMax.u = max;
    hasRange = true;
}

void ConfigVar_c::SetFloatRange(f32 min, f32 max) {
    type = kConfigFloat;
    rangeMin.f = min;
    rangeMax.f = max;
    hasRange = true;
}

void ConfigVar_c::ToString(String_c& out) const {
    if (!displayText.IsEmpty()) {
        out = displayText;
        return;
    }
    // A format is used only when its one conversion takes what we pass; anything
    // else (a format from a file with two conversions, a %n, a mismatched type)
    // shows the default form instead.
    ConfigFormatKind_e kind = kFormatInvalid;
    // An empty format counts as invalid, which selects the default forms below.
    Parsed parsed = format.IsEmpty() ? Parsed::kInvalid : ParseFormat(format.CStr(), &kind);
    // The float value is computed for every type, but only the float paths use it.
    const double scaled = static_cast<double>(scale) * static_cast<double>(value.f);
    if (parsed == Parsed::kLiteral) {
        // A format with no conversion prints as itself whatever the type is; the argument 0 is
        // never read.
        FormatInto(out, format.CStr(), 0);
        return;
    }
    switch (type) {
        case kConfigString:
            if (parsed == Parsed::kOne && kind == kFormatString)
                FormatInto(out, format.CStr(), text.CStr());
            else
                out = text;
            return;
        case kConfigFloat:
            // The default for floats is three decimals of the scaled value: a value of 0.5 with
            // scale 100 shows "50.000".
            FormatInto(out, parsed == Parsed::kOne && kind == kFormatFloat ? format.CStr() : "%.3f", scaled);
            return;
        default:
            break;
    }
    // An integer variable with a float format is scaled first: value 3, scale 0.5 and "%.1f" give
    // "1.5".
    if (parsed == Parsed::kOne && kind == kFormatFloat) {
        FormatInto(out, format.CStr(), static_cast<double>(value.i) * static_cast<double>(scale));
    } else if (parsed == Parsed::kOne && kind == kFormatInt) {
        FormatInto(out, format.CStr(), value.i);
    } else if (type == kConfigBool) {
        out = value.i ? "Yes" : "No";
    } else {
        FormatInto(out, "%d", value.i);
    }
}

// ---------------------------------------------------------------------------
// The namespace tree

void ConfigNamespace_c::Clear() {
    // Deleting a child runs its destructor, which calls Clear, so the whole subtree is freed.
    for (auto& entry : children) delete entry.Value();
    for (auto& entry : variables) delete entry.Value();
    children.Clear();
    variables.Clear();
}

ConfigSystem_c::ConfigSystem_c() { m_root.name = "+Root"; }

ConfigSystem_c::~ConfigSystem_c() = default;

// Only the contents are freed; the root itself stays and can be filled again.
void ConfigSystem_c::Shutdown() { m_root.Clear(); }

ConfigNamespace_c* ConfigSystem_c::WalkPath(ConfigNamespace_c* from, const char* nsPath, bool create) {
    ConfigNamespace_c* ns = from;
    const char* p = nsPath ? nsPath : "";
    while (*p) {
        const char* end = std::strchr(p, '/');
        if (!end) end = p + std::strlen(p);
        // An empty part is skipped, so "/a//b/" walks the same namespaces as "a/b".
        if (end > p) {
            const String_c part(p, static_cast<int>(end - p));
            const u32 key = ConfigNameHash(part.CStr());
            ConfigNamespace_c** found = ns->children.Find(key);
            if (!found) {
                // In lookup mode a missing part ends the walk with null, and nothing is created.
                if (!create) return nullptr;
                auto* child = new ConfigNamespace_c();
                child->parent = ns;
                child->name = part;
                // The pointer to the value stored in the map is taken so that the code after this
                // branch treats a new child the same as a found one.
                found = &ns->children.Insert(key, child).entry->Value();
            }
            ns = *found;
        }
        // The walk stops at the NUL; otherwise it steps past the '/'.
        p = *end ? end + 1 : end;
    }
    return ns;
}

ConfigNamespace_c* ConfigSystem_c::CreateNamespace(const char* nsPath, ConfigNamespace_c* from) {
    return WalkPath(from ? from : &m_root, nsPath, true);
}

ConfigVar_c* ConfigSystem_c::FindVar(const char* name, const char* nsPath) {
    ConfigNamespace_c* ns = WalkPath(&m_root, nsPath, false);
    if (!ns) return nullptr;
    ConfigVar_c** found = ns->variables.Find(ConfigNameHash(name));
    return found ? *found : nullptr;
}

ConfigVar_c* ConfigSystem_c::CreateVar(const char* name, const char* nsPath) {
    return CreateVarIn(name, WalkPath(&m_root, nsPath, true));
}

ConfigVar_c* ConfigSystem_c::CreateVarIn(const char* name, ConfigNamespace_c* ns) {
    // The subscript inserts a null slot when the key is missing. An existing variable is returned
    // unchanged, with its type and value kept.
    ConfigVar_c*& slot = ns->variables[ConfigNameHash(name)];
    if (!slot) {
        slot = new ConfigVar_c();
        slot->ns = ns;
        slot->name = name ? name : "";
    }
    return slot;
}

ConfigVar_c* ConfigSystem_c::SetStringVar(const char* name, const char* nsPath, const char* text, bool visible,
                                          bool editable) {
    // A variable that already exists keeps its text; only its visible and editable flags are
    // overwritten.
    ConfigVar_c* var = FindVar(name, nsPath);
    if (!var) {
        var = CreateVar(name, nsPath);
        var->SetString(text);
    }
    var->visible = visible;
    var->editable = editable;
    return var;
}

void ConfigSystem_c::DeleteVar(ConfigVar_c* var) {
    if (!var || !var->ns) return;
    // Found by its key: a walk over the map for every deletion would make a
    // file of many removed variables quadratic.
    auto* keyed = var->ns->variables.FindEntry(ConfigNameHash(var->name.CStr()));
    if (keyed && keyed->Value() == var) {
        var->ns->variables.EraseEntry(keyed);
        delete var;
        return;
    }
    // This scan runs only when the key taken from the variable's current name does not lead back
    // to the variable itself.
    for (auto& entry : var->ns->variables) {
        if (entry.Value() == var) {
            var->ns->variables.EraseEntry(&entry);
            delete var;
            return;
        }
    }
}

ConfigSystem_c* CreateConfigSystem() {
    auto* system = new ConfigSystem_c();
    system->Register(false);
    ConfigVar_c* show = system->CreateVar("ShowAllVars", "Config");
    show->SetBool(false);
    // The variable is shown but cannot be edited.
    show->visible = true;
    show->editable = false;
    return system;
}

ConfigSystem_c* GetConfigSystem() { return ConfigSystem_c::GetInstance(); }

}  // namespace orm
