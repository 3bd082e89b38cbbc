#include "render/effects/shader_mgr.h"

#include <vector>

#include "core/errors/error_report.h"
#include "files/file_tables/client_file_mgr.h"
#include "files/manager/file_mgr.h"
#include "render/device/d3d_device.h"
#include "render/startup/render_steps.h"

QV_HOLDER(IClientFileMgr, g_pClientFiles, kClientFileMgrName, kClientFileMgrVersion);

namespace {

// Effect files are text of a few kilobytes; anything this large is not one.
constexpr std::uint64_t kMaxEffectFileBytes = 64u << 20;

bool ReadWholeFile(const char* fileName, std::vector<std::uint8_t>& bytes) {
    IInStream* const stream = GetFileMgr().OpenFile(fileName);
    if (!stream) return false;
    const std::uint64_t length = stream->GetLen();
    bool read = length > 0 && length <= kMaxEffectFileBytes;
    if (read) {
        bytes.resize(static_cast<std::size_t>(length));
        read = stream->Read(bytes.data(), static_cast<std::uint32_t>(length)) == QV_OK;
    }
    stream->Release();
    return read;
}

// The table lets go of the name: the effect stays with the manager, and a
// later load of the name makes a new one.
void ForgetEffectRecord(ClientFileRecord* record) {
    if (record->object) static_cast<CEffect*>(record->object)->SetFileRecord(nullptr);
    record->object = nullptr;
    record->release = nullptr;
}

}  // namespace

CShaderMgr& CShaderMgr::Instance() {
    static CShaderMgr manager;
    return manager;
}

CShaderMgr::~CShaderMgr() { Term(); }

CEffect* CShaderMgr::LoadEffect(const char* fileName) {
    if (!fileName || !*fileName || !g_pClientFiles) return nullptr;
    ClientFileRecord* const record = g_pClientFiles->FindOrAdd(fileName, kClientFileEffect);
    if (!record) return nullptr;
    if (record->object) return static_cast<CEffect*>(record->object);
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    if (!device) return nullptr;
    if (!pool_ && gfx::Failed(gfx::CreateEffectPool(&pool_))) {
        pool_ = nullptr;
        return nullptr;
    }
    std::vector<std::uint8_t> bytes;
    QVOwned<CEffect> effect = qv_MakeOwned<CEffect>();
    if (!effect || !ReadWholeFile(fileName, bytes) ||
        !effect->Build(device, bytes.data(), static_cast<std::uint32_t>(bytes.size()), pool_, fileName)) {
        sys_DebugPrint("Warning: Failed to load source version of shader %s\n", fileName);
        return nullptr;
    }
    record->object = effect.get();
    record->release = ForgetEffectRecord;
    effect->SetFileRecord(record);
    effects_.push_back(std::move(effect));
    return effects_.back().get();
}

void CShaderMgr::Term() {
    for (const QVOwned<CEffect>& effect : effects_) {
        if (ClientFileRecord* const record = effect->GetFileRecord()) {
            record->object = nullptr;
            record->release = nullptr;
        }
    }
    effects_.clear();
    if (pool_) pool_->Release();
    pool_ = nullptr;
}

void r_TermShaders() { CShaderMgr::Instance().Term(); }
