/*
 * Builds in-memory pictures from TGA, BMP, JPEG and PNG data, converted to the kinds of Image's
 * table and stored bottom row first. LoadFromFile and LoadFromMemory reset the image and choose
 * the reader by the lower-cased extension. LoadWith runs that reader, converts through FromTga,
 * FromBmp or FromRgba, and records a Failure_e and any refused size. Every conversion goes through
 * Create, which resets the image, sets size and kind, and calls Allocate. Create's
 * m_allocationFailed flag is how LoadWith tells a lack of memory from pixels it cannot convert. A
 * load that fails inside LoadWith ends with Reset, so the image is left empty.
 */
#include "lib/varrow_misc/image.h"

#include <cstring>
#include <string>

#include "lib/varrow_misc/bmp_reader.h"
#include "lib/varrow_misc/stb_image_reader.h"
#include "lib/varrow_misc/tga_reader.h"

namespace {

// Palette sizes in bytes: 256 or 16 entries of four bytes (red, green, blue, alpha), for kinds 4
// and 5.
constexpr u32 kPalette8Bytes = 256 * 4;
constexpr u32 kPalette4Bytes = 16 * 4;

// Expands a 5-bit channel as value x 255 / 31.
u8 Expand5(u32 v) { return static_cast<u8>((v & 31) * 255 / 31); }

}  // namespace

// Only kinds 1 and 2 get pixels here, and both are created as kind 1 so the test pattern can fill
// four bytes a pixel. Any other kind, or a failed Create, leaves the image empty.
Image::Image(i32 width, i32 height, u32 kind) {
    if ((kind == kRgba || kind == kRgb) && Create(width, height, kRgba)) FillTestPattern();
}

// Leaves m_allocationFailed alone, so Create can set it after its own Reset and LoadWith can still
// read it afterwards.
void Image::Reset() {
    m_width = m_height = 0;
    m_kind = kEmpty;
    m_pixels.Clear();
    m_palette.Clear();
}

void Image::FreePixels() { m_pixels.Clear(); }

// A negative size fails without setting m_allocationFailed, so LoadWith reports it as pixels it
// cannot convert rather than as a lack of memory.
bool Image::Create(i32 width, i32 height, u32 kind) {
    Reset();
    if (width < 0 || height < 0) return false;
    m_width = width;
    m_height = height;
    m_kind = kind;
    m_allocationFailed = false;
    // On failure the image is reset again, so no size stays behind with empty buffers. The flag is
    // set after that Reset so that it survives.
    if (!Allocate(kind)) {
        Reset();
        m_allocationFailed = true;
        return false;
    }
    return true;
}

// Computes bytes in 64 bits so that width times height cannot wrap. Kinds 1 and 2 take four bytes
// a pixel, kind 3 two, kinds 4 and 11 one, and kind 5 half a byte rounded up (3 x 3 = 9 pixels
// give 5 bytes). Unknown kinds, kEmpty among them, free both buffers and count as success.
bool Image::Allocate(u32 kind) {
    const u64 pixels = u64(m_width) * u64(m_height);
    u64 bytes = 0;
    u32 palette = 0;
    switch (kind) {
        case kRgba:
        case kRgb:
            bytes = pixels * 4;
            break;
        case kPacked16:
            bytes = pixels * 2;
            break;
        case kIndexed8:
            bytes = pixels;
            palette = kPalette8Bytes;
            break;
        case kIndexed4:
            bytes = (pixels + 1) / 2;
            palette = kPalette4Bytes;
            break;
        case kGrey8:
            bytes = pixels;
            break;
        default:
            m_pixels.Clear();
            m_palette.Clear();
            return true;
    }
    // The buffer size is passed on as a u32, so anything above 0xFFFFFFFF bytes is refused here.
    if (bytes > 0xFFFFFFFFull) return false;
    m_pixels.Clear();  // the contents are not kept
    if (!m_pixels.Resize(static_cast<u32>(bytes))) return false;
    if (palette) {
        m_palette.Clear();
        if (!m_palette.Resize(palette)) return false;
        // Zeroed so that palette entries the file does not supply read as black with alpha 0.
        std::memset(m_palette.Data(), 0, palette);
    } else {
        m_palette.Clear();
    }
    return true;
}

// Row sizes match Allocate. Kind 11 and unknown kinds fall to the default and are left as they
// are.
void Image::FlipVertically() {
    u32 rowBytes = 0;
    switch (m_kind) {
        case kRgba:
        case kRgb:
            rowBytes = 4 * m_width;
            break;
        case kPacked16:
            rowBytes = 2 * m_width;
            break;
        case kIndexed8:
            rowBytes = m_width;
            break;
        case kIndexed4:
            if (m_width & 1) return;  // rows do not start on whole bytes
            rowBytes = m_width / 2;
            break;
        default:
            return;
    }
    // Refuses a buffer smaller than the rows need, so the swap never reads past it.
    if (!rowBytes || m_pixels.Size() < u64(rowBytes) * m_height) return;
    u8* top = m_pixels.Data();
    u8* bottom = top + u64(rowBytes) * (m_height - 1);
    // Swaps row pairs from both ends inwards until the pointers meet. With a height of 3, rows 0
    // and 2 trade places and row 1 stays.
    for (; top < bottom; top += rowBytes, bottom -= rowBytes)
        for (u32 i = 0; i < rowBytes; ++i) std::swap(top[i], bottom[i]);
}

void Image::FillTestPattern() {
    if (m_kind != kRgba && m_kind != kRgb) return;
    // Kind 2 becomes kind 1, as every pixel written has alpha 255 anyway.
    m_kind = kRgba;
    u8* p = m_pixels.Data();
    for (i32 i = 0; i < m_height; ++i) {
        for (i32 j = 0; j < m_width; ++j, p += 4) {
            if ((i + j) & 1) {
                p[0] = p[1] = p[2] = p[3] = 255;
            } else {
                // Width 3, height 3, i = 1, j = 1 (even sum) gives red 255 x 1 / 2 = 127 and green
                // 127. A single column or a single row gets 0 instead of dividing by zero.
                p[0] = static_cast<u8>(m_width > 1 ? 255 * j / (m_width - 1) : 0);
                p[1] = static_cast<u8>(m_height > 1 ? 255 * i / (m_height - 1) : 0);
                p[2] = p[3] = 255;
            }
        }
    }
}

bool Image::FromRgba(const u8* rgba, i32 width, i32 height) {
    // The caller's buffer must hold width x height x 4 bytes, since that many are copied, with the
    // size taken from the new buffer.
    if (!rgba || !Create(width, height, kRgba)) return false;
    std::memcpy(m_pixels.Data(), rgba, m_pixels.Size());
    return true;
}

bool Image::FromBgra32(const u8* bgra, i32 width, i32 height) {
    if (!bgra || !Create(width, height, kRgba)) return false;
    u8* out = m_pixels.Data();
    // Swaps bytes 0 and 2 of each four-byte pixel, turning blue, green, red, alpha into red,
    // green, blue, alpha.
    for (u32 i = 0, n = m_pixels.Size(); i < n; i += 4) {
        out[i] = bgra[i + 2];
        out[i + 1] = bgra[i + 1];
        out[i + 2] = bgra[i];
        out[i + 3] = bgra[i + 3];
    }
    return true;
}

bool Image::FromTga(const TgaReader& tga) {
    const i32 width = tga.width, height = tga.height;
    const u8* in = tga.pixels;
    if (!in) return false;
    // A colour-mapped file needs 8-bit indices and 15, 16, 24 or 32-bit map entries. Anything else
    // returns false before Create, and LoadWith reports that as a layout failure.
    if (tga.colourMapType != 0) {
        const u32 entry = tga.colourMapEntrySize;
        if (tga.pixelDepth != 8 || (entry != 15 && entry != 16 && entry != 24 && entry != 32) || !tga.colourMap)
            return false;
        if (!Create(width, height, kIndexed8)) return false;
        // The first 256 entries; the first-index field is not used.
        const u32 entries = tga.colourMapLength < 256 ? tga.colourMapLength : 256;
        const u8* map = tga.colourMap;
        u8* pal = m_palette.Data();
        for (u32 i = 0; i < entries; ++i, pal += 4) {
            if (entry == 24 || entry == 32) {
                // Entries of 3 or 4 bytes are stored blue first. 24-bit entries get alpha 255.
                const u8* e = map + i * (entry / 8);
                pal[0] = e[2];
                pal[1] = e[1];
                pal[2] = e[0];
                pal[3] = entry == 32 ? e[3] : 255;
            } else {
                // A 15 or 16-bit entry is a little-endian word with red in bits 10-14, green in
                // 5-9, blue in 0-4, and alpha all or nothing from bit 15. Expand5 maps 16 to 16 x
                // 255 / 31 = 131 and 31 to 255.
                const u32 v = map[2 * i] | (map[2 * i + 1] << 8);
                pal[0] = Expand5(v >> 10);
                pal[1] = Expand5(v >> 5);
                pal[2] = Expand5(v);
                pal[3] = v & 0x8000 ? 255 : 0;
            }
        }
        // The 8-bit indices are copied unchanged, one byte a pixel.
        std::memcpy(m_pixels.Data(), in, m_pixels.Size());
    } else if (tga.pixelDepth == 32) {
        // FromBgra32 makes a kind-1 image. 24-bit data becomes kind 2 with alpha 255, and 16-bit
        // pixels are kept as stored in kind 3.
        if (!FromBgra32(in, width, height)) return false;
    } else if (tga.pixelDepth == 24) {
        if (!Create(width, height, kRgb)) return false;
        u8* out = m_pixels.Data();
        for (u64 i = 0, n = u64(width) * height; i < n; ++i, in += 3, out += 4) {
            out[0] = in[2];
            out[1] = in[1];
            out[2] = in[0];
            out[3] = 255;
        }
    } else if (tga.pixelDepth == 16) {
        if (!Create(width, height, kPacked16)) return false;
        std::memcpy(m_pixels.Data(), in, m_pixels.Size());
    } else {
        return false;  // 8-bit grey images
    }
    // Pixels are kept bottom row first, so a top-left file is turned over once its data is in
    // place.
    if (tga.descriptor & 0x20) FlipVertically();  // top-left origin
    return true;
}

bool Image::FromBmp(const BmpReader& bmp) {
    const i32 width = bmp.width, height = bmp.height;
    const u32 bits = bmp.bitsPerPixel;
    // Depths outside these five return false before Create, so LoadWith reports them as a layout
    // failure.
    if (bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32) return false;
    const u32 kind = bits == 4 ? kIndexed4 : bits == 8 ? kIndexed8 : bits == 16 ? kPacked16 : bits == 24 ? kRgb : kRgba;
    if (!Create(width, height, kind)) return false;
    if (bits <= 8) {
        // The first 256 (16) entries: blue, green, red and the fourth byte as alpha.
        const u32 room = bits == 4 ? 16 : 256;
        // Palette entries beyond the file's count stay zero from Allocate.
        const u32 entries = bmp.paletteEntries < room ? bmp.paletteEntries : room;
        u8* pal = m_palette.Data();
        for (u32 i = 0; i < entries; ++i, pal += 4) {
            const u8* e = bmp.palette + 4 * i;
            pal[0] = e[2];
            pal[1] = e[1];
            pal[2] = e[0];
            pal[3] = e[3];
        }
    }
    u8* out = m_pixels.Data();
    // Kind-5 pixels are written a nibble at a time by read-modify-write, so the buffer must start
    // zeroed.
    if (bits == 4) std::memset(out, 0, m_pixels.Size());
    u64 texel = 0;  // pixels written, counted row by row from the bottom
    for (i32 y = 0; y < height; ++y) {
        const u8* row = bmp.Row(static_cast<u32>(y));
        switch (bits) {
            case 4:
                for (i32 x = 0; x < width; ++x, ++texel) {
                    // The source keeps even columns in the high nibble, while the image keeps even
                    // texels in the low one. So x = 0 puts row[0] >> 4 into the low nibble of
                    // out[0], and x = 1 puts row[0] & 0x0F into its high nibble.
                    const u8 index = x & 1 ? row[x / 2] & 0x0F : row[x / 2] >> 4;
                    // texel runs on across rows, so an odd width packs rows without padding. With
                    // width 3, the second row starts in the high nibble of out[1].
                    u8& dst = out[texel / 2];
                    dst = texel & 1 ? static_cast<u8>((dst & 0x0F) | (index << 4)) : static_cast<u8>((dst & 0xF0) | index);
                }
                break;
            case 8:
                // 8 and 16-bit rows are copied as they stand; only the palette needed converting.
                std::memcpy(out + u64(y) * width, row, width);
                break;
            case 16:
                std::memcpy(out + u64(y) * width * 2, row, u64(width) * 2);
                break;
            case 24:
            case 32:
                // Blue, green, red (and alpha) to red, green, blue, alpha.
                for (i32 x = 0; x < width; ++x) {
                    // Source pixels are 3 or 4 bytes; destination pixels are always 4.
                    const u8* s = row + x * (bits / 8);
                    u8* p = out + (u64(y) * width + x) * 4;
                    p[0] = s[2];
                    p[1] = s[1];
                    p[2] = s[0];
                    p[3] = bits == 32 ? s[3] : 255;
                }
                break;
        }
    }
    return true;
}

namespace {

// ".tga", ".bmp", ".jpg" or ".png" from a path, lower-cased; another text for others.
std::string ExtensionOf(const char* path) {
    // Keeps the text from the last dot on, so Pic.PNG gives .png. A path with no dot is kept whole
    // and matches no format.
    std::string extension = path;
    const size_t dot = extension.rfind('.');
    if (dot != std::string::npos) extension.erase(0, dot);
    for (char& c : extension)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return extension;
}

}  // namespace

template <typename Reader>
Image::Failure_e Image::ReaderFailure(const Reader& reader) {
    // A refusal recorded by picture_check outranks the reader's own file failure. A size or layout
    // refusal is reported as such, whatever the file-loading step set.
    const picture_check::Record& record = picture_check::Last();
    if (record.refusal == picture_check::Refusal::kSize) return kFailSizeRefused;
    if (record.refusal == picture_check::Refusal::kLayout) return kFailLayout;
    switch (reader.fileFailure) {
        case FileLoadFailure::kNoFile: return kFailNoFile;
        case FileLoadFailure::kUnreadable: return kFailCannotRead;
        case FileLoadFailure::kDamaged: return kFailDamagedTwin;
        case FileLoadFailure::kTooLarge:
        case FileLoadFailure::kNoRoom:
            // Keeps the refusal details so that DescribeFailure can spell them out.
            m_tooLarge = reader.fileTooLarge;
            return kFailTooLarge;
        // Any other file failure, none included, means the reader refused the data or could not
        // decode it.
        default: return kFailNotAPicture;
    }
}

template <typename Source>
u8 Image::LoadWith(const std::string& extension, const Source& load) {
    // Clears every piece of failure state and the picture_check record first, so nothing from an
    // earlier load leaks into this load's report.
    m_failure = kNoFailure;
    m_refusedWidth = m_refusedHeight = 0;
    m_tooLarge = FileSizeRefusal();
    m_allocationFailed = false;
    picture_check::Clear();
    // Keeps m_sizeCheck in force for the readers while this call runs.
    const picture_check::Scope scope(m_sizeCheck);
    u8 result;
    if (extension == ".tga") {
        TgaReader tga;
        // A reader answers 0 on success. Its failures give kTgaLayout only for a layout refusal
        // and kUnreadable otherwise. A failed conversion is split by m_allocationFailed into lack
        // of memory or layout.
        if (load(tga) != 0) {
            m_failure = ReaderFailure(tga);
            result = m_failure == kFailLayout ? kTgaLayout : kUnreadable;
        } else if (FromTga(tga)) {
            result = kLoaded;
        } else {
            m_failure = m_allocationFailed ? kFailOutOfMemory : kFailLayout;
            result = m_allocationFailed ? kUnreadable : kTgaLayout;
        }
    } else if (extension == ".bmp") {
        BmpReader bmp;
        if (load(bmp) != 0) {
            m_failure = ReaderFailure(bmp);
            result = m_failure == kFailLayout ? kBmpDepth : kUnreadable;
        } else if (FromBmp(bmp)) {
            result = kLoaded;
        } else {
            m_failure = m_allocationFailed ? kFailOutOfMemory : kFailLayout;
            result = m_allocationFailed ? kUnreadable : kBmpDepth;
        }
    } else if (extension == ".jpg" || extension == ".png") {
        StbImageReader reader;
        if (load(reader) != 0) {
            // The decoder's own out-of-memory flag is checked before the file failures, which
            // could not tell that case apart.
            m_failure = reader.outOfMemory ? kFailOutOfMemory : ReaderFailure(reader);
            result = kUnreadable;
        } else if (FromRgba(reader.rgba.Data(), reader.width, reader.height)) {
            result = kLoaded;
        } else {
            // A failed FromRgba is counted as lack of memory, with a result code that names the
            // format.
            m_failure = kFailOutOfMemory;
            result = extension == ".jpg" ? kJpegNotConverted : kPngNotConverted;
        }
    } else {
        m_failure = kFailExtension;
        // Returns before the cleanup below; both callers have already reset the image.
        return kUnknownExtension;
    }
    if (result != kLoaded) {
        const picture_check::Record& record = picture_check::Last();
        // The refused size is copied out before Reset, since it would otherwise be lost. For other
        // failures both values stay 0.
        if (record.refusal != picture_check::Refusal::kNone) {
            m_refusedWidth = record.width;
            m_refusedHeight = record.height;
        }
        // Leaves the image empty on every failure that reaches this point.
        Reset();
    }
    return result;
}

std::string Image::DescribeFailure() const {
    switch (m_failure) {
        case kNoFailure: return "";
        case kFailNoFile: return "no such file";
        case kFailCannotRead: return "it cannot be read";
        case kFailDamagedTwin: return "its gzip data is damaged";
        case kFailNotAPicture: return "not a picture it can read";
        case kFailTooLarge: return DescribeSizeRefusal(m_tooLarge, "a picture file");
        case kFailSizeRefused:
            return "its " + std::to_string(m_refusedWidth) + " x " + std::to_string(m_refusedHeight) +
                   " pixels are more than it can be used at";
        case kFailOutOfMemory: return "there is no room for its pixels";
        case kFailLayout: return "its pixels are of a kind it cannot convert";
        case kFailExtension: return "the name ends in none of .tga, .bmp, .jpg and .png";
        case kFailEmptyPath: return "the path is empty";
    }
    // Reached only for a value outside the enum.
    return "";
}

u8 Image::LoadFromFile(const char* path) {
    // An empty path returns before Reset, so the image keeps what it held.
    if (!path || !*path) {
        m_failure = kFailEmptyPath;
        return kEmptyPath;
    }
    Reset();
    // The generic lambda lets LoadWith call Load on whichever reader type it builds for the
    // extension.
    return LoadWith(ExtensionOf(path), [path](auto& reader) { return reader.Load(path); });
}

u8 Image::LoadFromMemory(const u8* data, u64 size, const char* name) {
    if (!name || !*name) {
        m_failure = kFailEmptyPath;
        return kEmptyPath;
    }
    Reset();
    // The name only picks the format; data and size go straight to the reader's LoadFromMemory.
    return LoadWith(ExtensionOf(name), [data, size](auto& reader) { return reader.LoadFromMemory(data, size); });
}
