// "ITestClientProbe.Default": what the test client modules call of the
// engine's client common, model and physics interfaces from their own side
// of the module boundary, through their own holders, as a game does.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "qv_model.h"
#include "qv_registry.h"
#include "qv_result.h"

inline constexpr const char* kTestClientProbeName = "ITestClientProbe.Default";
inline constexpr std::uint32_t kTestClientProbeVersion = 1;

class CQVObject;

class ITestClientProbe : public IQVInterface {
public:
    // The class names of the common, model and physics interfaces the
    // module holds; null for one it does not hold.
    virtual void InterfaceNames(const char* names[3]) = 0;  // 1
    // MoveObject to the target, then MovePushObjects on to the push target
    // with the crate in the push list: the two results.
    virtual void MoveAndPush(CQVObject* mover, const QVVector& target, const QVVector& pushTarget, CQVObject* crate,
                             QVResult results[2]) = 0;  // 2
    // SetCurAnim on the main tracker, then GetObjectType: both results and
    // the type.
    virtual void Animate(CQVObject* model, ModelAnimHandle anim, QVResult results[2], std::uint32_t* type) = 0;  // 3

protected:
    ~ITestClientProbe() = default;
};
