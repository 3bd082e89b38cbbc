/*
 * Keeps loaded models in one list and counts who uses them. LoadModel returns a listed model with
 * one more reference or reads the file and lists the result, and AddChildModels uses it to attach
 * further models. Dropping a reference frees nothing by itself: a model with a count of zero stays
 * listed, ready for reuse, until FreeUnusedModels or Shutdown removes it.
 */
#include "objects/models/model_db.h"

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "files/manager/file_mgr.h"
#include "objects/models/model.h"
#include "objects/base/objects_settings.h"
#include "objects/base/record_name.h"

CModelDB& CModelDB::Instance() {
    static CModelDB database;
    return database;
}

// Only a fallback: the client manager shuts the database down before the
// file manager and the physics kit go.
CModelDB::~CModelDB() { Shutdown(); }

CModel* CModelDB::FindLoaded(const char* fileName) const {
    if (!fileName || !fileName[0]) return nullptr;
    for (std::uint32_t i = 0; i < models_.Count(); ++i) {
        CModel* const model = models_[i];
        if (SafeStrEqualNoCase(model->name, fileName)) return model;
    }
    return nullptr;
}

void CModelDB::AddChildModels(CModel& model, const ObjectCreateInfo& info) {
    for (const auto& name : info.childModels) {
        const RecordName childName(name);
        if (!childName.text[0]) continue;
        CModel* const child = LoadModel(childName.text);
        if (!child) continue;
        model.AddChildModel(child, false);
        // The model holds its own reference.
        child->DropRef();
    }
}

CModel* CModelDB::LoadModel(const char* fileName) {
    if (!fileName || !fileName[0]) return nullptr;
    if (CModel* const loaded = FindLoaded(fileName)) {
        loaded->AddRef();
        return loaded;
    }
    IInStream* stream = opener_ ? opener_(fileName) : GetFileMgr().OpenFile(fileName);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open up model file '%s'", fileName);
        return nullptr;
    }
    QVOwned<CModel> model = qv_MakeOwned<CModel>();
    QVResult result = QV_OUTOFMEMORY;
    if (model) {
        // Failed reads use up an id too, so trace ids can have gaps.
        model->traceId = ++lastTraceId_;
        if (cv::DebugModelRez) sys_DebugPrint("model-rez: model constr [%u]", model->traceId);
        result = model->ReadModel00p(*stream, fileName);
    }
    SafeReleaseStream(&stream);
    // The test stops at a failed read, so such a model is not listed. If the insertion fails, the
    // model is emptied here and its owner frees it on return.
    if (result != QV_OK || !models_.Insert(0, model.get())) {
        if (model) model->Release();
        if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("Error loading model %s", fileName);
        return nullptr;
    }
    model->refCount = 1;
    // From here the list holds the pointer, and the caller has the one reference set above.
    return model.release();
}

bool CModelDB::FreeUnusedModels() {
    bool removed = true;
    while (removed) {
        // Releasing a parent can bring a child that stands earlier in the list to zero, so passes
        // repeat until one frees nothing.
        removed = false;
        for (std::uint32_t i = 0; i < models_.Count();) {
            CModel* const model = models_[i];
            if (model->refCount != 0) {
                ++i;
                continue;
            }
            // Taken off the list before it is freed; i stays put because another model now
            // occupies this slot.
            models_.RemoveAt(i);
            model->Release();
            QVHeapDeleter{}(model);
            removed = true;
        }
    }
    return true;
}

void CModelDB::Shutdown() {
    FreeUnusedModels();
    // Every model goes: all are released before any is freed, so no child is
    // dropped after it was freed.
    for (std::uint32_t i = 0; i < models_.Count(); ++i) {
        CModel* const model = models_[i];
        if (cv::DebugModelRez) sys_DebugPrint("model-rez: unfreed model [%u] %s", model->traceId, model->name);
        // Emptied whatever its count, so callers must be done with their model pointers before
        // Shutdown.
        model->Release();
    }
    for (std::uint32_t i = 0; i < models_.Count(); ++i) QVHeapDeleter{}(models_[i]);
    models_.Free();
}
