/*
 * Smooths the movement of server-driven objects between updates. AddPositionSample queues received
 * positions with an estimated velocity; once enough are buffered, the object's record joins the
 * session's position list, and UpdatePredictedObjects moves it along a curve towards the oldest
 * sample. When samples run out the object coasts on its last velocity or, if the server has
 * repeated a position, settles exactly there. Straying too far drops the queue and turns the next
 * sample into a jump. Rotations have their own list and a single target instead of a queue.
 * Without a record, or with smoothing off, objects are moved at once.
 */
#include "client/prediction/object_prediction.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "client/client_settings.h"
#include "client/interface/client_world_slots.h"
#include "client/manager/client_mgr.h"
#include "client/prediction/prediction_record.h"
#include "client/session/client_shell.h"
#include "core/memory/mem.h"
#include "core/os/os_time.h"
#include "core/timers/timer_node.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/qv_object.h"
#include "qv_client_shell.h"
#include "qv_memory.h"

namespace {

QV_HOLDER(IClientShell, g_pGameShell, kClientShellName, kClientShellVersion);

constexpr std::uint32_t kFlagVisible = 0x0001;
constexpr std::uint32_t kFlagPhysicsMove = 0x0020;
constexpr std::uint32_t kFlagHideWhileBuffering = 0x0100;
constexpr std::uint16_t kFlags2NoSmoothing = 0x0008;
constexpr double kNanosPerSecond = 1e9;
constexpr std::uint32_t kPhysicsMoveTeleport = 1;

// Seconds of the last UpdatePredictedObjects.
double g_smoothingClock = 0.0;
// Made by RecordOf at first need. cl_FreePrediction can use it without a test, since a prediction
// can come from nowhere else.
IQVMemoryPool* g_pool = nullptr;
std::uint32_t g_inUse = 0;

bool IsFinite(const QVVector& v) { return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z); }
bool IsFinite(const QVRotation& r) {
    return std::isfinite(r.x) && std::isfinite(r.y) && std::isfinite(r.z) && std::isfinite(r.w);
}

// At least 1: with 0, AddPositionSample would take the front of an empty history, and a negative
// setting would turn into a huge size that buffering never reaches.
std::size_t HistorySize() { return static_cast<std::size_t>(std::max(1, cv::PredictionHistorySize)); }

bool SmoothingOff(const CQVObject& object) { return cv::Prediction == 0 || (object.flags2 & kFlags2NoSmoothing); }

// Creates the prediction on first use. Null when the object has no client record or the pool has
// no block; the callers then fall back to moving or rotating directly.
CClientObjPrediction* RecordOf(CQVObject& object) {
    CClientObjData* const record = CClientMgr::GetClientRecord(object);
    if (!record) return nullptr;
    if (!record->prediction) {
        if (!g_pool) g_pool = mem_CreatePoolFor<CClientObjPrediction>(kPredictionsPerBlock);
        void* const block = g_pool ? g_pool->Take() : nullptr;
        if (!block) return nullptr;
        record->prediction = ::new (block) CClientObjPrediction(object);
        ++g_inUse;
    }
    return record->prediction;
}

// The shell is handed a pointer to the local copy before the move, so what it writes there is what
// gets used. That is why the finite test comes after the call.
void MoveNow(CQVObject& object, QVVector position, bool jump) {
    if (g_pGameShell) g_pGameShell->OnObjectMove(&object, jump, &position);
    if (g_pClientMgr && IsFinite(position)) g_pClientMgr->MoveObject(&object, position, jump, true);
}

void RotateNow(CQVObject& object, QVRotation rotation, bool jump) {
    if (g_pGameShell) g_pGameShell->OnObjectRotate(&object, jump, &rotation);
    if (g_pClientMgr && IsFinite(rotation)) g_pClientMgr->RotateObject(&object, rotation, jump);
}

// Unlinking first lets a record already in the list move to its end instead of being linked twice.
// Inserting before the list head means at the end of the ring.
void JoinEnd(RingLink<CClientObjPrediction>& list, RingLink<CClientObjPrediction>& link) {
    link.Unlink();
    list.InsertBefore(link);
}

// Needs a non-empty history. The inner control points lie about a third of the remaining time
// along the start and target velocities: with 0.3 s to go and a speed of 10, u is 0.099 and the
// first one lies 0.99 units ahead. The segment restarts at predictionTime, so the curve parameter
// begins at 0 again.
void BuildCurve(CClientObjPrediction& record) {
    const PositionSample& target = record.history.front();
    const QVVector start = record.object->pos;
    record.segmentStart = start;
    record.segmentStartTime = record.predictionTime;
    const float u = static_cast<float>((target.time - record.predictionTime) * 0.33);
    record.curve[0] = start;
    record.curve[1] = start + record.velocity * u;
    record.curve[2] = target.position - target.velocity * u;
    record.curve[3] = target.position;
}

// The cubic Bezier multiplied out in powers of t: t = 0 gives p0 and t = 1 gives p3.
float Bezier(float p0, float c1, float c2, float p3, float t) {
    return p0 + 3.0f * t * (c1 - p0) + 3.0f * t * t * (p0 - 2.0f * c1 + c2) +
           t * t * t * (p3 - 3.0f * c2 + 3.0f * c1 - p0);
}

// Height runs in a straight line from start to target, so a vertical velocity cannot make the path
// bulge above or below its two ends. The other two axes follow the curve.
QVVector CurveAt(const CClientObjPrediction& record, float t) {
    const QVVector* const c = record.curve;
    const float targetY = record.history.empty() ? c[3].y : record.history.front().position.y;
    return {Bezier(c[0].x, c[1].x, c[2].x, c[3].x, t), (1.0f - t) * record.segmentStart.y + t * targetY,
            Bezier(c[0].z, c[1].z, c[2].z, c[3].z, t)};
}

// Where the server says an object rests is where its copy ends: a sweep
// there could be held off by the client's copy of what stands on it (a
// player on a lift), and no later sample would put it right.
void PlaceAtRest(CQVObject& object, const QVVector& position) { MovePredictedObject(object, position, true); }

// Ends the smoothing at the last received position, not at the end of the curve. It unlinks the
// record, which is why the loop over the list fetches the next link beforehand.
void Finish(CClientObjPrediction& record) {
    record.settlePending = false;
    record.positionLink.Unlink();
    QVVector position = record.lastReceived;
    if (g_pGameShell) g_pGameShell->OnObjectMove(record.object, true, &position);
    PlaceAtRest(*record.object, record.lastReceived);
    record.ResetPosition();
    record.predictionTime = cl_PredictionNow();
}

bool AxesClose(const QVVector& a, const QVVector& b) { return (a - b).Mag() < kPredictionSameRotation; }

// Compares the turned axes and not the components, because a quaternion and its negation are the
// same rotation.
bool SameRotation(const QVRotation& a, const QVRotation& b) {
    return AxesClose(quat_GetForward(a), quat_GetForward(b)) && AxesClose(quat_GetRight(a), quat_GetRight(b)) &&
           AxesClose(quat_GetUp(a), quat_GetUp(b));
}

double ClientSeconds() {
    const CTimerNode* const timer = g_pClientMgr ? g_pClientMgr->GetMainTimer() : nullptr;
    return timer ? timer->GetTotalSeconds() : cl_PredictionNow();
}

// One object of the position list.
void StepPosition(CClientObjPrediction& record, double now, double dt) {
    CQVObject& object = *record.object;
    // Curves are built here and not on arrival, so they start from where the object is this frame.
    if (record.needsCurve && !record.buffering && !record.history.empty()) {
        BuildCurve(record);
        record.needsCurve = false;
    }
    bool interpolate = record.buffering && !record.history.empty();
    float s = 0.0f;
    if (!record.buffering) {
        while (!record.history.empty()) {
            const PositionSample& oldest = record.history.front();
            const double span = oldest.time - record.segmentStartTime;
            // The share of the segment covered at the end of this frame: start 10.0, sample 10.1,
            // predictionTime 10.05 and dt 0.02 give 0.7. A span of zero counts as arrived and
            // avoids the division.
            const double at = span == 0.0 ? 1.0 : (dt + record.predictionTime - record.segmentStartTime) / span;
            if (at >= 0.0 && at <= 1.0) {
                s = static_cast<float>(at);
                interpolate = true;
                break;
            }
            // The sample lies outside this frame's segment: its velocity carries over, and the
            // next curve leaves from the current position with it.
            record.velocity = oldest.velocity;
            record.history.erase(record.history.begin());
            if (!record.history.empty()) BuildCurve(record);
        }
        if (!interpolate) {
            if (record.settlePending) {
                Finish(record);
                return;
            }
            // Nothing is queued and no rest was announced: the segment restarts here each frame,
            // and the step below adds velocity times the time passed.
            record.segmentStartTime = record.predictionTime;
            record.segmentStart = object.pos;
        }
    }

    QVVector position;
    if (interpolate) {
        if (record.buffering || record.restartClock) {
            position = object.pos;
            // The first frame after a restart holds the object still and ties the segment's start
            // time to the present clock. Later frames derive predictionTime from these two
            // references, so rounding in dt does not add up.
            if (record.restartClock) {
                record.restartClock = false;
                record.clockReference = now;
                record.clockBase = record.segmentStartTime;
            }
        } else {
            position = CurveAt(record, s);
            record.predictionTime = record.clockBase + (now - record.clockReference);
        }
    } else {
        record.predictionTime = record.clockBase + (now - record.clockReference);
        position = record.segmentStart +
                   record.velocity * static_cast<float>(record.predictionTime - record.segmentStartTime);
    }
    MovePredictedObject(object, position);

    const bool queued = !record.history.empty();
    const QVVector targetPosition = queued ? record.history.front().position : record.lastReceived;
    const QVVector targetVelocity = queued ? record.history.front().velocity : record.velocity;
    // The allowed distance grows with the target's speed but does not fall below the fixed
    // minimum. It is measured from the position asked for, not from where the move may have ended.
    const float limit = std::max(kPredictionMinDivergence, targetVelocity.Mag() * kPredictionDivergenceFactor);
    if ((position - targetPosition).Mag() > limit) {
        record.positionLink.Unlink();
        record.ResetPosition();
        // AddPositionSample answers this by treating the next sample as a jump.
        record.resetRequested = true;
        return;
    }
    // The sample was reached exactly, so the next frame needs a curve to the one after it.
    if (queued && record.predictionTime == record.history.front().time) {
        record.history.erase(record.history.begin());
        record.needsCurve = true;
        if (record.settlePending) Finish(record);
    }
}

}  // namespace

double cl_PredictionNow() { return static_cast<double>(os_GetPerfCounter()) / kNanosPerSecond; }

// The next update measures dt from this moment. Without it, the first dt after a pause would cover
// the whole gap and run past the queued samples.
void cl_ResetSmoothingClock() { g_smoothingClock = cl_PredictionNow(); }

// The teleport flag matters just for objects moved by physics. Unlike in MoveNow, the shell is
// told after the move and gets a copy, so it cannot change the result.
void MovePredictedObject(CQVObject& object, const QVVector& position, bool teleport) {
    if (!IsFinite(position)) return;
    if (object.flags & kFlagPhysicsMove) {
        cl_PhysicsMoveObject(&object, position, teleport ? kPhysicsMoveTeleport : 0);
    } else if (g_pClientMgr) {
        g_pClientMgr->MoveObject(&object, position, false, true);
    }
    QVVector told = position;
    if (g_pGameShell) g_pGameShell->OnObjectMove(&object, false, &told);
}

// A sample ends in one of three ways: a jump places the object and clears the queue, a repeated
// position settles it, and a new position is queued with a velocity. A non-finite position is
// dropped before anything changes.
void AddPositionSample(CClientShell* session, CQVObject& object, const QVVector& position, bool jump, bool reset,
                       double time) {
    if (!IsFinite(position)) return;
    CClientObjPrediction* const record = session && !SmoothingOff(object) ? RecordOf(object) : nullptr;
    if (!record) {
        MoveNow(object, position, jump);
        return;
    }
    if (reset) {
        // Hidden until the buffer has filled, when the flag is set again below.
        if (object.flags & kFlagHideWhileBuffering) object.SetFlags(object.flags & ~kFlagVisible);
        record->predictionTime = time;
        record->segmentStart = position;
        record->velocity = QVVector{};
    }
    if (record->resetRequested) {
        record->resetRequested = false;
        jump = true;
    }
    bool near = false;
    if (jump) {
        record->history.clear();
    } else if ((position - record->lastReceived).Mag() < kPredictionSamePosition) {
        near = true;
    } else {
        PositionSample sample;
        sample.time = time;
        sample.position = position;
        if (!record->history.empty()) {
            // Speed comes from the two newest samples: one unit in 0.1 s gives 10 per second. With
            // an empty queue, the way from the object's present position over one update interval
            // is used instead.
            const PositionSample& newest = record->history.back();
            const double dt = time - newest.time;
            // Equal (or reordered) times say nothing about speed: the last
            // estimate stands.
            sample.velocity = dt > 0.0 ? (position - newest.position) * static_cast<float>(1.0 / dt) : newest.velocity;
        } else {
            sample.velocity = (position - object.pos) * static_cast<float>(1.0 / kPredictionUpdateInterval);
        }
        if (!IsFinite(sample.velocity)) sample.velocity = QVVector{};
        record->needsCurve = true;
        if (record->buffering) {
            if (record->history.empty()) {
                record->ResetPosition();
                // Starts the segment one interval before the first sample, so that the first curve
                // has time to run.
                record->predictionTime = record->segmentStartTime = time - kPredictionUpdateInterval;
            }
            record->history.push_back(sample);
            if (record->history.size() >= HistorySize()) {
                record->buffering = false;
                if (object.flags & kFlagHideWhileBuffering) object.SetFlags(object.flags | kFlagVisible);
            }
        } else {
            if (record->history.size() >= HistorySize()) {
                // A full queue gives up its oldest sample, whose velocity becomes the one the next
                // curve starts with. This keeps the history within HistorySize().
                record->velocity = record->history.front().velocity;
                record->history.erase(record->history.begin());
            }
            record->history.push_back(sample);
        }
    }
    record->lastReceived = position;

    if (near) {
        // With samples still to play, the object finishes its path first and StepPosition settles
        // it; otherwise it is put in place now.
        if (!record->history.empty() && !record->buffering) {
            record->settlePending = true;
            record->needsCurve = true;
            if (!record->positionLink.IsLinked()) JoinEnd(session->GetPositionList(), record->positionLink);
        } else {
            record->positionLink.Unlink();
            PlaceAtRest(object, position);
            record->ResetPosition();
        }
        return;
    }
    if (jump) {
        record->predictionTime = record->segmentStartTime = time;
        record->positionLink.Unlink();
        MoveNow(object, position, true);
        record->ResetPosition();
        return;
    }
    // While buffering, the record is not added to the list, so the object waits until there are
    // enough samples.
    if (!record->buffering) JoinEnd(session->GetPositionList(), record->positionLink);
}

void AddRotationSample(CClientShell* session, CQVObject& object, const QVRotation& rotation, double time, bool jump) {
    if (!IsFinite(rotation)) return;
    CClientObjPrediction* const record = session && !SmoothingOff(object) ? RecordOf(object) : nullptr;
    if (!record) {
        RotateNow(object, rotation, jump);
        return;
    }
    if (jump) {
        record->rotationLink.Unlink();
        record->rotationTarget = rotation;
        record->rotationEndTime = time;
        record->rotating = false;
        RotateNow(object, rotation, true);
        return;
    }
    // A rotation the object already has starts no new turn.
    if (SameRotation(object.rotation, rotation)) return;
    record->rotationTarget = rotation;
    record->rotationEndTime = time;
    record->rotationStart = object.rotation;
    record->rotating = true;
    // The turn starts from the current rotation and spans exactly one update interval, ending at
    // the sample's time.
    record->rotationStartTime = record->rotationElapsed = time - kPredictionUpdateInterval;
    JoinEnd(session->GetRotationList(), record->rotationLink);
}

void UpdatePredictedObjects(CClientShell& session) {
    if (cv::Prediction == 0) return;
    const double now = cl_PredictionNow();
    const double dt = std::max(0.0, now - g_smoothingClock);
    g_smoothingClock = now;

    RingLink<CClientObjPrediction>& positions = session.GetPositionList();
    for (RingLink<CClientObjPrediction>* link = positions.next; link != &positions;) {
        // Fetched before the step, which may unlink this record.
        RingLink<CClientObjPrediction>* const next = link->next;
        StepPosition(*link->item, now, dt);
        link = next;
    }

    const double clientNow = ClientSeconds();
    // The advance of the client's timer since the last call, not below zero. It moves the
    // session's game time and the rotations alike, and must be taken before the base is
    // overwritten.
    const double d = std::max(0.0, clientNow - session.GetPredictionBaseClientTime());
    session.SetPredictionBase(session.GetPredictionBaseGameTime() + d, clientNow);
    RingLink<CClientObjPrediction>& rotations = session.GetRotationList();
    for (RingLink<CClientObjPrediction>* link = rotations.next; link != &rotations;) {
        RingLink<CClientObjPrediction>* const next = link->next;
        CClientObjPrediction& record = *link->item;
        const double span = record.rotationEndTime - record.rotationStartTime;
        // The share of the turn done after this step: start 4.0, end 4.1, elapsed 4.05 and d 0.025
        // give 0.75. Elapsed gains d afterwards, so that d is not counted twice.
        const double f = span <= 0.0 ? 1.0 : (record.rotationElapsed + d - record.rotationStartTime) / span;
        record.rotationElapsed += d;
        QVRotation rotation;
        if (f > 1.0) {
            // Past the end, the exact target is set rather than a slerp beyond it, and the record
            // leaves the list.
            record.rotationLink.Unlink();
            record.rotating = false;
            rotation = record.rotationTarget;
        } else {
            rotation = QuatSlerp(record.rotationStart, record.rotationTarget, static_cast<float>(f));
        }
        RotateNow(*record.object, rotation, false);
        link = next;
    }
}

// Both links must leave their lists before the block returns to the pool, or the next update would
// walk into freed memory. A record without a prediction is left alone, so a second call does
// nothing.
void cl_FreePrediction(CClientObjData& record) {
    CClientObjPrediction* const prediction = record.prediction;
    if (!prediction) return;
    record.prediction = nullptr;
    prediction->positionLink.Unlink();
    prediction->rotationLink.Unlink();
    prediction->~CClientObjPrediction();
    g_pool->Give(prediction);
    --g_inUse;
}

std::uint32_t cl_PredictionsInUse() { return g_inUse; }
