// Typed configuration variables in a tree of named namespaces.
#pragma once
#include <map>
#include <memory>
#include <string>

#include "engine/core/engine_system.h"
#include "engine/core/types.h"

namespace orm {

class ConfigNamespace_c;

enum ConfigVarType_e : i32 {
    kConfigString = 0,
    kConfigBool = 1,
    kConfigInt = 2,
    kConfigUInt = 3,
    kConfigFloat = 4,
};

union ConfigValue_u {
    i32 i;
    u32 u;
    f32 f;
};

class ConfigVar_c {
public:
    ConfigNamespace_c* ns = nullptr;
    std::string name;
    i32 type = kConfigInt;
    ConfigValue_u value{0};
    std::string text;
    ConfigValue_u rangeMin{0};
    ConfigValue_u rangeMax{0};
    ConfigValue_u step{1};  // int for int and uint variables, float for float ones
    std::string description;
    std::string format;       // printf-style display format; empty for the default
    std::string displayText;  // when not empty, shown instead of the value
    f32 scale = 1.0f;
    bool visible = false;
    bool editable = false;
    bool hasRange = false;
    bool floatFormat = false;  // the format takes a floating-point argument

    void SetString(const std::string& s) {
        type = kConfigString;
        text = s;
    }
    void SetBool(bool b) {
        type = kConfigBool;
        value.i = b ? 1 : 0;
    }
    void SetInt(i32 v) {
        type = kConfigInt;
        value.i = v;
    }
    void SetUInt(u32 v) {
        type = kConfigUInt;
        value.u = v;
    }
    void SetFloat(f32 v) {
        type = kConfigFloat;
        value.f = v;
    }
    void SetIntRange(i32 min, i32 max);
    void SetUIntRange(u32 min, u32 max);
    void SetFloatRange(f32 min, f32 max);

    // Stores the display format. The float-format flag follows the format's one
    // conversion: set for a floating-point one, cleared otherwise.
    void SetFormat(const std::string& text);

    // The display form: the display text when set, else the value through the
    // format (or the default form for the type).
    void ToString(std::string& out) const;
    std::string ToString() const {
        std::string s;
        ToString(s);
        return s;
    }
};

// What a display format asks for: exactly one conversion, and of which kind.
enum ConfigFormatKind_e : i32 {
    kFormatInvalid = 0,  // none, more than one, %n, '*', a length we do not pass, or too wide
    kFormatInt,          // d i u o x X c
    kFormatFloat,        // f F e E g G a A
    kFormatString,       // s
};
// Classifies a printf-style format. Only formats whose single conversion matches
// the argument the caller passes are ever handed to printf.
ConfigFormatKind_e ClassifyConfigFormat(const char* format);

class ConfigNamespace_c {
public:
    ConfigNamespace_c* parent = nullptr;
    std::string name;
    // Keyed by the FNV-1 hash of the name: two names with one hash are one entry.
    std::map<u32, std::unique_ptr<ConfigNamespace_c>> children;
    std::map<u32, std::unique_ptr<ConfigVar_c>> variables;
};

class ConfigSystem_c : public TEngineSystem_c<ConfigSystem_c> {
public:
    ConfigSystem_c();
    ~ConfigSystem_c() override;
    void Shutdown() override;

    ConfigVar_c* FindVar(const std::string& name, const std::string& nsPath);
    ConfigVar_c* CreateVar(const std::string& name, const std::string& nsPath);
    ConfigVar_c* SetStringVar(const std::string& name, const std::string& nsPath, const std::string& text,
                              bool visible, bool editable);
    void DeleteVar(ConfigVar_c* var);

    ConfigNamespace_c* GetRoot() { return m_root.get(); }

private:
    ConfigNamespace_c* WalkPath(const std::string& nsPath, bool create);
    std::unique_ptr<ConfigNamespace_c> m_root;
};

// Constructs the configuration system, registers it (no per-frame update) and
// creates "Config"/"ShowAllVars".
ConfigSystem_c* CreateConfigSystem();
ConfigSystem_c* GetConfigSystem();

u32 ConfigNameHash(const std::string& name);

}  // namespace orm
