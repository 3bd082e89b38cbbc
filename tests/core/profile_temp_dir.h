// A temporary folder for text-file fixtures, removed with its files.
#pragma once

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

class ProfileTempDir {
public:
    ProfileTempDir() {
        // mkdtemp needs the name to end in six X characters and overwrites them in place, so it
        // works on this mutable string, and path_ is taken only afterwards.
        std::string pattern = (std::filesystem::temp_directory_path() / "qv-test-XXXXXX").string();
        if (!mkdtemp(pattern.data())) std::abort();
        path_ = pattern;
    }
    ~ProfileTempDir() {
        // This overload reports a failed removal through the variable, so a filesystem error is
        // not thrown out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(path_, ignored);
    }
    // Two objects with one path_ would each remove the folder, the first while the other still
    // uses it.
    ProfileTempDir(const ProfileTempDir&) = delete;
    ProfileTempDir& operator=(const ProfileTempDir&) = delete;

    const std::filesystem::path& Path() const { return path_; }
    std::string File(std::string_view name) const { return (path_ / name).string(); }
    // Writes the bytes as given and returns the file's full path.
    std::string Write(std::string_view name, std::string_view bytes) const {
        const std::string file = File(name);
        std::ofstream out(file, std::ios::binary);
        out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
        return file;
    }

private:
    std::filesystem::path path_;
};
