// The interface registry as the engine and every module see it.
//
// An implementation is a static object registered under a name such as
// "IQVClient.Default" with a version; a holder is a static record naming the
// interface it wants and the variable the registry keeps pointed at the
// current implementation. Each module (the executable and every loaded
// module) links its own private copy of the registry; a loaded module joins
// the engine's database through its exported SetMasterDatabase.
//
// Typical use at namespace scope of one source file:
//
//     QV_HOLDER(ICommandLineArgs, g_pCommandLine, "ICommandLineArgs.Default", 0);
//     static CMyArgs g_Args;
//     QV_REGISTER_IMPL(g_Args, "ICommandLineArgs.Default", 0);
#pragma once

#include <cstdint>

#define QV_REGISTRY_HIDDEN __attribute__((visibility("hidden")))
#define QV_MODULE_EXPORT extern "C" __attribute__((visibility("default")))

// Every registered implementation derives from this: its first operation
// names its class, and that name orders the implementations of one
// registered name.
class IQVInterface {
public:
    virtual const char* GetClassName() const = 0;  // 0

protected:
    ~IQVInterface() = default;
};

class CInterfaceDatabase;

// A consumer of one registered name. The registry calls Clear, Set and Get
// of holders from any module's copy of its code.
class CInterfaceHolder {
public:
    CInterfaceHolder(const CInterfaceHolder&) = delete;
    CInterfaceHolder& operator=(const CInterfaceHolder&) = delete;

    virtual void Clear() = 0;                           // stores null in the variable
    virtual void Set(IQVInterface* implementation) = 0; // stores the implementation
    virtual IQVInterface* Get() const = 0;              // the variable's value

    const char* GetName() const { return name_; }
    std::uint32_t GetVersion() const { return version_; }

protected:
    // Takes a module reference; the name is not copied.
    CInterfaceHolder(const char* name, std::uint32_t version);
    ~CInterfaceHolder() = default;

private:
    const char* name_;
    std::uint32_t version_;
};

// Module-level registry functions: every module has its own copy.
QV_REGISTRY_HIDDEN void ireg_AddModuleRef();
QV_REGISTRY_HIDDEN void ireg_ReleaseModuleRef();
QV_REGISTRY_HIDDEN void ireg_RegisterImplementation(IQVInterface* object, const char* name, std::uint32_t version);
QV_REGISTRY_HIDDEN void ireg_RegisterHolder(CInterfaceHolder* holder);
QV_REGISTRY_HIDDEN void ireg_UnregisterImplementation(IQVInterface* object, const char* name);
QV_REGISTRY_HIDDEN void ireg_UnregisterHolder(CInterfaceHolder* holder);
QV_REGISTRY_HIDDEN CInterfaceDatabase* ireg_GetDatabase();
// The body of the exported SetMasterDatabase: joins this module to the
// given database. Returns the master in use (null for a null database).
QV_REGISTRY_HIDDEN CInterfaceDatabase* ireg_SetMasterDatabase(CInterfaceDatabase* database);

inline CInterfaceHolder::CInterfaceHolder(const char* name, std::uint32_t version) : name_(name), version_(version) {
    ireg_AddModuleRef();
}

// The holder of one interface type, bound to a variable of that type.
template <class Interface>
class CInterfaceHolderFor final : public CInterfaceHolder {
public:
    CInterfaceHolderFor(const char* name, std::uint32_t version, Interface** variable)
        : CInterfaceHolder(name, version), variable_(variable) {
        *variable_ = nullptr;
        ireg_AddModuleRef();
        ireg_RegisterHolder(this);
    }
    ~CInterfaceHolderFor() {
        *variable_ = nullptr;
        ireg_UnregisterHolder(this);
        ireg_ReleaseModuleRef();
        ireg_ReleaseModuleRef();
    }

    void Clear() override { *variable_ = nullptr; }
    void Set(IQVInterface* implementation) override { *variable_ = static_cast<Interface*>(implementation); }
    IQVInterface* Get() const override { return *variable_; }

private:
    Interface** variable_;
};

// The registration of one static implementation object, undone at exit.
class CImplementationRegistration {
public:
    CImplementationRegistration(IQVInterface* object, const char* name, std::uint32_t version)
        : object_(object), name_(name) {
        ireg_AddModuleRef();
        ireg_RegisterImplementation(object_, name_, version);
    }
    ~CImplementationRegistration() {
        ireg_UnregisterImplementation(object_, name_);
        ireg_ReleaseModuleRef();
    }
    CImplementationRegistration(const CImplementationRegistration&) = delete;
    CImplementationRegistration& operator=(const CImplementationRegistration&) = delete;

private:
    IQVInterface* object_;
    const char* name_;
};

#define QV_REGISTRY_CONCAT_(a, b) a##b
#define QV_REGISTRY_CONCAT(a, b) QV_REGISTRY_CONCAT_(a, b)

// A file-local interface variable kept current by the registry.
#define QV_HOLDER(Interface, variable, name, version)  \
    static Interface* variable = nullptr;               \
    static CInterfaceHolderFor<Interface> QV_REGISTRY_CONCAT(variable, _holder)(name, version, &variable)

// Registers a static implementation object for the life of the module.
#define QV_REGISTER_IMPL(object, name, version) \
    static CImplementationRegistration QV_REGISTRY_CONCAT(qv_registration_, __LINE__)(&(object), name, version)

// The exported entry point through which the engine joins a loaded module to
// its database. Every module expands this once in one of its own source
// files (exports from static libraries are hidden in modules).
#define QV_EXPORT_SET_MASTER_DATABASE()                                               \
    QV_MODULE_EXPORT CInterfaceDatabase* SetMasterDatabase(CInterfaceDatabase* database) { \
        return ireg_SetMasterDatabase(database);                                      \
    }

// The signature the engine looks up in a module.
using SetMasterDatabaseFn = CInterfaceDatabase* (*)(CInterfaceDatabase* database);
inline constexpr const char* kSetMasterDatabaseExport = "SetMasterDatabase";
