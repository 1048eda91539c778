// The device's texture object as the device layer sees it: a named resource
// with a surface part that can be made a render target.
#pragma once
#include "engine/core/resource.h"
#include "engine/gfx/gfx_resource.h"
#include "engine/gfx/surface.h"

namespace orm {

class Texture_c : public Resource_c, public Surface_c {
public:
    // A render target of the given size and format; false when the back end
    // cannot make one.
    virtual bool CreateRenderTarget(u32 width, u32 height, u32 format, u32 images, u32 usage) = 0;
};

}  // namespace orm
