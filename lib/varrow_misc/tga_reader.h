// Uncompressed TGA files: the header, the image ID, the colour map and the
// pixel data, each checked against the file.
#pragma once
#include "lib/varrow_misc/file_buffer.h"

class TgaReader {
public:
    // 0, or a negative code: -1 the file cannot be read or is shorter than its
    // header, colour map or pixels need, or its size is 0 or above 16384; -2 a
    // colour-map entry size or pixel depth it does not know; -3 .. -5 a colour
    // map where the image type wants none or none where it wants one; -6 .. -11
    // the run-length encoded types.
    int Load(const char* path);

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

private:
    int ParseHeader();
    FileBuffer m_file;
};
