/*
 * Blends preset tables over time and multiplies them into one table of factors per row and sound
 * class. SetPreset only changes a slot's state and times; the fading itself happens in Update,
 * which advances each slot and then rebuilds the combined table that Factor reads. A slot runs
 * from fading in to on or holding, then through a requested fade-out back to off. Changes made by
 * SetPreset or SetBase therefore show in Factor only after the next Update.
 */
#include "sound/manager/sound_mixer.h"

#include <cstring>

namespace {

// These two name the base cell that is held at 0. Slots are multiplied into the base, so no finite
// preset factor can raise it.
constexpr std::uint32_t kFactor2Row = 2;
constexpr std::uint32_t k3DClass = 2;

void Fill(MixerTable& table, float value) {
    for (auto& row : table) {
        for (float& factor : row) factor = value;
    }
}

void Copy(MixerTable& to, const MixerTable& from) { std::memcpy(to, from, sizeof(MixerTable)); }

// to = a + (b - a) x part, with part in 0..1.
void Blend(MixerTable& to, const MixerTable& a, const MixerTable& b, float part) {
    for (std::uint32_t row = 0; row < kSoundMixerRows; ++row) {
        for (std::uint32_t c = 0; c < kSoundClasses; ++c) to[row][c] = a[row][c] + (b[row][c] - a[row][c]) * part;
    }
}

// A fade of 0 ms is over at once rather than dividing 0 by 0.
bool FadeOver(std::uint32_t elapsed, std::uint32_t length) { return length == 0 || elapsed > length; }

// Callers must test FadeOver first, which rules out a length of 0. With 250 ms elapsed of 1000 the
// part is 0.25.
float Part(std::uint32_t elapsed, std::uint32_t length) {
    return static_cast<float>(static_cast<double>(elapsed) / static_cast<double>(length));
}

}  // namespace

// 1.0 is neutral in the product, so a reset slot has no effect even before its state is looked at.
void CSoundMixer::ResetSlot(Slot& slot) {
    slot.preset = QVSoundMixerPreset{};
    Fill(slot.preset.target, 1.0f);
    Fill(slot.current, 1.0f);
    Fill(slot.from, 1.0f);
    slot.state = kMixerOff;
    slot.elapsed = 0;
}

void CSoundMixer::Reset() {
    lastTime_ = 0;
    for (Slot& slot : slots_) ResetSlot(slot);
    Fill(base_, 1.0f);
    Fill(combined_, 1.0f);
    base_[kFactor2Row][k3DClass] = 0.0f;
}

void CSoundMixer::ResetIndexedSlots() {
    for (std::uint32_t i = 2; i < kMixerSlots; ++i) ResetSlot(slots_[i]);
}

void CSoundMixer::SetPreset(const QVSoundMixerPreset* preset, std::int32_t value, std::int32_t index) {
    if (index == -1) {
        if (!preset) return;
        if (preset->hasIndex && preset->index >= kMixerPresetIndices) return;
        // Slot 0 belongs to presets without an index, and index n uses slot n + 1, so index 4
        // lands in slot 5, the last one.
        Slot& slot = slots_[preset->hasIndex ? preset->index + 1 : 0];
        slot.preset = *preset;
        // The fade starts from the slot's present values. A preset started while a factor stands
        // at 0.6 moves on from 0.6 instead of jumping.
        Copy(slot.from, slot.current);
        slot.state = kMixerFadingIn;
        slot.elapsed = 0;
        // Must follow the copy of the preset, which would otherwise overwrite the caller's fade
        // time.
        if (value != -1) slot.preset.fadeInMs = static_cast<std::uint32_t>(value);
        return;
    }
    if (index < 0 || index >= static_cast<std::int32_t>(kMixerPresetIndices)) return;
    // Slot 0 cannot be reached here, since index 0 already maps to slot 1; a preset without an
    // index stays until it is replaced or reset.
    Slot& slot = slots_[index + 1];
    // A slot that is not running has nothing to fade out; asking would put
    // its old target back on for the length of the fade.
    if (slot.state == kMixerOff) return;
    slot.state = kMixerFadeOutAsked;
    if (value != -1) slot.preset.fadeOutMs = static_cast<std::uint32_t>(value);
}

void CSoundMixer::SetBase(const float* table) {
    std::memcpy(base_, table, sizeof base_);
    base_[kFactor2Row][k3DClass] = 0.0f;
}

void CSoundMixer::AdvanceSlot(Slot& slot, std::uint32_t dt) {
    const QVSoundMixerPreset& preset = slot.preset;
    switch (slot.state) {
        case kMixerFadingIn:
            slot.elapsed += dt;
            if (FadeOver(slot.elapsed, preset.fadeInMs)) {
                Copy(slot.current, preset.target);
                slot.elapsed = 0;
                // Only an indexed preset with a hold time ends by itself; others stay on until
                // asked to fade out.
                slot.state = preset.hasIndex && preset.holdMs != 0 ? kMixerHolding : kMixerOn;
            } else {
                Blend(slot.current, slot.from, preset.target, Part(slot.elapsed, preset.fadeInMs));
            }
            break;
        case kMixerHolding:
            slot.elapsed += dt;
            if (slot.elapsed > preset.holdMs) slot.state = kMixerFadeOutAsked;
            break;
        case kMixerFadeOutAsked:
            slot.state = kMixerFadingOut;
            // For the fade-out, from changes its role: it now holds the neutral end of the fade,
            // and the blend runs from the preset's target towards it.
            Fill(slot.from, 1.0f);
            slot.elapsed = 0;
            break;
        case kMixerFadingOut:
            slot.elapsed += dt;
            if (FadeOver(slot.elapsed, preset.fadeOutMs)) {
                Copy(slot.current, slot.from);
                slot.elapsed = 0;
                slot.state = kMixerOff;
            } else {
                Blend(slot.current, preset.target, slot.from, Part(slot.elapsed, preset.fadeOutMs));
            }
            break;
        default:
            break;
    }
}

void CSoundMixer::Update(std::uint32_t now) {
    // Wraps with the driver clock.
    const std::uint32_t dt = now - lastTime_;
    for (Slot& slot : slots_) {
        // Elapsed saturates instead of wrapping round to the start of a fade.
        AdvanceSlot(slot, dt > 0xFFFFFFFFu - slot.elapsed ? 0xFFFFFFFFu - slot.elapsed : dt);
    }
    // Rebuilding from the base each time keeps factors from piling up over frames. A base of 0.8
    // with two running slots at 0.5 gives 0.2.
    Copy(combined_, base_);
    for (const Slot& slot : slots_) {
        if (slot.state == kMixerOff) continue;
        for (std::uint32_t row = 0; row < kSoundMixerRows; ++row) {
            for (std::uint32_t c = 0; c < kSoundClasses; ++c) combined_[row][c] *= slot.current[row][c];
        }
    }
    lastTime_ = now;
}

float CSoundMixer::Factor(std::uint32_t row, std::int32_t soundClass) const {
    if (row >= kSoundMixerRows || soundClass < 0 || soundClass >= static_cast<std::int32_t>(kSoundClasses)) return 1.0f;
    return combined_[row][soundClass];
}
