// The sound mixer: a base table of factors per sound class and six preset
// slots that fade their own tables in, hold them and fade them out again.
// What instances read is the base times every running slot's current table.
// Rows: 0 volume, 1 factor 1, 2 factor 2, 3 pitch, 4 occlusion.
#pragma once

#include <cstdint>

#include "qv_sound_mgr.h"

inline constexpr std::uint32_t kMixerSlots = 6;
inline constexpr std::uint32_t kMixerPresetIndices = 5;

enum MixerSlotState : std::uint32_t {
    kMixerOff = 0,
    kMixerOn = 1,
    kMixerFadingIn = 2,
    kMixerHolding = 3,
    kMixerFadeOutAsked = 4,
    kMixerFadingOut = 5,
};

using MixerTable = float[kSoundMixerRows][kSoundClasses];

class CSoundMixer {
public:
    CSoundMixer() { Reset(); }
    virtual ~CSoundMixer() = default;

    // Every slot off, every table 1.0 (the base's factor 2 of class 2 is 0).
    void Reset();
    // Slots 2..5 off; the slots of presets without index and of index 0 run on.
    void ResetIndexedSlots();
    // index -1 starts the preset (a value other than -1 is its fade-in);
    // 0..4 fades that preset's slot out (a value other than -1 is its
    // fade-out). A preset index outside 0..4 does nothing.
    void SetPreset(const QVSoundMixerPreset* preset, std::int32_t value, std::int32_t index);
    // 95 factors; class 2's factor 2 stays 0.
    void SetBase(const float* table);
    // Advances the fades to the driver time now.
    void Update(std::uint32_t now);
    // The time fades are measured from, so that the first update does not
    // count the whole driver clock.
    void SetClock(std::uint32_t now) { lastTime_ = now; }
    // 1.0 outside the rows and classes.
    float Factor(std::uint32_t row, std::int32_t soundClass) const;
    std::uint32_t SlotState(std::uint32_t slot) const { return slot < kMixerSlots ? slots_[slot].state : kMixerOff; }

private:
    struct Slot {
        QVSoundMixerPreset preset;
        MixerTable current;
        MixerTable from;
        std::uint32_t state = kMixerOff;
        std::uint32_t elapsed = 0;
    };
    static void ResetSlot(Slot& slot);
    static void AdvanceSlot(Slot& slot, std::uint32_t dt);

    std::uint32_t lastTime_ = 0;
    Slot slots_[kMixerSlots];
    MixerTable base_;
    MixerTable combined_;
};
