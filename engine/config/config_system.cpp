#include "engine/config/config_system.h"

#include <cstdio>
#include <cstring>

#include "engine/core/fnv.h"

namespace orm {

u32 ConfigNameHash(const std::string& name) { return Fnv1Hash(name.data(), static_cast<u32>(name.size())); }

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
        if (value > kMaxFormatField) return false;
        ++p;
    }
    return true;
}

// kFormatInvalid also stands for "no conversion" inside the parser; the caller
// tells the two apart by the count.
ConfigFormatKind_e ReadConversion(const char*& p) {
    while (IsFlag(*p)) ++p;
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
        if (*p == '%') {
            ++p;
            continue;
        }
        ConfigFormatKind_e k = ReadConversion(p);
        if (k == kFormatInvalid || ++conversions > 1) return Parsed::kInvalid;
        *kind = k;
    }
    return conversions == 0 ? Parsed::kLiteral : Parsed::kOne;
}

#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
template <typename T>
void FormatInto(std::string& out, const char* format, T arg) {
    char small[256];
    int n = std::snprintf(small, sizeof small, format, arg);
    if (n < 0) {
        out.clear();
        return;
    }
    if (n < static_cast<int>(sizeof small)) {
        out.assign(small, static_cast<size_t>(n));
        return;
    }
    out.assign(static_cast<size_t>(n) + 1, '\0');
    std::snprintf(out.data(), out.size(), format, arg);
    out.resize(static_cast<size_t>(n));
}
#pragma GCC diagnostic pop

}  // namespace

ConfigFormatKind_e ClassifyConfigFormat(const char* format) {
    if (!format) return kFormatInvalid;
    ConfigFormatKind_e kind;
    return ParseFormat(format, &kind) == Parsed::kOne ? kind : kFormatInvalid;
}

void ConfigVar_c::SetFormat(const std::string& newFormat) {
    floatFormat = ClassifyConfigFormat(newFormat.c_str()) == kFormatFloat;
    format = newFormat;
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

void ConfigVar_c::ToString(std::string& out) const {
    if (!displayText.empty()) {
        out = displayText;
        return;
    }
    // A format is used only when its one conversion takes what we pass; anything
    // else (a format from a file with two conversions, a %n, a mismatched type)
    // shows the default form instead.
    ConfigFormatKind_e kind = kFormatInvalid;
    Parsed parsed = format.empty() ? Parsed::kInvalid : ParseFormat(format.c_str(), &kind);
    const double scaled = static_cast<double>(scale) * static_cast<double>(value.f);
    if (parsed == Parsed::kLiteral) {
        FormatInto(out, format.c_str(), 0);
        return;
    }
    switch (type) {
        case kConfigString:
            if (parsed == Parsed::kOne && kind == kFormatString)
                FormatInto(out, format.c_str(), text.c_str());
            else
                out = text;
            return;
        case kConfigFloat:
            FormatInto(out, parsed == Parsed::kOne && kind == kFormatFloat ? format.c_str() : "%.3f", scaled);
            return;
        default:
            break;
    }
    if (parsed == Parsed::kOne && kind == kFormatFloat) {
        FormatInto(out, format.c_str(), static_cast<double>(value.i) * static_cast<double>(scale));
    } else if (parsed == Parsed::kOne && kind == kFormatInt) {
        FormatInto(out, format.c_str(), value.i);
    } else if (type == kConfigBool) {
        out = value.i ? "Yes" : "No";
    } else {
        FormatInto(out, "%d", value.i);
    }
}

// ---------------------------------------------------------------------------
// The namespace tree

ConfigSystem_c::ConfigSystem_c() : m_root(std::make_unique<ConfigNamespace_c>()) { m_root->name = "+Root"; }

ConfigSystem_c::~ConfigSystem_c() = default;

void ConfigSystem_c::Shutdown() {
    m_root->children.clear();
    m_root->variables.clear();
}

ConfigNamespace_c* ConfigSystem_c::WalkPath(const std::string& nsPath, bool create) {
    ConfigNamespace_c* ns = m_root.get();
    size_t pos = 0;
    while (pos <= nsPath.size()) {
        size_t end = nsPath.find('/', pos);
        if (end == std::string::npos) end = nsPath.size();
        if (end > pos) {
            const std::string part = nsPath.substr(pos, end - pos);
            const u32 key = ConfigNameHash(part);
            auto it = ns->children.find(key);
            if (it == ns->children.end()) {
                if (!create) return nullptr;
                auto child = std::make_unique<ConfigNamespace_c>();
                child->parent = ns;
                child->name = part;
                it = ns->children.emplace(key, std::move(child)).first;
            }
            ns = it->second.get();
        }
        pos = end + 1;
    }
    return ns;
}

ConfigVar_c* ConfigSystem_c::FindVar(const std::string& name, const std::string& nsPath) {
    ConfigNamespace_c* ns = WalkPath(nsPath, false);
    if (!ns) return nullptr;
    auto it = ns->variables.find(ConfigNameHash(name));
    return it == ns->variables.end() ? nullptr : it->second.get();
}

ConfigVar_c* ConfigSystem_c::CreateVar(const std::string& name, const std::string& nsPath) {
    ConfigNamespace_c* ns = WalkPath(nsPath, true);
    auto& slot = ns->variables[ConfigNameHash(name)];
    if (!slot) {
        slot = std::make_unique<ConfigVar_c>();
        slot->ns = ns;
        slot->name = name;
    }
    return slot.get();
}

ConfigVar_c* ConfigSystem_c::SetStringVar(const std::string& name, const std::string& nsPath,
                                          const std::string& text, bool visible, bool editable) {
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
    auto& vars = var->ns->variables;
    for (auto it = vars.begin(); it != vars.end(); ++it) {
        if (it->second.get() == var) {
            vars.erase(it);
            return;
        }
    }
}

ConfigSystem_c* CreateConfigSystem() {
    auto* system = new ConfigSystem_c();
    system->Register(false);
    ConfigVar_c* show = system->CreateVar("ShowAllVars", "Config");
    show->SetBool(false);
    show->visible = true;
    show->editable = false;
    return system;
}

ConfigSystem_c* GetConfigSystem() { return ConfigSystem_c::GetInstance(); }

}  // namespace orm
