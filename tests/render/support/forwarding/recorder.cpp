/*
 * Stores the log as texts and closures, one of each per call, plus a separate list of the outputs
 * seen while recording. Wrappers append through Log and AddOutput, and Replay runs the closures in
 * the same order, collecting fresh outputs through a ReplayContext. Held objects keep their
 * reference until Clear. The argument texts and the helpers that wrap a shell or look through a
 * wrapper are here too.
 */
#include <cstdio>

#include "render/support/forwarding/forwarding_device.h"

namespace gfx::forwarding {

void ReplayContext::Output(const void* data, std::size_t size) {
    if (!outputs) return;
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    outputs->emplace_back(bytes, bytes + size);
}

Recorder::~Recorder() { Clear(); }

void Recorder::Start() {
    Clear();
    recording_ = true;
}

void Recorder::Stop() { recording_ = false; }

// Closures go before the references, as they keep raw pointers to real objects. names_ is left
// alone, so numbering runs on across recordings, and recording_ is not touched either.
void Recorder::Clear() {
    texts_.clear();
    calls_.clear();
    recordedOutputs_.clear();
    heldSet_.clear();
    // Released last: a release may end an object whose wrapper logs nothing more.
    std::vector<ICounted*> held;
    // Swapped into a local so that held_ is already empty if a release leads back into this
    // recorder.
    held.swap(held_);
    for (ICounted* const object : held) object->Release();
}

// Leaves the log unchanged, so it can be replayed repeatedly.
void Recorder::Replay(CallOutputs* outputs) const {
    ReplayContext context;
    context.outputs = outputs;
    for (const auto& call : calls_) call(context);
}

// Does not test recording_; the wrappers check that before calling.
void Recorder::Log(std::string text, std::function<void(ReplayContext&)> again) {
    texts_.push_back(std::move(text));
    calls_.push_back(std::move(again));
}

void Recorder::AddOutput(const void* data, std::size_t size) {
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    recordedOutputs_.emplace_back(bytes, bytes + size);
}

void Recorder::Hold(ICounted* object) {
    // One reference per object however often the log names it, matching the single Release in
    // Clear.
    if (!object || !heldSet_.insert(object).second) return;
    object->AddRef();
    held_.push_back(object);
}

std::string Recorder::Name(const void* object) {
    if (!object) return "null";
    // The size is read before the insertion, so the first object becomes #1; for a known address
    // emplace changes nothing and the old number is returned.
    const auto [found, added] = names_.emplace(object, static_cast<std::uint32_t>(names_.size() + 1));
    return "#" + std::to_string(found->second);
}

std::string Describe(std::uint32_t value) { return std::to_string(value); }
std::string Describe(std::int32_t value) { return std::to_string(value); }
std::string Describe(bool value) { return value ? "true" : "false"; }

std::string Describe(float value) {
    char text[32];
    // Six significant digits: 1234567 reads 1.23457e+06, so close values can look alike. Replays
    // use the captured values, not this text.
    std::snprintf(text, sizeof text, "%g", static_cast<double>(value));
    return text;
}

// The quotes keep a string that spells null apart from a null pointer.
std::string Describe(const char* text) { return text ? "\"" + std::string(text) + "\"" : "null"; }

std::string Describe(const Rect* rect) {
    if (!rect) return "null";
    char text[96];
    std::snprintf(text, sizeof text, "{%d %d %d %d}", rect->left, rect->top, rect->right, rect->bottom);
    return text;
}

std::string Describe(const Box* box) {
    if (!box) return "null";
    char text[128];
    std::snprintf(text, sizeof text, "{%u %u %u %u %u %u}", box->left, box->top, box->right, box->bottom, box->front,
                  box->back);
    return text;
}

std::string Describe(const Viewport* viewport) {
    if (!viewport) return "null";
    char text[128];
    std::snprintf(text, sizeof text, "{%u %u %u %u %g %g}", viewport->x, viewport->y, viewport->width,
                  viewport->height, static_cast<double>(viewport->minZ), static_cast<double>(viewport->maxZ));
    return text;
}

std::string Describe(const Matrix* matrix) {
    if (!matrix) return "null";
    std::string text = "{";
    for (int row = 0; row < 4; ++row) {
        for (int column = 0; column < 4; ++column) {
            // Row by row, with a space before each element but the first.
            text += (row || column ? " " : "") + Describe(matrix->m[row][column]);
        }
    }
    return text + "}";
}

std::string DescribeBytes(const void* data, std::size_t size) {
    if (!data) return "null";
    // FNV-1a: enough to tell two payloads apart in a log.
    std::uint32_t hash = 2166136261u;
    const auto* const bytes = static_cast<const std::uint8_t*>(data);
    // Unsigned arithmetic wraps modulo 2^32, as the hash requires. The single byte 'a' gives
    // e40c292c.
    for (std::size_t i = 0; i < size; ++i) hash = (hash ^ bytes[i]) * 16777619u;
    char text[48];
    std::snprintf(text, sizeof text, "<%zu bytes %08x>", size, hash);
    return text;
}

// The new wrapper's initial reference belongs to the caller, who gave up the one on real.
IShell* WrapShell(IShell* real) { return real ? new FwdShell(real) : nullptr; }

IShell* RealShell(IShell* shell) {
    auto* const wrapped = dynamic_cast<FwdShell*>(shell);
    // An unwrapped or null shell comes back as it was. No reference is added in either case.
    return wrapped ? wrapped->Real() : shell;
}

Recorder* RecorderOf(IDevice* device) {
    auto* const wrapped = dynamic_cast<FwdDevice*>(device);
    return wrapped ? &wrapped->GetRecorder() : nullptr;
}

IDevice* RealDevice(IDevice* device) {
    auto* const wrapped = dynamic_cast<FwdDevice*>(device);
    // Also borrowed, like RealShell's result.
    return wrapped ? wrapped->Real() : device;
}

}  // namespace gfx::forwarding
