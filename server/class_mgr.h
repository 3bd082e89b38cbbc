// The server's class manager, as far as loading the server game module goes:
// it holds the module and the class definitions its "ObjectDLLSetup" export
// hands over. The class bank, the name lookup and the inherited functions
// come with the server manager.
#pragma once

#include <cstdint>

#include "qv_object_dll.h"

struct LoadedModule;

// Most classes a module may define: a class is known by a 16-bit index.
inline constexpr std::uint32_t kMaxObjectClasses = 0xFFFF;

class CClassMgr {
public:
    CClassMgr() = default;
    ~CClassMgr() { Term(); }
    CClassMgr(const CClassMgr&) = delete;
    CClassMgr& operator=(const CClassMgr&) = delete;

    // Frees any module held, then loads the one at the path (an extracted
    // copy is deleted with the module when deleteOnUnload is set), joins its
    // registry and takes its class definitions. False, with the module freed
    // again, when it does not load, lacks "ObjectDLLSetup", or that gives
    // more than kMaxObjectClasses classes or a count without an array.
    bool LoadObjectDLL(const char* path, bool deleteOnUnload);
    // Frees the module; the class definitions go with it.
    void Term();

    LoadedModule* GetModule() const { return module_; }
    ClassDef** GetClasses() const { return classes_; }
    std::uint32_t GetClassCount() const { return classCount_; }

private:
    LoadedModule* module_ = nullptr;
    ClassDef** classes_ = nullptr;
    std::uint32_t classCount_ = 0;
};
