#include "app/Kiln/cpp/effects/jpeg_codec.h"

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

#include "lib/varrow_io/file.h"

namespace kiln {
namespace {

// The error manager: the library's messages, but an error jumps back to the
// call that started the work instead of ending the process, and warnings are
// kept as text rather than printed.
struct ErrorManager {
    jpeg_error_mgr base;
    std::jmp_buf escape;
    char message[JMSG_LENGTH_MAX] = "";
};

void OnError(j_common_ptr info) {
    ErrorManager* manager = reinterpret_cast<ErrorManager*>(info->err);
    info->err->format_message(info, manager->message);
    std::longjmp(manager->escape, 1);
}

void OnMessage(j_common_ptr) {}

void InstallErrorManager(ErrorManager* manager, jpeg_common_struct* info) {
    info->err = jpeg_std_error(&manager->base);
    manager->base.error_exit = &OnError;
    manager->base.output_message = &OnMessage;
}

// The source manager over a varrow_io::File: 4096-byte reads, and an
// end-of-image marker once the file has nothing more.
constexpr size_t kSourceBufferSize = 4096;
const JOCTET kEndOfImage[2] = {0xFF, JPEG_EOI};

struct FileSource {
    jpeg_source_mgr base;
    varrow_io::File* file;
    JOCTET* buffer;
};

void InitSource(j_decompress_ptr) {}

boolean FillInputBuffer(j_decompress_ptr info) {
    FileSource* source = reinterpret_cast<FileSource*>(info->src);
    const u64 n = source->file->Read(source->buffer, 1, kSourceBufferSize);
    if (n == 0) {
        source->base.next_input_byte = kEndOfImage;
        source->base.bytes_in_buffer = sizeof kEndOfImage;
    } else {
        source->base.next_input_byte = source->buffer;
        source->base.bytes_in_buffer = static_cast<size_t>(n);
    }
    return TRUE;
}

void SkipInputData(j_decompress_ptr info, long count) {
    if (count <= 0) return;
    jpeg_source_mgr* source = info->src;
    while (count > static_cast<long>(source->bytes_in_buffer)) {
        count -= static_cast<long>(source->bytes_in_buffer);
        FillInputBuffer(info);
    }
    source->next_input_byte += count;
    source->bytes_in_buffer -= static_cast<size_t>(count);
}

void TermSource(j_decompress_ptr) {}

void UseFileSource(j_decompress_ptr info, varrow_io::File* file) {
    FileSource* source = static_cast<FileSource*>(
        info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, sizeof(FileSource)));
    source->buffer = static_cast<JOCTET*>(
        info->mem->alloc_small(reinterpret_cast<j_common_ptr>(info), JPOOL_PERMANENT, kSourceBufferSize));
    source->file = file;
    source->base.init_source = &InitSource;
    source->base.fill_input_buffer = &FillInputBuffer;
    source->base.skip_input_data = &SkipInputData;
    source->base.resync_to_restart = &jpeg_resync_to_restart;
    source->base.term_source = &TermSource;
    source->base.next_input_byte = nullptr;
    source->base.bytes_in_buffer = 0;
    info->src = &source->base;
}

}  // namespace

bool EncodeJpeg(i32 width, i32 height, const u8* firstRow, std::ptrdiff_t stride, std::vector<u8>* out) {
    out->clear();
    if (width <= 0 || height <= 0 || !firstRow) return false;
    jpeg_compress_struct info;
    ErrorManager errors;
    InstallErrorManager(&errors, reinterpret_cast<jpeg_common_struct*>(&info));
    // Set before the jump point, so the error path frees what was made.
    unsigned char* bytes = nullptr;
    unsigned long size = 0;
    std::vector<JSAMPLE> row(size_t(width) * 3);
    if (setjmp(errors.escape)) {
        jpeg_destroy_compress(&info);
        std::free(bytes);
        return false;
    }
    jpeg_create_compress(&info);
    jpeg_mem_dest(&info, &bytes, &size);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    jpeg_set_quality(&info, kJpegQuality, TRUE);
    jpeg_start_compress(&info, TRUE);
    for (i32 k = 0; k < height; ++k) {
        const u8* p = firstRow + std::ptrdiff_t(k) * stride;
        for (i32 x = 0; x < width; ++x) std::memcpy(&row[size_t(x) * 3], p + size_t(x) * 4, 3);
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&info, rows, 1);
    }
    jpeg_finish_compress(&info);
    out->assign(bytes, bytes + size);
    jpeg_destroy_compress(&info);
    std::free(bytes);
    return true;
}

bool DecodeJpeg(varrow_io::File& file, i32 maxSide, DecodedJpeg* out, std::string* error) {
    *out = DecodedJpeg();
    jpeg_decompress_struct info;
    ErrorManager errors;
    InstallErrorManager(&errors, reinterpret_cast<jpeg_common_struct*>(&info));
    std::vector<JSAMPLE> row;
    std::vector<u8> texels;
    if (setjmp(errors.escape)) {
        jpeg_destroy_decompress(&info);
        if (error) *error = errors.message;
        return false;
    }
    jpeg_create_decompress(&info);
    UseFileSource(&info, &file);
    jpeg_read_header(&info, TRUE);
    auto refuse = [&](const char* reason) {
        jpeg_destroy_decompress(&info);
        if (error) *error = reason;
        return false;
    };
    if (info.jpeg_color_space == JCS_CMYK || info.jpeg_color_space == JCS_YCCK)
        return refuse("CMYK pictures are not read");
    if (info.image_width == 0 || info.image_height == 0 || info.image_width > JDIMENSION(maxSide) ||
        info.image_height > JDIMENSION(maxSide))
        return refuse("picture size beyond the largest texture");
    // Every 8x8 block of the first component takes at least one bit of coded
    // data: a file too small for its declared size is refused before the
    // decoder sizes anything by it.
    const i64 fileBytes = file.GetSize();
    const u64 blocks = u64((info.image_width + 7) / 8) * u64((info.image_height + 7) / 8);
    if (fileBytes < 0 || blocks > u64(fileBytes) * 8) return refuse("picture size beyond what the file's data can fill");
    // Greyscale comes as RGB too: three bytes a pixel whatever the file holds.
    info.out_color_space = JCS_RGB;
    jpeg_start_decompress(&info);
    if (info.output_components != 3) return refuse("no RGB output");
    const i32 w = static_cast<i32>(info.output_width), h = static_cast<i32>(info.output_height);
    row.resize(size_t(w) * 3);
    texels.resize(size_t(w) * size_t(h) * 4);
    while (info.output_scanline < info.output_height) {
        JSAMPROW rows[1] = {row.data()};
        if (jpeg_read_scanlines(&info, rows, 1) != 1) break;
        // Scanline k (from 1) goes to row h - k: the top row is stored last.
        u8* q = &texels[size_t(h - i32(info.output_scanline)) * size_t(w) * 4];
        for (i32 x = 0; x < w; ++x, q += 4) {
            const JSAMPLE* p = &row[size_t(x) * 3];
            q[0] = p[2];
            q[1] = p[1];
            q[2] = p[0];
            q[3] = 255;
        }
    }
    jpeg_finish_decompress(&info);
    jpeg_destroy_decompress(&info);
    out->width = w;
    out->height = h;
    out->texels = std::move(texels);
    return true;
}

}  // namespace kiln
