// The client console's completion names: its commands in table order, then
// its variables in the order of a walk of the variable table, then the names
// of the engine's variable declarations. A name that is both a variable and
// a declaration comes twice. It walks forward only.
#pragma once

#include <cstdint>

#include "core/base/hash_table.h"
#include "core/console/console_names.h"

struct ConsoleState;
struct ConsoleVar;

class CConsoleNameSource final : public IConsoleNameIterator {
public:
    // The store is read while walking and must outlive the walk.
    explicit CConsoleNameSource(ConsoleState* state = nullptr) : state_(state) {}
    void SetState(ConsoleState* state);

    bool First() override;
    bool Next() override;
    const char* Current() override;

private:
    enum Part : std::uint32_t { kCommands = 0, kVariables = 1, kDeclarations = 2, kDone = 3 };

    // From the current place on, the first place that has a name.
    bool Settle();

    ConsoleState* state_;
    Part part_ = kDone;
    std::int32_t commandIndex_ = 0;
    HashPos variablePos_ = nullptr;
    ConsoleVar* variable_ = nullptr;
    std::int32_t declIndex_ = 0;
};
