// The command-line interface, registered as "ICommandLineArgs.Default"
// (version 0). The engine and the game modules read the same arguments.
#pragma once

#include <cstdint>

#include "qv_registry.h"

inline constexpr const char* kCommandLineArgsName = "ICommandLineArgs.Default";
inline constexpr std::uint32_t kCommandLineArgsVersion = 0;

class ICommandLineArgs : public IQVInterface {
public:
    // Slot 0 is the class name (GetClassName, inherited); GetName is the
    // same text under this interface's own name for it.
    const char* GetName() const { return GetClassName(); }

    // Copies the arguments, expanding every "-cmdfile" file; true on success.
    virtual bool Init(std::int32_t count, const char* const* vector) = 0;  // 1
    virtual std::int32_t GetArgCount() const = 0;                           // 2
    // Null when the index is not below the count.
    virtual const char* GetArg(std::int32_t index) const = 0;               // 3
    // The argument after "-name" (any case): "" when it is the last one,
    // null when the option is absent.
    virtual const char* FindOption(const char* name) const = 0;             // 4
    // The argument after the exact word (any case), as FindOption.
    virtual const char* FindArgValue(const char* word) const = 0;           // 5

protected:
    ~ICommandLineArgs() = default;
};
