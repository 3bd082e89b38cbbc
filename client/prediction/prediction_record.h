// One object's prediction state, from a pool; the client record holds it.
#pragma once

#include <cstdint>
#include <vector>

#include "core/base/ring_link.h"
#include "qv_math_rotation.h"
#include "qv_math_vector.h"

// Keeps everything needed to smooth one object between server updates: the buffered samples, the
// current curve segment with its clock readings, and a separate set of rotation fields that
// advances independently.
class CQVObject;

struct PositionSample {
    double time = 0.0;
    QVVector position;
    QVVector velocity;
};

class CClientObjPrediction {
public:
    explicit CClientObjPrediction(CQVObject& owner) : object(&owner) {}

    // Back to collecting samples.
    void ResetPosition() {
        // Only the position side starts over: needsCurve, the stored curve, resetRequested,
        // settlePending and the rotation fields keep their values.
        history.clear();
        velocity = QVVector{};
        buffering = true;
        restartClock = true;
    }

    double predictionTime = 0.0;
    double segmentStartTime = 0.0;
    double clockReference = 0.0;
    double clockBase = 0.0;
    QVVector segmentStart;
    QVVector velocity;
    // P0, C1, C2, P3.
    QVVector curve[4];
    // Oldest first.
    std::vector<PositionSample> history;
    QVVector lastReceived;
    bool buffering = true;
    bool restartClock = true;
    bool needsCurve = true;
    bool resetRequested = false;
    bool settlePending = false;
    bool rotating = false;
    // Position and rotation have a link each, so a record can be in both of the session's lists or
    // in just one.
    RingLink<CClientObjPrediction> positionLink{this};
    CQVObject* object;
    QVRotation rotationTarget;
    QVRotation rotationStart;
    RingLink<CClientObjPrediction> rotationLink{this};
    double rotationStartTime = 0.0;
    double rotationElapsed = 0.0;
    double rotationEndTime = 0.0;
};
