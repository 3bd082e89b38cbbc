/*
 * Keeps the live parameters in one doubly linked list and stamps their values with versions.
 * Construction links a parameter in at the head and destruction takes it out, so searches meet the
 * newest first.
 */
#include "render/effects/shader_param.h"

#include <string_view>

#include "render/effects/effect.h"

namespace {

// A function-local static is ready at its first use, so parameters that are globals in other files
// can register in whatever order they are constructed.
CShaderParam*& Head() {
    static CShaderParam* head = nullptr;
    return head;
}

// One count for every parameter, so that no two values ever share a version,
// even those of a parameter made where another one lived.
std::uint64_t NextVersion() {
    static std::uint64_t last = 0;
    return ++last;
}

}  // namespace

CShaderParam::CShaderParam(const char* name, ShaderParamType type, std::uint32_t size, void* data)
    : version_(NextVersion()), name_(name ? name : ""), type_(type), data_(data), size_(size) {
    CShaderParam*& head = Head();
    next_ = head;
    if (head) head->prev_ = this;
    head = this;
}

CShaderParam::~CShaderParam() {
    if (prev_) {
        prev_->next_ = next_;
    } else {
        Head() = next_;
    }
    if (next_) next_->prev_ = prev_;
}

CShaderParam* CShaderParam::GetFirst() { return Head(); }

void CShaderParam::Apply() {
    // Renewed before the early return, so a value set while unbound still differs from the version
    // an effect last received.
    version_ = NextVersion();
    CEffect* const active = r_GetActiveEffect();
    if (effectIndex_ == -1 || !active) {
        dirty_ = true;
        return;
    }
    active->WriteGlobalParam(static_cast<std::uint32_t>(effectIndex_));
    dirty_ = false;
}

CShaderParam* r_FindShaderParam(ShaderParamType type, const char* name) {
    if (!name) return nullptr;
    for (CShaderParam* param = Head(); param; param = param->GetNext()) {
        if (param->GetType() == type && param->GetName() == std::string_view(name)) return param;
    }
    return nullptr;
}
