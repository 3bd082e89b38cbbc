/*
 * Decodes the server part of a world from little-endian fields: a header, an object count, then a
 * class name and a property block for each object. The calls must follow that order, as each one
 * starts where the last left the stream. A property block is a data area followed by fixed-size
 * records whose offsets point into that area. ReadProperties loads the area into data_, and
 * ApplyRecord checks each record against it before setting a property.
 */
#include "server/objects/server_world_reader.h"

#include <cstring>

#include "core/base/le_fields.h"
#include "files/streams/section_stream.h"
#include "server/objects/object_props.h"

bool CServerWorldReader::ReadHeader() {
    CLEFieldReader fields(stream_);
    const std::uint32_t tag = fields.U32();
    const std::uint32_t version = fields.U32();
    return !fields.Failed() && tag == kServerWorldTag && version == kServerWorldVersion;
}

bool CServerWorldReader::ReadObjectCount(std::uint32_t& count) {
    CLEFieldReader fields(stream_);
    count = fields.U32();
    return !fields.Failed();
}

bool CServerWorldReader::ReadClassName(char (&name)[kServerClassNameBytes]) {
    name[0] = '\0';
    return stream_.ReadString(name, sizeof(name)) == QV_OK && !stream_.ErrorStatus();
}

// With null props the records are still read and checked, so an object that is not made leaves the
// stream at the next one.
bool CServerWorldReader::ReadProperties(ObjectPropList* props) {
    CSectionStream section(stream_);
    CLEFieldReader fields(section);
    const std::uint32_t count = fields.U32();
    const std::uint32_t dataSize = fields.U32();
    if (fields.Failed()) return false;
    // Checked before the buffer grows, so a damaged size fails here instead of asking for a huge
    // block. The sum is taken in 64 bits because a large count would wrap in 32 and pass.
    if (!section.Require(std::uint64_t{dataSize} + std::uint64_t{count} * kServerPropertyRecordBytes)) return false;
    data_.resize(dataSize);
    if (dataSize && section.Read(data_.data(), dataSize) != QV_OK) return false;
    if (props && count > props->capacity && !props->Reserve(count)) return false;

    unsigned char batch[kServerPropertyBatch * kServerPropertyRecordBytes];
    for (std::uint32_t done = 0; done < count;) {
        // The last batch takes what is left: were a batch 32 records, 70 would be read as 32, 32
        // and 6.
        const std::uint32_t n = count - done < kServerPropertyBatch ? count - done : kServerPropertyBatch;
        if (section.Read(batch, n * kServerPropertyRecordBytes) != QV_OK) return false;
        for (std::uint32_t i = 0; i < n; ++i) {
            const unsigned char* const record = batch + i * kServerPropertyRecordBytes;
            if (!ApplyRecord(props, le_DecodeU32(record), le_DecodeU32(record + 4), le_DecodeU32(record + 8))) {
                return false;
            }
        }
        done += n;
    }
    return section.Finished();
}

bool CServerWorldReader::ApplyRecord(ObjectPropList* props, std::uint32_t nameOffset, std::uint32_t type,
                                     std::uint32_t value) const {
    // An unknown type is skipped, not an error, and its name and value are not looked at.
    if (type > kServerLastPropertyType) return true;
    const char* const name = TextAt(nameOffset);
    if (!name) return false;
    const auto tag = static_cast<std::uint16_t>(type);
    float floats[4] = {};
    const char* text = nullptr;
    if (qv_IsTextProp(tag)) {
        text = TextAt(value);
        if (!text) return false;
    } else if ((tag == kPropVector || tag == kPropColour || tag == kPropRotation) &&
               !FloatsAt(value, tag == kPropRotation ? 4 : 3, floats)) {
        return false;
    }
    if (!props) return true;
    // The value is sound: only now is the property found or added.
    ObjectProperty* const prop = props->FindOrAdd(name);
    if (!prop) return false;
    switch (tag) {
        case kPropVector:
        case kPropColour:
            prop_SetVector(*prop, tag, QVVector(floats[0], floats[1], floats[2]));
            return true;
        case kPropRotation:
            prop_SetRotation(*prop, QVRotation(floats[0], floats[1], floats[2], floats[3]));
            return true;
        case kPropReal: {
            float real;
            // The value field holds the float's own bits, not an offset: 0x3F800000 becomes 1.0.
            std::memcpy(&real, &value, sizeof(real));
            prop_SetReal(*prop, real);
            return true;
        }
        case kPropBool:
            prop_SetBool(*prop, value != 0);
            return true;
        case kPropInt:
            prop_SetInt(*prop, static_cast<std::int32_t>(value));
            return true;
        default:
            // Text types end here, with their text already found in the data area.
            return prop_SetText(*prop, tag, text);
    }
}

const char* CServerWorldReader::TextAt(std::uint32_t offset) const {
    // The pointer returned is into data_ and holds only until the next ReadProperties call refills
    // it.
    if (offset >= data_.size()) return nullptr;
    const auto* const start = data_.data() + offset;
    // The text must end inside the area: with 10 bytes and offset 8, a zero has to be among the
    // last 2.
    return std::memchr(start, 0, data_.size() - offset) ? reinterpret_cast<const char*>(start) : nullptr;
}

bool CServerWorldReader::FloatsAt(std::uint32_t offset, std::uint32_t count, float* out) const {
    // Subtracting avoids an overflow that offset plus length could have. With 20 bytes and offset
    // 12, 8 are left, so three floats (12 bytes) are refused.
    if (offset > data_.size() || data_.size() - offset < std::size_t{count} * 4) return false;
    for (std::uint32_t i = 0; i < count; ++i) out[i] = le_DecodeF32(data_.data() + offset + 4 * i);
    return true;
}
