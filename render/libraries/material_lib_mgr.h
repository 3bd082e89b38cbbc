// The loaded material libraries, in load order: a name is taken from the
// first library that has it. Libraries are loaded when the device's
// resources are set up and deleted at renderer shutdown; materials built
// from their records point into them until then. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "core/memory/owned.h"
#include "render/libraries/material_lib.h"

inline constexpr char kMaterialLibExtension[] = "MatLib00p";
inline constexpr char kMaterialLibFolderVar[] = "MatLibDir";
inline constexpr char kMaterialLibDefaultFolder[] = "MaterialLibraries";

class CMaterialLibMgr {
public:
    static CMaterialLibMgr& Instance();

    // Deletes every library, then loads each "MatLib00p" file of the folder
    // "MatLibDir" names ("MaterialLibraries" by default) over all file
    // trees. A library that does not open or is refused is left out with a
    // warning. Always true.
    bool LoadAll();
    // Reads one library file and appends it; false (with a warning naming
    // the file and the check) when it does not open or is refused, leaving
    // the libraries loaded before as they were.
    bool LoadLibrary(const char* fileName);
    void Term();

    // The first library in load order holding the name (letter case
    // ignored), with the file tree that library came from.
    bool FindMaterial(const char* name, const MaterialLibRecord** record, CFileTree** tree) const;
    bool FindTextureAnim(const char* name, const TextureAnimLibRecord** record, CFileTree** tree) const;

    std::size_t Count() const { return libraries_.size(); }
    const CMaterialLib* GetLibrary(std::size_t index) const {
        return index < libraries_.size() ? libraries_[index].get() : nullptr;
    }

private:
    CMaterialLibMgr() = default;

    std::vector<QVOwned<CMaterialLib>> libraries_;
};
