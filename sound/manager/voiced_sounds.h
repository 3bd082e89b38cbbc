// The sounds of the sorted playing list that hold a voice, taken once at the
// start of voice allocation so that the duplicate test and the search for a
// victim look at voices only, not at every sound.
//
// Sounds that get a voice during the allocation stand before every sound
// still to be served, so they never change an answer; sounds that lose one
// are checked live. Nothing else may change voices, list indices or
// priorities between Take and the last question.
#pragma once

#include <cstdint>
#include <vector>

class CSoundBuffer;
class CSoundInstance;

class CVoicedSounds {
public:
    void Take(CSoundInstance* const* playing, std::uint32_t count);

    // Same answer as the buffer's CanTakeVoice, and a refusal counted alike.
    bool CanTakeVoice(CSoundInstance& instance) const;

    // The sound after the thief's place whose voice it may take, searched
    // from the back: any 2D voice, or a 3D voice of a positioned sound of a
    // buffer that is not streamed and of lower effective priority. Null
    // when there is none.
    CSoundInstance* FindVictim(std::uint32_t thiefIndex, bool want3D, float thiefPriority) const;

private:
    struct Duplicate {
        const CSoundBuffer* buffer;
        std::int64_t remaining;
        std::uint32_t index;
        CSoundInstance* instance;
    };
    // The voiced players of one buffer: a sound after all of them in the
    // list is never a duplicate, whatever its remaining time.
    struct Players {
        const CSoundBuffer* buffer;
        std::uint32_t begin;
        std::uint32_t end;
        std::uint32_t lastIndex;
    };
    struct Victim {
        std::uint32_t index;
        CSoundInstance* instance;
    };

    // Ordered by buffer, then remaining time.
    std::vector<Duplicate> duplicates_;
    // Ordered by buffer.
    std::vector<Players> players_;
    // In list order.
    std::vector<Victim> victims2D_;
    std::vector<Victim> victims3D_;
    // The lowest priority from each 3D victim to the end: a thief above it
    // finds nothing without a walk.
    std::vector<float> lowest3DFrom_;
};
