// The source text of qvwav: a sound made of a tone, noise or an existing
// WAVE file's samples, with the engine's "vrek" chunk (sound flags, pitch
// variation), a loop region (a cue point on the data and its label) and PCM,
// IMA ADPCM or MPEG layer 3 coding. kWaveSourceFormat describes it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

extern const char* const kWaveSourceFormat;

// The samples of a PCM WAVE file of 8 or 16 bits, as 16-bit samples; false
// with a reason for anything else.
bool wave_ReadPcm(const std::vector<std::uint8_t>& file, std::vector<std::int16_t>* samples,
                  std::uint16_t* channels, std::uint32_t* rate, std::string* error);

// The file the source describes; `folder` is where "samples" paths start.
// False with "line N: reason" (or a reason for the whole source).
bool wave_CompileSource(const std::string& text, const std::string& folder, std::vector<std::uint8_t>* out,
                        std::string* error);
