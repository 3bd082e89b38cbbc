/*
 * Loads an archive's tables into memory, checks them, and then answers lookups, opens members and
 * lists folders from them. Open reads the tables front to back into one heap block that holds
 * names, file records, folder records and the path, so records point into that block and end with
 * Term. Lookups are binary searches that rely on the order Open has verified. Opening a member
 * pairs its record with a file handle, from a small pool when one is idle, else a private one; the
 * lock guards the pool's slots, not the tables.
 */
#include "files/archive/archive_tree.h"

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <new>
#include <string>

#include "core/base/scope_guard.h"
#include "core/base/strings.h"
#include "core/base/text_chars.h"
#include "core/memory/mem.h"
#include "files/archive/archive_streams.h"
#include "files/streams/stream_copy.h"
#include "files/streams/streams.h"
#include "files/streams/temp_file.h"

namespace {

constexpr std::uint32_t kEntriesPerRead = 128;

// Rounds up with a mask, which needs a power of two: with an alignment of 8, 13 becomes 16 and 16
// stays 16. Open uses it so that the records placed after the strings start aligned.
std::size_t AlignUp(std::size_t value) {
    constexpr std::size_t kAlign = alignof(std::max_align_t);
    return (value + kAlign - 1) & ~(kAlign - 1);
}

// A lookup's folder part in stored form ('/' written as '\'); false when it
// is longer than the archive's folder names can be.
bool CopyFolder(const char* begin, const char* end, char* out) {
    const std::size_t length = static_cast<std::size_t>(end - begin);
    // out must hold kMaxFolderLength + 1 characters. The length is tested before anything is
    // written, and the longest allowed folder fills the buffer exactly, terminator included.
    if (length > CArchiveTree::kMaxFolderLength) return false;
    for (std::size_t i = 0; i < length; ++i) out[i] = begin[i] == '/' ? '\\' : begin[i];
    out[length] = '\0';
    return true;
}

// The record whose name equals the key, by binary search over sorted records.
template <class Record>
const Record* Search(const Record* records, std::uint32_t count, const char* key) {
    std::int64_t low = 0;
    // Signed 64-bit bounds let high fall to -1, as it does for an empty table or a key before the
    // first record; an unsigned high would wrap. The comparison must stay the one CheckPair uses,
    // or a table accepted as sorted would be searched wrongly.
    std::int64_t high = static_cast<std::int64_t>(count) - 1;
    while (low <= high) {
        const std::int64_t middle = (low + high) / 2;
        const int order = SafeStrcmpNoCase(key, records[middle].name);
        if (order == 0) return records + middle;
        if (order < 0) {
            high = middle - 1;
        } else {
            low = middle + 1;
        }
    }
    return nullptr;
}

// A raw block of the engine heap (at least one byte, so an empty table
// still has an owner).
QVOwned<unsigned char> NewBlock(std::size_t size) {
    return QVOwned<unsigned char>(static_cast<unsigned char*>(mem_Alloc(size ? size : 1)));
}

// Whether two neighbours of a lookup table are in strict order.
ArchiveError CheckPair(const char* before, const char* after) {
    const int order = SafeStrcmpNoCase(before, after);
    // Equal names are refused as well as reversed ones, since a search could return either of the
    // two. Case is ignored, so "Map" and "map" collide.
    if (order == 0) return ArchiveError::DuplicateName;
    return order > 0 ? ArchiveError::UnsortedTable : ArchiveError::None;
}

// Lookups find a name by binary search and refuse folder parts longer than
// kMaxFolderLength or paths the file manager will not take (a drive): every
// name the tables hold must be one a lookup can reach, or it would list and
// never open.
ArchiveError CheckLookupRules(const ArchiveDirRecord* dirs, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        const ArchiveDirRecord& dir = dirs[i];
        const bool root = dir.name[0] == '\0';
        if (std::strlen(dir.name) > CArchiveTree::kMaxFolderLength) return ArchiveError::UnreachableName;
        if (ArchiveStartsLikeDrive(dir.name)) return ArchiveError::UnreachableName;
        // Comparing neighbours is enough: if each name is greater than the one before, the whole
        // table is sorted and free of duplicates.
        if (i > 0) {
            const ArchiveError order = CheckPair(dirs[i - 1].name, dir.name);
            if (order != ArchiveError::None) return order;
        }
        for (std::uint32_t f = 0; f < dir.fileCount; ++f) {
            // A file's own name begins the whole path only in the root, so "c:x" is refused there
            // but may stand inside a folder.
            if (root && ArchiveStartsLikeDrive(dir.files[f].name)) return ArchiveError::UnreachableName;
            if (f == 0) continue;
            const ArchiveError order = CheckPair(dir.files[f - 1].name, dir.files[f].name);
            if (order != ArchiveError::None) return order;
        }
    }
    return ArchiveError::None;
}

// Every directory has at most one parent link (child or sibling) and the
// links hold no loop: walking from the directories without a parent reaches
// every directory exactly once.
bool LinksFormTrees(const ArchiveDirEntry* entries, std::uint32_t count) {
    if (count == 0) return true;
    const QVOwned<unsigned char> scratch = NewBlock(std::size_t{count} * (sizeof(std::uint32_t) + 1));
    if (!scratch) return false;
    auto* stack = reinterpret_cast<std::uint32_t*>(scratch.get());
    auto* hasParent = reinterpret_cast<unsigned char*>(stack + count);
    std::memset(hasParent, 0, count);
    bool ok = true;
    for (std::uint32_t i = 0; i < count && ok; ++i) {
        for (const std::int32_t link : {entries[i].firstChild, entries[i].nextSibling}) {
            if (link == kArchiveNoIndex) continue;
            // link is used as an index without a check, so the caller must have tested the range
            // of the links first, as Open does. A directory linked twice, even as child and
            // sibling of the same entry, is refused.
            if (hasParent[link]) ok = false;
            hasParent[link] = 1;
        }
    }
    std::uint32_t reached = 0;
    for (std::uint32_t root = 0; root < count && ok; ++root) {
        if (hasParent[root]) continue;
        std::uint32_t depth = 0;
        stack[depth++] = root;
        while (depth > 0) {
            const ArchiveDirEntry& entry = entries[stack[--depth]];
            ++reached;
            // Each directory is pushed once at most (one parent), so the stack never overflows.
            if (entry.firstChild != kArchiveNoIndex) stack[depth++] = static_cast<std::uint32_t>(entry.firstChild);
            if (entry.nextSibling != kArchiveNoIndex) stack[depth++] = static_cast<std::uint32_t>(entry.nextSibling);
        }
    }
    // A loop that no root leads into is never entered, so reached stays short: if 0 links to 1 and
    // 1 back to 0, there is no root, reached is 0 and count is 2.
    return ok && reached == count;
}

// The header as far as it was read: magic, version, then whether the
// tables as counted fit in the file (in 64 bits, so no count can wrap).
ArchiveError CheckHeader(const ArchiveHeader& header, std::uint32_t bytesRead, std::uint64_t fileSize) {
    // Magic and version are judged as soon as their bytes exist, so a short file of another kind
    // is reported as a wrong magic and not as a truncated header.
    if (bytesRead >= 4 && header.magic != kArchiveMagic) return ArchiveError::BadMagic;
    if (bytesRead >= 8 && header.version != kArchiveVersion) return ArchiveError::BadVersion;
    if (bytesRead < kArchiveHeaderSize) return ArchiveError::TruncatedHeader;
    const std::uint64_t tablesEnd = kArchiveHeaderSize + std::uint64_t{header.stringTableSize} +
                                    std::uint64_t{header.fileCount} * kArchiveFileEntrySize +
                                    std::uint64_t{header.dirCount} * kArchiveDirEntrySize;
    return tablesEnd > fileSize ? ArchiveError::TablesBeyondFile : ArchiveError::None;
}

}  // namespace

const char* ArchiveErrorText(ArchiveError error) {
    switch (error) {
        case ArchiveError::None: return "no error";
        case ArchiveError::CannotOpen: return "the file cannot be opened";
        case ArchiveError::TruncatedHeader: return "the file is shorter than an archive header";
        case ArchiveError::BadMagic: return "not an archive (wrong magic)";
        case ArchiveError::BadVersion: return "unsupported archive version";
        case ArchiveError::TablesBeyondFile: return "the archive tables run past the end of the file";
        case ArchiveError::ReadFailed: return "the archive cannot be read";
        case ArchiveError::OutOfMemory: return "out of memory for the archive tables";
        case ArchiveError::BadStringTable: return "a name lies outside the string table or is not terminated";
        case ArchiveError::BadName: return "a file or folder name is empty, '.', '..' or holds a separator";
        case ArchiveError::BadDirectoryLink: return "the folder links leave the table or form a loop";
        case ArchiveError::BadFileCount: return "the folders' file counts do not add up to the file count";
        case ArchiveError::DataBeyondFile: return "a member's data runs past the end of the file";
        case ArchiveError::DuplicateName: return "two files of one folder, or two folders, have the same name";
        case ArchiveError::UnsortedTable: return "the folder table or a folder's files are not in lookup order";
        case ArchiveError::UnreachableName:
            return "a folder name is too long to look up, or a path starts like a drive";
    }
    return "unknown error";
}

CWin32ReadFile* NewArchiveHandle(const char* path) {
    // The local owner frees the handle if Open fails. On success release passes it to the caller,
    // who puts it in a pool slot or ends it with DeleteArchiveHandle.
    QVOwned<CWin32ReadFile> handle = qv_MakeOwned<CWin32ReadFile>();
    if (!handle || !handle->Open(path)) return nullptr;
    return handle.release();
}

void DeleteArchiveHandle(CWin32ReadFile* handle) { QVHeapDeleter()(handle); }

CArchiveTree::~CArchiveTree() { Term(); }

// Records the reason and gives the false to return. Inside Open the scope guard then runs Term,
// which leaves lastError_ alone, so the reason survives the clean-up.
bool CArchiveTree::Fail(ArchiveError error) {
    lastError_ = error;
    return false;
}

void CArchiveTree::Term() {
    {
        CScopedLock guard(lock_);
        for (PooledHandle& handle : handles_) {
            // A handle in use stays with its stream, which closes it on release.
            if (handle.inUse) (void)handle.file.release();
            handle = PooledHandle{};
        }
    }
    // The names, the records and path_ lie in this block, so the pointers below must be cleared
    // with it. Record pointers handed out earlier end here too.
    block_.reset();
    files_ = nullptr;
    dirs_ = nullptr;
    fileCount_ = 0;
    dirCount_ = 0;
    path_ = nullptr;
    std::memset(id_, 0, sizeof(id_));
    flag1_ = false;
    flag2_ = false;
}

bool CArchiveTree::Open(const char* path) {
    Term();
    lastError_ = ArchiveError::None;
    // Whatever was filled in before a refusal goes again.
    QVScopeGuard closeOnFailure([this] { Term(); });
    const QVRef<IInStream> stream = QVRef<IInStream>::Adopt(path ? OpenFileInStream(path) : nullptr);
    if (!stream) return Fail(ArchiveError::CannotOpen);

    const std::uint64_t fileSize = stream->GetLen();
    std::uint8_t headerBytes[kArchiveHeaderSize] = {};
    // A file shorter than a header is read as far as it goes; the remaining bytes stay zero, and
    // headerRead tells CheckHeader which fields are real.
    const std::uint32_t headerRead = fileSize < kArchiveHeaderSize ? static_cast<std::uint32_t>(fileSize) : kArchiveHeaderSize;
    if (stream->Read(headerBytes, headerRead) != QV_OK) return Fail(ArchiveError::ReadFailed);
    ArchiveHeader header;
    ArchiveParseHeader(headerBytes, &header);
    const ArchiveError headerError = CheckHeader(header, headerRead, fileSize);
    if (headerError != ArchiveError::None) return Fail(headerError);

    // The counts are bounded by the file size now, so these sizes cannot wrap.
    const std::size_t stringBytes = AlignUp(header.stringTableSize);
    const std::size_t fileBytes = AlignUp(std::size_t{header.fileCount} * sizeof(ArchiveFileRecord));
    const std::size_t dirBytes = std::size_t{header.dirCount} * sizeof(ArchiveDirRecord);
    const std::size_t pathLength = std::strlen(path);
    // The block holds, in order, the strings, the file records, the folder records and the path
    // with its terminator; padding keeps both record arrays aligned.
    block_ = NewBlock(stringBytes + fileBytes + dirBytes + pathLength + 1);
    const QVOwned<unsigned char> dirScratch = NewBlock(std::size_t{header.dirCount} * sizeof(ArchiveDirEntry));
    if (!block_ || !dirScratch) return Fail(ArchiveError::OutOfMemory);
    char* strings = reinterpret_cast<char*>(block_.get());
    files_ = reinterpret_cast<ArchiveFileRecord*>(strings + stringBytes);
    dirs_ = reinterpret_cast<ArchiveDirRecord*>(strings + stringBytes + fileBytes);
    char* pathCopy = strings + stringBytes + fileBytes + dirBytes;
    auto* dirEntries = reinterpret_cast<ArchiveDirEntry*>(dirScratch.get());

    const std::uint32_t stringSize = header.stringTableSize;
    if (stream->Read(strings, stringSize) != QV_OK) return Fail(ArchiveError::ReadFailed);
    // With a terminator as the last byte and each offset below stringSize, a name always ends
    // inside the table, so strlen and the comparisons stay in it. An empty table passes here, but
    // nameAt then refuses every offset.
    if (stringSize > 0 && strings[stringSize - 1] != '\0') return Fail(ArchiveError::BadStringTable);
    auto nameAt = [&](std::uint32_t offset, const char** name) {
        if (offset >= stringSize) return false;
        *name = strings + offset;
        return true;
    };

    // Shared by both tables: 128 entries take 4,096 bytes for files and half of that for folders.
    // 300 files are read as 128, 128 and 44.
    std::uint8_t raw[kEntriesPerRead * kArchiveFileEntrySize];
    for (std::uint32_t first = 0; first < header.fileCount; first += kEntriesPerRead) {
        const std::uint32_t batch = header.fileCount - first < kEntriesPerRead ? header.fileCount - first : kEntriesPerRead;
        if (stream->Read(raw, batch * kArchiveFileEntrySize) != QV_OK) return Fail(ArchiveError::ReadFailed);
        for (std::uint32_t i = 0; i < batch; ++i) {
            ArchiveFileEntry entry;
            ArchiveParseFileEntry(raw + i * kArchiveFileEntrySize, &entry);
            ArchiveFileRecord& record = files_[first + i];
            // A stored member is read by its size and a packed one by its packed size, so the
            // check below uses the same number as the stream will. A stored member's packedSize is
            // not checked.
            const std::uint64_t stored = entry.compression == kArchiveStored ? entry.size : entry.packedSize;
            if (!nameAt(entry.nameOffset, &record.name)) return Fail(ArchiveError::BadStringTable);
            if (!ArchiveIsValidFileName(record.name)) return Fail(ArchiveError::BadName);
            // Written as a subtraction because offset plus length could wrap; the first test keeps
            // the subtraction from going below zero. In a 1,000-byte file, offset 900 leaves room
            // for 100 bytes but not 101.
            if (entry.dataOffset > fileSize || stored > fileSize - entry.dataOffset) {
                return Fail(ArchiveError::DataBeyondFile);
            }
            record.dataOffset = entry.dataOffset;
            record.size = entry.size;
            record.packedSize = entry.packedSize;
            record.compression = entry.compression;
        }
    }

    // Kept in 64 bits, as the 32-bit counts of several folders could otherwise wrap round to the
    // right total.
    std::uint64_t countedFiles = 0;
    auto linkOk = [&](std::int32_t link) {
        return link == kArchiveNoIndex || (link >= 0 && static_cast<std::uint32_t>(link) < header.dirCount);
    };
    for (std::uint32_t first = 0; first < header.dirCount; first += kEntriesPerRead) {
        const std::uint32_t batch = header.dirCount - first < kEntriesPerRead ? header.dirCount - first : kEntriesPerRead;
        if (stream->Read(raw, batch * kArchiveDirEntrySize) != QV_OK) return Fail(ArchiveError::ReadFailed);
        for (std::uint32_t i = 0; i < batch; ++i) {
            ArchiveDirEntry& entry = dirEntries[first + i];
            ArchiveParseDirEntry(raw + i * kArchiveDirEntrySize, &entry);
            const char* name = nullptr;
            if (!nameAt(entry.nameOffset, &name)) return Fail(ArchiveError::BadStringTable);
            if (!ArchiveIsValidDirName(name)) return Fail(ArchiveError::BadName);
            if (!linkOk(entry.firstChild) || !linkOk(entry.nextSibling)) return Fail(ArchiveError::BadDirectoryLink);
            countedFiles += entry.fileCount;
            dirs_[first + i].name = name;
        }
    }
    // Must come before the loop that deals out the files: this equality is what keeps nextFile
    // within the file records.
    if (countedFiles != header.fileCount) return Fail(ArchiveError::BadFileCount);
    if (!LinksFormTrees(dirEntries, header.dirCount)) return Fail(ArchiveError::BadDirectoryLink);

    ArchiveFileRecord* nextFile = files_;
    for (std::uint32_t i = 0; i < header.dirCount; ++i) {
        const ArchiveDirEntry& entry = dirEntries[i];
        ArchiveDirRecord& record = dirs_[i];
        record.fileCount = entry.fileCount;
        // Files are dealt out in table order: with folder counts 2, 0 and 3, the folders get
        // records 0 to 1, none, and 2 to 4. The file table must therefore be grouped in the order
        // of the folder table.
        record.files = nextFile;
        nextFile += entry.fileCount;
        record.firstChild = entry.firstChild == kArchiveNoIndex ? nullptr : dirs_ + entry.firstChild;
        record.nextSibling = entry.nextSibling == kArchiveNoIndex ? nullptr : dirs_ + entry.nextSibling;
    }
    const ArchiveError lookupError = CheckLookupRules(dirs_, header.dirCount);
    if (lookupError != ArchiveError::None) return Fail(lookupError);

    fileCount_ = header.fileCount;
    dirCount_ = header.dirCount;
    std::memcpy(pathCopy, path, pathLength + 1);
    path_ = pathCopy;
    std::memcpy(id_, header.id, sizeof(id_));
    flag1_ = header.flagWord1 != 0;
    flag2_ = header.flagWord2 != 0;

    CScopedLock guard(lock_);
    // A slot whose handle cannot be opened stays empty, which is no error: AcquireHandle skips it
    // and opens a private handle when it finds no idle one.
    for (PooledHandle& handle : handles_) handle.file.reset(NewArchiveHandle(path_));
    closeOnFailure.Dismiss();
    return true;
}

const ArchiveDirRecord* CArchiveTree::FindDirectory(const char* name) const {
    if (!name || !dirs_) return nullptr;
    char folder[kMaxFolderLength + 1];
    if (!CopyFolder(name, name + std::strlen(name), folder)) return nullptr;
    return Search(dirs_, dirCount_, folder);
}

const ArchiveFileRecord* CArchiveTree::FindFile(const char* path) const {
    if (!path || !*path || !dirs_) return nullptr;
    // The first character never counts as the separator.
    const char* split = nullptr;
    for (const char* p = path + 1; *p; ++p) {
        if (txt_IsSeparator(*p)) split = p;
    }
    // Stays "" when the path has no separator, which looks in the root. "maps/city/a.txt" is split
    // into the folder "maps\city" and the name "a.txt".
    char folder[kMaxFolderLength + 1] = "";
    const char* name = path;
    if (split) {
        if (!CopyFolder(path, split, folder)) return nullptr;
        name = split + 1;
    }
    const ArchiveDirRecord* dir = Search(dirs_, dirCount_, folder);
    if (!dir) return nullptr;
    return Search(dir->files, dir->fileCount, name);
}

// When the result is false, *offset is left as it was.
bool CArchiveTree::GetFileOffset(const char* path, std::uint64_t* offset) const {
    const ArchiveFileRecord* record = FindFile(path);
    // A packed member's bytes are not the file's: it has no raw offset.
    if (!record || !offset || record->compression != kArchiveStored) return false;
    *offset = record->dataOffset;
    return true;
}

// Marks the slot under the lock, so two threads cannot get one handle and disturb each other's
// file position. The private handle is opened outside the lock, and *pooled tells the caller which
// kind it got.
CWin32ReadFile* CArchiveTree::AcquireHandle(bool* pooled) {
    {
        CScopedLock guard(lock_);
        for (PooledHandle& handle : handles_) {
            if (handle.file && !handle.inUse) {
                handle.inUse = true;
                *pooled = true;
                return handle.file.get();
            }
        }
    }
    *pooled = false;
    return path_ ? NewArchiveHandle(path_) : nullptr;
}

bool CArchiveTree::ReleaseHandle(CWin32ReadFile* handle) {
    if (!handle) return false;
    CScopedLock guard(lock_);
    for (PooledHandle& pooled : handles_) {
        // After Term the slots no longer hold the old pointer, and since that handle is still
        // allocated, no newer one can share its address. False then tells the caller to delete the
        // handle itself.
        if (pooled.file.get() == handle && pooled.inUse) {
            pooled.inUse = false;
            return true;
        }
    }
    return false;
}

std::uint32_t CArchiveTree::GetHandlesInUse() {
    CScopedLock guard(lock_);
    std::uint32_t count = 0;
    for (const PooledHandle& handle : handles_) count += handle.inUse ? 1 : 0;
    return count;
}

IInStream* CArchiveTree::OpenFile(const char* path) {
    const ArchiveFileRecord* record = FindFile(path);
    if (!record) return nullptr;
    bool pooled = false;
    CWin32ReadFile* handle = AcquireHandle(&pooled);
    if (!handle) return nullptr;
    // The stream holds the archive while it uses one of its pooled handles.
    CArchiveTree* owner = pooled ? this : nullptr;
    // Taken before the stream is made, because on failure ReturnArchiveHandle gives up the handle
    // and this reference together.
    if (owner) owner->AddRef();
    IInStream* stream = handle->Seek(record->dataOffset) ? CreateArchiveMemberStream(owner, handle, *record) : nullptr;
    if (!stream) ReturnArchiveHandle(owner, handle);
    return stream;
}

bool CArchiveTree::ExtractToTemp(const char* path, char* buffer, std::uint32_t size) {
    // Cleared first, so each later failure leaves the caller an empty string.
    if (buffer && size > 0) buffer[0] = '\0';
    if (!buffer || size == 0) return false;
    IInStream* in = OpenFile(path);
    if (!in) return false;
    char prefix[4] = {};
    SafeStrcpy(prefix, path, sizeof(prefix));
    std::string tempPath;
    if (!files_CreateTempFile(prefix, &tempPath)) {
        in->Release();
        return false;
    }
    IOutStream* out = CreateFileOutStream(tempPath.c_str(), false);
    bool ok = out && CopyStream(in, out);
    // Both streams are released before the remove below, since Windows may refuse to delete a file
    // that is still open.
    in->Release();
    if (out) out->Release();
    // Leaves room for the terminator: a path of 259 characters needs a size of at least 260. A
    // path that does not fit counts as a failure, and the temporary file is removed.
    ok = ok && tempPath.size() < size;
    if (!ok) {
        std::remove(tempPath.c_str());
        return false;
    }
    std::memcpy(buffer, tempPath.c_str(), tempPath.size() + 1);
    return true;
}

bool CArchiveTree::AddToListing(const char* directory, CFileListMerge* merge) {
    const char* const folder = directory ? directory : "";
    const ArchiveDirRecord* dir = FindDirectory(folder);
    // A folder this archive lacks is no failure; false is returned only when merge refuses an
    // entry.
    if (!dir) return true;
    for (std::uint32_t i = 0; i < dir->fileCount; ++i) {
        const ArchiveFileRecord& file = dir->files[i];
        // A file is skipped when merge reports an earlier one of that name; the folders below are
        // passed on without this test.
        if (merge->HasEarlierName(file.name)) continue;
        if (!merge->Add(false, file.name, folder, "\\", file.name)) return false;
    }
    for (const ArchiveDirRecord* child = dir->firstChild; child; child = child->nextSibling) {
        // Folder records hold full paths: "maps\city" is listed as "city", while a top-level
        // "maps" has no backslash and is used whole.
        const char* name = std::strrchr(child->name, '\\');
        name = name ? name + 1 : child->name;
        if (!merge->Add(true, name, child->name, nullptr, nullptr)) return false;
    }
    return true;
}
