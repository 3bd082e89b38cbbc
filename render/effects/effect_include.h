// Effect files and their includes, read whole through the file manager. An
// include is found by the name exactly as the effect writes it, searched in
// the file trees like any file name: the folder of the including file plays
// no part.
#pragma once

#include <cstdint>
#include <list>
#include <vector>

#include "platform/gfx/gfx_effect.h"

// False when the file is missing, empty, unreadable or too large to be an effect.
bool r_ReadEffectFile(const char* fileName, std::vector<std::uint8_t>& bytes);

class CEffectInclude final : public gfx::IInclude {
public:
    CEffectInclude() = default;
    ~CEffectInclude() = default;
    CEffectInclude(const CEffectInclude&) = delete;
    CEffectInclude& operator=(const CEffectInclude&) = delete;

    gfx::Result Open(gfx::IncludeType type, const char* name, const void* parent, const void** data,
                     std::uint32_t* bytes) override;
    gfx::Result Close(const void* data) override;

private:
    // One entry per open include; a list keeps each one's bytes in place.
    std::list<std::vector<std::uint8_t>> open_;
};
