// "IQVFileMgr.Default": the file manager as the game modules reach it.
#include "qv_file_mgr.h"

#include "files/manager/file_mgr.h"

namespace {

// Folds success into two codes, so a module learns that a call failed but not why.
QVResult ToResult(bool ok) { return ok ? QV_OK : QV_ERROR; }

// Keeps no state: calls go to the one GetFileMgr() object, which does its own locking, so this
// class adds none around them.
class CQVFileMgr final : public IQVFileMgr {
public:
    const char* GetClassName() const override { return "CQVFileMgr"; }

    FileListEntry* ListDirectory(const char* directory) override { return GetFileMgr().ListDirectory(directory); }
    void FreeFileList(FileListEntry* list) override { GetFileMgr().FreeFileList(list); }
    // The interface has no start-tree argument; null makes the search begin at the first tree.
    IInStream* OpenFile(const char* path) override { return GetFileMgr().OpenFile(path, nullptr); }
    QVResult ExtractFile(const char* path, char* buffer, std::uint32_t size, bool* copied) override {
        return ToResult(GetFileMgr().ExtractFile(path, buffer, size, copied));
    }
    QVResult DeleteFile(const char* path) override { return ToResult(GetFileMgr().DeleteFile(path)); }
    QVResult GetRealPath(const char* path, char* buffer, std::uint32_t size) override {
        return ToResult(GetFileMgr().GetRealPath(path, buffer, size));
    }
    // Unlike the other reserved slots, this one answers without touching the manager's lock.
    QVResult Reserved8(const char*, void*, std::uint32_t) override { return QV_ERROR; }
    IInStream* OpenUserFile(const char* path) override { return GetFileMgr().OpenUserFile(path); }
    QVResult Reserved10(const char*) override { return TouchLock(QV_OK); }
    QVResult Reserved11(const char*) override { return TouchLock(QV_OK); }
    IOutStream* CreateUserFile(const char* path) override { return GetFileMgr().CreateUserFile(path); }
    QVResult Reserved13(const char*, const char*) override { return TouchLock(QV_ERROR); }
    QVResult Reserved14(const char*, const char*) override { return TouchLock(QV_ERROR); }
    QVResult CopyUserFile(const char* source, const char* target) override {
        return ToResult(GetFileMgr().CopyUserFile(source, target));
    }
    QVResult DeleteUserFile(const char* path) override { return ToResult(GetFileMgr().DeleteUserFile(path)); }
    // The answer is QV_OK even for a refused path. A caller that passed a real buffer recognises
    // refusal by the empty string left in it.
    QVResult GetUserFilePath(const char* path, char* buffer, std::uint32_t size) override {
        GetFileMgr().GetUserFilePath(path, buffer, size);
        return QV_OK;
    }

private:
    // Waits until the manager's lock is free, then returns the fixed result. The lock is dropped
    // on return, so nothing stays protected for the caller.
    static QVResult TouchLock(QVResult result) {
        CScopedLock guard(GetFileMgr().GetLock());
        return result;
    }
};

CQVFileMgr g_QVFileMgr;
QV_REGISTER_IMPL(g_QVFileMgr, kQVFileMgrName, kQVFileMgrVersion);

}  // namespace
