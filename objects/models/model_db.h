// The one list of loaded models, shared by both sides: loads a model on
// first use and hands out counted references. Main thread only.
#pragma once

#include <cstdint>

#include "core/base/record_array.h"
#include "qv_object_create_info.h"
#include "qv_stream.h"

class CModel;

// The engine's stand-in for a model that does not load (an engine file,
// "engine\default.Model00p").
inline constexpr const char* kDefaultModelFile = "default.Model00p";

class CModelDB {
public:
    static CModelDB& Instance();
    ~CModelDB();

    // A loaded model with one more reference, or the model read from the
    // file; null for a missing name, a file that cannot be opened or read,
    // or a model that is being read right now (a model that names itself or
    // a cycle of children).
    CModel* LoadModel(const char* fileName);
    // Each non-empty child-model name of the create record that loads is
    // added to the model as a child (not forced); the others are passed over.
    void AddChildModels(CModel& model, const ObjectCreateInfo& info);
    // Frees every model nobody references, repeatedly (a freed parent drops
    // its children). True.
    bool FreeUnusedModels();
    // Frees unused models, then reports and frees the rest.
    void Shutdown();
    // The loaded model of that name (letter case ignored), without a new
    // reference; null when none is.
    CModel* FindLoaded(const char* fileName) const;

    // The console reports. The two files are CSV text; false when the file
    // cannot be created or written.
    bool LogModels(const char* fileName) const;
    void PrintDuplicateAnimations() const;
    bool LogModelKeystrings(const char* fileName) const;
    std::uint32_t GetModelCount() const { return models_.Count(); }
    CModel* GetModel(std::uint32_t index) const { return index < models_.Count() ? models_[index] : nullptr; }

    // Where model files come from; the file manager when null. Tests and the
    // fuzz target answer from memory.
    using StreamOpener = IInStream* (*)(const char* fileName);
    void SetStreamOpener(StreamOpener opener) { opener_ = opener; }

private:
    CModelDB() = default;
    CRecordArray<CModel*> models_;  // newest first
    StreamOpener opener_ = nullptr;
    std::uint32_t lastTraceId_ = 0;
};
