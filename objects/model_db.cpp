/*
 * Shares loaded models by file name, with a use count on each. LoadModel returns a listed model
 * with one more use, or reads the file and lists the new model with a count of one. A listed model
 * with no uses left can still be picked up again until FreeUnusedModels or Shutdown frees it.
 */
#include "objects/model_db.h"

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "files/file_mgr.h"
#include "objects/model.h"

CModelDB& CModelDB::Instance() {
    static CModelDB database;
    return database;
}

CModelDB::~CModelDB() { Shutdown(); }

CModel* CModelDB::LoadModel(const char* fileName) {
    if (!fileName || !fileName[0]) return nullptr;
    for (std::uint32_t i = 0; i < models_.Count(); ++i) {
        CModel* const model = models_[i];
        if (SafeStrEqualNoCase(model->name, fileName)) {
            model->AddRef();
            return model;
        }
    }
    IInStream* stream = opener_ ? opener_(fileName) : GetFileMgr().OpenFile(fileName);
    if (!stream) {
        sys_DebugPrint("Error: Unable to open up model file '%s'", fileName);
        return nullptr;
    }
    QVOwned<CModel> model = qv_MakeOwned<CModel>();
    const QVResult result = model ? model->ReadModel00p(*stream, fileName) : QV_OUTOFMEMORY;
    SafeReleaseStream(&stream);
    // On failure the owning pointer frees the model on return; on success the list keeps the bare
    // pointer and release gives up ownership.
    if (result != QV_OK || !models_.Insert(0, model.get())) {
        if (sys_ShouldReport(kReportFailure)) sys_DebugPrint("Error loading model %s", fileName);
        return nullptr;
    }
    model->refCount = 1;
    return model.release();
}

bool CModelDB::FreeUnusedModels() {
    bool removed = true;
    // Freeing a model can drop the last use of a child already passed over, so passes repeat until
    // one removes nothing.
    while (removed) {
        removed = false;
        for (std::uint32_t i = 0; i < models_.Count();) {
            CModel* const model = models_[i];
            if (model->refCount != 0) {
                ++i;
                continue;
            }
            // Taken off the list first, so a lookup made while it is being freed cannot find it.
            models_.RemoveAt(i);
            QVHeapDeleter{}(model);
            removed = true;
        }
    }
    return true;
}

void CModelDB::Shutdown() {
    FreeUnusedModels();
    // Children first would be nicer, but every model goes anyway: clear them
    // all before freeing so that no child is dropped after it was freed.
    for (std::uint32_t i = 0; i < models_.Count(); ++i) models_[i]->Clear();
    for (std::uint32_t i = 0; i < models_.Count(); ++i) QVHeapDeleter{}(models_[i]);
    models_.Free();
}
