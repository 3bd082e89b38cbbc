// Shared helpers of the file tests: archives packed in a temporary folder,
// whole-stream reads (console prints: support/print_capture.h).
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "support/disk_bytes.h"
#include "support/print_capture.h"
#include "support/temp_folder.h"
#include "qv_stream.h"
#include "tools/archive/archive_writer.h"

namespace files_test {

using test_bytes::Pattern;
using test_bytes::ReadDisk;
using test_bytes::WriteDisk;

inline std::vector<std::uint8_t> Bytes(const std::string& text) { return {text.begin(), text.end()}; }

struct Member {
    std::string path;
    std::vector<std::uint8_t> data;
    bool compress = false;
};

inline std::vector<std::uint8_t> BuildArchive(const std::vector<Member>& members, bool flag1 = false,
                                              bool flag2 = false) {
    CArchiveWriter writer;
    std::string error;
    for (const Member& member : members) {
        EXPECT_TRUE(writer.AddMember(member.path, member.data, member.compress, &error)) << error;
    }
    writer.SetFlags(flag1, flag2);
    std::vector<std::uint8_t> bytes;
    EXPECT_TRUE(writer.Build(&bytes, &error)) << error;
    return bytes;
}

// Packs members into <folder>/<name> and returns its disk path.
inline std::string WriteArchive(const TempFolder& folder, const std::string& name, const std::vector<Member>& members,
                                bool flag1 = false, bool flag2 = false) {
    const std::string path = folder.Disk(name);
    WriteDisk(path, BuildArchive(members, flag1, flag2));
    return path;
}

// Reads the rest of a stream (GetLen bytes from where it stands).
inline std::vector<std::uint8_t> ReadAll(IInStream* stream) {
    std::vector<std::uint8_t> data(static_cast<std::size_t>(stream->GetLen() - stream->GetPos()));
    EXPECT_EQ(stream->Read(data.data(), static_cast<std::uint32_t>(data.size())), QV_OK);
    return data;
}

inline std::string ReadText(IInStream* stream) {
    const std::vector<std::uint8_t> data = ReadAll(stream);
    return {data.begin(), data.end()};
}


}  // namespace files_test
