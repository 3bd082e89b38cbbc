// "SHLB" shader libraries: named compiled effects. Every size and count can
// be set to what a file must not hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

inline constexpr std::uint32_t kShaderLibWriterMagic = 0x424C4853;  // "SHLB"
inline constexpr std::uint32_t kShaderLibWriterVersion = 1;

struct ShaderLibEntry {
    std::string name;
    std::vector<std::uint8_t> data;
    // Without the terminator the name's bytes end without their NUL.
    bool terminated = true;
    // Written instead of the sizes of the bytes written when set.
    std::optional<std::uint32_t> nameSize;
    std::optional<std::uint32_t> dataSize;
};

struct ShaderLibDesc {
    std::uint32_t magic = kShaderLibWriterMagic;
    std::uint32_t version = kShaderLibWriterVersion;
    std::optional<std::uint32_t> count;
    std::vector<ShaderLibEntry> entries;
};

std::vector<std::uint8_t> WriteShaderLib(const ShaderLibDesc& library);
