/*
 * Ties weak references to their target objects, with one linker and one id lookup per side: slot 0
 * is the client's, slot 1 the server's. SetObject picks the linker by the target's side. Before a
 * side installs its pair, id lookups answer null and SetObject returns QV_NOTINITIALIZED.
 */
#include "objects/base/object_ref.h"

#include "objects/base/qv_object.h"

namespace {

IObjectRefLinker* g_refLinkers[2] = {};
ObjectFinder g_finders[2] = {};

class CFindObj final : public IFindObj {
public:
    const char* GetClassName() const override { return "CFindObj"; }
    CQVObject* FindClientObject(std::uint16_t id) override { return g_finders[0] ? g_finders[0](id) : nullptr; }
    CQVObject* FindServerObject(std::uint16_t id) override { return g_finders[1] ? g_finders[1](id) : nullptr; }
};

CFindObj g_findObj;
QV_REGISTER_IMPL(g_findObj, "IFindObj.Default", 0);

}  // namespace

void obj_SetRefLinker(bool serverSide, IObjectRefLinker* linker) { g_refLinkers[serverSide ? 1 : 0] = linker; }

void obj_SetObjectFinder(bool serverSide, ObjectFinder finder) { g_finders[serverSide ? 1 : 0] = finder; }

QVResult CObjectRef::SetObject(CQVObject* object) {
    if (!object) {
        Clear();
        return QV_OK;
    }
    // A client object is the client's to link, also in a local game where
    // the server runs beside it.
    IObjectRefLinker* const linker = g_refLinkers[object->IsServerObject() ? 1 : 0];
    if (!linker) return QV_NOTINITIALIZED;
    // The old target is let go before the side is asked, so a refusal leaves the reference empty;
    // a missing linker, tested above, leaves it as it was.
    Clear();
    const QVResult consent = linker->LinkObjRef(*this, *object);
    if (consent != QV_OK) return consent;
    object->references.InsertBefore(link);
    object_ = object;
    return QV_OK;
}
