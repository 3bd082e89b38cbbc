// Builds "QVAR" archives (files/archive_format.h) exactly as the engine's
// reader expects them: the directory table and each directory's files
// sorted with the reader's comparator, each directory's files consecutive
// in directory order, member data behind the tables.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "files/archive/archive_format.h"

struct ArchiveMemberInfo {
    std::string path;  // in archive form: '\' between the parts
    std::uint64_t size;
    std::uint64_t packedSize;
    bool compressed;
};

class CArchiveWriter {
public:
    // Adds a member under a path whose parts are separated by '\' or '/'.
    // False, with a reason, for an empty part, a "." or ".." part, a path
    // already added (letter case ignored, as the reader ignores it), or a
    // path no lookup can reach (a folder longer than kArchiveMaxFolderLength,
    // a first part shaped like a drive).
    bool AddMember(std::string_view path, std::vector<std::uint8_t> data, bool compress, std::string* error);

    // The header's first flag word and second flag word (transferable).
    void SetFlags(bool flag1, bool flag2) {
        flag1_ = flag1;
        flag2_ = flag2;
    }
    // Without an id the archive gets one derived from its content, so the
    // same content always packs to the same archive.
    void SetId(const std::uint8_t id[kArchiveIdSize]);
    // Lets AddMember take paths the reader refuses at mount: only for
    // fixtures of damaged archives.
    void AllowUnreachablePaths() { allowUnreachable_ = true; }
    // zlib level for compressed members (1 to 9).
    void SetLevel(int level) { level_ = level; }

    std::size_t GetMemberCount() const { return members_.size(); }

    // The archive's bytes; false with a reason when a table outgrows its
    // 32-bit fields or compression fails.
    bool Build(std::vector<std::uint8_t>* out, std::string* error, std::vector<ArchiveMemberInfo>* members = nullptr) const;
    bool WriteToFile(const std::string& diskPath, std::string* error,
                     std::vector<ArchiveMemberInfo>* members = nullptr) const;

private:
    struct Member {
        std::string folder;  // '\' between the parts; "" for the root
        std::string name;
        std::vector<std::uint8_t> data;
        bool compress;
    };

    void DeriveId(std::uint8_t id[kArchiveIdSize]) const;

    std::vector<Member> members_;
    std::map<std::string, std::size_t> foldedPaths_;  // lower-case path -> member
    std::map<std::string, std::string> folders_;      // lower-case folder -> first spelling
    bool flag1_ = false;
    bool flag2_ = false;
    bool haveId_ = false;
    bool allowUnreachable_ = false;
    std::uint8_t id_[kArchiveIdSize] = {};
    int level_ = 9;
};

// How members of a folder are packed.
struct ArchiveFolderOptions {
    bool compress = false;
    // Extensions (without the dot, letter case ignored) kept stored when
    // compressing.
    std::vector<std::string> storedExtensions;
};

// Adds every regular file below a disk folder, under its path relative to
// the folder. False with a reason when the folder cannot be read or a name
// cannot be stored.
bool ArchiveAddFolder(CArchiveWriter* writer, const std::string& diskFolder, const ArchiveFolderOptions& options,
                      std::string* error);

// Reads 32 hexadecimal digits into an archive id.
bool ArchiveParseId(std::string_view text, std::uint8_t id[kArchiveIdSize]);
