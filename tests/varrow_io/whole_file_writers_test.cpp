// The script library's writers of whole files (FileBuffer::Save, a memory
// streamer's WriteMemoryToFile, TGA pictures such as screenshots, the save
// helpers' files) write them whole or not at all.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/varrow_misc/binary_streamer.h"
#include "lib/varrow_misc/file_buffer.h"
#include "lib/varrow_misc/save_helper.h"
#include "lib/varrow_misc/save_tga.h"
#include "tests/engine/file_test_util.h"
#include "tests/engine/whole_file_check.h"

namespace {

// Makes a byte pattern for version v. i * v wraps into a u8, and i >> 7 shifts the pattern every
// 128 bytes, so distinct versions below 256 already differ at byte 1.
std::vector<u8> Version(int v, size_t size = 5000) {
    std::vector<u8> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = u8(i * v + (i >> 7));
    return bytes;
}

TEST(WholeFileWriters, FileBufferSave) {
    filetest::TempDir dir;
    const std::string path = dir / "buffer.bin";
    // The lambda writes version v of the file through FileBuffer and reports success. The test
    // treats a return of 0 from Save as success.
    wholefile::CheckInProcess(path, [&](int v) {
        FileBuffer file;
        file.SetBinary();
        const std::vector<u8> bytes = Version(v);
        file.Bytes().Resize(u32(bytes.size()));
        std::copy(bytes.begin(), bytes.end(), file.Bytes().Data());
        return file.Save(("/raw/" + path).c_str()) == 0;
    });
}

TEST(WholeFileWriters, WriteMemoryToFile) {
    filetest::TempDir dir;
    const std::string path = dir / "snapshot.bin";
    wholefile::CheckInProcess(path, [&](int v) {
        varrow_misc::BinaryStreamerMemory s;
        std::vector<u8> bytes = Version(v);
        // The streamer is opened read-write over the vector, and WriteMemoryToFile writes those
        // bytes to the path.
        s.OpenMemory(varrow_misc::BinaryStreamer::kReadWrite, &bytes);
        return s.WriteMemoryToFile(("/raw/" + path).c_str());
    });
    // An empty streamer writes no element: false, and the file stays.
    const std::string before = filetest::ReadHostFile(path);
    varrow_misc::BinaryStreamerMemory empty;
    EXPECT_FALSE(empty.WriteMemoryToFile(("/raw/" + path).c_str()));
    EXPECT_EQ(filetest::ReadHostFile(path), before);
}

TEST(WholeFileWriters, TgaPictures) {
    filetest::TempDir dir;
    for (bool gzip : {false, true}) {
        const std::string path = dir / "shot.tga";
        // With gzip set, SaveTga writes to path + ".gz", so that is the name checked. The pixels
        // are 32 by 16 at 4 bytes each.
        wholefile::CheckInProcess(gzip ? path + ".gz" : path, [&](int v) {
            const std::vector<u8> pixels = Version(v, 32 * 16 * 4);
            return SaveTga(("/raw/" + path).c_str(), 32, 16, pixels.data(), 32, gzip, false);
        });
    }
    // What was written opens in a standard tool.
    if (filetest::HaveTool("identify")) {
        // This checks the uncompressed shot.tga left by the first pass of the loop.
        EXPECT_EQ(filetest::Shell("identify " + filetest::Quote(dir / "shot.tga") + " >/dev/null 2>&1"), 0);
    }
}

TEST(WholeFileWriters, SaveHelperFiles) {
    filetest::TempDir dir;
    const std::string path = dir / "save.dat";
    wholefile::CheckInProcess(path, [&](int v) {
        const std::vector<u8> bytes = Version(v);
        // SaveFile takes a host path, without the "/raw/" prefix the other writers use.
        return varrow_misc::SaveFile(path, bytes.data(), bytes.size());
    });
}

}  // namespace
