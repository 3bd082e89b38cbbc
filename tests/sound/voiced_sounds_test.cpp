// The voice allocator's index of voiced sounds against the plain walks it
// replaces, on scenes of many sounds of a few files: the buffer's own
// duplicate test and the search for a victim from the back of the list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "sound/buffers/sound_buffer.h"
#include "sound/manager/voiced_sounds.h"
#include "support/sound_mgr_rig.h"

using namespace sound_test;

namespace {

// The walk over every later sound that the allocator used to do.
CSoundInstance* VictimByWalk(const std::vector<CSoundInstance*>& list, std::uint32_t thief, bool want3D,
                             float priority) {
    for (std::size_t j = list.size(); j-- > thief + 1u;) {
        CSoundInstance& victim = *list[j];
        if (!want3D) {
            if (victim.GetVoice2D()) return &victim;
            continue;
        }
        if (victim.GetVoice3D() && victim.GetKind() != kSoundKindLocal && victim.GetBuffer() &&
            !victim.GetBuffer()->IsStreamed() && victim.GetEffectivePriority() < priority) {
            return &victim;
        }
    }
    return nullptr;
}

struct Scene {
    const char* name;
    std::uint32_t sounds;
    std::uint32_t files;
    // Remaining times are spread over this many ms, so that some fall
    // within 5 ms of each other and some just outside.
    std::uint32_t spread;
    std::uint32_t voicedOneIn;
    std::uint32_t seed;
};

class Lcg {
public:
    explicit Lcg(std::uint32_t seed) : state_(seed) {}
    std::uint32_t Next(std::uint32_t below) {
        state_ = state_ * 1664525u + 1013904223u;
        return (state_ >> 8) % below;
    }

private:
    std::uint32_t state_;
};

// How often the walks said no or found a victim: the scenes must ask both.
struct Seen {
    std::uint32_t refused = 0;
    std::uint32_t victims2D = 0;
    std::uint32_t victims3D = 0;
    std::uint32_t none3D = 0;
};

// Every question asked of the index gets the walk's answer, and a duplicate
// refused either way is counted once.
void ExpectSameAnswers(const std::vector<CSoundInstance*>& list, const CVoicedSounds& index, Seen& seen) {
    for (std::uint32_t i = 0; i < list.size(); ++i) {
        CSoundInstance& sound = *list[i];
        SCOPED_TRACE("sound " + std::to_string(i));
        if (!sound.HasVoice()) {
            const std::int16_t before = sound.GetRefusalCount();
            const bool walked = sound.GetBuffer()->CanTakeVoice(sound);
            const std::int16_t afterWalk = sound.GetRefusalCount();
            EXPECT_EQ(index.CanTakeVoice(sound), walked);
            seen.refused += walked ? 0 : 1;
            EXPECT_EQ(sound.GetRefusalCount() - afterWalk, afterWalk - before);
        }
        for (const bool want3D : {false, true}) {
            for (const float priority : {0.5f, 1.5f, 2.5f, 3.5f, sound.GetEffectivePriority()}) {
                const CSoundInstance* const walked = VictimByWalk(list, i, want3D, priority);
                EXPECT_EQ(index.FindVictim(i, want3D, priority), walked)
                    << (want3D ? "3D" : "2D") << " at priority " << priority;
                if (want3D) {
                    ++(walked ? seen.victims3D : seen.none3D);
                } else if (walked) {
                    ++seen.victims2D;
                }
            }
        }
    }
}

TEST(VoicedSounds, AnswerAsTheWalksOverEverySoundBeforeAndAfterVoicesAreTaken) {
    const Scene scenes[] = {
        {"one_file_many_close", 60, 1, 12, 3, 1},
        {"one_file_spread_out", 60, 1, 120, 2, 2},
        {"three_files", 90, 3, 18, 4, 3},
        {"almost_all_voiced", 30, 2, 9, 1, 4},
        {"few_voiced", 120, 2, 15, 9, 5},
        {"a_single_sound", 1, 1, 1, 1, 6},
        {"six_sounds", 6, 1, 4, 2, 7},
        {"eight_sounds", 8, 1, 6, 2, 8},
        {"twelve_sounds_two_files", 12, 2, 3, 2, 9},
    };
    Seen seen;
    for (const Scene& scene : scenes) {
        SCOPED_TRACE(scene.name);
        SoundMgrRig rig;
        QVSoundInitInfo init = SoundMgrRig::DefaultInit();
        init.maxVoices = 64;
        ASSERT_EQ(rig.Init(init), QV_OK);
        for (std::uint32_t f = 0; f < scene.files; ++f) {
            rig.WriteFile("file" + std::to_string(f) + ".wav", PcmFile(std::vector<std::int16_t>(44100, 500)));
        }
        Lcg random(scene.seed);
        std::vector<CSoundInstance*> list;
        for (std::uint32_t s = 0; s < scene.sounds; ++s) {
            const std::string file = "file" + std::to_string(random.Next(scene.files)) + ".wav";
            const std::uint32_t flags = (random.Next(2) ? std::uint32_t{PLAYSOUND_3D} : 0u) | PLAYSOUND_LOOP | PLAYSOUND_GETHANDLE;
            PlaySoundInfo info = SoundMgrRig::Info(flags, file.c_str());
            info.priority = static_cast<std::uint8_t>(random.Next(3));
            CSoundInstance* const sound = rig.PlayClient(info);
            ASSERT_NE(sound, nullptr);
            sound->AdvancePlayTime(0);  // the first step only clears the start
            sound->AdvancePlayTime(random.Next(scene.spread));
            list.push_back(sound);
        }
        // Some hold 2D voices, some 3D ones, in no order of their own.
        for (CSoundInstance* const sound : list) {
            if (random.Next(scene.voicedOneIn) != 0) continue;
            if (sound->GetKind() != kSoundKindLocal && random.Next(2) && sound->Start3DVoice() == QV_OK) continue;
            sound->Start2DVoice();
        }
        std::sort(list.begin(), list.end(), [](const CSoundInstance* a, const CSoundInstance* b) {
            return a->GetEffectivePriority() > b->GetEffectivePriority();
        });
        for (std::uint32_t i = 0; i < list.size(); ++i) list[i]->SetListIndex(i);
        CVoicedSounds index;
        index.Take(list.data(), static_cast<std::uint32_t>(list.size()));
        {
            SCOPED_TRACE("as taken");
            ExpectSameAnswers(list, index, seen);
        }
        // Voices taken from sounds after the index was made, the last ones
        // the searches would find among them.
        for (std::size_t j = list.size(); j-- > 0;) {
            if (list[j]->HasVoice() && random.Next(2)) list[j]->ReleaseVoice(true);
        }
        {
            SCOPED_TRACE("after voices were taken");
            ExpectSameAnswers(list, index, seen);
        }
    }
    EXPECT_GT(seen.refused, 0u);
    EXPECT_GT(seen.victims2D, 0u);
    EXPECT_GT(seen.victims3D, 0u);
    EXPECT_GT(seen.none3D, 0u);
}

}  // namespace
