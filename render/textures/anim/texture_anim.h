// A texture animation: textures shown one after another at a fixed rate,
// named like a texture file ("TxAnm00") wherever one is accepted. Records
// come from the animation manager's pool and are use-counted without
// deleting themselves: the manager frees the unused ones. Main thread only.
#pragma once

#include <cstdint>

class CResource;
struct ClientFileRecord;

// "QVTA", little-endian.
inline constexpr std::uint32_t kTextureAnimMagic = 0x41545651u;
inline constexpr std::uint32_t kTextureAnimVersion = 1;
inline constexpr char kTextureAnimExtension[] = "TxAnm00";
// Magic, version, rate, name-block size and frame count.
inline constexpr std::uint32_t kTextureAnimHeaderBytes = 20;
// What the asset lists count for a record, whatever this build's layout.
inline constexpr std::uint32_t kTextureAnimRecordBytes = 20;

class CTextureAnim {
public:
    CTextureAnim() = default;
    CTextureAnim(const CTextureAnim&) = delete;
    CTextureAnim& operator=(const CTextureAnim&) = delete;
    // The manager releases the frames first; nothing is left to drop here.
    ~CTextureAnim() = default;

    void AddRef() { ++useCount_; }
    // Never below 0: the manager frees the record, not its last holder.
    void Release() {
        if (useCount_ != 0) --useCount_;
    }
    std::uint32_t GetUseCount() const { return useCount_; }

    std::uint32_t GetFrameRate() const { return frameRate_; }
    std::uint32_t GetFrameCount() const { return frameCount_; }
    // The frame's resource without a new reference; null for an empty frame
    // or an index past the last.
    CResource* PeekFrame(std::uint32_t index) const;
    // The texture resource shown at the time (ms), with one new reference;
    // null with no frames or for an empty frame.
    CResource* GetFrame(std::uint32_t milliseconds) const;
    std::uint32_t GetMemorySize() const { return kTextureAnimRecordBytes + 4u * frameCount_; }

    ClientFileRecord* GetFileRecord() const { return fileRecord_; }
    void SetFileRecord(ClientFileRecord* record) { fileRecord_ = record; }

    // Takes over an array made by MakeFrames (the resources' references
    // included), dropping the frames held before. A rate below 1 is 1.
    void SetFrames(std::int32_t frameRate, CResource** frames);
    // Releases every frame's reference and frees the array.
    void ClearFrames();

    // The uses the asset lists hold through the extension's handler.
    std::uint32_t& AssetUses() { return assetUses_; }

    // A zero-filled array of count frames with the count in the 32-bit word
    // before it; null when the count is 0 or memory is short.
    static CResource** MakeFrames(std::uint32_t count);
    // Releases each frame and frees the array; null is ignored.
    static void FreeFrames(CResource** frames);
    static std::uint32_t CountOf(CResource* const* frames);

private:
    ClientFileRecord* fileRecord_ = nullptr;
    std::uint32_t frameRate_ = 1;
    CResource** frames_ = nullptr;
    std::uint32_t frameCount_ = 0;
    std::uint32_t useCount_ = 0;
    std::uint32_t assetUses_ = 0;
};
