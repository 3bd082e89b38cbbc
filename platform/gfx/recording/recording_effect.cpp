// A scripted effect: its parameters, techniques and passes come from the
// script, its calls go to the log, and its passes set their render states on
// the device (saved at Begin and restored at End).
#include <cstring>

#include "platform/gfx/recording/recording_objects.h"

namespace gfx::recording {

namespace {

// Handles are the addresses of elements inside script_, and the Find methods resolve them by
// comparing addresses, so null or a handle from another effect matches nothing. Drawing runs
// SetTechnique, Begin, then BeginPass and EndPass for a pass, then End; current_, active_ and
// inPass_ refuse calls that break this order. Only values_ holds parameter data that can change;
// names, texts and annotations are answered straight from the script.
class RecEffect final : public DeviceChild<IEffect> {
public:
    RecEffect(RecDevice* device, const Effect& script) : DeviceChild(device), script_(script) {
        // One empty buffer per parameter: until SetValue fills it, GetValue returns OK and writes
        // nothing.
        values_.resize(script_.parameters.size());
    }

    Result GetDevice(IDevice** device) override {
        if (!device) return ERR_INVALIDCALL;
        // This reference belongs to the caller, who must release it.
        device_->AddRef();
        *device = device_;
        return OK;
    }

    EffectHandle GetParameter(EffectHandle parent, std::uint32_t index) override {
        // Only top-level parameters have handles, so a non-null parent finds nothing.
        if (parent || index >= script_.parameters.size()) return nullptr;
        return &script_.parameters[index];
    }

    EffectHandle GetParameterByName(EffectHandle parent, const char* name) override {
        if (parent || !name) return nullptr;
        for (const EffectParameter& parameter : script_.parameters) {
            if (parameter.name == name) return &parameter;
        }
        return nullptr;
    }

    Result GetParameterDesc(EffectHandle handle, ParameterDesc* desc) override {
        const EffectParameter* const parameter = FindParameter(handle);
        if (!desc) return ERR_INVALIDCALL;
        if (parameter) {
            *desc = ParameterDesc();
            // The name points into script_, so it lasts only as long as the effect.
            desc->name = parameter->name.c_str();
            desc->parameterClass = parameter->parameterClass;
            desc->type = parameter->type;
            desc->rows = parameter->rows;
            desc->columns = parameter->columns;
            desc->elements = parameter->elements;
            desc->annotations = static_cast<std::uint32_t>(parameter->annotations.size());
            desc->flags = parameter->flags;
            return OK;
        }
        const Annotation* const annotation = FindAnnotation(handle);
        if (!annotation) return ERR_INVALIDCALL;
        *desc = ParameterDesc();
        desc->name = annotation->name.c_str();
        // An annotation carries no shape of its own: the class follows from its type, and rows,
        // columns and the rest keep ParameterDesc's defaults.
        desc->parameterClass = annotation->type == PT_STRING ? PC_OBJECT : PC_SCALAR;
        desc->type = annotation->type;
        return OK;
    }

    EffectHandle GetAnnotationByName(EffectHandle object, const char* name) override {
        if (!name) return nullptr;
        const std::vector<Annotation>* list = nullptr;
        // Parameters and techniques own annotations; a pass or unknown handle leaves list null.
        if (const EffectParameter* parameter = FindParameter(object)) list = &parameter->annotations;
        if (const EffectTechnique* technique = FindTechnique(object)) list = &technique->annotations;
        if (!list) return nullptr;
        for (const Annotation& annotation : *list) {
            if (annotation.name == name) return &annotation;
        }
        return nullptr;
    }

    Result GetString(EffectHandle handle, const char** text) override {
        if (!text) return ERR_INVALIDCALL;
        if (const Annotation* annotation = FindAnnotation(handle); annotation && annotation->type == PT_STRING) {
            *text = annotation->text.c_str();
            return OK;
        }
        // The text comes from the script, so SetValue on a string parameter does not change what
        // GetString answers.
        if (const EffectParameter* parameter = FindParameter(handle); parameter && parameter->type == PT_STRING) {
            *text = parameter->text.c_str();
            return OK;
        }
        return ERR_INVALIDCALL;
    }

    Result GetBool(EffectHandle handle, bool* value) override {
        const Annotation* const annotation = FindAnnotation(handle);
        // Serves annotations only; a PT_BOOL parameter is refused here and is read through
        // GetValue.
        if (!value || !annotation || annotation->type != PT_BOOL) return ERR_INVALIDCALL;
        *value = annotation->flag;
        return OK;
    }

    Result GetValue(EffectHandle handle, void* data, std::uint32_t bytes) override {
        const EffectParameter* const parameter = FindParameter(handle);
        if (!parameter || !data) return ERR_INVALIDCALL;
        const std::vector<std::uint8_t>& value = values_[Index(parameter)];
        // bytes is the room the caller has, not the amount wanted: with 16 bytes stored, 64
        // succeeds and copies 16, while 12 fails and copies none.
        if (bytes < value.size()) return ERR_INVALIDCALL;
        std::memcpy(data, value.data(), value.size());
        return OK;
    }

    Result SetValue(EffectHandle handle, const void* data, std::uint32_t bytes) override {
        const EffectParameter* const parameter = FindParameter(handle);
        if (!parameter || !data || bytes == 0) return device_->Log(ERR_INVALIDCALL, "Effect::SetValue(%u bytes)", bytes);
        const auto* begin = static_cast<const std::uint8_t*>(data);
        // The buffer takes the size of the latest call, with no check against rows or columns: 64
        // bytes followed by 16 leaves a 16-byte value. The data is copied, so the caller may reuse
        // its memory.
        values_[Index(parameter)].assign(begin, begin + bytes);
        return device_->Log(OK, "Effect::SetValue(%s, %u bytes)", parameter->name.c_str(), bytes);
    }

    EffectHandle GetTechnique(std::uint32_t index) override {
        return index < script_.techniques.size() ? &script_.techniques[index] : nullptr;
    }

    EffectHandle GetTechniqueByName(const char* name) override {
        if (!name) return nullptr;
        for (const EffectTechnique& technique : script_.techniques) {
            if (technique.name == name) return &technique;
        }
        return nullptr;
    }

    Result GetTechniqueDesc(EffectHandle handle, TechniqueDesc* desc) override {
        const EffectTechnique* const technique = FindTechnique(handle);
        if (!technique || !desc) return ERR_INVALIDCALL;
        desc->name = technique->name.c_str();
        desc->passes = static_cast<std::uint32_t>(technique->passes.size());
        desc->annotations = static_cast<std::uint32_t>(technique->annotations.size());
        return OK;
    }

    EffectHandle GetPass(EffectHandle handle, std::uint32_t index) override {
        const EffectTechnique* const technique = FindTechnique(handle);
        return technique && index < technique->passes.size() ? &technique->passes[index] : nullptr;
    }

    Result GetPassDesc(EffectHandle handle, PassDesc* desc) override {
        if (!desc) return ERR_INVALIDCALL;
        // A pass handle does not tell its technique, so the passes of every technique are
        // searched.
        for (const EffectTechnique& technique : script_.techniques) {
            for (const EffectPass& pass : technique.passes) {
                if (&pass == handle) {
                    desc->name = pass.name.c_str();
                    // EffectPass has no annotations to count.
                    desc->annotations = 0;
                    return OK;
                }
            }
        }
        return ERR_INVALIDCALL;
    }

    Result ValidateTechnique(EffectHandle handle) override {
        const EffectTechnique* const technique = FindTechnique(handle);
        // An unknown handle and a technique scripted as not valid give the same error; only the
        // log tells them apart, showing "?" for the unknown one.
        const Result result = technique && technique->valid ? OK : ERR_INVALIDCALL;
        return device_->Log(result, "Effect::ValidateTechnique(%s)", technique ? technique->name.c_str() : "?");
    }

    bool IsParameterUsed(EffectHandle parameterHandle, EffectHandle techniqueHandle) override {
        const EffectParameter* const parameter = FindParameter(parameterHandle);
        const EffectTechnique* const technique = FindTechnique(techniqueHandle);
        if (!parameter || !technique) return false;
        // The answer comes from the scripted list of names, not from the passes or from values
        // that were set.
        for (const std::string& used : technique->usedParameters) {
            if (used == parameter->name) return true;
        }
        return false;
    }

    Result SetTechnique(EffectHandle handle) override {
        const EffectTechnique* const technique = FindTechnique(handle);
        // The technique cannot change between Begin and End, because BeginPass indexes the passes
        // of current_ and saved_ was collected for them.
        if (!technique || active_) return device_->Log(ERR_INVALIDCALL, "Effect::SetTechnique()");
        current_ = technique;
        return device_->Log(OK, "Effect::SetTechnique(%s)", technique->name.c_str());
    }

    EffectHandle GetCurrentTechnique() override { return current_; }

    Result Begin(std::uint32_t* passes, std::uint32_t flags) override {
        if (!current_ || active_) return device_->Log(ERR_INVALIDCALL, "Effect::Begin(0x%x)", flags);
        active_ = true;
        saved_.clear();
        // Any non-zero flags skip the saving, so End then restores nothing and the states of the
        // passes stay on the device.
        if (flags == 0) {
            for (const EffectPass& pass : current_->passes) {
                // The states of all passes are read here, before a pass has changed any. A state
                // used by two passes is saved twice with the same value.
                for (const auto& state : pass.states) {
                    std::uint32_t value = 0;
                    // A state the device cannot report is left out, and End will not touch it.
                    if (Succeeded(device_->GetRenderState(state.first, &value))) saved_.emplace_back(state.first, value);
                }
            }
        }
        if (passes) *passes = static_cast<std::uint32_t>(current_->passes.size());
        return device_->Log(OK, "Effect::Begin(0x%x)", flags);
    }

    Result BeginPass(std::uint32_t index) override {
        // active_ is tested first: it implies that current_ is set, which makes the index test
        // safe to evaluate.
        if (!active_ || inPass_ || index >= current_->passes.size()) {
            return device_->Log(ERR_INVALIDCALL, "Effect::BeginPass(%u)", index);
        }
        inPass_ = true;
        // Logged before the states are set, so the pass comes ahead of the calls it causes. Their
        // results are ignored, and BeginPass still returns OK.
        device_->Log(OK, "Effect::BeginPass(%u)", index);
        for (const auto& state : current_->passes[index].states) device_->SetRenderState(state.first, state.second);
        return OK;
    }

    // Sends nothing to the device; it only logs whether a pass was open.
    Result CommitChanges() override { return device_->Log(inPass_ ? OK : ERR_INVALIDCALL, "Effect::CommitChanges()"); }

    Result EndPass() override {
        const Result result = inPass_ ? OK : ERR_INVALIDCALL;
        // The states of the pass remain set after this; only End puts the saved values back.
        inPass_ = false;
        return device_->Log(result, "Effect::EndPass()");
    }

    Result End() override {
        // An open pass must be ended first; a refused End leaves active_ and saved_ as they were,
        // so it can be called again.
        if (!active_ || inPass_) return device_->Log(ERR_INVALIDCALL, "Effect::End()");
        active_ = false;
        device_->Log(OK, "Effect::End()");
        // Undone in reverse order, so the earliest saved value of a repeated state is the one that
        // remains.
        for (auto it = saved_.rbegin(); it != saved_.rend(); ++it) device_->SetRenderState(it->first, it->second);
        saved_.clear();
        return OK;
    }

    // Both device notices are only logged: parameter values and the current technique survive a
    // reset.
    Result OnLostDevice() override { return device_->Log(OK, "Effect::OnLostDevice()"); }
    Result OnResetDevice() override { return device_->Log(OK, "Effect::OnResetDevice()"); }

    std::string Describe() const override { return "Effect " + std::to_string(script_.techniques.size()) + " techniques"; }

private:
    const EffectParameter* FindParameter(EffectHandle handle) const {
        for (const EffectParameter& parameter : script_.parameters) {
            if (&parameter == handle) return &parameter;
        }
        return nullptr;
    }
    const EffectTechnique* FindTechnique(EffectHandle handle) const {
        for (const EffectTechnique& technique : script_.techniques) {
            if (&technique == handle) return &technique;
        }
        return nullptr;
    }
    // Annotations live in two places, so the parameters are searched first and then the
    // techniques.
    const Annotation* FindAnnotation(EffectHandle handle) const {
        for (const EffectParameter& parameter : script_.parameters) {
            for (const Annotation& annotation : parameter.annotations) {
                if (&annotation == handle) return &annotation;
            }
        }
        for (const EffectTechnique& technique : script_.techniques) {
            for (const Annotation& annotation : technique.annotations) {
                if (&annotation == handle) return &annotation;
            }
        }
        return nullptr;
    }
    // The parameter must be an element of script_.parameters, as FindParameter returns it; the
    // pointer difference counts elements, so the third parameter gives 2.
    std::size_t Index(const EffectParameter* parameter) const {
        return static_cast<std::size_t>(parameter - script_.parameters.data());
    }

    // An own copy that never changes: its vectors cannot reallocate, which keeps handles and
    // returned text pointers good for the effect's lifetime. The caller's script may go away.
    const Effect script_;
    // Runs parallel to script_.parameters, with the same index for both.
    std::vector<std::vector<std::uint8_t>> values_;
    const EffectTechnique* current_ = nullptr;
    // inPass_ implies active_, since BeginPass needs active_ and End refuses while a pass is open.
    bool active_ = false, inPass_ = false;
    // Render states and their values from before the passes, filled by Begin and emptied by End.
    std::vector<std::pair<RenderState, std::uint32_t>> saved_;
};

}  // namespace

// effect must not be null, as it is written without a check.
Result CreateRecordingEffect(RecDevice* device, const Effect& script, IEffect** effect) {
    *effect = MakeHeld<RecEffect>(device, script);
    return OK;
}

}  // namespace gfx::recording
