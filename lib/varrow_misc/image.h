// The in-memory picture: width, height, a pixel kind and the pixels with an
// optional palette, bottom row first. Loaded from TGA, BMP, JPEG and PNG files
// (any of them also as a ".gz" twin, through FileBuffer).
//
//   kind 1  red, green, blue, alpha            kind 4  8-bit index, 256-entry palette
//   kind 2  the same, alpha 255                kind 5  4-bit index (even pixel in the low
//   kind 3  16 bits a pixel, as in the file            nibble), 16-entry palette
//   kind 11 8 bits a pixel, no palette
// Palette entries are red, green, blue, alpha.
#pragma once
#include <string>

#include "engine/common/val_array.h"
#include "engine/core/types.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/picture_check.h"

class TgaReader;
class BmpReader;

class Image {
public:
    enum Kind_e : u32 {
        kEmpty = 0,
        kRgba = 1,
        kRgb = 2,
        kPacked16 = 3,
        kIndexed8 = 4,
        kIndexed4 = 5,
        kGrey8 = 11,
    };
    // Results of LoadFromFile.
    enum Result_e : u8 {
        kLoaded = 0,
        kUnknownExtension = 156,
        kPngNotConverted = 247,
        kJpegNotConverted = 248,
        kBmpDepth = 249,
        kTgaLayout = 250,
        kEmptyPath = 253,
        kUnreadable = 255,
    };
    // Why the last load failed, told apart further than the result code does.
    enum Failure_e : u8 {
        kNoFailure = 0,
        kFailNoFile,        // neither the file nor its gzip twin is there
        kFailCannotRead,    // there, but it cannot be read
        kFailDamagedTwin,   // the gzip twin's data is damaged
        kFailNotAPicture,   // its reader refuses it or cannot decode it
        kFailSizeRefused,   // the caller's size check refused it (from its header)
        kFailTooLarge,      // larger than its reader takes (the file, its gzip twin or what that inflates to),
                            // or than the memory that could be had to hold it
        kFailOutOfMemory,   // its pixels could not be given room
        kFailLayout,        // 250 and 249: pixels the converters cannot take
        kFailExtension,     // 156
        kFailEmptyPath,     // 253
    };

    Image() = default;
    // Kinds 1 and 2: the size, filled with the test pattern (a kind-1 image).
    Image(i32 width, i32 height, u32 kind);

    // Empties the image, then takes the size and kind and allocates (contents
    // undefined). False (and empty) for sizes below 0 or above 16384.
    bool Create(i32 width, i32 height, u32 kind);
    // Sizes the buffers for the current size by the kind; kinds without a
    // palette free it, kinds without pixels free those too.
    bool Allocate(u32 kind);
    void Reset();
    void FreePixels();
    // Swaps the rows top for bottom (kinds 1 to 5; kind 5 only with an even width).
    void FlipVertically();
    // Row i, column j: white where i + j is odd, else red 255 j / (w - 1),
    // green 255 i / (h - 1), blue and alpha 255. Makes the image kind 1.
    void FillTestPattern();

    // Loads by the extension (".tga", ".bmp", ".jpg", ".png", any case); a
    // Result_e. A failed load leaves the image empty.
    u8 LoadFromFile(const char* path);
    // The picture sizes the caller can use (null: any the readers take). The
    // readers ask it as soon as a header gives the size: a picture it refuses
    // is not read further, inflated or decoded (kUnreadable, kFailSizeRefused).
    void SetSizeCheck(ImageSizeCheck_t check) { m_sizeCheck = check; }
    // Why the last load failed (kNoFailure after a success), and that in words.
    Failure_e GetFailure() const { return m_failure; }
    std::string DescribeFailure() const;
    // The picture's size as its header gave it, when a load was refused for it.
    i32 GetRefusedWidth() const { return m_refusedWidth; }
    i32 GetRefusedHeight() const { return m_refusedHeight; }
    // The same for a file's bytes already in memory, the format chosen by the
    // extension of name.
    u8 LoadFromMemory(const u8* data, u64 size, const char* name);

    bool FromTga(const TgaReader& tga);
    bool FromBmp(const BmpReader& bmp);
    // Kind 1 from red, green, blue, alpha rows.
    bool FromRgba(const u8* rgba, i32 width, i32 height);
    // Kind 1 from blue, green, red, alpha rows.
    bool FromBgra32(const u8* bgra, i32 width, i32 height);

    i32 GetWidth() const { return m_width; }
    i32 GetHeight() const { return m_height; }
    u32 GetKind() const { return m_kind; }
    u8* GetPixels() { return m_pixels.Data(); }
    const u8* GetPixels() const { return m_pixels.Data(); }
    u32 GetPixelBytes() const { return m_pixels.Size(); }
    const u8* GetPalette() const { return m_palette.Data(); }
    u32 GetPaletteBytes() const { return m_palette.Size(); }

private:
    template <typename Source>
    u8 LoadWith(const std::string& extension, const Source& load);
    template <typename Reader>
    Failure_e ReaderFailure(const Reader& reader);

    i32 m_width = 0;
    i32 m_height = 0;
    u32 m_kind = kEmpty;
    common::ValArray<u8, 16> m_pixels;
    common::ValArray<u8, 16> m_palette;
    ImageSizeCheck_t m_sizeCheck = nullptr;
    Failure_e m_failure = kNoFailure;
    bool m_allocationFailed = false;  // the last Create could not allocate
    i32 m_refusedWidth = 0, m_refusedHeight = 0;
    FileSizeRefusal m_tooLarge;  // with kFailTooLarge
};
