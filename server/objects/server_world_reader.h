// The server part of a world ("WorldServer00p", little-endian): a magic, a
// version and the objects the server creates when the world loads. Each
// object record is its class name (a string of the stream's string form),
// a property count, a data size, a data block of that many bytes, and the
// property records {name offset, type, value} of 12 bytes each: offsets
// point into the data block (a name or text ends with its zero byte inside
// it; vectors and rotations are 3 and 4 floats there), reals, booleans and
// integers are the value itself.
//
// The reader takes the records one at a time, checking every count against
// what the stream still holds before anything is sized by it, and every
// offset against the data block before it is used.
#pragma once

#include <cstdint>
#include <vector>

#include "qv_object_props.h"
#include "qv_stream.h"

inline constexpr std::uint32_t kServerWorldTag = 0x53444C57;  // "WLDS"
inline constexpr std::uint32_t kServerWorldVersion = 113;
// The header: tag, version, object count.
inline constexpr std::uint32_t kServerWorldHeaderBytes = 12;
// Class names are read into this many bytes (longer ones are cut).
inline constexpr std::uint32_t kServerClassNameBytes = 256;
inline constexpr std::uint32_t kServerPropertyRecordBytes = 12;
// Property records are decoded this many at a time.
inline constexpr std::uint32_t kServerPropertyBatch = 64;
// Types above this one are skipped.
inline constexpr std::uint32_t kServerLastPropertyType = kPropText8;

class CServerWorldReader {
public:
    explicit CServerWorldReader(IInStream& stream) : stream_(stream) {}
    CServerWorldReader(const CServerWorldReader&) = delete;
    CServerWorldReader& operator=(const CServerWorldReader&) = delete;

    // The tag and version; false for any other, or a stream too short.
    bool ReadHeader();
    bool ReadObjectCount(std::uint32_t& count);
    // The next record's class name, cut to fit; false when it cannot be read.
    bool ReadClassName(char (&name)[kServerClassNameBytes]);
    // The rest of the record. Each property is found or added by name in
    // the list (a name twice: the later value wins; a type above 8 is
    // skipped); with a null list the record is read, checked and dropped.
    // False for a record the stream cannot hold, an offset outside the data
    // block, a text without its end inside it, or a list that cannot grow.
    bool ReadProperties(ObjectPropList* props);

private:
    bool ApplyRecord(ObjectPropList* props, std::uint32_t nameOffset, std::uint32_t type, std::uint32_t value) const;
    const char* TextAt(std::uint32_t offset) const;
    bool FloatsAt(std::uint32_t offset, std::uint32_t count, float* out) const;

    IInStream& stream_;
    std::vector<unsigned char> data_;
};
