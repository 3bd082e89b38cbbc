/*
 * Keeps a list of loaded material libraries and searches them by name. LoadAll empties the list,
 * then passes each matching file of the folder to LoadLibrary, where a bad file costs a warning
 * and nothing else. Lookups walk the list from the front, so the earliest library wins when
 * several hold a name. Found records point into their library's block, which makes them invalid
 * after LoadAll or Term.
 */
#include "render/libraries/material_lib_mgr.h"

#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "render/libraries/library_folder.h"

namespace {

// Both outputs are cleared first, so a miss leaves them null. Either may be null when the caller
// only asks whether the name exists.
template <typename Record, typename Find>
bool FindFirst(const std::vector<QVOwned<CMaterialLib>>& libraries, const char* name, const Record** record,
               CFileTree** tree, Find find) {
    if (record) *record = nullptr;
    if (tree) *tree = nullptr;
    for (const QVOwned<CMaterialLib>& library : libraries) {
        const Record* const found = find(*library, name);
        if (!found) continue;
        if (record) *record = found;
        if (tree) *tree = library->GetFileTree();
        return true;
    }
    return false;
}

}  // namespace

CMaterialLibMgr& CMaterialLibMgr::Instance() {
    static CMaterialLibMgr manager;
    return manager;
}

bool CMaterialLibMgr::LoadAll() {
    Term();
    const char* const folder = lib_FolderOf(kMaterialLibFolderVar, kMaterialLibDefaultFolder);
    lib_ForEachLibrary(folder, kMaterialLibExtension, [this](const char* path) { LoadLibrary(path); });
    return true;
}

bool CMaterialLibMgr::LoadLibrary(const char* fileName) {
    if (!fileName) return false;
    CFileMgr& files = GetFileMgr();
    IInStream* const stream = files.OpenFile(fileName);
    if (!stream) {
        sys_DebugPrint("Warning: Unable to open material library: %s\n", fileName);
        return false;
    }
    QVOwned<CMaterialLib> library = qv_MakeOwned<CMaterialLib>();
    // This text stands only if the library object could not be made; otherwise Read replaces it
    // with its own reason.
    const char* why = "out of memory";
    const bool read = library && library->Read(*stream, &why);
    // The library has copied what it needs into its block, so the stream can go whether or not the
    // read worked.
    stream->Release();
    if (!read) {
        sys_DebugPrint("Warning: Invalid material library %s: %s\n", fileName, why);
        return false;
    }
    if (library->GetSortedTables() & kMaterialLibSortedMaterials) {
        sys_DebugPrint("Warning: Material library %s lists its materials out of name order; sorted them\n", fileName);
    }
    if (library->GetSortedTables() & kMaterialLibSortedAnims) {
        sys_DebugPrint("Warning: Material library %s lists its texture animations out of name order; sorted them\n",
                       fileName);
    }
    library->SetFileTree(files.FindTree(fileName));
    // The list holds owners, not the libraries themselves, so growing it leaves blocks in place
    // and records already handed out stay valid.
    libraries_.push_back(std::move(library));
    return true;
}

void CMaterialLibMgr::Term() { libraries_.clear(); }

bool CMaterialLibMgr::FindMaterial(const char* name, const MaterialLibRecord** record, CFileTree** tree) const {
    return FindFirst(libraries_, name, record, tree,
                     [](const CMaterialLib& library, const char* wanted) { return library.FindMaterial(wanted); });
}

bool CMaterialLibMgr::FindTextureAnim(const char* name, const TextureAnimLibRecord** record, CFileTree** tree) const {
    return FindFirst(libraries_, name, record, tree,
                     [](const CMaterialLib& library, const char* wanted) { return library.FindTextureAnim(wanted); });
}
