/*
 * Walks a save in its stored order: version, timers, optional global state, console variables,
 * object count, records, then two blocks for each object. What it parses goes into local values
 * that are dropped; only counts, positions and the fault text reach the caller's SaveLayout. Run
 * drives the walk, calling CheckRecord until the end marker or the full count and then CheckBlocks
 * once per counted object. Each step relies on the reader standing exactly where the step before
 * left it. The two functions at the end differ only in where the class lookup comes from.
 */
#include "server/save/save_check.h"

#include <cstdarg>
#include <cstdio>

#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "core/timers/timer_side.h"
#include "server/classes/class_mgr.h"
#include "server/manager/server_error.h"
#include "server/manager/server_mgr.h"
#include "server/save/save_record.h"
#include "world/physics/collision_filter.h"

namespace {

constexpr std::uint32_t kGlobalStateWords = 7;

// Text beyond 511 characters is cut by vsnprintf, which still ends it with a null.
void PrintLine(const char* format, ...) {
    char text[512];
    std::va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    sys_ConsolePrint(text);
}

QVResult Refuse(QVResult code, const char* detail) { return sys_ReportError(kReportFailure, code, "sm_RestoreObjects", detail); }

// Holds the reader and the state shared by the steps of one check. Run must set layout_ before
// anything else, because each refusal writes its reason through it.
class CSaveCheck {
public:
    CSaveCheck(IInStream& stream, SaveClassLookup knownClass, void* context)
        : in_(stream), knownClass_(knownClass), context_(context) {}

    QVResult Run(SaveLayout& layout) {
        layout_ = &layout;
        if (!in_.Seek(0)) return Fault(QV_INVALIDFILE, "cannot seek");
        if (in_.U32() != kSaveVersion || !in_.Ok()) return Fault(QV_INVALIDVERSION, " ");
        layout.globalState = in_.U8() != 0;
        // The staged timers are kept for the whole run, since each record holds a timer reference
        // that is resolved against this list.
        CTimerSide::Staged timers;
        if (!in_.Ok() || !CTimerSide::StageTimers(in_.Stream(), timers)) return Fault(QV_INVALIDFILE, "timer block");
        if (layout.globalState) {
            // The words are read only to step past them, and the filter is restored into a local
            // object to prove its data can be read.
            for (std::uint32_t i = 0; i < kGlobalStateWords; ++i) in_.U32();
            CPhysicsCollisionFilter filter;
            if (!in_.Ok() || !filter.Restore(in_.Stream())) return Fault(QV_INVALIDFILE, "collision filter");
        }
        // A nonzero byte announces each name and value pair and a zero byte ends the list. A
        // failed read also ends the loop, so the stream is tested again after it.
        for (std::uint8_t more = in_.U8(); more != 0 && in_.Ok(); more = in_.U8()) {
            char text[kSaveVarChars];
            in_.String(text, sizeof(text));
            in_.String(text, sizeof(text));
        }
        if (!in_.Ok()) return Fault(QV_INVALIDFILE, "console variables");

        layout.countPosition = in_.Pos();
        layout.objectCount = in_.U32();
        const std::uint64_t left = in_.Left();
        // Object indices are 16 bits wide, so 0xFFFE is the largest count accepted. The size test
        // asks for two block counts per object plus the end word: 3 objects need at least 3 * 4 +
        // 4 = 16 bytes. The 64-bit product cannot wrap.
        if (!in_.Ok() || layout.objectCount >= kNoSaveIndexCount ||
            // Every entry has its two blocks, even one without a record.
            std::uint64_t{layout.objectCount} * kSaveObjectTailBytes + 4 > left) {
            return Fault(QV_INVALIDFILE, "object count");
        }
        // One head is reused for every record. Fields that belong to another type may keep older
        // values, but the checks here use only its positions and class name.
        head_ = qv_MakeOwned<SavedRecordHead>();
        if (!head_) return Fault(QV_OUTOFMEMORY, " ");
        bool atEnd = false;
        // There may be fewer records than objects. With a count of 3 and two records, the third
        // call meets the end marker and recordCount stays at 2.
        while (layout.recordCount < layout.objectCount) {
            const QVResult record = CheckRecord(layout, timers, &atEnd);
            if (record != QV_OK) return record;
            if (atEnd) break;
            ++layout.recordCount;
        }
        // When atEnd is set CheckRecord has already consumed the end word, so it must not be read
        // a second time. Otherwise it has to follow the last counted record.
        if (!atEnd && in_.U32() != kSaveEndOfObjects) return Fault(QV_INVALIDFILE, "more records than counted");
        if (!in_.Ok()) return Fault(QV_INVALIDFILE, "end of objects");
        layout.blocksPosition = in_.Pos();
        // Runs over objectCount, not recordCount, because an object without a record still has its
        // blocks.
        for (std::uint32_t i = 0; i < layout.objectCount; ++i) {
            const QVResult blocks = CheckBlocks(layout.objectCount);
            if (blocks != QV_OK) return blocks;
        }
        return QV_OK;
    }

private:
    static constexpr std::uint32_t kNoSaveIndexCount = 0xFFFF;

    QVResult Fault(QVResult code, const char* detail) {
        layout_->fault = detail;
        return Refuse(code, detail);
    }
    // A bad index is reported as QV_ERROR under the name of the block's own restore step, not as
    // an invalid file.
    QVResult IndexFault(const char* entry) {
        layout_->fault = "object index out of range";
        return sys_ReportError(kReportFailure, QV_ERROR, entry, " ");
    }

    // Leaves the reader at the record's end position on success. The end marker also gives QV_OK,
    // with atEnd set and no record read.
    QVResult CheckRecord(const SaveLayout& layout, CTimerSide::Staged& timers, bool* atEnd) {
        SavedRecordHead& head = *head_;
        const std::uint64_t start = in_.Pos();
        if (!save_ReadRecordPositions(in_, head, atEnd)) {
            return *atEnd ? QV_OK : Fault(QV_INVALIDFILE, "record cut");
        }
        // The end must lie ahead and inside the stream, and the game data must start after the
        // fields. The 8 bytes are the bit count and the marker: game data at 100 needs an end of
        // at least 108.
        if (head.endPosition <= start || head.endPosition > in_.Len() || head.gameDataPosition <= in_.Pos() ||
            std::uint64_t{head.gameDataPosition} + 8 > head.endPosition) {
            return Fault(QV_INVALIDFILE, "record positions");
        }
        if (!save_ReadRecordHead(in_, head)) return Fault(QV_INVALIDFILE, "record fields");
        if (!knownClass_(context_, head.className)) {
            sm_SetError(QV_CANTRESTOREOBJECT, {head.className});
            layout_->fault = "unknown class";
            return sys_ReportError(kReportFailure, QV_CANTRESTOREOBJECT, "sm_CreateNextObject", head.className);
        }
        bool valid = false;
        timers.list.ReadTimerRef(in_.Stream(), &valid);
        // The reference may end before the game data, as the type state lies between them, but it
        // must not run into it.
        if (!valid || in_.Stream().ErrorStatus() || in_.Pos() > head.gameDataPosition) {
            return Fault(QV_INVALIDFILE, "timer reference");
        }
        // The type state and client binding are read by the object itself.
        if (!in_.Seek(head.gameDataPosition)) return Fault(QV_INVALIDFILE, "game data");
        const std::uint32_t bits = in_.U32();
        // Leaves 4 bytes for the marker. With game data at 100 and the end at 120, the reader is
        // at 104 and at most (120 - 104 - 4) * 8 = 96 bits fit. The position test above keeps the
        // subtraction from going below zero.
        if (!in_.Ok() || bits > (std::uint64_t{head.endPosition} - in_.Pos() - 4) * 8) {
            return Fault(QV_INVALIDFILE, "game data bit count");
        }
        // Bits are stored in whole bytes, so 9 bits take 2 bytes.
        in_.Skip((bits + 7u) / 8u);
        const std::uint32_t marker = in_.U32();
        if (!in_.Ok() || marker != kSaveRecordMarker) return WrongMarker(layout, head);
        return in_.Seek(head.endPosition) ? QV_OK : Fault(QV_INVALIDFILE, "record end");
    }

    // The reader already stands after the word that should have been the marker, so the byte
    // figures include it. Game data at 100, an end at 120 and a stop at 116 print 20 saved, 16
    // tried and 4 under. A stop exactly at the end prints 0 over.
    QVResult WrongMarker(const SaveLayout& layout, const SavedRecordHead& head) {
        const auto at = static_cast<std::int64_t>(in_.Pos());
        const std::int64_t end = head.endPosition;
        const std::int64_t gameData = head.gameDataPosition;
        PrintLine("LOAD ERROR: Couldn't restore object (%d of %d) '%s'!!!", static_cast<int>(layout.recordCount + 1),
                         static_cast<int>(layout.objectCount), head.className);
        PrintLine("  Object saved %d bytes", static_cast<int>(end - gameData));
        PrintLine("  Object tried to load %d bytes!", static_cast<int>(at - gameData));
        if (at < end) {
            PrintLine("  Restore UNDER wrote %d bytes!", static_cast<int>(end - at));
        } else {
            PrintLine("  Restore OVER wrote %d bytes!", static_cast<int>(at - end));
        }
        layout_->fault = "game data not ending in its marker";
        return sys_ReportError(kReportFailure, QV_INVALIDFILE, "sm_RestoreNextObject", head.className);
    }

    // Each count is held against the bytes left before its loop starts: 10 attachments need 340
    // bytes. A damaged count is thus refused without reading entries.
    QVResult CheckBlocks(std::uint32_t objectCount) {
        const std::uint16_t attachments = in_.U16();
        if (!in_.Ok() || std::uint64_t{attachments} * kSaveAttachmentBytes > in_.Left()) {
            return Fault(QV_INVALIDFILE, "attachment block");
        }
        for (std::uint32_t i = 0; i < attachments; ++i) {
            in_.Skip(28);
            const std::uint16_t index = in_.U16();
            in_.U32();
            if (!in_.Ok()) return Fault(QV_INVALIDFILE, "attachment block");
            // Indices count from 0 over all objects of the save, including those without a record.
            if (index >= objectCount) return IndexFault("RestoreAttachments");
        }
        const std::uint16_t links = in_.U16();
        if (!in_.Ok() || std::uint64_t{links} * kSaveLinkBytes > in_.Left()) {
            return Fault(QV_INVALIDFILE, "interlink block");
        }
        for (std::uint32_t i = 0; i < links; ++i) {
            const std::uint8_t type = in_.U8();
            const std::uint16_t index = in_.U16();
            // Only object links are saved; a tracker link names no object.
            if (!in_.Ok() || type > 1) return Fault(QV_INVALIDFILE, "interlink block");
            if (index >= objectCount) return IndexFault("RestoreInterlinks");
        }
        return QV_OK;
    }

    CSaveReader in_;
    SaveLayout* layout_ = nullptr;
    SaveClassLookup knownClass_;
    void* context_;
    QVOwned<SavedRecordHead> head_;
};

}  // namespace

// The layout is cleared first, so after a refusal it holds what was read up to the fault and the
// reason.
QVResult sm_CheckSave(IInStream& stream, SaveClassLookup knownClass, void* context, SaveLayout* layout) {
    *layout = SaveLayout{};
    CSaveCheck check(stream, knownClass, context);
    return check.Run(*layout);
}

QVResult sm_CheckSaveForServer(IInStream& stream, SaveLayout* layout) {
    // Without a server the layout is left untouched, so its fault text says nothing about this
    // case.
    if (!g_pServerMgr) return QV_ERROR;
    const auto known = [](void* context, const char* name) {
        const ClassData* const cls = static_cast<CClassMgr*>(context)->FindClass(name);
        // A class entry without a definition counts as unknown. The lambda captures nothing, as it
        // must to become a SaveClassLookup, and gets the class manager through context.
        return cls && cls->def;
    };
    return sm_CheckSave(stream, known, &g_pServerMgr->GetClassMgr(), layout);
}
