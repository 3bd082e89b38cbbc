// Writes the server part of a world ("WorldServer00p"): objects with a class
// name and typed properties, each object's data block laid out from its
// properties (every name and text with its terminator, vectors and rotations
// as floats). For tests, the damaged forms a reader must refuse: offsets
// outside the block, texts without their terminator, counts past the end.
// Little-endian.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "qv_math_rotation.h"
#include "qv_math_vector.h"
#include "server/objects/server_world_reader.h"

enum class ServerPropDamage {
    kNone,
    kNameOutside,        // the name offset is the data size
    kValueOutside,       // the value offset is the data size
    kNameUnterminated,   // the name ends the block without its terminator
    kTextUnterminated,   // the text ends the block without its terminator
    kFloatsCut,          // the floats' offset leaves 4 bytes of them
};

struct ServerPropDesc {
    std::string name;
    std::uint32_t type = kPropString;
    std::string text;
    float floats[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // The value word of a real, boolean, integer or any type above 8.
    std::uint32_t word = 0;
    ServerPropDamage damage = ServerPropDamage::kNone;

    static ServerPropDesc Text(const std::string& name, const std::string& text, std::uint32_t type = kPropString);
    static ServerPropDesc Vector(const std::string& name, const QVVector& value);
    static ServerPropDesc Colour(const std::string& name, const QVVector& value);
    static ServerPropDesc Rotation(const std::string& name, const QVRotation& value);
    static ServerPropDesc Real(const std::string& name, float value);
    static ServerPropDesc Bool(const std::string& name, bool value);
    static ServerPropDesc Int(const std::string& name, std::int32_t value);
    // Any type with its value word as it stands.
    static ServerPropDesc Raw(const std::string& name, std::uint32_t type, std::uint32_t word);
};

struct ServerObjectDesc {
    std::string className;
    std::vector<ServerPropDesc> properties;
    // Written instead of the real counts.
    std::optional<std::uint32_t> propertyCount;
    std::optional<std::uint32_t> dataSize;
};

struct ServerWorldDesc {
    std::uint32_t tag = kServerWorldTag;
    std::uint32_t version = kServerWorldVersion;
    std::vector<ServerObjectDesc> objects;
    // Written instead of the real count.
    std::optional<std::uint32_t> objectCount;
};

std::vector<std::uint8_t> WriteServerWorldFile(const ServerWorldDesc& world);
