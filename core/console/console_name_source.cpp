/*
 * Walks the names of a console store in three parts: the command declarations, the variables in
 * the hash table, then the variable declarations. First and Next set or step the position, Settle
 * moves on to an entry that counts and changes part when one runs out, and Current reads where
 * Settle stopped. Names are not compared, so one held by both a variable and a declaration comes
 * twice.
 */
#include "core/console/console_name_source.h"

#include "core/console/console_state.h"

void CConsoleNameSource::SetState(ConsoleState* state) {
    state_ = state;
    // A position in the previous store is dropped; Next and Current give nothing until First is
    // called.
    part_ = kDone;
}

bool CConsoleNameSource::First() {
    part_ = kCommands;
    commandIndex_ = 0;
    return Settle();
}

bool CConsoleNameSource::Next() {
    switch (part_) {
        case kCommands: ++commandIndex_; break;
        // variablePos_ already stands past the current variable, so clearing variable_ makes
        // Settle fetch the next one.
        case kVariables: variable_ = nullptr; break;
        case kDeclarations: ++declIndex_; break;
        case kDone: return false;
    }
    return Settle();
}

bool CConsoleNameSource::Settle() {
    if (!state_) {
        part_ = kDone;
        return false;
    }
    if (part_ == kCommands) {
        const ConsoleCommandDecl* const commands = state_->commandDecls;
        for (; commands && commandIndex_ < state_->commandDeclCount; ++commandIndex_) {
            if (commands[commandIndex_].name) return true;
        }
        part_ = kVariables;
        variablePos_ = ht_GetFirst(state_->varTable);
        variable_ = nullptr;
    }
    if (part_ == kVariables) {
        // Table entries without data are passed over.
        while (!variable_ && variablePos_) {
            variable_ = static_cast<ConsoleVar*>(ht_GetData(ht_GetNext(&variablePos_)));
        }
        if (variable_) return true;
        part_ = kDeclarations;
        declIndex_ = 0;
    }
    if (part_ == kDeclarations) {
        const ConsoleVarDecl* const decls = state_->varDecls;
        for (; decls && declIndex_ < state_->varDeclCount; ++declIndex_) {
            if (decls[declIndex_].name) return true;
        }
        part_ = kDone;
    }
    return false;
}

const char* CConsoleNameSource::Current() {
    if (!state_) return nullptr;
    switch (part_) {
        case kCommands: return state_->commandDecls[commandIndex_].name;
        case kVariables: return variable_ ? variable_->name : nullptr;
        case kDeclarations: return state_->varDecls[declIndex_].name;
        case kDone: return nullptr;
    }
    return nullptr;
}
