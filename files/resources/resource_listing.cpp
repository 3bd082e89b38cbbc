// The resource listings: console lines and a CSV report.
#include <string>

#include "core/errors/error_report.h"
#include "core/base/strings.h"
#include "files/resources/resource_mgr.h"
#include "files/streams/streams.h"

namespace {

char YesNo(bool value) { return value ? 'Y' : 'N'; }

}  // namespace

void CResourceMgr::ListResources() {
    table_.ForEach([](CResource* resource) {
        sys_DebugPrint("%8d %c %c %3d %s", static_cast<int>(resource->GetMemory()),
                       resource->HasData() ? 'L' : ' ', resource->IsAutoPrefetched() ? 'A' : ' ',
                       static_cast<int>(resource->GetRefCount()), resource->GetName());
    });
}

// Returns false for a null path, a file that cannot be created or a failed write.
bool CResourceMgr::ListResourcesToFile(const char* path) {
    IOutStream* out = path ? CreateFileOutStream(path, false) : nullptr;
    if (!out) return false;
    // The size passed below leaves out the terminating zero.
    static const char kHeader[] = "Resource, Loaded, AutoPrefetched, RefCount, Memory\n";
    bool ok = out->Write(kHeader, sizeof(kHeader) - 1) == QV_OK;
    std::string line;
    table_.ForEach([&](CResource* resource) {
        // The walk over the table goes on after a failed write, so the remaining resources are
        // skipped here.
        if (!ok) return;
        // Two 32-bit numbers take at most 10 digits each: with separators, newline and terminator
        // that is 26 characters. The name has no fixed limit and goes into the string instead.
        char numbers[48];
        SafeSprintf(numbers, sizeof(numbers), ", %u, %u\n", resource->GetRefCount(),
                    resource->GetMemory());
        line.assign(resource->GetName());
        line += ", ";
        line += YesNo(resource->HasData());
        line += ", ";
        line += YesNo(resource->IsAutoPrefetched());
        line += numbers;
        ok = out->Write(line.data(), static_cast<std::uint32_t>(line.size())) == QV_OK;
    });
    // Asked before Release, after which the stream must not be used.
    ok = ok && !out->ErrorStatus();
    out->Release();
    return ok;
}
