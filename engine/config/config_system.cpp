#include "engine/config/config_system.h"

namespace orm {

u32 ConfigNameHash(const std::string& name) {
    u32 h = 0x811C9DC5u;
    for (unsigned char c : name) {
        h *= 16777619u;
        h ^= c;
    }
    return h;
}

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
