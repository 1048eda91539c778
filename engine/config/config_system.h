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

class ConfigVar_c {
public:
    ConfigNamespace_c* ns = nullptr;
    std::string name;
    i32 type = kConfigInt;
    union {
        i32 i;
        u32 u;
        f32 f;
    } value{0};
    std::string text;
    union {
        i32 i;
        u32 u;
        f32 f;
    } rangeMin{0}, rangeMax{0}, step{1};
    std::string description;
    std::string format;
    std::string displayText;
    f32 scale = 1.0f;
    bool visible = false;
    bool editable = false;
    bool hasRange = false;
    bool floatFormat = false;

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
};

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
