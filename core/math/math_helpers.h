// Small engine-side helpers that travel with the math types.
#pragma once

#include <cstdint>

#include "qv_math.h"

// A shared trivial accessor: hands its argument back unchanged.
template <class T>
constexpr T ReturnSelf(T value) {
    return value;
}

inline constexpr std::uint16_t kWaveFormatImaAdpcm = 17;
inline constexpr std::uint16_t kWaveFormatMpegLayer3 = 85;

// True for the compressed wave formats the sound code hands to the driver
// whole: IMA ADPCM and MPEG layer 3. Takes the format record's 16-bit tag.
constexpr bool IsCompressedWaveFormat(std::uint16_t formatTag) {
    return formatTag == kWaveFormatImaAdpcm || formatTag == kWaveFormatMpegLayer3;
}
