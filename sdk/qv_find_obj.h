// "IFindObj.Default": objects by id, on either side.
#pragma once

#include <cstdint>

#include "qv_registry.h"

class CQVObject;

class IFindObj : public IQVInterface {
public:
    virtual CQVObject* FindClientObject(std::uint16_t id) = 0;  // 1
    virtual CQVObject* FindServerObject(std::uint16_t id) = 0;  // 2

protected:
    ~IFindObj() = default;
};
