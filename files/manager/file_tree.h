// The trees of the file manager: archives and loose folders. Trees are
// reference-counted: the file manager holds one reference while a tree is
// mounted, and every stream that uses an archive's pooled handle holds
// another, so a tree removed while streams read from it lives on until the
// last of them is released.
#pragma once

#include <atomic>
#include <cstdint>

#include "core/memory/mem.h"
#include "files/manager/file_list.h"
#include "qv_stream.h"

enum FileTreeType : std::uint32_t {
    kFileTreeArchive = 0,    // CArchiveTree
    kFileTreeDirectory = 1,  // CDirectoryTree
};

class CFileTree {
public:
    QV_ENGINE_HEAP_OPERATORS

    CFileTree(const CFileTree&) = delete;
    CFileTree& operator=(const CFileTree&) = delete;
    // A tree made on the heap is ended by Release; one made elsewhere must
    // outlive its streams.
    virtual ~CFileTree() = default;

    FileTreeType GetType() const { return type_; }

    // Paths are relative to the tree's root; the caller has dropped one
    // leading separator.
    virtual IInStream* OpenFile(const char* path) = 0;
    virtual bool FileExists(const char* path) = 0;
    // Adds the directory's entries to a listing merged across trees (see
    // files/file_list.h); false when memory runs out.
    virtual bool AddToListing(const char* directory, CFileListMerge* merge) = 0;
    // The same onto a plain list, whose entries count as earlier ones.
    bool ListDirectory(const char* directory, FileListEntry** list) {
        CFileListMerge merge(list);
        return merge.BeginTree() && AddToListing(directory, &merge);
    }

    // A new tree starts with one reference, its maker's.
    void AddRef() { refs_.fetch_add(1, std::memory_order_relaxed); }
    // Deletes the tree when the last reference goes.
    void Release() {
        if (refs_.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this;
    }
    std::uint32_t GetRefCount() const { return refs_.load(std::memory_order_relaxed); }

    // A tree whose content came from a remote server: it may shadow assets
    // but never supplies code, so module extraction passes it by.
    void MarkDownloaded() { downloaded_.store(true, std::memory_order_relaxed); }
    bool IsDownloaded() const { return downloaded_.load(std::memory_order_relaxed); }

protected:
    explicit CFileTree(FileTreeType type) : type_(type) {}

private:
    const FileTreeType type_;
    std::atomic<std::uint32_t> refs_{1};
    std::atomic<bool> downloaded_{false};
};
