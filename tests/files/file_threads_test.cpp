// The main thread and the resource loader open, read and release streams at
// the same time, while trees come and go.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "files/archive/archive_tree.h"
#include "files/manager/file_mgr.h"
#include "files_test_util.h"

namespace {

// Both archives hold the same eight names, which lets one hide the other in the file manager test.
constexpr int kMembers = 8;

std::string MemberName(int i) { return "m" + std::to_string(i) + ".bin"; }

// Sizes run from 500 to 5400 bytes and depend only on i, so a member is equally long in both
// archives and only its bytes tell them apart. The second Pattern argument differs for each pair:
// 103 for member 3 of archive 1, 203 for the one of archive 2.
std::vector<std::uint8_t> MemberData(int i, std::uint32_t archive) {
    return files_test::Pattern(500 + static_cast<std::size_t>(i) * 700, archive * 100 + static_cast<std::uint32_t>(i));
}

std::vector<files_test::Member> Members(std::uint32_t archive) {
    std::vector<files_test::Member> members;
    // Odd members are compressed and even ones stored, so readers running side by side take both
    // paths.
    for (int i = 0; i < kMembers; ++i) members.push_back({MemberName(i), MemberData(i, archive), i % 2 == 1});
    return members;
}

TEST(ArchiveThreads, HandlePoolServesManyReaders) {
    TempFolder folder;
    const std::string path = files_test::WriteArchive(folder, "a.qvar", Members(1));
    CArchiveTree* archive = new CArchiveTree();
    ASSERT_TRUE(archive->Open(path.c_str()));
    // Threads only count their failures; the main thread checks the total once they are joined.
    std::atomic<int> failures{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 5; ++t) {
        readers.emplace_back([&, t] {
            for (int round = 0; round < 200; ++round) {
                // Adding t starts each thread at a different member, so at any time they tend to
                // read different ones.
                const int i = (round + t) % kMembers;
                IInStream* stream = archive->OpenFile(MemberName(i).c_str());
                if (!stream) {
                    ++failures;
                    continue;
                }
                std::vector<std::uint8_t> data(static_cast<std::size_t>(stream->GetLen()));
                if (stream->Read(data.data(), static_cast<std::uint32_t>(data.size())) != QV_OK ||
                    data != MemberData(i, 1)) {
                    ++failures;
                }
                stream->Release();
            }
        });
    }
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    // With all streams released, no handle may still be in use and only this test's own reference
    // to the archive remains.
    EXPECT_EQ(archive->GetHandlesInUse(), 0u);
    EXPECT_EQ(archive->GetRefCount(), 1u);
    archive->Release();
}

TEST(FileMgrThreads, ReadersKeepReadingWhileTreesComeAndGo) {
    TempFolder folder;
    const std::string base = files_test::WriteArchive(folder, "base.qvar", Members(1));
    const std::string patch = files_test::WriteArchive(folder, "patch.qvar", Members(2));
    // The base archive stays mounted throughout, so each name can be opened at any moment and a
    // null stream counts as a failure.
    ASSERT_NE(GetFileMgr().AddTree(base.c_str()), nullptr);
    std::atomic<bool> stop{false};
    std::atomic<int> failures{0};
    std::atomic<int> reads{0};
    std::vector<std::thread> readers;
    for (int t = 0; t < 2; ++t) {
        readers.emplace_back([&, t] {
            int round = 0;
            while (!stop.load()) {
                const int i = (round++ + t) % kMembers;
                IInStream* stream = GetFileMgr().OpenFile(MemberName(i).c_str());
                if (!stream) {
                    ++failures;
                    continue;
                }
                std::vector<std::uint8_t> data(static_cast<std::size_t>(stream->GetLen()));
                const bool read = stream->Read(data.data(), static_cast<std::uint32_t>(data.size())) == QV_OK;
                // Either archive may have served it, whole.
                if (!read || (data != MemberData(i, 1) && data != MemberData(i, 2))) ++failures;
                stream->Release();
                ++reads;
            }
        });
    }
    for (int cycle = 0; cycle < 50; ++cycle) {
        CFileTree* tree = GetFileMgr().AddTree(patch.c_str());
        if (!tree) {
            ++failures;
            continue;
        }
        // Gives the readers a chance to open members of the patch before it goes. A stream opened
        // from it may outlive RemoveTree and must still deliver its member whole.
        std::this_thread::yield();
        GetFileMgr().RemoveTree(tree);
    }
    while (reads.load() < 100) std::this_thread::yield();
    // The readers are stopped and joined before Term, so none of them is still opening files when
    // the manager shuts down.
    stop.store(true);
    for (std::thread& reader : readers) reader.join();
    EXPECT_EQ(failures.load(), 0);
    GetFileMgr().Term();
}

}  // namespace
