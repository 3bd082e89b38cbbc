// qvarpack: packs folders into a "QVAR" archive, lists an archive, or
// writes its members out into a folder.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "files/archive/archive_tree.h"
#include "tools/archive/archive_extract.h"
#include "tools/archive/archive_writer.h"
#include "tools/common/tool_usage.h"

namespace {

// The help is plain text. The parser in main compares the option spellings itself, so an option
// added, renamed or dropped there must be changed here as well.
const ToolUsage kUsage = {"qvarpack",
                          "usage: qvarpack [options] <archive> <folder>...\n"
                          "       qvarpack --list <archive>\n"
                          "       qvarpack --extract <archive> <folder> [-v]\n"
                          "       qvarpack -h | --help\n",
                          "Packs every regular file below the folders into a \"QVAR\" archive, each under\n"
                          "its path relative to its folder; lists an archive's members; or writes an\n"
                          "archive's members out below a folder (made when missing). An archive the\n"
                          "engine would refuse, a member name that could leave the folder, or a member\n"
                          "whose file exists already writes nothing.\n"
                          "\n"
                          "  -z, --compress       compress members with zlib\n"
                          "  --store-ext EXT      keep members with this extension stored (repeatable)\n"
                          "  --level N            zlib level 1-9 (default 9)\n"
                          "  --flag1              set the first header flag\n"
                          "  -t, --transferable   set the second header flag: servers may send the archive\n"
                          "  --id HEX             the archive id as 32 hexadecimal digits\n"
                          "                       (default: derived from the content)\n"
                          "  -v, --verbose        print every member\n"};

// Gives two lowercase hex digits per byte in storage order, so the bytes 0x0a 0xff become "0aff".
// The "%02x" keeps the leading zero, and digits has room for the two digits and the terminator.
std::string IdText(const std::uint8_t* id) {
    std::string text;
    char digits[3];
    for (std::uint32_t i = 0; i < kArchiveIdSize; ++i) {
        std::snprintf(digits, sizeof(digits), "%02x", id[i]);
        text += digits;
    }
    return text;
}

// Prints one line per file of a single folder. The columns match PrintMembers, so a listing and a
// verbose run read alike; change both formats together.
void ListFolder(const CArchiveTree& archive, const ArchiveDirRecord& dir) {
    for (std::uint32_t i = 0; i < dir.fileCount; ++i) {
        const ArchiveFileRecord& file = dir.files[i];
        // A folder with an empty name gets no backslash, so its files print as "a.txt" and not
        // "\a.txt". The sizes are cast because %llu expects exactly unsigned long long.
        std::printf("%12llu %12llu %s %s%s%s\n", static_cast<unsigned long long>(file.size),
                    static_cast<unsigned long long>(file.packedSize), file.compression ? "zlib  " : "stored",
                    dir.name, *dir.name ? "\\" : "", file.name);
    }
    (void)archive;
}

int List(const char* path) {
    // The tree is given back through Release on both ways out of this function. The error text is
    // fetched before that call, while the object can still be asked for it.
    CArchiveTree* archive = new CArchiveTree();
    if (!archive->Open(path)) {
        std::fprintf(stderr, "qvarpack: '%s': %s\n", path, ArchiveErrorText(archive->GetLastError()));
        archive->Release();
        return kToolExitFailed;
    }
    // IdText returns a temporary string; it lives until the whole printf call ends, so the pointer
    // from c_str() stays valid for it.
    std::printf("id %s, first flag %d, transferable %d, %u folders\n", IdText(archive->GetHeaderId()).c_str(),
                archive->GetHeaderFlag1() ? 1 : 0, archive->GetHeaderFlag2() ? 1 : 0, archive->GetDirCount());
    for (std::uint32_t i = 0; i < archive->GetDirCount(); ++i) ListFolder(*archive, *archive->GetDir(i));
    archive->Release();
    return 0;
}

// Serves both packing and extraction, which fill the same kind of member list. The path is printed
// as one piece here, while ListFolder joins it from folder and file name.
void PrintMembers(const std::vector<ArchiveMemberInfo>& members) {
    for (const ArchiveMemberInfo& member : members) {
        std::printf("%12llu %12llu %s %s\n", static_cast<unsigned long long>(member.size),
                    static_cast<unsigned long long>(member.packedSize), member.compressed ? "zlib  " : "stored",
                    member.path.c_str());
    }
}

// Members are printed after the extraction has succeeded, so a failed run puts its reason on
// stderr and no member lines on stdout.
int Extract(const std::string& archive, const std::string& folder, bool verbose) {
    std::vector<ArchiveMemberInfo> members;
    std::string error;
    if (!ArchiveExtractToFolder(archive, folder, &members, &error)) {
        std::fprintf(stderr, "qvarpack: %s\n", error.c_str());
        return kToolExitFailed;
    }
    if (verbose) PrintMembers(members);
    std::printf("qvarpack: %zu members into '%s'\n", members.size(), folder.c_str());
    return 0;
}

}  // namespace

// Parsing runs over the whole command line before any archive or folder is touched. A misuse found
// in the last argument therefore still ends the run with nothing read or written.
int main(int argc, char** argv) {
    CArchiveWriter writer;
    ArchiveFolderOptions options;
    bool flag1 = false;
    bool flag2 = false;
    bool verbose = false;
    bool packingOption = false;
    const char* mode = nullptr;  // --list or --extract
    std::vector<std::string> positional;
    if (tool_WantsHelp(argc, argv)) return tool_PrintHelp(kUsage);
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        const bool hasValue = i + 1 < argc;
        const bool takesValue = arg == "--store-ext" || arg == "--level" || arg == "--id";
        // This one test covers the three options that take a value, which is why their branches
        // below can use argv[++i] without a check. With "qvarpack a --level", i is 2 and argc is
        // 3, so the run stops here. A new option with a value must be added to takesValue.
        if (takesValue && !hasValue) return tool_Misuse(kUsage, "%s needs a value", arg.c_str());
        // Remembers that some packing option was seen, for the check against the mode after the
        // loop. -v is left out on purpose of this set because extraction uses it too.
        packingOption = packingOption || takesValue || arg == "-z" || arg == "--compress" || arg == "--flag1" ||
                        arg == "-t" || arg == "--transferable";
        if (arg == "--list" || arg == "--extract") {
            // Giving the same mode twice is refused as well, since mode is already set. It points
            // into argv, so messages show the spelling the user typed.
            if (mode) return tool_Misuse(kUsage, "%s and %s exclude each other", mode, arg.c_str());
            mode = argv[i];
        } else if (arg == "-z" || arg == "--compress") {
            options.compress = true;
        } else if (arg == "--store-ext") {
            options.storedExtensions.push_back(argv[++i]);
        } else if (arg == "--level") {
            // atoi gives 0 for text that does not start with a number, and the range test then
            // refuses it along with 0 and 10.
            const int level = std::atoi(argv[++i]);
            if (level < 1 || level > 9) return tool_Misuse(kUsage, "the level must be 1 to 9");
            writer.SetLevel(level);
        } else if (arg == "--flag1") {
            // Both flags are held in locals until the loop is over, because SetFlags takes the two
            // together.
            flag1 = true;
        } else if (arg == "-t" || arg == "--transferable") {
            flag2 = true;
        } else if (arg == "--id") {
            std::uint8_t id[kArchiveIdSize];
            if (!ArchiveParseId(argv[++i], id)) return tool_Misuse(kUsage, "the id must be 32 hexadecimal digits");
            writer.SetId(id);
        } else if (arg == "-v" || arg == "--verbose") {
            verbose = true;
        } else if (!arg.empty() && arg[0] == '-') {
            // This test has to follow the known options, or it would refuse them too. A folder
            // whose name begins with a dash must be written with a path in front, such as
            // "./-data".
            return tool_Misuse(kUsage, "unknown option '%s'", arg.c_str());
        } else {
            positional.push_back(arg);
        }
    }
    // Tested after the loop because the options may come in either order: "-z --list a" and
    // "--list a -z" are refused alike.
    if (mode && packingOption) return tool_Misuse(kUsage, "packing options do not go with %s", mode);
    if (mode && std::string(mode) == "--list") {
        if (positional.size() != 1) return tool_Misuse(kUsage, "--list takes one archive");
        return List(positional[0].c_str());
    }
    if (mode) {
        if (positional.size() != 2) return tool_Misuse(kUsage, "--extract takes an archive and a folder");
        return Extract(positional[0], positional[1], verbose);
    }
    // The first positional is the archive and the rest are folders, so two is the least that makes
    // sense. The folder loop below starts at 1 for the same reason.
    if (positional.size() < 2) return tool_Misuse(kUsage, "an archive and at least one folder are needed");
    writer.SetFlags(flag1, flag2);
    std::string error;
    for (std::size_t i = 1; i < positional.size(); ++i) {
        // Folders are added in command-line order. The first failure returns before WriteToFile is
        // reached, so the output archive is not written from a partial set.
        if (!ArchiveAddFolder(&writer, positional[i], options, &error)) {
            std::fprintf(stderr, "qvarpack: %s\n", error.c_str());
            return kToolExitFailed;
        }
    }
    std::vector<ArchiveMemberInfo> members;
    // WriteToFile also fills members, which supplies both the verbose listing and the count in the
    // closing line.
    if (!writer.WriteToFile(positional[0], &error, &members)) {
        std::fprintf(stderr, "qvarpack: %s\n", error.c_str());
        return kToolExitFailed;
    }
    if (verbose) PrintMembers(members);
    std::printf("qvarpack: %zu members into '%s'\n", members.size(), positional[0].c_str());
    return 0;
}
