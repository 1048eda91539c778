/*
 * Builds a TGA picture in memory and saves it through FileBuffer: an 18-byte header, the pixels
 * converted to the chosen depth, then a 26-byte TGA 2.0 footer. With gzip the finished buffer is
 * compressed into a second FileBuffer and saved under the name plus ".gz". Any refusal before
 * saving fills the failure record with the name as given, while a compression failure names the
 * ".gz" file.
 */
#include "lib/varrow_misc/save_tga.h"

#include <zlib.h>

#include <cstring>
#include <string>

#include "engine/file/file_system.h"
#include "lib/varrow_misc/file_buffer.h"

namespace {

constexpr u32 kHeaderSize = 18;
constexpr u32 kFooterSize = 26;
constexpr char kSignature[18] = {'T', 'R', 'U', 'E', 'V', 'I', 'S', 'I', 'O', 'N', '-', 'X', 'F', 'I', 'L', 'E', '.', 0};

// The bytes as one gzip member at the best compression.
bool Gzip(const u8* data, u32 size, FileBytes& out) {
    z_stream z{};
    // A window-bits value of 15 + 16 makes zlib write a gzip wrapper rather than a zlib one; level
    // 9 is the best compression.
    if (deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    const uLong bound = deflateBound(&z, size);
    // deflateBound is the worst-case output size, so a single deflate call with Z_FINISH can
    // finish the stream; the bound must also fit FileBytes' 32-bit size.
    bool ok = bound <= 0xFFFFFFFFul && out.Resize(static_cast<u32>(bound));
    if (ok) {
        z.next_in = const_cast<Bytef*>(data);
        z.avail_in = size;
        z.next_out = out.Data();
        z.avail_out = static_cast<uInt>(bound);
        // Shrinks the buffer to the bytes actually produced.
        ok = deflate(&z, Z_FINISH) == Z_STREAM_END && out.Resize(static_cast<u32>(z.total_out));
    }
    // deflateEnd runs even when an earlier step failed, so the zlib state is always released.
    return deflateEnd(&z) == Z_OK && ok;
}

}  // namespace

bool SaveTga(const char* name, i32 width, i32 height, const u8* pixels, u32 bits, bool gzip, bool alphaAsGrey,
             bool topFirst, orm::WriteFailure_s* failure) {
    // What fails before the file is opened is said with the name as given.
    auto refuse = [&](const char* reason) {
        if (failure) *failure = {name ? name : "", reason};
        return false;
    };
    if (bits != 16 && bits != 24 && bits != 32) return refuse("a TGA picture of that depth is not written");
    if (!name || !*name) return refuse("the file has no name");
    if (!pixels || width <= 0 || height <= 0 || width > 0xFFFF || height > 0xFFFF)
        return refuse("a TGA picture of that size is not written");
    // 64-bit arithmetic: 65535 x 65535 pixels at 4 bytes is about 17 GB, which the check below
    // refuses; 1920 x 1080 at 32 bits gives 8294400 + 44 bytes and passes.
    const u64 count = u64(width) * u64(height);
    const u64 total = kHeaderSize + count * (bits / 8) + kFooterSize;
    if (total > 0xFFFFFFFFull) return refuse("a TGA picture of that size is not written");

    FileBuffer file;
    file.SetBinary();
    FileBytes& bytes = file.Bytes();
    if (!bytes.Resize(static_cast<u32>(total))) return refuse("there is no memory for the picture");
    u8* p = bytes.Data();
    std::memset(p, 0, kHeaderSize);
    p[2] = 2;  // uncompressed true colour
    // The header's width and height are little-endian 16-bit fields.
    p[12] = static_cast<u8>(width);
    p[13] = static_cast<u8>(width >> 8);
    p[14] = static_cast<u8>(height);
    p[15] = static_cast<u8>(height >> 8);
    p[16] = static_cast<u8>(bits);
    p[17] = topFirst ? 0x20 : 0;  // top-left or bottom-left origin
    u8* out = p + kHeaderSize;
    if (bits == 16) {
        std::memcpy(out, pixels, count * 2);
        out += count * 2;
    } else {
        // The source pixels are always 4 bytes each, even for 24 bits, where the alpha byte is
        // dropped; TGA stores blue, green, red, so bytes 0 and 2 swap.
        for (u64 i = 0; i < count; ++i, pixels += 4) {
            if (bits == 32 && alphaAsGrey) {
                out[0] = out[1] = out[2] = out[3] = pixels[3];
            } else {
                out[0] = pixels[2];
                out[1] = pixels[1];
                out[2] = pixels[0];
                if (bits == 32) out[3] = pixels[3];
            }
            out += bits / 8;
        }
    }
    // The TGA 2.0 footer: no extension or developer area, then the signature.
    std::memset(out, 0, 8);
    // 8 zero bytes (the extension and developer offsets) plus the 18-byte signature with its NUL
    // make the 26-byte footer.
    std::memcpy(out + 8, kSignature, sizeof kSignature);

    if (!gzip) return file.Save(name, failure) == 0;
    FileBuffer packed;
    packed.SetBinary();
    const std::string packedName = std::string(name) + ".gz";
    if (!Gzip(bytes.Data(), bytes.Size(), packed.Bytes())) {
        if (failure) *failure = {packedName, "the picture could not be compressed"};
        return false;
    }
    return packed.Save(packedName.c_str(), failure) == 0;
}
