// The "Texture" script type and the texture functions of K, and the texture
// loading they use: image files combined by their file-name suffixes, or a
// texture file through the device.
#pragma once
#include <string>

#include "lib/tyx/texture_object.h"
#include "lib/tyx/vram_manager.h"

class gmMachine;
class Image;

namespace tyx {

using TextureHandle = common::StrongHandle<Texture2DObject>;

// Path rules: ".tga" is one image, ".dds"/".gtf" a device texture (crunch first);
// any other path is a base name tried as "_alpha.jpg" (with "_color.jpg"),
// "_noalpha.jpg", ".tga", then ".dds". Null when nothing loads.
TextureHandle LoadTexture2D(VramManagerHandle vram, const char* path, bool mipmap, f32 bias, bool tiled);
// Channels whose mask value is above 0 from "_r.jpg", "_g.jpg", "_b.jpg", "_a.jpg".
TextureHandle LoadMaskedTexture2D(VramManagerHandle vram, const char* path, bool mipmap, f32 bias, bool tiled,
                                  const f32 mask[4]);
// A render texture of pixel format 21: clamp, linear.
TextureHandle CreateRenderTexture2D(VramManagerHandle vram, bool dynamic, i32 width, i32 height, bool readable);

// An image of any kind as blue, green, red, alpha bytes (the order of pixel
// format 21), top row first. False for an empty image.
bool ImageToTexelsBgra(const Image& image, std::string* out);

}  // namespace tyx

void RegisterTextureScriptLib(gmMachine* machine);
