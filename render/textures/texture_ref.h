// A reference to a texture of one of several kinds (a texture file, an
// animation, a video), picked by the file's extension when it is loaded.
// The references come from one pool of 64 records per block.
#pragma once

#include <cstdint>

class CTextureRef {
public:
    // Kind 0 holds nothing.
    std::uint32_t GetKind() const { return kind_; }
    void* GetObject() const { return object_; }
    // Releases what the reference holds; kind 0 and no object afterwards.
    void Clear();
    // False when no kind could load the file.
    bool Load(const char* fileName);

private:
    std::uint32_t kind_ = 0;
    void* object_ = nullptr;
};

// A cleared reference; null when the pool does not exist or is exhausted.
CTextureRef* r_TakeTextureRef();
// Clears the reference and gives it back; nothing for null.
void r_GiveTextureRef(CTextureRef* ref);
// References taken and not given back.
std::uint32_t r_TextureRefsInUse();
