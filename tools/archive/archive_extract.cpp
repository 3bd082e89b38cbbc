/*
 * Extracts an archive in two phases, so that most refusals come before the disk is touched.
 * PlanMembers turns the archive's tables into a list of files and the set of folders they need,
 * and CheckDiskPaths compares both with what is on disk. Only then does ArchiveExtractToFolder
 * create folders, parents first, and have CopyMember write one file after another. It records what
 * it makes and removes it in reverse order when a step fails.
 */
#include "tools/archive/archive_extract.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>

#include "files/archive/archive_tree.h"
#include "files/streams/streams.h"

namespace {

namespace fs = std::filesystem;

// Carries both names of a member, one to open it in the archive and one to place it on disk.
struct PlannedMember {
    std::string enginePath;  // '\' between the levels, as the reader looks it up
    fs::path relative;       // below the folder
    std::uint64_t size;
    std::uint64_t packedSize;
    bool compressed;
};

// The levels of a folder name the reader allows; false for one it refuses.
bool SplitFolder(const char* name, std::vector<std::string>* levels) {
    // The name is checked before it is split, so the loop below need not judge the levels itself.
    if (!ArchiveIsValidDirName(name) || ArchiveStartsLikeDrive(name)) return false;
    std::string level;
    for (const char* p = name; *p; ++p) {
        if (*p == '\\') {
            levels->push_back(level);
            level.clear();
        } else {
            level += *p;
        }
    }
    // An empty name yields no level, which puts its files directly into the target folder. The
    // name a\b yields a and b.
    if (!level.empty()) levels->push_back(level);
    return true;
}

bool PlanMembers(const CArchiveTree& archive, std::vector<PlannedMember>* members, std::set<fs::path>* folders,
                 std::string* error) {
    for (std::uint32_t d = 0; d < archive.GetDirCount(); ++d) {
        const ArchiveDirRecord& dir = *archive.GetDir(d);
        std::vector<std::string> levels;
        if (!SplitFolder(dir.name, &levels)) {
            *error = std::string("the folder name '") + dir.name + "' could leave the folder";
            return false;
        }
        fs::path relative;
        for (const std::string& level : levels) {
            // Each prefix is recorded, so a\b adds both a and a/b. The caller creates folders one
            // level at a time and needs the parents listed.
            relative /= level;
            folders->insert(relative);
        }
        for (std::uint32_t f = 0; f < dir.fileCount; ++f) {
            const ArchiveFileRecord& file = dir.files[f];
            const std::string enginePath = levels.empty() ? file.name : std::string(dir.name) + "\\" + file.name;
            if (!ArchiveIsValidFileName(file.name) || ArchiveStartsLikeDrive(enginePath.c_str())) {
                *error = "the member name '" + enginePath + "' could leave the folder";
                return false;
            }
            members->push_back({enginePath, relative / file.name, file.size, file.packedSize, file.compression != 0});
        }
    }
    // This waits until every folder record has been read, because the folder that clashes with a
    // member may come later in the table.
    for (const PlannedMember& member : *members) {
        if (folders->count(member.relative)) {
            *error = "'" + member.enginePath + "' is both a member and a folder";
            return false;
        }
    }
    return true;
}

// Nothing may be overwritten and no link followed below the folder.
bool CheckDiskPaths(const fs::path& root, const std::vector<PlannedMember>& members, const std::set<fs::path>& folders,
                    std::string* error) {
    std::error_code code;
    // The target folder itself may be a link to a folder, since status follows links. Below it,
    // symlink_status looks at the entry itself, so a link is refused there.
    const fs::file_status rootStatus = fs::status(root, code);
    if (fs::exists(rootStatus) && !fs::is_directory(rootStatus)) {
        *error = "'" + root.string() + "' is not a folder";
        return false;
    }
    for (const fs::path& folder : folders) {
        const fs::file_status status = fs::symlink_status(root / folder, code);
        // A missing folder is fine and is created later. An existing real folder is reused.
        if (!fs::exists(status)) continue;
        if (fs::is_symlink(status) || !fs::is_directory(status)) {
            *error = "'" + (root / folder).string() + "' exists and is no folder of its own";
            return false;
        }
    }
    for (const PlannedMember& member : members) {
        // A link whose target is missing also counts as existing here, so writing cannot go
        // through it.
        if (fs::exists(fs::symlink_status(root / member.relative, code))) {
            *error = "'" + (root / member.relative).string() + "' exists already";
            return false;
        }
    }
    return true;
}

// Copies member.size bytes in steps of at most 64 KiB: 150000 bytes go as 65536, 65536 and 18928.
// An empty member skips the loop and still leaves an empty file. On failure the target may be half
// written, and the caller removes it.
bool CopyMember(CArchiveTree& archive, const PlannedMember& member, const fs::path& target, std::string* error) {
    IInStream* const stream = archive.OpenFile(member.enginePath.c_str());
    if (!stream) {
        *error = "cannot open the member '" + member.enginePath + "'";
        return false;
    }
    std::ofstream out(target, std::ios::binary | std::ios::trunc);
    std::vector<char> buffer(64 * 1024);
    std::uint64_t left = member.size;
    bool read = true;
    // A file that could not be opened fails this test at once, and the check after close reports
    // it.
    while (left > 0 && out) {
        const auto step = static_cast<std::uint32_t>(std::min<std::uint64_t>(left, buffer.size()));
        if (stream->Read(buffer.data(), step) != QV_OK) {
            read = false;
            break;
        }
        out.write(buffer.data(), step);
        left -= step;
    }
    // Released before the results are judged, so both error returns below leave no stream open.
    stream->Release();
    // Closing flushes the buffer, so a disk that fills up at the very end is still seen by the
    // check of out.
    out.close();
    if (!read) {
        *error = "cannot read the member '" + member.enginePath + "'";
        return false;
    }
    if (!out) {
        *error = "cannot write '" + target.string() + "'";
        return false;
    }
    return true;
}

}  // namespace

bool ArchiveExtractToFolder(const std::string& archivePath, const std::string& diskFolder,
                            std::vector<ArchiveMemberInfo>* extracted, std::string* error) {
    CArchiveTree* const archive = new CArchiveTree();
    // Also gives up the archive reference, so after calling it the function must return without
    // touching archive again.
    const auto fail = [&](const std::string& why) {
        *error = "'" + archivePath + "': " + why + "; nothing written";
        archive->Release();
        return false;
    };
    if (!archive->Open(archivePath.c_str())) return fail(ArchiveErrorText(archive->GetLastError()));
    std::vector<PlannedMember> members;
    std::set<fs::path> folders;
    std::string why;
    const fs::path root(diskFolder);
    if (!PlanMembers(*archive, &members, &folders, &why) || !CheckDiskPaths(root, members, folders, &why)) {
        return fail(why);
    }

    // What this call made, removed again when a later step fails.
    std::vector<fs::path> made;
    // Runs backwards because remove takes a folder only when it is empty: files go first, then
    // inner folders, then their parents. Folders that existed before are not in made and stay.
    const auto undo = [&] {
        std::error_code ignored;
        for (auto it = made.rbegin(); it != made.rend(); ++it) fs::remove(*it, ignored);
    };
    std::error_code code;
    // The folder itself with any missing parents, then the members' folders
    // (a set sorts parents before their children).
    std::vector<fs::path> needed;
    // Climbs from the target to the nearest existing ancestor and inserts at the front, so parents
    // come first: for out/a/b with only out present, it collects out/a and then out/a/b.
    for (fs::path at = root; !at.empty() && !fs::exists(fs::status(at, code)); at = at.parent_path()) {
        needed.insert(needed.begin(), at);
        // The top of an absolute path is its own parent, so without this a missing top would loop
        // forever.
        if (at == at.parent_path()) break;
    }
    for (const fs::path& folder : folders) needed.push_back(root / folder);
    for (const fs::path& disk : needed) {
        // Skips folders that were there already. They must not enter made, or undo could delete an
        // empty folder this call did not create.
        if (fs::exists(fs::symlink_status(disk, code))) continue;
        if (!fs::create_directory(disk, code)) {
            undo();
            return fail("cannot make the folder '" + disk.string() + "'");
        }
        made.push_back(disk);
    }
    for (const PlannedMember& member : members) {
        const fs::path target = root / member.relative;
        // Noted before the copy starts, so that undo also removes a file that was only partly
        // written.
        made.push_back(target);
        if (!CopyMember(*archive, member, target, &why)) {
            undo();
            return fail(why);
        }
        if (extracted) extracted->push_back({member.enginePath, member.size, member.packedSize, member.compressed});
    }
    archive->Release();
    return true;
}
