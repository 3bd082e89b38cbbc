// The saved-game stream: a version word, the server's timers, optional
// global state and console variables, one record per object, then each
// object's attachments and links. Little-endian; strings in the stream's
// u16-count form; positions are absolute byte offsets.
#pragma once

#include <cstdint>

#include "qv_server.h"

inline constexpr std::uint32_t kSaveVersion = kQVSaveVersion;
inline constexpr std::uint32_t kSaveEndOfObjects = 0xFFFFFFFF;
inline constexpr std::uint32_t kSaveRecordMarker = 0xABCDEFAF;
// Engine flags of a save.
inline constexpr std::uint32_t kSaveConsoleVars = 0x1;
inline constexpr std::uint32_t kSaveGlobalState = 0x2;

// Buffer sizes of the reader (each keeps one less character).
inline constexpr std::uint32_t kSaveClassChars = 256;
inline constexpr std::uint32_t kSaveNameChars = 127;
inline constexpr std::uint32_t kSaveExtraNameChars = 128;
inline constexpr std::uint32_t kSaveLightTextureChars = 261;
inline constexpr std::uint32_t kSaveClientNameChars = 512;
inline constexpr std::uint32_t kSaveVarChars = 256;
// Longest console name or value a save writes.
inline constexpr std::uint32_t kSaveVarMaxLength = 255;

inline constexpr std::uint32_t kSaveMaxTrackers = 255;
inline constexpr std::uint32_t kSaveTrackerBytes = 31;
inline constexpr std::uint32_t kSaveMaxEffectBytes = (0xFFFF + 7) / 8;
// An interlink entry: type and index; an attachment: offset, index, node.
inline constexpr std::uint32_t kSaveLinkBytes = 3;
inline constexpr std::uint32_t kSaveAttachmentBytes = 28 + 2 + 4;
// Each object after its record: the two block counts.
inline constexpr std::uint32_t kSaveObjectTailBytes = 4;
