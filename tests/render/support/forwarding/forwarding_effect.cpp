/*
 * Passes effect calls to the real effect and returns its answers unchanged, and while the device
 * is recording it logs each forwarded call with a closure that repeats it. The real call comes
 * first, because its result is part of the log line; then Log is called, and methods whose answer
 * counts as output add those bytes last. The closures write the same kind of output through the
 * replay context. They capture the real effect and copies of the arguments, not the wrapper or the
 * caller's pointers, since the caller's memory may be gone by the time they run. Handles are
 * captured as they are, which works because the replay uses the same real effect that gave them
 * out.
 */
#include <cstring>
#include <vector>

#include "render/support/forwarding/forwarding_device.h"

namespace gfx::forwarding {

namespace {

// A std::string cannot be built from a null pointer, so null becomes an empty text here. That
// alone would make null and "" look alike, so the closures also carry a none flag: for null it is
// true and the replay passes nullptr, for "" it is false and the replay passes an empty string.
std::string Text(const char* text) { return text ? text : ""; }

}  // namespace

// Adds a reference on the device but none on the real effect: the wrapper takes over the one the
// caller holds, and the destructor gives it back.
FwdEffect::FwdEffect(FwdDevice* device, IEffect* real) : device_(device), real_(real) { device_->AddRef(); }

FwdEffect::~FwdEffect() {
    // The real effect goes first. Releasing device_ may drop its last reference and destroy the
    // device, so nothing may use the device after that.
    real_->Release();
    device_->Release();
}

template <class MakeArgs, class Again>
void FwdEffect::Log(const char* name, const std::string& result, MakeArgs&& args, Again&& again) {
    // The methods below test Recording() themselves before they call this, because the result text
    // and the copies in the closure are built as arguments, before this line could stop them. Keep
    // that outer test in new methods.
    if (!device_->Recording()) return;
    // Object is given both the wrapper and the real effect. The hold it takes for the log is on
    // the wrapper, which releases real_ only in its destructor, so the bare real_ in the closures
    // stays usable as long as that hold lasts.
    device_->Log(device_->Object(this, real_) + "." + name, result, std::forward<MakeArgs>(args),
                 std::forward<Again>(again));
}

// Answered here without asking the real effect, and not logged. The caller gets the forwarding
// device, so calls made through the result are still recorded.
Result FwdEffect::GetDevice(IDevice** device) {
    // Tested before AddRef, so a failed call leaves no extra reference behind.
    if (!device) return ERR_INVALIDCALL;
    // This reference belongs to the caller, who must release it.
    device_->AddRef();
    *device = device_;
    return OK;
}

// Handles are the real effect's, named like objects in the log.

EffectHandle FwdEffect::GetParameter(EffectHandle parent, std::uint32_t index) {
    const EffectHandle handle = real_->GetParameter(parent, index);
    Recorder& names = device_->GetRecorder();
    // The replay drops the handle it gets back. Later closures hold the handle values seen while
    // recording, so nothing needs to be mapped from old to new. Recording(handle) is the member at
    // the end of this class that names a handle, not the device's test.
    if (device_->Recording()) Log("GetParameter", Recording(handle), [&] { return Join(names.Name(parent), Describe(index)); },
        [real = real_, parent, index](ReplayContext&) { real->GetParameter(parent, index); });
    return handle;
}

EffectHandle FwdEffect::GetParameterByName(EffectHandle parent, const char* name) {
    const EffectHandle handle = real_->GetParameterByName(parent, name);
    if (device_->Recording()) Log("GetParameterByName", Recording(handle),
        [&] { return Join(device_->GetRecorder().Name(parent), Describe(name)); },
        [real = real_, parent, text = Text(name), none = name == nullptr](ReplayContext&) {
            // c_str() points into the closure's own string, so the replay can run more than once.
            real->GetParameterByName(parent, none ? nullptr : text.c_str());
        });
    return handle;
}

Result FwdEffect::GetParameterDesc(EffectHandle parameter, ParameterDesc* desc) {
    const Result result = real_->GetParameterDesc(parameter, desc);
    if (device_->Recording()) Log("GetParameterDesc", Describe(result), [&] { return device_->GetRecorder().Name(parameter); },
        [real = real_, parameter](ReplayContext&) {
            // The replay fills a local, because the caller's desc may no longer exist. The
            // description is not added as output.
            ParameterDesc again;
            real->GetParameterDesc(parameter, &again);
        });
    return result;
}

EffectHandle FwdEffect::GetAnnotationByName(EffectHandle object, const char* name) {
    const EffectHandle handle = real_->GetAnnotationByName(object, name);
    if (device_->Recording()) Log("GetAnnotationByName", Recording(handle),
        [&] { return Join(device_->GetRecorder().Name(object), Describe(name)); },
        [real = real_, object, text = Text(name), none = name == nullptr](ReplayContext&) {
            real->GetAnnotationByName(object, none ? nullptr : text.c_str());
        });
    return handle;
}

Result FwdEffect::GetString(EffectHandle parameter, const char** text) {
    const Result result = real_->GetString(parameter, text);
    if (device_->Recording()) Log("GetString", Describe(result), [&] { return device_->GetRecorder().Name(parameter); },
        [real = real_, parameter](ReplayContext&) {
            // Only the call is repeated. The pointer that comes back is dropped, and neither it
            // nor the text is written as output.
            const char* again = nullptr;
            real->GetString(parameter, &again);
        });
    return result;
}

Result FwdEffect::GetBool(EffectHandle parameter, bool* value) {
    const Result result = real_->GetBool(parameter, value);
    if (device_->Recording()) Log("GetBool", Describe(result), [&] { return device_->GetRecorder().Name(parameter); },
        [real = real_, parameter](ReplayContext& context) {
            bool again = false;
            real->GetBool(parameter, &again);
            // Written whether or not the call succeeded, so the output always has the size of one
            // bool.
            context.Output(&again, sizeof again);
        });
    if (device_->Recording()) {
        // value is read only if it is not null and the call succeeded; otherwise false is recorded
        // in its place.
        const bool answer = value && result == OK ? *value : false;
        // AddOutput is not told which call the bytes belong to, so it should stay right after its
        // own Log, with no other logged call in between.
        device_->GetRecorder().AddOutput(&answer, sizeof answer);
    }
    return result;
}

Result FwdEffect::GetValue(EffectHandle parameter, void* data, std::uint32_t bytes) {
    const Result result = real_->GetValue(parameter, data, bytes);
    if (device_->Recording()) Log("GetValue", Describe(result), [&] { return Join(device_->GetRecorder().Name(parameter), Describe(bytes)); },
        [real = real_, parameter, bytes](ReplayContext& context) {
            std::vector<std::uint8_t> again(bytes);
            // A failed call may have written part of the buffer, so all of it is cleared. With 16
            // bytes asked for, a failure gives 16 zeros here, the same as the answer recorded
            // below.
            if (real->GetValue(parameter, again.data(), bytes) != OK) again.assign(bytes, 0);
            context.Output(again.data(), again.size());
        });
    if (device_->Recording()) {
        // Starts out as zeros and is filled only on success with a non-null data. The recorded
        // size is therefore bytes in each case, even when the call fails.
        std::vector<std::uint8_t> answer(bytes);
        if (result == OK && data) std::memcpy(answer.data(), data, bytes);
        device_->GetRecorder().AddOutput(answer.data(), answer.size());
    }
    return result;
}

// Values are copied; a texture value is the texture's pointer, so the same
// texture is bound again.
Result FwdEffect::SetValue(EffectHandle parameter, const void* data, std::uint32_t bytes) {
    const Result result = real_->SetValue(parameter, data, bytes);
    // Leaves before the value is copied, so a call that is only passed on costs no allocation.
    if (!device_->Recording()) return result;
    const auto* const from = static_cast<const std::uint8_t*>(data);
    // Null data gives an empty copy, whatever bytes says. The none flag then makes the replay pass
    // nullptr with the original bytes, as the caller did.
    std::vector<std::uint8_t> copy = data ? std::vector<std::uint8_t>(from, from + bytes) : std::vector<std::uint8_t>{};
    if (device_->Recording()) Log("SetValue", Describe(result),
        [&] { return Join(device_->GetRecorder().Name(parameter), DescribeBytes(data, data ? bytes : 0)); },
        [real = real_, parameter, bytes, copy = std::move(copy), none = data == nullptr](ReplayContext&) {
            real->SetValue(parameter, none ? nullptr : copy.data(), bytes);
        });
    return result;
}

EffectHandle FwdEffect::GetTechnique(std::uint32_t index) {
    const EffectHandle handle = real_->GetTechnique(index);
    if (device_->Recording()) Log("GetTechnique", Recording(handle), [&] { return Describe(index); },
        [real = real_, index](ReplayContext&) { real->GetTechnique(index); });
    return handle;
}

EffectHandle FwdEffect::GetTechniqueByName(const char* name) {
    const EffectHandle handle = real_->GetTechniqueByName(name);
    if (device_->Recording()) Log("GetTechniqueByName", Recording(handle), [&] { return Describe(name); },
        [real = real_, text = Text(name), none = name == nullptr](ReplayContext&) {
            real->GetTechniqueByName(none ? nullptr : text.c_str());
        });
    return handle;
}

Result FwdEffect::GetTechniqueDesc(EffectHandle technique, TechniqueDesc* desc) {
    const Result result = real_->GetTechniqueDesc(technique, desc);
    if (device_->Recording()) Log("GetTechniqueDesc", Describe(result), [&] { return device_->GetRecorder().Name(technique); },
        [real = real_, technique](ReplayContext&) {
            TechniqueDesc again;
            real->GetTechniqueDesc(technique, &again);
        });
    return result;
}

EffectHandle FwdEffect::GetPass(EffectHandle technique, std::uint32_t index) {
    // The call is logged even if the index matches no pass; the log then shows the recorder's name
    // for whatever handle came back.
    const EffectHandle handle = real_->GetPass(technique, index);
    if (device_->Recording()) Log("GetPass", Recording(handle), [&] { return Join(device_->GetRecorder().Name(technique), Describe(index)); },
        [real = real_, technique, index](ReplayContext&) { real->GetPass(technique, index); });
    return handle;
}

Result FwdEffect::GetPassDesc(EffectHandle pass, PassDesc* desc) {
    const Result result = real_->GetPassDesc(pass, desc);
    if (device_->Recording()) Log("GetPassDesc", Describe(result), [&] { return device_->GetRecorder().Name(pass); },
        [real = real_, pass](ReplayContext&) {
            PassDesc again;
            real->GetPassDesc(pass, &again);
        });
    return result;
}

Result FwdEffect::ValidateTechnique(EffectHandle technique) {
    // The result goes into the log text only. The replay repeats the call and ignores what it
    // returns.
    const Result result = real_->ValidateTechnique(technique);
    if (device_->Recording()) Log("ValidateTechnique", Describe(result), [&] { return device_->GetRecorder().Name(technique); },
        [real = real_, technique](ReplayContext&) { real->ValidateTechnique(technique); });
    return result;
}

bool FwdEffect::IsParameterUsed(EffectHandle parameter, EffectHandle technique) {
    const bool used = real_->IsParameterUsed(parameter, technique);
    if (device_->Recording()) Log("IsParameterUsed", Describe(used),
        [&] { return Join(device_->GetRecorder().Name(parameter), device_->GetRecorder().Name(technique)); },
        [real = real_, parameter, technique](ReplayContext& context) {
            const bool again = real->IsParameterUsed(parameter, technique);
            context.Output(&again, sizeof again);
        });
    // The answer is the return value itself, so unlike GetBool there is no null pointer or failure
    // to allow for.
    if (device_->Recording()) device_->GetRecorder().AddOutput(&used, sizeof used);
    return used;
}

Result FwdEffect::SetTechnique(EffectHandle technique) {
    const Result result = real_->SetTechnique(technique);
    // Failed calls are logged as well, with the failure as the result, and the replay repeats them
    // in the same way.
    if (device_->Recording()) Log("SetTechnique", Describe(result), [&] { return device_->GetRecorder().Name(technique); },
        [real = real_, technique](ReplayContext&) { real->SetTechnique(technique); });
    return result;
}

EffectHandle FwdEffect::GetCurrentTechnique() {
    const EffectHandle handle = real_->GetCurrentTechnique();
    // No arguments: the empty text leaves the parentheses in the log line empty.
    if (device_->Recording()) Log("GetCurrentTechnique", Recording(handle), [] { return std::string(); },
        [real = real_](ReplayContext&) { real->GetCurrentTechnique(); });
    return handle;
}

// Begin, BeginPass, EndPass and End are logged one by one, and nothing here ties them together. A
// replay has matching pairs only if the recording covers the whole sequence, from Begin to End.
Result FwdEffect::Begin(std::uint32_t* passes, std::uint32_t flags) {
    const Result result = real_->Begin(passes, flags);
    if (device_->Recording()) Log("Begin", Describe(result), [&] { return Describe(flags); },
        [real = real_, flags](ReplayContext& context) {
            std::uint32_t again = 0;
            real->Begin(&again, flags);
            // The pass count is the output here, taken from a local that starts at 0.
            context.Output(&again, sizeof again);
        });
    if (device_->Recording()) {
        // A null passes or a failed call is recorded as 0; a successful Begin that reports 2
        // passes is recorded as the number 2.
        const std::uint32_t answer = passes && result == OK ? *passes : 0;
        device_->GetRecorder().AddOutput(&answer, sizeof answer);
    }
    return result;
}

Result FwdEffect::BeginPass(std::uint32_t pass) {
    const Result result = real_->BeginPass(pass);
    if (device_->Recording()) Log("BeginPass", Describe(result), [&] { return Describe(pass); },
        [real = real_, pass](ReplayContext&) { real->BeginPass(pass); });
    return result;
}

Result FwdEffect::CommitChanges() {
    const Result result = real_->CommitChanges();
    if (device_->Recording()) Log("CommitChanges", Describe(result), [] { return std::string(); },
        [real = real_](ReplayContext&) { real->CommitChanges(); });
    return result;
}

Result FwdEffect::EndPass() {
    const Result result = real_->EndPass();
    if (device_->Recording()) Log("EndPass", Describe(result), [] { return std::string(); },
        [real = real_](ReplayContext&) { real->EndPass(); });
    return result;
}

Result FwdEffect::End() {
    const Result result = real_->End();
    if (device_->Recording()) Log("End", Describe(result), [] { return std::string(); }, [real = real_](ReplayContext&) { real->End(); });
    return result;
}

Result FwdEffect::OnLostDevice() {
    const Result result = real_->OnLostDevice();
    // Logged like any other call, so a replay that includes it sends the notice to the real effect
    // again, and the matching OnResetDevice should be in the same recording.
    if (device_->Recording()) Log("OnLostDevice", Describe(result), [] { return std::string(); },
        [real = real_](ReplayContext&) { real->OnLostDevice(); });
    return result;
}

Result FwdEffect::OnResetDevice() {
    const Result result = real_->OnResetDevice();
    if (device_->Recording()) Log("OnResetDevice", Describe(result), [] { return std::string(); },
        [real = real_](ReplayContext&) { real->OnResetDevice(); });
    return result;
}

// Tests nothing, despite its name: it returns the recorder's name for a handle, for use as the
// result text. Arguments are named through the same Name call, so a handle returned on one line
// can be followed to the lines that use it.
std::string FwdEffect::Recording(EffectHandle handle) { return device_->GetRecorder().Name(handle); }

}  // namespace gfx::forwarding
