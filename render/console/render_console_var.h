// The renderer's mirror of its client console variables. Each entry is a
// static object with its name and default; drawing code reads the mirrored
// value directly and never asks the console. The console's values are copied
// in at fixed moments only (r_UpdateConsoleVars), so a change is seen from
// the next such moment on.
#pragma once

#include <cstdint>

struct ConsoleVar;

class CRenderConsoleVar {
public:
    virtual void Set(float value) = 0;
    virtual float Get() const = 0;

    const char* GetName() const { return name_; }
    float GetDefault() const { return default_; }
    ConsoleVar* GetHandle() const { return handle_; }
    CRenderConsoleVar* GetNext() const { return next_; }
    // The list runs from the entry made last to the one made first.
    static CRenderConsoleVar* GetFirst();

    // For every entry in list order: finds its console variable, creating a
    // missing one with its default ("%s %f" run as a console line).
    static void Register();

protected:
    CRenderConsoleVar(const char* name, float defaultValue);
    ~CRenderConsoleVar() = default;
    CRenderConsoleVar(const CRenderConsoleVar&) = delete;
    CRenderConsoleVar& operator=(const CRenderConsoleVar&) = delete;

private:
    friend void r_UpdateConsoleVars();

    float default_;
    const char* name_;
    ConsoleVar* handle_ = nullptr;
    CRenderConsoleVar* next_;
};

class CRenderConsoleVarFloat final : public CRenderConsoleVar {
public:
    CRenderConsoleVarFloat(const char* name, float defaultValue) : CRenderConsoleVar(name, defaultValue), value(defaultValue) {}
    void Set(float newValue) override { value = newValue; }
    float Get() const override { return value; }

    float value;
};

class CRenderConsoleVarInt final : public CRenderConsoleVar {
public:
    CRenderConsoleVarInt(const char* name, float defaultValue);
    // Rounds half away from zero (2.5 gives 3, -2.5 gives -3).
    void Set(float newValue) override;
    float Get() const override { return static_cast<float>(value); }

    std::int32_t value;
};

// Copies the console's values into every entry, in list order. An entry whose
// variable could not be found or made keeps its default.
void r_UpdateConsoleVars();
