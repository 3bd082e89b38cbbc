/*
 * Defines the sound settings as plain globals with their defaults and lists them in a constant
 * table that pairs a number and a console name with each global's address. Code reads the globals
 * directly, while the table gives the console side a way to reach the same storage.
 */
#include "sound/sound_settings.h"

namespace cv {

std::int32_t SoundUseHWChannels = 1;
std::int32_t SoundReportPlaySounds = 0;
float SoundSetBGMVolume = 1.0f;
std::int32_t SoundReportPerfDroppedSounds = 0;
std::int32_t SoundDebugLevel = 0;
std::int32_t SoundMaxHardwareSounds = 64;
std::int32_t SoundUseSecondaryReverbs = 0;
std::int32_t SoundMaxImpactSoundLimit = 8;
std::int32_t SoundEnableEAXReverb = 1;
std::int32_t SoundFilterDeferChanges = 1;
std::int32_t SoundUseLocDeferBuffers = 0;

}  // namespace cv

namespace {

// Rows point at the globals, so a row's kind must match its variable: EngineFloatVar for the float
// volume, EngineIntVar for the 32-bit integers. The numbers jump from 34 to 51.
constexpr EngineVarRow kRows[] = {
    EngineIntVar(30, "SoundUseHWChannels", &cv::SoundUseHWChannels),
    EngineIntVar(31, "SoundReportPlaySounds", &cv::SoundReportPlaySounds),
    EngineFloatVar(32, "SoundSetBGMVolume", &cv::SoundSetBGMVolume),
    EngineIntVar(33, "SoundReportPerfDroppedSounds", &cv::SoundReportPerfDroppedSounds),
    EngineIntVar(34, "SoundDebugLevel", &cv::SoundDebugLevel),
    EngineIntVar(51, "SoundMaxHardwareSounds", &cv::SoundMaxHardwareSounds),
    EngineIntVar(52, "SoundUseSecondaryReverbs", &cv::SoundUseSecondaryReverbs),
    EngineIntVar(53, "SoundMaxImpactSoundLimit", &cv::SoundMaxImpactSoundLimit),
    EngineIntVar(54, "SoundEnableEAXReverb", &cv::SoundEnableEAXReverb),
    EngineIntVar(55, "SoundFilterDeferChanges", &cv::SoundFilterDeferChanges),
    EngineIntVar(56, "SoundUseLocDeferBuffers", &cv::SoundUseLocDeferBuffers),
};

}  // namespace

EngineVarRows GetSoundSettingRows() { return MakeEngineVarRows("sound", kRows); }
