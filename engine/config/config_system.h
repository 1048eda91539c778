// Typed configuration variables in a tree of named namespaces.
#pragma once
#include "engine/core/engine_system.h"
#include "engine/core/hash_map.h"
#include "engine/core/string.h"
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
    String_c name;
    i32 type = kConfigInt;
    ConfigValue_u value{0};
    String_c text;
    ConfigValue_u rangeMin{0};
    ConfigValue_u rangeMax{0};
    ConfigValue_u step{1};  // int for int and uint variables, float for float ones
    String_c description;
    String_c format;       // printf-style display format; empty for the default
    String_c displayText;  // when not empty, shown instead of the value
    f32 scale = 1.0f;
    bool visible = false;
    bool editable = false;
    bool hasRange = false;
    bool floatFormat = false;  // the format takes a floating-point argument

    void SetString(const char* s) {
        type = kConfigString;
        text = s ? s : "";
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
    void SetFormat(const char* text);

    // The display form: the display text when set, else the value through the
    // format (or the default form for the type).
    void ToString(String_c& out) const;
    String_c ToString() const {
        String_c s;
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
    ConfigNamespace_c() = default;
    ~ConfigNamespace_c() { Clear(); }
    ConfigNamespace_c(const ConfigNamespace_c&) = delete;
    ConfigNamespace_c& operator=(const ConfigNamespace_c&) = delete;
    // Deletes every child namespace and variable.
    void Clear();

    ConfigNamespace_c* parent = nullptr;
    String_c name;
    // Keyed by the FNV-1 hash of the name: two names with one hash are one
    // entry. Both own what they point to.
    HashMap<u32, ConfigNamespace_c*, HashMapSeededKeyTraits> children;
    HashMap<u32, ConfigVar_c*, HashMapSeededKeyTraits> variables;
};

class ConfigSystem_c : public TEngineSystem_c<ConfigSystem_c> {
public:
    ConfigSystem_c();
    ~ConfigSystem_c() override;
    void Shutdown() override;

    // The namespace path is split at '/' (runs count as one); empty is the root.
    ConfigVar_c* FindVar(const char* name, const char* nsPath);
    ConfigVar_c* CreateVar(const char* name, const char* nsPath);
    // The namespace at nsPath below from (the root when null), made with every
    // missing namespace on the way, and a variable made in a namespace found so:
    // a reader that declares many variables walks each path once.
    ConfigNamespace_c* CreateNamespace(const char* nsPath, ConfigNamespace_c* from = nullptr);
    ConfigVar_c* CreateVarIn(const char* name, ConfigNamespace_c* ns);
    ConfigVar_c* SetStringVar(const char* name, const char* nsPath, const char* text, bool visible,
                              bool editable);
    void DeleteVar(ConfigVar_c* var);

    ConfigNamespace_c* GetRoot() { return &m_root; }

private:
    ConfigNamespace_c* WalkPath(ConfigNamespace_c* from, const char* nsPath, bool create);
    ConfigNamespace_c m_root;
};

// Constructs the configuration system, registers it (no per-frame update) and
// creates "Config"/"ShowAllVars".
ConfigSystem_c* CreateConfigSystem();
ConfigSystem_c* GetConfigSystem();

u32 ConfigNameHash(const char* name);

}  // namespace orm
