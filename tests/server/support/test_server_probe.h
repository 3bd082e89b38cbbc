// What the recording test server module does through the engine's smaller
// server interfaces when the test program asks: each call crosses into the
// module and back out through the module's own holders, as a game's would.
#pragma once

#include <cstdint>

#include "qv_model.h"
#include "qv_registry.h"
#include "qv_sound_mgr.h"

inline constexpr const char* kTestServerProbeName = "ITestServerProbe.Default";
inline constexpr std::uint32_t kTestServerProbeVersion = 1;

// Which of the module's holders a probe call names.
enum class ProbedInterface : std::uint32_t { Common, Model, Physics, Sound };

class ITestServerProbe : public IQVInterface {
public:
    // 1: the class name the interface gives the module; "" while its holder is empty.
    virtual const char* ClassNameOf(ProbedInterface which) = 0;
    virtual QVResult PlaySound(PlaySoundInfo* info, HQVSoundHandle* handle) = 0;                      // 2
    virtual QVResult KillSoundLoop(HQVSoundHandle sound) = 0;                                         // 3
    virtual QVResult SetCurAnim(CQVObject* object, ModelAnimHandle anim, bool interpolate) = 0;       // 4
    virtual QVResult MoveObject(CQVObject* object, const QVVector& target) = 0;                       // 5
    virtual QVResult SetObjectResource(CQVObject* object, std::uint32_t kind, const char* name) = 0;  // 6

protected:
    ~ITestServerProbe() = default;
};
