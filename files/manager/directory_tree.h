// A loose folder mounted as a file tree. Names are resolved below the root
// through the platform's path resolver, so letter case does not matter and
// a name can never leave the folder ('..' parts and absolute names are
// refused). Every operation goes to the disk.
#pragma once

#include <cstdint>
#include <string>

#include "files/manager/file_tree.h"

class CDirectoryTree final : public CFileTree {
public:
    // Longest root + name, in characters.
    static constexpr std::uint32_t kMaxPathLength = 259;

    CDirectoryTree() : CFileTree(kFileTreeDirectory) {}
    ~CDirectoryTree() override { Term(); }

    // Stores the root (an engine path), appending '\' to a non-empty path
    // that ends in neither '\' nor '/'; false when it cannot be copied.
    bool SetRoot(const char* path);
    void Term();
    const char* GetRoot() const { return root_ ? root_ : ""; }

    IInStream* OpenFile(const char* name) override;
    bool FileExists(const char* name) override;
    // The disk path of a file that exists; false when it does not or the
    // path does not fit in the buffer.
    bool GetRealPath(const char* name, char* buffer, std::uint32_t size);
    // Every entry of the folder, "." and ".." included, whose name the list
    // did not hold before this tree began adding.
    bool AddToListing(const char* directory, CFileListMerge* merge) override;

private:
    // The disk path of root + name; false when the name is refused or the
    // whole is too long.
    bool Resolve(const char* name, std::string* disk) const;

    char* root_ = nullptr;
};
