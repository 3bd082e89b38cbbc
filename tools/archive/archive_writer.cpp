/*
 * Collects members in memory and lays them out as one archive image. AddMember checks a path
 * against the files and folders known so far and changes the writer only once the checks have
 * passed. Build sorts folders and files, links the folder tree, reserves room for the header and
 * tables, appends the file data and fills in the tables last, when offsets and packed sizes are
 * known. WriteToFile puts the image on disk, and DeriveId supplies an id from the contents when
 * none was set.
 */
#include "tools/archive/archive_writer.h"

#include "core/base/strings.h"
#include "core/base/text_chars.h"
#include "tools/common/string_table.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <limits>

namespace {

std::string Fold(std::string_view text) {
    std::string folded(text);
    for (char& c : folded) c = txt_AsciiLower(c);
    return folded;
}

// The one ordering for folders and for files within a folder. It ignores letter case, like the
// folded keys used for lookups.
bool Less(const std::string& a, const std::string& b) { return SafeStrcmpNoCase(a.c_str(), b.c_str()) < 0; }

// The parent of a\b\c is a\b, and a top-level folder has the empty name, the root, as its parent.
std::string ParentOf(const std::string& folder) {
    const std::size_t split = folder.rfind('\\');
    return split == std::string::npos ? std::string() : folder.substr(0, split);
}

// Two 64-bit FNV-1a hashes with different starting points.
class IdHash {
public:
    void Add(const void* data, std::size_t size) {
        const auto* bytes = static_cast<const std::uint8_t*>(data);
        for (std::size_t i = 0; i < size; ++i) {
            low_ = (low_ ^ bytes[i]) * kPrime;
            high_ = (high_ ^ bytes[i]) * kPrime;
        }
        // An end mark goes into low_ after each piece, so the pieces ab and c feed it different
        // bytes than a and bc.
        const std::uint8_t end = 0xFF;
        low_ = (low_ ^ end) * kPrime;
    }
    void Finish(std::uint8_t id[kArchiveIdSize]) const {
        for (int i = 0; i < 8; ++i) {
            // Shifting the bytes out lowest first gives the same id on machines of either byte
            // order. low_ fills bytes 0 to 7, high_ bytes 8 to 15.
            id[i] = static_cast<std::uint8_t>(low_ >> (8 * i));
            id[8 + i] = static_cast<std::uint8_t>(high_ >> (8 * i));
        }
    }

private:
    static constexpr std::uint64_t kPrime = 0x100000001B3ull;
    std::uint64_t low_ = 0xCBF29CE484222325ull;
    // The same start value as low_ with its two 32-bit halves swapped.
    std::uint64_t high_ = 0x84222325CBF29CE4ull;
};

}  // namespace

bool CArchiveWriter::AddMember(std::string_view path, std::vector<std::uint8_t> data, bool compress,
                               std::string* error) {
    std::vector<std::string> parts;
    std::string part;
    // Runs one step past the end so that the last part is closed like the others. Both slashes
    // separate, so a/b\c gives a, b and c, while a//b, a leading or a trailing slash gives an
    // empty part.
    for (std::size_t i = 0; i <= path.size(); ++i) {
        if (i < path.size() && path[i] != '\\' && path[i] != '/') {
            part.push_back(path[i]);
            continue;
        }
        if (!ArchiveIsValidFileName(part.c_str())) {
            // Built by appending: g++ 12 at -O3 warns falsely (-Wrestrict)
            // about a literal + string.
            std::string message(1, '\'');
            message.append(path).append("': empty, '.' or '..' part");
            *error = std::move(message);
            return false;
        }
        parts.push_back(std::move(part));
        // A moved-from string has no specified content, so it is cleared before the next part is
        // collected.
        part.clear();
    }
    // The loop above has stored at least one part by now, so front() is valid.
    if (!allowUnreachable_ && ArchiveStartsLikeDrive(parts.front().c_str())) {
        *error = "'" + std::string(path) + "': starts like a drive, so the engine could never open it";
        return false;
    }
    Member member;
    member.name = parts.back();
    parts.pop_back();
    // Folders that differ only in letter case are one folder: the first spelling stays.
    std::vector<std::pair<std::string, std::string>> newFolders;  // folded, spelling
    // Builds the folder level by level on the spelling already known. After Art\x, the path
    // art\sub\y finds Art for its first level and adds Art\sub as new.
    for (const std::string& level : parts) {
        const std::string folder = member.folder.empty() ? level : member.folder + "\\" + level;
        const std::string folded = Fold(folder);
        if (foldedPaths_.count(folded) != 0) {
            *error = "'" + folder + "' is both a file and a folder";
            return false;
        }
        const auto known = folders_.find(folded);
        if (known != folders_.end()) {
            member.folder = known->second;
        } else {
            // Kept aside for now, because a later check may still refuse the member and must not
            // leave its folders behind.
            newFolders.emplace_back(folded, folder);
            member.folder = folder;
        }
    }
    if (!allowUnreachable_ && member.folder.size() > kArchiveMaxFolderLength) {
        *error = "'" + std::string(path) + "': folder longer than " + std::to_string(kArchiveMaxFolderLength) +
                 " characters, so the engine could never open it";
        return false;
    }
    const std::string fullPath = member.folder.empty() ? member.name : member.folder + "\\" + member.name;
    const std::string foldedPath = Fold(fullPath);
    if (folders_.count(foldedPath) != 0) {
        *error = "'" + fullPath + "' is both a folder and a file";
        return false;
    }
    // This is the last check, and it also claims the path. The stored number is the index the
    // member gets when it is pushed below.
    if (!foldedPaths_.emplace(foldedPath, members_.size()).second) {
        *error = "'" + fullPath + "' is already in the archive (letter case is ignored)";
        return false;
    }
    // Nothing from here on refuses the member, so its new folders can be registered.
    for (auto& [folded, spelling] : newFolders) folders_.emplace(std::move(folded), std::move(spelling));
    member.data = std::move(data);
    member.compress = compress;
    members_.push_back(std::move(member));
    return true;
}

void CArchiveWriter::SetId(const std::uint8_t id[kArchiveIdSize]) {
    std::memcpy(id_, id, kArchiveIdSize);
    haveId_ = true;
}

void CArchiveWriter::DeriveId(std::uint8_t id[kArchiveIdSize]) const {
    std::vector<const Member*> sorted;
    for (const Member& member : members_) sorted.push_back(&member);
    std::sort(sorted.begin(), sorted.end(), [](const Member* a, const Member* b) {
        // Sorting by folded path gives the hash one order, whichever order the members were added
        // in.
        return Fold(a->folder + "\\" + a->name) < Fold(b->folder + "\\" + b->name);
    });
    IdHash hash;
    const std::uint8_t flags[2] = {static_cast<std::uint8_t>(flag1_), static_cast<std::uint8_t>(flag2_)};
    hash.Add(flags, sizeof(flags));
    for (const Member* member : sorted) {
        hash.Add(member->folder.data(), member->folder.size());
        hash.Add(member->name.data(), member->name.size());
        // The unpacked data is hashed, so choosing compression or another level does not change
        // the derived id.
        hash.Add(member->data.data(), member->data.size());
    }
    hash.Finish(id);
}

// Leaves the writer unchanged, so it can be called again. The image is the header, the string
// table, the file entries, the folder entries and then the data.
bool CArchiveWriter::Build(std::vector<std::uint8_t>* out, std::string* error,
                           std::vector<ArchiveMemberInfo>* infos) const {
    out->clear();
    if (infos) infos->clear();
    // Folder indices are stored as signed 32-bit numbers, so counts beyond that range are refused
    // before any cast.
    constexpr std::uint64_t kMaxCount = std::numeric_limits<std::int32_t>::max();

    // Every folder that holds a member, every folder above it, and the root.
    std::map<std::string, std::string> folders{{"", ""}};
    for (const auto& [folded, spelling] : folders_) folders.emplace(folded, spelling);
    std::vector<std::string> dirs;
    for (const auto& [folded, spelling] : folders) dirs.push_back(spelling);
    // The empty root name sorts first and gets index 0, which the linking loop relies on when it
    // starts at 1.
    std::sort(dirs.begin(), dirs.end(), Less);
    if (dirs.size() > kMaxCount || members_.size() > kMaxCount) {
        *error = "too many folders or files";
        return false;
    }
    std::map<std::string, std::int32_t> dirIndex;
    for (std::size_t i = 0; i < dirs.size(); ++i) dirIndex.emplace(Fold(dirs[i]), static_cast<std::int32_t>(i));

    // Files of each folder, in the reader's order.
    std::vector<std::vector<const Member*>> filesOf(dirs.size());
    // The lookup cannot miss, since AddMember registered each level of every member's folder. The
    // pointers stay valid because members_ does not change during the build.
    for (const Member& member : members_) filesOf[static_cast<std::size_t>(dirIndex.at(Fold(member.folder)))].push_back(&member);
    for (auto& files : filesOf) {
        std::sort(files.begin(), files.end(), [](const Member* a, const Member* b) { return Less(a->name, b->name); });
    }

    // Children follow their parent's first-child link, then sibling links, in sorted order.
    std::vector<ArchiveDirEntry> dirEntries(dirs.size(), ArchiveDirEntry{0, kArchiveNoIndex, kArchiveNoIndex, 0});
    // Remembers the latest child of each folder, so a sibling is appended without walking the
    // chain. With the folders root, a, a\b and c at 0 to 3, the root's first child is 1, folder 1
    // has first child 2, and folder 1's next sibling is 3.
    std::vector<std::int32_t> lastChild(dirs.size(), kArchiveNoIndex);
    for (std::size_t i = 1; i < dirs.size(); ++i) {
        const auto parent = static_cast<std::size_t>(dirIndex.at(Fold(ParentOf(dirs[i]))));
        const auto self = static_cast<std::int32_t>(i);
        if (lastChild[parent] == kArchiveNoIndex) {
            dirEntries[parent].firstChild = self;
        } else {
            dirEntries[static_cast<std::size_t>(lastChild[parent])].nextSibling = self;
        }
        lastChild[parent] = self;
    }

    StringTable strings;
    strings.Add("");
    for (std::size_t i = 0; i < dirs.size(); ++i) {
        dirEntries[i].nameOffset = strings.Add(dirs[i]);
        dirEntries[i].fileCount = static_cast<std::uint32_t>(filesOf[i].size());
    }
    std::vector<ArchiveFileEntry> fileEntries;
    std::vector<const Member*> fileOrder;
    for (const auto& files : filesOf) {
        for (const Member* member : files) {
            // The data offset, packed size and compression are zero until the data is written.
            // Entries run folder by folder in the order of dirs, matching the file counts set
            // above.
            fileEntries.push_back(ArchiveFileEntry{strings.Add(member->name), 0, member->data.size(), 0, 0});
            fileOrder.push_back(member);
        }
    }
    if (strings.Bytes().size() > std::numeric_limits<std::uint32_t>::max()) {
        *error = "the string table is too large";
        return false;
    }

    ArchiveHeader header{};
    header.magic = kArchiveMagic;
    header.version = kArchiveVersion;
    header.stringTableSize = static_cast<std::uint32_t>(strings.Bytes().size());
    header.dirCount = static_cast<std::uint32_t>(dirs.size());
    header.fileCount = static_cast<std::uint32_t>(fileEntries.size());
    header.flagWord1 = flag1_ ? 1 : 0;
    header.flagWord2 = flag2_ ? 1 : 0;
    if (haveId_) {
        std::memcpy(header.id, id_, kArchiveIdSize);
    } else {
        DeriveId(header.id);
    }

    const std::size_t tablesEnd = kArchiveHeaderSize + strings.Bytes().size() +
                                  fileEntries.size() * kArchiveFileEntrySize + dirs.size() * kArchiveDirEntrySize;
    std::vector<std::uint8_t>& bytes = *out;
    // Reserves the tables as zeros, so the first member's data starts at tablesEnd and the offsets
    // count from the start of the archive.
    bytes.assign(tablesEnd, 0);
    for (std::size_t i = 0; i < fileOrder.size(); ++i) {
        const Member& member = *fileOrder[i];
        ArchiveFileEntry& entry = fileEntries[i];
        entry.dataOffset = bytes.size();
        if (member.compress) {
            // compressBound gives the largest size the packed data can take. The buffer grows by
            // that much, and is cut back to the real size once zlib has reported it.
            uLongf packed = compressBound(static_cast<uLong>(member.data.size()));
            const std::size_t at = bytes.size();
            bytes.resize(at + packed);
            if (compress2(bytes.data() + at, &packed, member.data.data(), static_cast<uLong>(member.data.size()),
                          level_) != Z_OK) {
                *error = "compression failed";
                // Drops the half-built image, so the caller gets no bytes together with a failure.
                out->clear();
                return false;
            }
            bytes.resize(at + packed);
            entry.packedSize = packed;
            entry.compression = kArchiveZlib;
        } else {
            bytes.insert(bytes.end(), member.data.begin(), member.data.end());
            entry.packedSize = member.data.size();
            entry.compression = kArchiveStored;
        }
        if (infos) {
            const std::string path = member.folder.empty() ? member.name : member.folder + "\\" + member.name;
            // Entries come in archive order, sorted by folder and name, not in the order of
            // adding.
            infos->push_back(ArchiveMemberInfo{path, entry.size, entry.packedSize, entry.compression != kArchiveStored});
        }
    }

    ArchiveWriteHeader(header, bytes.data());
    // The writes below must follow the same order and sizes as the sum in tablesEnd, or they would
    // run into the data.
    std::size_t at = kArchiveHeaderSize;
    std::memcpy(bytes.data() + at, strings.Bytes().data(), strings.Bytes().size());
    at += strings.Bytes().size();
    for (const ArchiveFileEntry& entry : fileEntries) {
        ArchiveWriteFileEntry(entry, bytes.data() + at);
        at += kArchiveFileEntrySize;
    }
    for (const ArchiveDirEntry& entry : dirEntries) {
        ArchiveWriteDirEntry(entry, bytes.data() + at);
        at += kArchiveDirEntrySize;
    }
    return true;
}

bool CArchiveWriter::WriteToFile(const std::string& diskPath, std::string* error,
                                 std::vector<ArchiveMemberInfo>* members) const {
    std::vector<std::uint8_t> bytes;
    if (!Build(&bytes, error, members)) return false;
    // Written beside the target and renamed, so a failed run never leaves half an archive.
    const std::string partial = diskPath + ".partial";
    {
        std::ofstream file(partial, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // Closed before the check, so that an error while flushing the last bytes is noticed too.
        file.close();
        if (!file) {
            std::remove(partial.c_str());
            *error = "cannot write '" + partial + "'";
            return false;
        }
    }
    // The file is closed by now, as its block has ended. If the rename fails, only the partial
    // file is removed.
    if (std::rename(partial.c_str(), diskPath.c_str()) != 0) {
        std::remove(partial.c_str());
        *error = "cannot create '" + diskPath + "'";
        return false;
    }
    return true;
}

// Reads two hex digits per byte, high digit first and in either case: 7f becomes 7 * 16 + 15 =
// 127. When a bad digit turns up, id may already hold the bytes before it, so it must not be used
// after a false return.
bool ArchiveParseId(std::string_view text, std::uint8_t id[kArchiveIdSize]) {
    if (text.size() != 2 * kArchiveIdSize) return false;
    auto digit = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        return -1;
    };
    for (std::size_t i = 0; i < kArchiveIdSize; ++i) {
        const int high = digit(text[2 * i]);
        const int low = digit(text[2 * i + 1]);
        if (high < 0 || low < 0) return false;
        id[i] = static_cast<std::uint8_t>(high * 16 + low);
    }
    return true;
}
