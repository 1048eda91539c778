#include "lib/varrow_misc/stb_image_reader.h"

#include <stb/stb_image.h>

#include <cstring>

int StbImageReader::Load(const char* path) {
    FileBuffer file;
    file.SetBinary();
    if (file.Load(path) != 0 || file.Size() > 0x7FFFFFFFu) return -1;
    int w = 0, h = 0, channels = 0;
    stbi_uc* decoded = stbi_load_from_memory(file.Data(), static_cast<int>(file.Size()), &w, &h, &channels, 4);
    if (!decoded) return -1;
    const u64 rowBytes = u64(w) * 4;
    const bool ok = w > 0 && h > 0 && rowBytes * u64(h) <= 0xFFFFFFFFull && rgba.Resize(static_cast<u32>(rowBytes * h));
    if (ok) {
        for (int y = 0; y < h; ++y)
            std::memcpy(rgba.Data() + rowBytes * y, decoded + rowBytes * (h - 1 - y), rowBytes);
        width = w;
        height = h;
    }
    stbi_image_free(decoded);
    return ok ? 0 : -1;
}
