// The seven object types and the flag bits the object base interprets.
#pragma once

#include <cstdint>

enum ObjectType : std::uint8_t {
    OBJTYPE_OBJECT = 0,
    OBJTYPE_MODEL = 1,
    OBJTYPE_WORLDMODEL = 2,
    OBJTYPE_LIGHT = 3,
    OBJTYPE_CAMERA = 4,
    OBJTYPE_CONTAINER = 5,
    OBJTYPE_CUSTOMRENDER = 6,
};

inline constexpr std::uint32_t kObjectTypeCount = 7;

// "Object", "Model", ...; null for a number that names no type.
const char* obj_GetTypeName(std::uint32_t type);

inline constexpr std::uint16_t kNoObjectId = 0xFFFF;
inline constexpr std::uint16_t kNoSaveIndex = 0xFFFF;

// flags
inline constexpr std::uint32_t kFlagSolid = 0x20;
inline constexpr std::uint32_t kFlagNotInTree = 0x200;
inline constexpr std::uint32_t kFlagsInTree = 0x10C30;
inline constexpr std::uint32_t kFlagsReported = 0x801FFF;
// flags2
inline constexpr std::uint16_t kFlags2Listed = 0x0102;
inline constexpr std::uint16_t kFlags2ServerPhysics = 0x0040;
inline constexpr std::uint16_t kFlags2ClientPhysics = 0x0080;
// internal flags
inline constexpr std::uint16_t kInternalNoPhysics = 0x0020;
inline constexpr std::uint16_t kInternalMovePending = 0x0040;
inline constexpr std::uint16_t kInternalMainWorldModel = 0x0100;

// Change bits reported to the owner.
inline constexpr std::uint32_t kChangePosition = 2;
inline constexpr std::uint32_t kChangeRotation = 4;
inline constexpr std::uint32_t kChangePosRot = 6;
inline constexpr std::uint32_t kChangeFlags = 8;
inline constexpr std::uint32_t kChangeScale = 16;
inline constexpr std::uint32_t kChangeDims = 0x4000;

// In the world tree exactly when one of the tree bits is set and 0x200 is not.
constexpr bool obj_FlagsLinked(std::uint32_t flags) {
    return (flags & kFlagsInTree) != 0 && (flags & kFlagNotInTree) == 0;
}
