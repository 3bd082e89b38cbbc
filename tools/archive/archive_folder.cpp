/*
 * Walks a disk folder recursively and hands each regular file to a CArchiveWriter under its path
 * relative to that folder. The file's extension decides whether it is compressed or stored. The
 * first failure ends the walk, and members added before it stay in the writer.
 */
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "core/base/text_chars.h"
#include "tools/archive/archive_writer.h"

namespace {

bool EqualNoCase(std::string_view a, std::string_view b) {
    // The sizes are compared first because std::equal reads as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return txt_AsciiLower(x) == txt_AsciiLower(y);
           });
}

bool IsStoredExtension(const std::filesystem::path& file, const ArchiveFolderOptions& options) {
    std::string extension = file.extension().string();
    // Drops the leading dot, so the listed extensions are written without one: photo.PNG matches
    // png.
    if (!extension.empty()) extension.erase(0, 1);
    for (const std::string& stored : options.storedExtensions) {
        if (EqualNoCase(stored, extension)) return true;
    }
    return false;
}

}  // namespace

bool ArchiveAddFolder(CArchiveWriter* writer, const std::string& diskFolder, const ArchiveFolderOptions& options,
                      std::string* error) {
    namespace fs = std::filesystem;
    std::error_code code;
    const fs::path root(diskFolder);
    if (!fs::is_directory(root, code)) {
        *error = "'" + diskFolder + "' is not a folder";
        return false;
    }
    fs::recursive_directory_iterator it(root, code);
    if (code) {
        *error = "cannot read '" + diskFolder + "': " + code.message();
        return false;
    }
    for (const fs::recursive_directory_iterator end; it != end; it.increment(code)) {
        if (code) break;
        if (!it->is_regular_file(code)) continue;
        // The generic form puts forward slashes between levels, which AddMember accepts as
        // separators.
        const std::string relative = it->path().lexically_relative(root).generic_string();
        if (relative.find('\\') != std::string::npos) {
            *error = "'" + relative + "': a name holds a backslash, which the engine reads as a separator";
            return false;
        }
        std::ifstream file(it->path(), std::ios::binary);
        std::vector<std::uint8_t> data((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
        if (file.bad()) {
            *error = "cannot read '" + it->path().string() + "'";
            return false;
        }
        const bool compress = options.compress && !IsStoredExtension(it->path(), options);
        if (!writer->AddMember(relative, std::move(data), compress, error)) return false;
    }
    // A failed increment can end the loop as if the walk were complete, so the code is looked at
    // once more here.
    if (code) {
        *error = "cannot read '" + diskFolder + "': " + code.message();
        return false;
    }
    return true;
}
