// A forwarding layer over any device backend: every call on the shell's
// devices, their effects, vertex and index buffers and queries is passed on
// to the real object and, while a recording is on, logged with its
// arguments (values copied, objects by identity). The log can then be
// replayed: the same calls, in order, on the same real objects, without the
// layer in the way. Textures, surfaces, declarations and shaders are handed
// through unwrapped (their own calls are not logged); only objects that a
// frame writes through (buffer locks) or asks (queries) are wrapped.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/gfx/gfx_effect.h"

namespace gfx::forwarding {

// What the out-parameters of the replayed calls handed back, one entry per
// call that has any (query data, Get calls), in log order.
using CallOutputs = std::vector<std::vector<std::uint8_t>>;

struct ReplayContext {
    CallOutputs* outputs = nullptr;
    void Output(const void* data, std::size_t size);
};

class Recorder {
public:
    Recorder() = default;
    Recorder(const Recorder&) = delete;
    Recorder& operator=(const Recorder&) = delete;
    ~Recorder();

    // Drops the old log and logs from now on.
    void Start();
    void Stop();
    bool IsRecording() const { return recording_; }
    // Drops the log and the references it held.
    void Clear();

    // "Name(args) = result", one line per call.
    const std::vector<std::string>& Calls() const { return texts_; }
    const CallOutputs& RecordedOutputs() const { return recordedOutputs_; }
    // Makes the logged calls again on the same objects; out-parameters land
    // in scratch memory, copied to outputs when it is given.
    void Replay(CallOutputs* outputs = nullptr) const;

    // Used by the wrappers while recording.
    void Log(std::string text, std::function<void(ReplayContext&)> again);
    void AddOutput(const void* data, std::size_t size);
    // Keeps the object alive while the log names it.
    void Hold(ICounted* object);
    // "#n": the object's number, given on first sight.
    std::string Name(const void* object);

private:
    bool recording_ = false;
    std::vector<std::string> texts_;
    std::vector<std::function<void(ReplayContext&)>> calls_;
    CallOutputs recordedOutputs_;
    std::vector<ICounted*> held_;
    std::unordered_set<ICounted*> heldSet_;
    std::unordered_map<const void*, std::uint32_t> names_;
};

// A shell whose devices forward to the real shell's devices. Takes over the
// caller's reference on real.
IShell* WrapShell(IShell* real);
// The recorder of a device made by a wrapped shell; null for other devices.
Recorder* RecorderOf(IDevice* device);
// The real object under a wrapped one (itself when it is not wrapped).
IDevice* RealDevice(IDevice* device);
IShell* RealShell(IShell* shell);

}  // namespace gfx::forwarding
