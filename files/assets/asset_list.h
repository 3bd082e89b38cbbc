// The per-world asset-list text file. The list stays disabled in this
// engine, so it never reads or writes its file: SetFile and Close only keep
// the name.
#pragma once

#include <cstdint>

// Longest file name kept, in characters.
inline constexpr std::uint32_t kAssetListMaxFileName = 260;
inline constexpr std::uint32_t kAssetListMaxSection = 127;

class CAssetList {
public:
    CAssetList();
    CAssetList(const CAssetList&) = delete;
    CAssetList& operator=(const CAssetList&) = delete;

    bool IsEnabled() const { return enabled_; }
    // Keeps the name (cut to kAssetListMaxFileName characters).
    void SetFile(const char* path);
    // Forgets the name.
    void Close();
    const char* GetFileName() const { return fileName_; }
    const char* GetSection() const { return section_; }

private:
    bool enabled_ = false;
    char section_[kAssetListMaxSection + 1];
    char fileName_[kAssetListMaxFileName + 1];
};

// Made on first use.
CAssetList& GetAssetList();
