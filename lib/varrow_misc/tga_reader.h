// Uncompressed TGA files: the header, the image ID, the colour map and the
// pixel data, each checked against the file.
#pragma once
#include "lib/varrow_misc/file_buffer.h"

class TgaReader {
public:
    // 0, or a negative code: -1 the file cannot be read or is shorter than its
    // header, colour map or pixels need, or its size is 0 or above 16384 or
    // one the caller cannot use (picture_check), or when SizeLimit refuses
    // its first bytes (a layout the image cannot convert among them); -2 a
    // colour-map entry size or pixel depth it does not know; -3 .. -5 a colour
    // map where the image type wants none or none where it wants one; -6 .. -11
    // the run-length encoded types; -12 any other image type (0, no image data,
    // and the types this reader does not know).
    int Load(const char* path);
    // The same for a file already in memory (the bytes are copied).
    int LoadFromMemory(const u8* data, u64 size);
    // What is read of a TGA whose first bytes are head (FileSizeLimit_t): the
    // header, image ID, colour map and pixels; refused for a header this
    // reader or the image's converter refuses.
    static FileNeed SizeLimit(const u8* head, u64 bytes);

    u8 idLength = 0;
    u8 colourMapType = 0;
    u8 imageType = 0;
    u16 firstColourIndex = 0;
    u16 colourMapLength = 0;
    u8 colourMapEntrySize = 0;
    u16 xOrigin = 0, yOrigin = 0;
    u16 width = 0, height = 0;
    u8 pixelDepth = 0;
    u8 descriptor = 0;
    u8 alphaBits = 0;   // descriptor bits 0-3
    u8 originBits = 0;  // descriptor bits 4-5; bit 5 (0x20 of the descriptor): top-left origin

    const u8* imageId = nullptr;
    const u8* colourMap = nullptr;  // colourMapLength entries of colourMapEntrySize bits
    const u8* pixels = nullptr;     // width x height x pixelDepth / 8 bytes
    FileLoadFailure fileFailure = FileLoadFailure::kNone;  // why Load could not read the file
    FileSizeRefusal fileTooLarge;  // with kTooLarge: its size and the most taken

private:
    // Reads the header and checks the layout; unless headerOnly, also that
    // the data holds the colour map and the pixels.
    int Parse(const u8* data, u64 size, bool headerOnly);
    FileBuffer m_file;
    u64 m_needed = 0;  // the bytes up to the end of the pixels
};
