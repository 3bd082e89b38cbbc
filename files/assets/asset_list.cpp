/*
 * Holds one process-wide asset list, made of a fixed section name and a file name; a null path is
 * stored as an empty name.
 */
#include "files/assets/asset_list.h"

#include "core/base/strings.h"

namespace {

constexpr const char* kGlobalSection = "Global";

}  // namespace

CAssetList& GetAssetList() {
    static CAssetList list;
    return list;
}

CAssetList::CAssetList() {
    SafeStrcpy(section_, kGlobalSection, sizeof(section_));
    fileName_[0] = '\0';
}

void CAssetList::SetFile(const char* path) { SafeStrcpy(fileName_, path ? path : "", sizeof(fileName_)); }

void CAssetList::Close() { fileName_[0] = '\0'; }
