// Font files of the game's resources, installed for this process through the
// glyph seam so that glyph sets find them by family name. A file inside an
// archive is installed from a temporary copy, deleted when it is removed.
// Main thread only.
#pragma once

#include <cstdint>

#include "core/base/record_array.h"
#include "qv_texture_string.h"

// The longest disk path of an installed font, with its terminator.
inline constexpr std::uint32_t kFontPathSize = 261;

// The game's handle is the record's address.
struct InstalledFont {
    char path[kFontPathSize];  // the disk file handed to the glyph seam
    std::uint8_t copied;       // a copy taken out of an archive
};

class CFontResourceMgr {
public:
    static CFontResourceMgr& Instance();

    CFontResourceMgr() = default;
    ~CFontResourceMgr();
    CFontResourceMgr(const CFontResourceMgr&) = delete;
    CFontResourceMgr& operator=(const CFontResourceMgr&) = delete;

    // Null for a null name, a file no tree holds or whose path does not fit,
    // or one the glyph seam cannot install; nothing is then left installed
    // or copied.
    InstalledFont* AddFont(const char* fileName);
    // False for null or a handle not installed here.
    bool RemoveFont(InstalledFont* font);
    void RemoveAll();
    std::uint32_t GetCount() const { return fonts_.Count(); }

private:
    CRecordArray<InstalledFont*> fonts_;
};
