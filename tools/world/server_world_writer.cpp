/*
 * Serialises a server world description into bytes: a header, then for each object its class name,
 * two counts, its data block and its property records. LayOut builds block and records together,
 * because a record's offsets count from the start of its own object's block. The ServerPropDesc
 * factories only fill in descriptions; nothing is placed until WriteServerWorldFile runs. Offsets
 * that depend on the block's end are settled last, and count overrides replace only the stated
 * numbers, so the data behind them is still written in full.
 */
#include "tools/world/server_world_writer.h"

#include <cstring>

namespace {

// Shifting gives little-endian output on every host: 0x01020304 goes out as 04 03 02 01.
void PutU32(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
}

void PutF32(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    PutU32(out, bits);
}

void PutText(std::vector<std::uint8_t>& out, const std::string& text, bool terminated) {
    out.insert(out.end(), text.begin(), text.end());
    if (terminated) out.push_back(0);
}

// Zero means the type keeps no floats in the block, so the test in LayOut fails and the record's
// value word stays as it is.
std::uint32_t FloatCount(std::uint32_t type) {
    if (type == kPropVector || type == kPropColour) return 3;
    return type == kPropRotation ? 4 : 0;
}

struct Record {
    std::uint32_t name;
    std::uint32_t type;
    std::uint32_t value;
};

// The data block and the records of one object.
void LayOut(const ServerObjectDesc& object, std::vector<std::uint8_t>& block, std::vector<Record>& records) {
    // What ends the block without its terminator, and whose record it is.
    const ServerPropDesc* last = nullptr;
    std::size_t lastIndex = 0;
    for (std::size_t i = 0; i < object.properties.size(); ++i) {
        const ServerPropDesc& prop = object.properties[i];
        // The value starts as the plain word and becomes an offset only for texts and floats. For
        // an integer "A" of 5 followed by a vector "P", "A" lies at 0, "P" at 2 and the floats at
        // 4, ending the block at 16.
        Record record{0, prop.type, prop.word};
        const bool nameLast = prop.damage == ServerPropDamage::kNameUnterminated;
        const bool textLast = prop.damage == ServerPropDamage::kTextUnterminated;
        if (nameLast || textLast) {
            // Only one property can end the block, so mark at most one per object; a later mark
            // replaces an earlier one.
            last = &prop;
            lastIndex = i;
        }
        if (!nameLast) {
            record.name = static_cast<std::uint32_t>(block.size());
            PutText(block, prop.name, true);
        }
        if (qv_IsTextProp(static_cast<std::uint16_t>(prop.type)) && !textLast) {
            record.value = static_cast<std::uint32_t>(block.size());
            PutText(block, prop.text, true);
        } else if (const std::uint32_t floats = FloatCount(prop.type)) {
            record.value = static_cast<std::uint32_t>(block.size());
            for (std::uint32_t f = 0; f < floats; ++f) PutF32(block, prop.floats[f]);
        }
        // Each property adds exactly one record, so both lists share their indices, which the
        // steps after this loop rely on.
        records.push_back(record);
    }
    if (last) {
        Record& record = records[lastIndex];
        if (last->damage == ServerPropDamage::kNameUnterminated) {
            record.name = static_cast<std::uint32_t>(block.size());
            PutText(block, last->name, false);
        } else {
            record.value = static_cast<std::uint32_t>(block.size());
            PutText(block, last->text, false);
        }
    }
    // The size is final only after the unterminated bytes, so an offset equal to it points just
    // past the last byte.
    const auto size = static_cast<std::uint32_t>(block.size());
    for (std::size_t i = 0; i < object.properties.size(); ++i) {
        switch (object.properties[i].damage) {
            case ServerPropDamage::kNameOutside:
                records[i].name = size;
                break;
            case ServerPropDamage::kValueOutside:
                records[i].value = size;
                break;
            case ServerPropDamage::kFloatsCut:
                // With a vector's twelve bytes at the end, this offset names its last float. Under
                // four bytes the subtraction would wrap, hence the 0.
                records[i].value = size >= 4 ? size - 4 : 0;
                break;
            default:
                break;
        }
    }
}

}  // namespace

// The type must be one qv_IsTextProp accepts, or LayOut leaves the text of an undamaged property
// out of the block.
ServerPropDesc ServerPropDesc::Text(const std::string& name, const std::string& text, std::uint32_t type) {
    ServerPropDesc prop;
    prop.name = name;
    prop.type = type;
    prop.text = text;
    return prop;
}

ServerPropDesc ServerPropDesc::Vector(const std::string& name, const QVVector& value) {
    ServerPropDesc prop;
    prop.name = name;
    prop.type = kPropVector;
    prop.floats[0] = value.x;
    prop.floats[1] = value.y;
    prop.floats[2] = value.z;
    return prop;
}

ServerPropDesc ServerPropDesc::Colour(const std::string& name, const QVVector& value) {
    ServerPropDesc prop = Vector(name, value);
    prop.type = kPropColour;
    return prop;
}

ServerPropDesc ServerPropDesc::Rotation(const std::string& name, const QVRotation& value) {
    ServerPropDesc prop;
    prop.name = name;
    prop.type = kPropRotation;
    prop.floats[0] = value.x;
    prop.floats[1] = value.y;
    prop.floats[2] = value.z;
    prop.floats[3] = value.w;
    return prop;
}

ServerPropDesc ServerPropDesc::Real(const std::string& name, float value) {
    std::uint32_t bits;
    // A real sits in the record itself as its bits, not in the block; 1.0 in IEEE single precision
    // is 0x3F800000.
    std::memcpy(&bits, &value, sizeof(bits));
    return Raw(name, kPropReal, bits);
}

ServerPropDesc ServerPropDesc::Bool(const std::string& name, bool value) { return Raw(name, kPropBool, value ? 1 : 0); }

ServerPropDesc ServerPropDesc::Int(const std::string& name, std::int32_t value) {
    return Raw(name, kPropInt, static_cast<std::uint32_t>(value));
}

ServerPropDesc ServerPropDesc::Raw(const std::string& name, std::uint32_t type, std::uint32_t word) {
    ServerPropDesc prop;
    prop.name = name;
    prop.type = type;
    prop.word = word;
    return prop;
}

std::vector<std::uint8_t> WriteServerWorldFile(const ServerWorldDesc& world) {
    std::vector<std::uint8_t> out;
    PutU32(out, world.tag);
    PutU32(out, world.version);
    PutU32(out, world.objectCount.value_or(static_cast<std::uint32_t>(world.objects.size())));
    for (const ServerObjectDesc& object : world.objects) {
        // The stream's string form: a u16 byte count, no terminator.
        const std::size_t nameLength = object.className.size() > 0xFFFF ? 0xFFFF : object.className.size();
        out.push_back(static_cast<std::uint8_t>(nameLength & 0xFF));
        out.push_back(static_cast<std::uint8_t>(nameLength >> 8));
        out.insert(out.end(), object.className.begin(), object.className.begin() + static_cast<long>(nameLength));
        std::vector<std::uint8_t> block;
        std::vector<Record> records;
        LayOut(object, block, records);
        // A reader needs both counts first: the data size tells where the block ends and the
        // records begin, the property count how many 12-byte records follow.
        PutU32(out, object.propertyCount.value_or(static_cast<std::uint32_t>(records.size())));
        PutU32(out, object.dataSize.value_or(static_cast<std::uint32_t>(block.size())));
        out.insert(out.end(), block.begin(), block.end());
        for (const Record& record : records) {
            PutU32(out, record.name);
            PutU32(out, record.type);
            PutU32(out, record.value);
        }
    }
    return out;
}
