// Working folders for the client tests: a temporary folder made the current
// folder, with the engine messages, content in a folder or an archive, and a
// private temporary folder for extracted copies.
#pragma once

#include <stdlib.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "support/temp_folder.h"
#include "tools/archive/archive_writer.h"

// A module or file built next to the test program.
inline std::string BuiltFile(const char* name) {
    std::error_code error;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", error);
    return (exe.parent_path() / name).string();
}

class WorkingFolder {
public:
    // The messages file the error texts come from, and TMPDIR pointing at
    // the folder's "tmp", so every extracted copy shows there.
    WorkingFolder() {
        folder_.MakeFolder("tmp");
        std::filesystem::copy_file(std::string(QV_TEST_SOURCE_DIR) + "/content/enginemsg.txt",
                                   folder_.Disk("enginemsg.txt"));
        ::setenv("TMPDIR", folder_.Disk("tmp").c_str(), 1);
        char previous[4096] = "";
        if (::getcwd(previous, sizeof(previous))) previous_ = previous;
        EXPECT_EQ(::chdir(folder_.Disk().c_str()), 0);
    }
    ~WorkingFolder() {
        if (!previous_.empty()) {
            EXPECT_EQ(::chdir(previous_.c_str()), 0);
        }
        ::unsetenv("TMPDIR");
    }
    WorkingFolder(const WorkingFolder&) = delete;
    WorkingFolder& operator=(const WorkingFolder&) = delete;

    // A content folder named by the archive list, holding game.cfg and the
    // given built module (none for null) under the name given.
    void ContentFolder(const char* module, const char* asName = "GameClient.dll") const {
        folder_.MakeFolder("content");
        folder_.WriteFile("content/game.cfg", "\n");
        if (module) std::filesystem::copy_file(BuiltFile(module), folder_.Disk(std::string("content/") + asName));
        folder_.WriteFile("default.archcfg", "content\n");
    }
    // A content archive named by the archive list, holding the members given.
    void ContentArchive(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& members) const {
        CArchiveWriter writer;
        std::string error;
        for (const auto& [name, bytes] : members) ASSERT_TRUE(writer.AddMember(name, bytes, true, &error)) << error;
        ASSERT_TRUE(writer.WriteToFile(folder_.Disk("content.qvar"), &error)) << error;
        folder_.WriteFile("default.archcfg", "content.qvar\n");
    }

    std::string Disk(const std::string& relative = "") const { return folder_.Disk(relative); }
    std::vector<std::string> TempEntries() const { return FolderEntries(folder_.Disk("tmp")); }

private:
    TempFolder folder_;
    std::string previous_;
};
