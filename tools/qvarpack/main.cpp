// qvarpack: packs folders into a "QVAR" archive, or lists an archive.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_tree.h"
#include "tools/archive/archive_writer.h"

namespace {

void Usage() {
    std::fprintf(stderr,
                 "usage: qvarpack [options] <archive> <folder>...\n"
                 "       qvarpack --list <archive>\n"
                 "Packs every regular file below the folders (paths relative to each folder).\n"
                 "  -z, --compress       compress members with zlib\n"
                 "  --store-ext EXT      keep members with this extension stored (repeatable)\n"
                 "  --level N            zlib level 1-9 (default 9)\n"
                 "  --flag1              set the first header flag\n"
                 "  -t, --transferable   set the second header flag: servers may send the archive\n"
                 "  --id HEX             the archive id as 32 hexadecimal digits\n"
                 "                       (default: derived from the content)\n"
                 "  -v, --verbose        print every member\n");
}

std::string IdText(const std::uint8_t* id) {
    std::string text;
    char digits[3];
    for (std::uint32_t i = 0; i < kArchiveIdSize; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", id[i]);
        text += digits;
    }
    return text;
}

void ListFolder(const CArchiveTree& archive, const ArchiveDirRecord& dir) {
    for (std::uint32_t i = 0; i < dir.fileCount; ++i) {
        const ArchiveFileRecord& file = dir.files[i];
        std::printf("%12llu %12llu %s %s%s%s\n", static_cast<unsigned long long>(file.size),
                    static_cast<unsigned long long>(file.packedSize), file.compression ? "zlib  " : "stored",
                    dir.name, *dir.name ? "\\" : "", file.name);
    }
    (void)archive;
}

int List(const char* path) {
    CArchiveTree* archive = new CArchiveTree();
    if (!archive->Open(path)) {
        std::fprintf(stderr, "qvarpack: '%s': %s\n", path, ArchiveErrorText(archive->GetLastError()));
        archive->Release();
        return 1;
    }
    std::printf("id %s, first flag %d, transferable %d, %u folders\n", IdText(archive->GetHeaderId()).c_str(),
                archive->GetHeaderFlag1() ? 1 : 0, archive->GetHeaderFlag2() ? 1 : 0, archive->GetDirCount());
    for (std::uint32_t i = 0; i < archive->GetDirCount(); ++i) ListFolder(*archive, *archive->GetDir(i));
    archive->Release();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    CArchiveWriter writer;
    ArchiveFolderOptions options;
    bool flag1 = false;
    bool flag2 = false;
    bool verbose = false;
    std::vector<std::string> positional;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        if (arg == "--list" && hasValue) {
            return List(argv[i + 1]);
        } else if (arg == "-z" || arg == "--compress") {
            options.compress = true;
        } else if (arg == "--store-ext" && hasValue) {
            options.storedExtensions.push_back(argv[++i]);
        } else if (arg == "--level" && hasValue) {
            const int level = std::atoi(argv[++i]);
            if (level < 1 || level > 9) {
                std::fprintf(stderr, "qvarpack: the level must be 1 to 9\n");
                return 2;
            }
            writer.SetLevel(level);
        } else if (arg == "--flag1") {
            flag1 = true;
        } else if (arg == "-t" || arg == "--transferable") {
            flag2 = true;
        } else if (arg == "--id" && hasValue) {
            std::uint8_t id[kArchiveIdSize];
            if (!ArchiveParseId(argv[++i], id)) {
                std::fprintf(stderr, "qvarpack: the id must be 32 hexadecimal digits\n");
                return 2;
            }
            writer.SetId(id);
        } else if (arg == "-v" || arg == "--verbose") {
            verbose = true;
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "qvarpack: unknown option '%s'\n", arg.c_str());
            Usage();
            return 2;
        } else {
            positional.push_back(arg);
        }
    }
    if (positional.size() < 2) {
        Usage();
        return 2;
    }
    writer.SetFlags(flag1, flag2);
    std::string error;
    for (std::size_t i = 1; i < positional.size(); ++i) {
        if (!ArchiveAddFolder(&writer, positional[i], options, &error)) {
            std::fprintf(stderr, "qvarpack: %s\n", error.c_str());
            return 1;
        }
    }
    std::vector<ArchiveMemberInfo> members;
    if (!writer.WriteToFile(positional[0], &error, &members)) {
        std::fprintf(stderr, "qvarpack: %s\n", error.c_str());
        return 1;
    }
    if (verbose) {
        for (const ArchiveMemberInfo& member : members) {
            std::printf("%12llu %12llu %s %s\n", static_cast<unsigned long long>(member.size),
                        static_cast<unsigned long long>(member.packedSize), member.compressed ? "zlib  " : "stored",
                        member.path.c_str());
        }
    }
    std::printf("qvarpack: %zu members into '%s'\n", members.size(), positional[0].c_str());
    return 0;
}
