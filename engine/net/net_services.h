// Online services: the store client's back end when it runs, else the LAN one.
// Both are per-frame engine systems. Until a back end exists, the base runs as
// an offline service that does nothing each frame.
#pragma once
#include "engine/core/engine_system.h"

namespace orm {

class NetServices_c : public TEngineSystem_c<NetServices_c> {
public:
    // Registers the services per-frame; a back end that cannot start returns false.
    virtual bool Init();
    void Update(float frameTime) override { (void)frameTime; }
};

// Creates and starts the net services; null when no back end could start.
NetServices_c* CreateNetServices();

}  // namespace orm
