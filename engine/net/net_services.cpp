#include "engine/net/net_services.h"

namespace orm {

bool NetServices_c::Init() {
    Register(true);
    return true;
}

NetServices_c* CreateNetServices() {
    auto* services = new NetServices_c();
    if (!services->Init()) {
        delete services;
        return nullptr;
    }
    return services;
}

}  // namespace orm
