// The mixer's preset slots and tables, and the priority order of the
// playing sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <vector>

#include "sound/buffers/sound_buffer.h"
#include "sound/instances/sound_instance.h"
#include "sound/manager/sound_mixer.h"
#include "sound/manager/sound_priority.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// Drives CSoundMixer with clock values given by hand, then checks the order that
// CompareSoundPriority and SortByPriority give to playing sounds. In the mixer tests SetPreset
// asks a slot to start or end a fade, and Update with the current milliseconds moves the slot
// through its states and renews the factors, so factors are read after an Update. One test goes
// through the whole manager rig to see a preset reach a voice's volume. The priority tests build
// KeyedSound instances with chosen keys and never play them.
constexpr std::int32_t kClass = 3;

// A preset that takes class 3's volume to the level, every other factor 1.
QVSoundMixerPreset Preset(float volume, std::uint32_t fadeIn, std::uint32_t hold, std::uint32_t fadeOut,
                          bool hasIndex, std::uint32_t index) {
    QVSoundMixerPreset preset;
    // A factor of 1 is neutral because running slots multiply, so the single cell set below is the
    // only one that a preset can change in the combined table.
    for (auto& row : preset.target) std::fill(std::begin(row), std::end(row), 1.0f);
    preset.target[0][kClass] = volume;
    preset.fadeInMs = fadeIn;
    preset.holdMs = hold;
    preset.fadeOutMs = fadeOut;
    // The flag chooses the slot: without it the preset goes to slot 0, with it to slot index + 1.
    // Index 0 and no index are therefore different slots.
    preset.hasIndex = hasIndex ? 1 : 0;
    preset.index = index;
    return preset;
}

TEST(SoundMixer, AnIndexedPresetWithoutHoldStaysOnUntilAskedAndFadesBackOverItsFadeOut) {
    CSoundMixer mixer;
    mixer.SetClock(1000);
    const QVSoundMixerPreset preset = Preset(0.5f, 1000, 0, 400, true, 2);
    mixer.SetPreset(&preset, -1, -1);
    EXPECT_EQ(mixer.SlotState(3), kMixerFadingIn) << "index 2 is slot 3";
    // The fade-in began at 1000 and lasts 1000 ms, so 1500 is half way: 1 + (0.5 - 1) * 0.5 =
    // 0.75.
    mixer.Update(1500);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 0.75f) << "half way in";
    // One millisecond past the end at 2000, so the check does not rest on how the exact end is
    // treated.
    mixer.Update(2001);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 0.5f);
    mixer.Update(60000);
    EXPECT_EQ(mixer.SlotState(3), kMixerOn);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 0.5f);
    // A null preset asks the slot of the given index to fade out. The -1 keeps the preset's own
    // 400 ms.
    mixer.SetPreset(nullptr, -1, 2);
    mixer.Update(60000);  // the asked fade-out begins
    EXPECT_EQ(mixer.SlotState(3), kMixerFadingOut);
    // The fade-out counts from the Update that began it, at 60000, so 200 of its 400 ms have
    // passed and the factor is half way from 0.5 back to 1.
    mixer.Update(60200);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 0.75f) << "half way back";
    mixer.Update(60401);
    EXPECT_EQ(mixer.SlotState(3), kMixerOff);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 1.0f);
}

TEST(SoundMixer, AHeldPresetFadesOutByItselfAndValuesReplaceItsTimes) {
    CSoundMixer mixer;
    const QVSoundMixerPreset preset = Preset(0.0f, 5000, 100, 5000, true, 0);
    // The second argument, when not negative, replaces the fade-in of 5000 ms, which lets the
    // first Update at clock 0 already land in the hold.
    mixer.SetPreset(&preset, 0, -1);  // a fade-in of 0 instead
    mixer.Update(0);
    EXPECT_EQ(mixer.SlotState(1), kMixerHolding);
    EXPECT_EQ(mixer.Factor(0, kClass), 0.0f);
    // The hold of 100 ms began at 0 and is over at 101. This Update only asks for the fade-out; a
    // later one has to begin it.
    mixer.Update(101);
    EXPECT_EQ(mixer.SlotState(1), kMixerFadeOutAsked);
    // Asking again while the slot already waits to fade out still counts: it swaps the preset's
    // 5000 ms for 0. With a null preset the second argument is the fade-out time.
    mixer.SetPreset(nullptr, 0, 0);  // and a fade-out of 0
    mixer.Update(101);
    // The clock stands still, but the slot moves a state at a time: one Update to begin the
    // fade-out and one to end it.
    mixer.Update(101);
    EXPECT_EQ(mixer.SlotState(1), kMixerOff);
    EXPECT_EQ(mixer.Factor(0, kClass), 1.0f);
}

TEST(SoundMixer, FadesOfNoLengthReachTheirEndAtOnceWithoutNaN) {
    CSoundMixer mixer;
    const QVSoundMixerPreset preset = Preset(0.25f, 0, 0, 0, false, 0);
    mixer.SetPreset(&preset, -1, -1);
    // Elapsed time and fade length are both 0 here, and a plain division of the two would give
    // NaN, which would then spread through the multiplied factors.
    mixer.Update(0);  // no time passed at all
    EXPECT_EQ(mixer.SlotState(0), kMixerOn);
    for (std::uint32_t row = 0; row < kSoundMixerRows; ++row) {
        for (std::int32_t c = 0; c < static_cast<std::int32_t>(kSoundClasses); ++c) {
            ASSERT_FALSE(std::isnan(mixer.Factor(row, c))) << row << " " << c;
        }
    }
    // Exact comparison is right because 0.25 has an exact float form and the fade must end on the
    // target itself.
    EXPECT_EQ(mixer.Factor(0, kClass), 0.25f);
}

TEST(SoundMixer, ResetKeepsTheUnindexedSlotAndIndexZeroRunning) {
    CSoundMixer mixer;
    const QVSoundMixerPreset unindexed = Preset(0.5f, 0, 0, 0, false, 0);
    const QVSoundMixerPreset first = Preset(0.5f, 0, 0, 0, true, 0);
    const QVSoundMixerPreset fourth = Preset(0.5f, 0, 0, 0, true, 3);
    // All three are asked before a single Update. They land in slots 0, 1 and 4 and run side by
    // side, giving 0.5 * 0.5 * 0.5 = 0.125.
    for (const QVSoundMixerPreset* preset : {&unindexed, &first, &fourth}) mixer.SetPreset(preset, -1, -1);
    mixer.Update(10);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 0.125f) << "the slots multiply";
    mixer.ResetIndexedSlots();
    // The factor is read after another Update, with slots 0 and 1 still on: 0.5 * 0.5 = 0.25.
    mixer.Update(20);
    EXPECT_EQ(mixer.SlotState(0), kMixerOn);
    EXPECT_EQ(mixer.SlotState(1), kMixerOn);
    EXPECT_EQ(mixer.SlotState(4), kMixerOff);
    EXPECT_FLOAT_EQ(mixer.Factor(0, kClass), 0.25f);
}

TEST(SoundMixer, IndicesOutsideTheSlotsAndSlotsNotRunningChangeNothing) {
    CSoundMixer mixer;
    // Index 5 would need slot 6, which does not exist; index 4, used with the manager below, is
    // accepted.
    const QVSoundMixerPreset beyond = Preset(0.5f, 0, 0, 0, true, 5);
    mixer.SetPreset(&beyond, -1, -1);
    // A null preset with index -1 names no slot to fade out, so the call has nothing to act on.
    mixer.SetPreset(nullptr, -1, -1);
    mixer.SetPreset(nullptr, -1, 5);
    mixer.SetPreset(nullptr, -1, -2);
    // An ended preset asked to fade out again must not come back on.
    const QVSoundMixerPreset ended = Preset(0.5f, 0, 0, 0, true, 1);
    mixer.SetPreset(&ended, -1, -1);
    mixer.Update(1);
    // Brings slot 2 to a true end first: on at clock 1, asked here, and off after the two Updates
    // that follow.
    mixer.SetPreset(nullptr, -1, 1);
    mixer.Update(2);
    mixer.Update(3);
    ASSERT_EQ(mixer.SlotState(2), kMixerOff);
    // The long fade matters: had the ended slot taken this request, it would still be fading at
    // 500, with a state other than off and a factor below 1.
    mixer.SetPreset(nullptr, 1000, 1);
    mixer.Update(4);
    mixer.Update(500);
    for (std::uint32_t slot = 0; slot < kMixerSlots; ++slot) EXPECT_EQ(mixer.SlotState(slot), kMixerOff) << slot;
    EXPECT_EQ(mixer.Factor(0, kClass), 1.0f);
}

TEST(SoundMixer, TheBaseTableKeepsClass2sFactor2AtZeroAndOutsideClassesRead1) {
    CSoundMixer mixer;
    mixer.Update(0);
    EXPECT_EQ(mixer.Factor(2, 2), 0.0f) << "from the reset";
    float table[kSoundMixerRows][kSoundClasses];
    for (auto& row : table) std::fill(std::begin(row), std::end(row), 2.0f);
    // The base is handed over as a pointer to its first cell, rows one after another, each
    // kSoundClasses long.
    mixer.SetBase(&table[0][0]);
    mixer.Update(1);
    // The given table holds 2 in this cell too, so the zero shows that SetBase does not let the
    // caller overwrite it.
    EXPECT_EQ(mixer.Factor(2, 2), 0.0f);
    EXPECT_EQ(mixer.Factor(2, 3), 2.0f);
    EXPECT_EQ(mixer.Factor(4, 18), 2.0f);
    // The base is 2 everywhere else, so a 1 can only be the neutral answer for a class out of
    // range. Class 18 is the last valid one, and the row is checked in the same way: 4 is valid, 5
    // is not.
    for (const std::int32_t c : {-1, 19, 1000}) EXPECT_EQ(mixer.Factor(0, c), 1.0f) << c;
    EXPECT_EQ(mixer.Factor(5, 0), 1.0f);
}

TEST(SoundMixer, APlayingSoundHearsThePresetOfItsClass) {
    SoundMgrRig rig;
    ASSERT_EQ(rig.Init(), QV_OK);
    PlaySoundInfo info = SoundMgrRig::Info(PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE);
    info.soundClass = kClass;
    CSoundInstance* const sound = rig.PlayClient(info);
    ASSERT_NE(sound, nullptr);
    // The first Update after 150 ms gives the sound its 2D voice, so that the volume call looked
    // for later belongs to a voice already playing.
    rig.Script().time += 150;
    rig.Mgr().Update();
    ASSERT_NE(sound->GetVoice2D(), nullptr);
    const QVSoundMixerPreset preset = Preset(0.5f, 0, 0, 0, true, 4);
    ASSERT_EQ(rig.Mgr().SetMixerPreset(&preset, -1, -1), QV_OK);
    // Drops the calls made while the voice started, which would otherwise satisfy the check
    // without the preset.
    rig.Fake().ClearCalls();
    rig.Script().time += 150;
    rig.Mgr().Update();
    const std::vector<std::string> volumes = rig.Fake().CallsOf("Set2DVoiceVolume");
    ASSERT_FALSE(volumes.empty());
    // Looks at the newest volume call, so earlier ones in the same Update do not matter.
    EXPECT_NE(volumes.back().find(", 63, 63)"), std::string::npos) << volumes.back();
}

// An instance whose keys a test sets directly.
class KeyedSound final : public CSoundInstance {
public:
    KeyedSound(SoundKind kind, float priority, bool started, bool buffered, std::int64_t elapsed, std::uint32_t index)
        : CSoundInstance(kind) {
        // Writes the inherited fields directly, since no manager gives these instances a priority,
        // state or list place.
        effectivePriority_ = priority;
        if (started) state_ |= kSoundStateVoiceStarted;
        buffer_ = buffered ? &ownBuffer_ : nullptr;
        total_ = 1000;
        // Elapsed time is kept as total less remaining, so a negative one means more remaining
        // than total: -300 gives 1300 of 1000.
        remaining_ = static_cast<std::uint32_t>(1000 - elapsed);
        listIndex_ = index;
    }
    // The body runs before ownBuffer_ and the base are destroyed, so the fields are reset while
    // the buffer that buffer_ may point to is still alive.
    ~KeyedSound() override { ResetFields(); }
    QVResult Update(std::uint32_t) override { return QV_ERROR; }
    QVVector GetRelativePosition() const override { return {}; }

private:
    CSoundBuffer ownBuffer_;
};

// Checks the rules a sort needs of its comparison. A NaN priority is included because a plain
// less-than is false both ways for it, which can make equality inconsistent.
TEST(SoundPriority, TheOrderIsTotalOverEveryMixOfKeys) {
    std::vector<std::unique_ptr<KeyedSound>> sounds;
    std::uint32_t index = 0;
    for (const SoundKind kind : {kSoundKindLocal, kSoundKind3D}) {
        for (const float priority : {1.0f, 2.0f, std::nanf("")}) {
            for (const bool started : {false, true}) {
                for (const bool buffered : {false, true}) {
                    // The repeated 40 makes pairs that agree in all keys but the list index, which
                    // alone must separate them.
                    for (const std::int64_t elapsed : {-300, -5, 0, 40, 40}) {
                        // 241 is prime and larger than the 120 sounds made, so the indices are all
                        // different yet do not follow the order of creation.
                        sounds.push_back(std::make_unique<KeyedSound>(kind, priority, started, buffered, elapsed,
                                                                      (index * 37) % 241));
                        ++index;
                    }
                }
            }
        }
    }
    std::vector<const CSoundInstance*> entries;
    for (const auto& sound : sounds) entries.push_back(sound.get());
    // Null is a legal entry in the comparison and must obey the same rules as a sound.
    entries.push_back(nullptr);
    for (const CSoundInstance* a : entries) {
        ASSERT_FALSE(CompareSoundPriority(a, a));
        for (const CSoundInstance* b : entries) {
            if (a != b) {
                // Exactly one direction may hold for two different entries; neither holding would
                // be a tie, and a tie would leave their order to the sort.
                ASSERT_NE(CompareSoundPriority(a, b), CompareSoundPriority(b, a)) << "comparable, one way";
            }
            for (const CSoundInstance* c : entries) {
                // Tries every triple of the 121 entries, about 1.8 million, as a break in
                // transitivity may show only for one mix of keys.
                if (CompareSoundPriority(a, b) && CompareSoundPriority(b, c)) {
                    ASSERT_TRUE(CompareSoundPriority(a, c));
                }
            }
        }
    }
}

TEST(SoundPriority, TheKeysInTheirOrderWithTiesByListIndexAndNullLast) {
    // Has the lowest priority and the highest index of the list, yet must come first, so the kind
    // is decided before both.
    const KeyedSound local(kSoundKindLocal, 0.0f, false, true, 0, 9);
    const KeyedSound loud(kSoundKind3D, 5.0f, false, true, 0, 8);
    const KeyedSound quiet(kSoundKind3D, 1.0f, false, true, 0, 1);
    const KeyedSound started(kSoundKind3D, 1.0f, true, true, 900, 7);
    const KeyedSound fresh(kSoundKind3D, 1.0f, false, true, 10, 6);
    // Its index 2 would put it ahead of fresh with index 6, so a negative elapsed time is decided
    // before the index.
    const KeyedSound behind(kSoundKind3D, 1.0f, false, true, -200, 2);
    const KeyedSound alsoBehind(kSoundKind3D, 1.0f, false, true, -100, 3);
    // Index 0 is the smallest here, but a sound without a buffer still goes behind all the others
    // that have one.
    const KeyedSound unbuffered(kSoundKind3D, 1.0f, false, false, 0, 0);
    // Exactly the reverse of the expected order, so a sort that leaves the list alone cannot pass.
    std::vector<const CSoundInstance*> list = {nullptr, &unbuffered, &alsoBehind, &behind, &fresh,
                                               &quiet,  &started,    &loud,          &local};
    std::stable_sort(list.begin(), list.end(), CompareSoundPriority);
    const std::vector<const CSoundInstance*> expected = {&local, &loud,          &started,    &quiet, &fresh,
                                                         &behind, &alsoBehind, &unbuffered, nullptr};
    EXPECT_EQ(list, expected);
}

TEST(SoundPriority, TheListSortsAsAMergeSortWouldWhateverItsDisorder) {
    std::vector<std::unique_ptr<KeyedSound>> sounds;
    for (std::uint32_t i = 0; i < 200; ++i) {
        const SoundKind kind = i % 7 == 0 ? kSoundKindLocal : kSoundKind3D;
        // Every 23rd priority is NaN; the rest mix coarse and fine steps, such as 1 + 3 * 0.01 =
        // 1.03 for i = 25.
        const float priority = i % 23 == 0 ? std::nanf("") : static_cast<float>(i % 3) + static_cast<float>(i % 11) * 0.01f;
        // Elapsed times run from -20 to 60, and i as the list index keeps every sound distinct.
        sounds.push_back(std::make_unique<KeyedSound>(kind, priority, i % 4 == 0, i % 13 != 0,
                                                      static_cast<std::int64_t>(i % 9) * 10 - 20, i));
    }
    std::vector<CSoundInstance*> sorted;
    for (const auto& sound : sounds) sorted.push_back(sound.get());
    // With no ties there is one right order, so the standard sort can serve as the reference for
    // each case.
    std::stable_sort(sorted.begin(), sorted.end(), CompareSoundPriority);
    struct Case {
        const char* name;
        std::function<void(std::vector<CSoundInstance*>&)> disorder;
    };
    const Case cases[] = {
        {"in_order", [](std::vector<CSoundInstance*>&) {}},
        {"neighbours_swapped", [](std::vector<CSoundInstance*>& list) {
             for (std::size_t i = 0; i + 1 < list.size(); i += 5) std::swap(list[i], list[i + 1]);
         }},
        {"last_to_front", [](std::vector<CSoundInstance*>& list) {
             std::rotate(list.begin(), list.end() - 1, list.end());
         }},
        {"reversed", [](std::vector<CSoundInstance*>& list) { std::reverse(list.begin(), list.end()); }},
        {"shuffled", [](std::vector<CSoundInstance*>& list) {
             for (std::size_t i = list.size(); i > 1; --i) std::swap(list[i - 1], list[(i * 7919) % i]);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy of the sorted list, so one disorder does not build on
        // another.
        std::vector<CSoundInstance*> list = sorted;
        c.disorder(list);
        // Sorts in place through a bare pointer and count; comparing with the reference also
        // catches a lost or doubled entry.
        SortByPriority(list.data(), static_cast<std::uint32_t>(list.size()));
        EXPECT_EQ(list, sorted);
    }
}

}  // namespace
