// The model database's three console reports.
#include <cstring>
#include <string>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "files/streams/streams.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"

namespace {

// One report file: lines are collected and the file counts as written only
// when every write went through.
class CReportFile {
public:
    // A null name leaves the stream null, which IsOpen reports in the same way as a file that
    // could not be created.
    explicit CReportFile(const char* fileName) : stream_(fileName ? CreateFileOutStream(fileName, false) : nullptr) {}
    ~CReportFile() { SafeReleaseStream(&stream_); }
    // The object owns its stream, and a copy would release it a second time.
    CReportFile(const CReportFile&) = delete;
    CReportFile& operator=(const CReportFile&) = delete;

    bool IsOpen() const { return stream_ != nullptr; }
    void Line(const std::string& text) {
        // The first failed write stops all later output, so one check of Written at the end covers
        // the whole report.
        if (!stream_ || failed_) return;
        const std::string line = text + "\n";
        if (stream_->Write(line.data(), static_cast<std::uint32_t>(line.size())) != QV_OK) failed_ = true;
    }
    // Asks the stream for its error state as well, since that can reveal trouble the individual
    // writes did not return.
    bool Written() const { return stream_ && !failed_ && !stream_->ErrorStatus(); }

private:
    IOutStream* stream_;
    bool failed_ = false;
};

// A CSV field, quoted when it holds a comma.
std::string CsvField(const char* text) {
    // Null becomes an empty field, because a std::string cannot be built from a null pointer.
    const std::string value = text ? text : "";
    if (value.find(',') == std::string::npos) return value;
    return "\"" + value + "\"";
}

bool SameAnimName(const char* a, const char* b) {
    // Two missing names count as equal, while a missing name never equals a present one.
    if (!a || !b) return !a && !b;
    return SafeStrEqualNoCase(a, b);
}

const char* OrNothing(const char* text) { return text ? text : ""; }

}  // namespace

// Writes one row per model in list order, newest first. The result is false if the file did not
// open or a line was lost.
bool CModelDB::LogModels(const char* fileName) const {
    CReportFile file(fileName);
    if (!file.IsOpen()) return false;
    file.Line(
        "Model, References, Total Memory, Render Memory, Nodes, Physics Nodes, Pieces, Animations, Keys, Sockets, "
        "Weight Sets, Child Models");
    for (std::uint32_t i = 0; i < models_.Count(); ++i) {
        const CModel& model = *models_[i];
        std::uint32_t keys = 0;
        // Sums keyframes over the model's own animations, matching the Animations column; borrowed
        // ones are counted in the row of the model that owns them.
        for (std::uint32_t a = 0; a < model.animCount; ++a) keys += model.anims[a].keyframeCount;
        // GetMemorySize already includes this amount, so the Render Memory column is a part of
        // Total Memory and must not be added to it.
        const std::uint32_t renderBytes = model.renderData ? model.renderData->GetMemorySize() : 0;
        char line[512];
        SafeSprintf(line, sizeof(line), "%s, %u, %u, %u, %u, %u, %u, %u, %u, %u, %u, %u", OrNothing(model.name),
                    model.refCount, model.GetMemorySize(), renderBytes, model.nodeCount, model.physicsNodeCount,
                    model.pieceCount, model.animCount, keys, model.socketCount, model.weightSetCount,
                    static_cast<std::uint32_t>(model.childModelCount));
        file.Line(line);
    }
    return file.Written();
}

// Walks animOrder rather than animList because sorting puts equal names side by side, so comparing
// both neighbours finds every clash.
void CModelDB::PrintDuplicateAnimations() const {
    for (std::uint32_t i = 0; i < models_.Count(); ++i) {
        const CModel& model = *models_[i];
        const std::uint32_t count = model.animOrder.Count();
        for (std::uint32_t o = 0; o < count; ++o) {
            const ModelAnimEntry& entry = model.animList[model.animOrder[o]];
            // Only borrowed animations are printed. When a model's own Run meets a child's run,
            // one line appears, naming the child; when two children both bring a Run, each gets a
            // line.
            if (entry.child == &model.ownEntry) continue;
            const char* const animName = entry.anim->name;
            // The test for o > 0 comes first because o - 1 would wrap at the first entry.
            const bool beforeSame = o > 0 && SameAnimName(model.animList[model.animOrder[o - 1]].anim->name, animName);
            const bool afterSame =
                o + 1 < count && SameAnimName(model.animList[model.animOrder[o + 1]].anim->name, animName);
            if (!beforeSame && !afterSame) continue;
            sys_DebugPrint("Model: %s, Animation: %s, Child Model: %s", OrNothing(model.name), OrNothing(animName),
                           OrNothing(entry.child->model ? entry.child->model->name : nullptr));
        }
    }
}

bool CModelDB::LogModelKeystrings(const char* fileName) const {
    CReportFile file(fileName);
    if (!file.IsOpen()) return false;
    file.Line("Model,Animation,Timestamp,Keystring");
    for (std::uint32_t i = 0; i < models_.Count(); ++i) {
        const CModel& model = *models_[i];
        // Goes through the full list, borrowed animations included, so a child's key strings
        // appear under the child and again under the models that borrow from it.
        for (std::uint32_t a = 0; a < model.animList.Count(); ++a) {
            const CModelAnim& anim = *model.animList[a].anim;
            for (std::uint32_t k = 0; k < anim.keyframeCount; ++k) {
                const CAnimKeyFrame& key = anim.keyframes[k];
                // Keyframes without a string produce no row, so a model may be missing from the
                // report altogether.
                if (!key.keyString || !key.keyString[0]) continue;
                file.Line(std::string(OrNothing(model.name)) + "," + CsvField(anim.name) + "," +
                          std::to_string(key.time) + "," + CsvField(key.keyString));
            }
        }
    }
    return file.Written();
}
