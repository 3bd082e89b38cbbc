// A temporary folder for one test, removed with everything in it afterwards.
#pragma once

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

class TempFolder {
public:
    TempFolder() {
        const char* base = std::getenv("TMPDIR");
        std::string pattern = std::string(base && *base ? base : "/tmp") + "/qv_test_XXXXXX";
        if (::mkdtemp(pattern.data())) path_ = pattern;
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
    void WriteFile(const std::string& relative, const std::string& content) const {
        std::ofstream out(Disk(relative), std::ios::binary);
        out << content;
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
