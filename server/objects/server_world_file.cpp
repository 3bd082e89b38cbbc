#include "server/objects/server_world_file.h"

#include "core/base/le_fields.h"

bool sm_LoadServerWorldFile(IInStream& stream) {
    CLEFieldReader fields(stream);
    const std::uint32_t tag = fields.U32();
    const std::uint32_t version = fields.U32();
    if (fields.Failed() || tag != kServerWorldTag || version != kServerWorldVersion) return false;
    return sm_LoadObjects(stream);
}

bool sm_LoadObjects(IInStream& stream) {
    CLEFieldReader fields(stream);
    const std::uint32_t count = fields.U32();
    return !fields.Failed() && count == 0 && !stream.ErrorStatus();
}
