// A temporary folder for one test, removed with everything in it afterwards.
// Made in $TMPDIR (or /tmp); a folder that cannot be made ends the test
// program, since every use of it would fail in a less clear way.
#pragma once

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv_test_XXXXXX";
        if (!::mkdtemp(pattern.data())) {
            std::perror("mkdtemp");
            std::abort();
        }
        path_ = pattern;
    }
    ~TempFolder() {
        std::error_code ignored;
        if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;

    bool Valid() const { return !path_.empty(); }
    // The disk path of a relative name ('/' separators).
    std::string Disk(const std::string& relative = "") const {
        return relative.empty() ? path_ : path_ + "/" + relative;
    }
    void MakeFolder(const std::string& relative) const {
        std::filesystem::create_directories(Disk(relative));
    }
    // Writes the bytes as given; the file's disk path.
    std::string WriteFile(const std::string& relative, std::string_view content) const {
        const std::string disk = Disk(relative);
        std::ofstream out(disk, std::ios::binary);
        out.write(content.data(), static_cast<std::streamsize>(content.size()));
        return disk;
    }

private:
    std::string path_;
};

// The names in a disk folder (none when it cannot be read).
inline std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}
