/*
 * Builds a name pattern from the temporary folder and a cleaned prefix, then has os_MakeUniqueFile
 * turn it into a file.
 */
#include "files/streams/temp_file.h"

#include <cstdlib>
#include <cstring>

#include "core/os/os_disk_files.h"

namespace {

bool IsKept(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
}

}  // namespace

bool files_CreateTempFile(const char* prefix, std::string* path) {
    path->clear();
    const char* folder = std::getenv("TMPDIR");
    std::string pattern = (folder && *folder) ? folder : "/tmp";
    if (pattern.back() != '/') pattern.push_back('/');
    // A slash becomes '_' too, so "a/b" gives "a_b" and the prefix cannot name another folder.
    for (const char* p = prefix; p && *p; ++p) pattern.push_back(IsKept(*p) ? *p : '_');
    static constexpr char kUnique[] = "XXXXXX";
    static constexpr char kSuffix[] = ".tmp";
    pattern += kUnique;
    pattern += kSuffix;
    // The suffix length is passed because the X run is not at the end.
    if (!os_MakeUniqueFile(&pattern, std::strlen(kSuffix))) return false;
    *path = std::move(pattern);
    return true;
}
