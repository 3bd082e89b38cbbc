/*
 * Splits text into lines and hands them to a callback, leaving out those that start with ';'.
 * os_ReadFileLines loads the whole file and passes it to os_ParseLines, which collects characters
 * in a LineReporter and ends the line at each break. Lines are reported as they complete, so a
 * false result can come after some callbacks have run.
 */
#include "core/os/os_lines.h"

#include <sys/stat.h>
#include <unistd.h>

#include <limits>
#include <string>

#include "core/memory/mem.h"
#include "core/os/os_path.h"
#include "core/os/disk_file.h"

namespace {

class LineReporter {
public:
    LineReporter(OsLineCallback callback, void* user) : callback_(callback), user_(user) {}

    // False when the line has grown too long.
    bool Keep(char c) {
        line_[length_++] = c;
        // Reaching the limit is already too long: an accepted line holds at most kOsMaxLineLength
        // - 1 characters.
        return length_ < kOsMaxLineLength;
    }

    // The callback gets this object's own buffer, which the next line overwrites, so it must copy
    // what it wants to keep.
    void End() {
        line_[length_] = '\0';
        if (callback_ && !(length_ > 0 && line_[0] == ';')) callback_(line_, user_);
        length_ = 0;
    }

private:
    OsLineCallback callback_;
    void* user_;
    std::uint32_t length_ = 0;
    char line_[kOsMaxLineLength + 1];
};

}  // namespace

bool os_ParseLines(const char* text, std::uint32_t length, OsLineCallback callback, void* user) {
    if (!text && length > 0) return false;
    LineReporter reporter(callback, user);
    for (std::uint32_t i = 0; i < length; ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\0') {
            reporter.End();
        } else if (c == '\r' && (i + 1 == length || text[i + 1] == '\n')) {
            if (i + 1 < length) ++i;  // the line feed of the pair
            reporter.End();
        } else if (c == ' ' || c == 0x14) {
            continue;
        } else if (!reporter.Keep(c)) {
            return false;
        }
    }
    // The end of the text ends a line as well, so "a\n" reports "a" and then an empty line, and
    // empty text reports one empty line.
    reporter.End();
    return true;
}

bool os_ReadFileLines(const char* file, OsLineCallback callback, void* user) {
    std::string disk;
    if (!os_ToDiskPath(file, &disk)) return false;
    const int fd = plat_OpenRegularFile(disk, PlatOpenMode::Read);
    if (fd < 0) return false;
    struct stat st;
    if (::fstat(fd, &st) != 0 || st.st_size < 0 ||
        static_cast<std::uint64_t>(st.st_size) > std::numeric_limits<std::uint32_t>::max()) {
        ::close(fd);
        return false;
    }
    const auto size = static_cast<std::uint32_t>(st.st_size);
    // An empty file still asks for one byte, so that null can be read as a failed allocation.
    char* text = static_cast<char*>(mem_Alloc(size > 0 ? size : 1));
    if (!text) {
        ::close(fd);
        return false;
    }
    const long long got = plat_ReadFully(fd, text, size);
    ::close(fd);
    const bool ok = got == static_cast<long long>(size) && os_ParseLines(text, size, callback, user);
    mem_Free(text);
    return ok;
}
