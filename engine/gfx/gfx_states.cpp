/*
 * Builds a texture binding that uses one address mode on all three axes and one filter for
 * magnification, minification and mips.
 */
#include "engine/gfx/gfx_states.h"

#include "engine/gfx/texture.h"

namespace orm {

TextureBinding_s::TextureBinding_s(Texture_c* tex, u32 addressMode, u32 filter)
    : texture(tex),
      addressU(addressMode),
      addressV(addressMode),
      addressW(addressMode),
      magFilter(filter),
      minFilter(filter),
      mipFilter(filter) {}

}  // namespace orm
