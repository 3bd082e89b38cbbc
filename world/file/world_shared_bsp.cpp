/*
 * Hands out the contents of the current world and decides when they may go. A name is found by
 * binary search and leads to a BSP index, then to the BSP; polygon handles go through the same
 * bounds-checked GetBsp. One in-use flag for each side holds the current world. SetInUse frees
 * nothing itself, so a side that unloads must clear its flag first and then call Release.
 */
#include "world/file/world_shared_bsp.h"

#include <algorithm>

#include "core/base/strings.h"
#include "world/bsp/world_model_object.h"
#include "world/bsp/world_shared_shapes.h"
#include "world/file/world_file_sections.h"
#include "world/physics/physics_system.h"
#include "world/physics/physics_world.h"

namespace {

CWorldSharedBSP g_worldSharedBsp;

}  // namespace

QV_REGISTER_IMPL(g_worldSharedBsp, kWorldSharedBSPName, kWorldSharedBSPVersion);

CWorldSharedBSP& world_GetSharedBSP() { return g_worldSharedBsp; }

void CWorldSharedBSP::Release() {
    // Swept before the early return, so an old world goes once both its holds are clear, even
    // while the current one is in use.
    std::erase_if(previous_, [](const QVOwned<PreviousWorld>& world) { return !world->clientHolds && !world->serverHolds; });
    if (clientInUse_ || serverInUse_) return;
    ReleaseCurrent();
}

void CWorldSharedBSP::ReleaseCurrent() {
    // The BSPs are reached through a raw pointer, so each is cleared before data_ is reset and the
    // pointer is lost.
    for (std::uint32_t i = 0; i < data_.bspCount; ++i) data_.bsps[i].Clear();
    world_GetSharedShapes().Release();
    data_ = WorldFileData{};
    world_UnloadBlockerSections();
    extentsMin_ = extentsMax_ = offset_ = reciprocalExtents_ = QVVector{};
    loaded_ = false;
}

bool CWorldSharedBSP::KeepCurrentForItsHolders() {
    QVOwned<PreviousWorld> kept = qv_MakeOwned<PreviousWorld>();
    // Nothing has moved yet, so a failed allocation leaves the current world and its flags as they
    // were.
    if (!kept) return false;
    kept->data = std::move(data_);
    // The current shapes live in the shared array, not in data_, so they are moved on their own.
    kept->data.shapes = std::move(world_GetSharedShapes());
    kept->clientHolds = clientInUse_;
    kept->serverHolds = serverInUse_;
    previous_.push_back(std::move(kept));
    data_ = WorldFileData{};
    world_GetSharedShapes().Release();
    // The holds now belong to the kept record; left set, they would make the next world look in
    // use before a side claimed it.
    clientInUse_ = serverInUse_ = false;
    loaded_ = false;
    return true;
}

void CWorldSharedBSP::SetInUse(WorldSide side, bool inUse) {
    const bool client = side == WorldSide::kClient;
    (client ? clientInUse_ : serverInUse_) = inUse;
    if (inUse) return;
    for (const QVOwned<PreviousWorld>& world : previous_) (client ? world->clientHolds : world->serverHolds) = false;
}

const WorldModelName* CWorldSharedBSP::FindName(const char* name) const {
    if (!name) return nullptr;
    const WorldModelName* const first = data_.names;
    const WorldModelName* const last = data_.names + data_.nameCount;
    // Needs the names sorted in the order SafeStrcmpNoCase gives. It finds the first entry not
    // below the key, which may still be a different name.
    const WorldModelName* const found = std::lower_bound(
        first, last, name, [](const WorldModelName& entry, const char* key) { return SafeStrcmpNoCase(entry.name, key) < 0; });
    if (found == last || SafeStrcmpNoCase(found->name, name) != 0) return nullptr;
    return found;
}

bool CWorldSharedBSP::FindBspIndex(const char* name, std::uint32_t& index) const {
    const WorldModelName* const entry = FindName(name);
    if (!entry) return false;
    index = entry->bspIndex;
    return true;
}

const WorldBsp* CWorldSharedBSP::GetBspByName(const char* name) const {
    std::uint32_t index = 0;
    return FindBspIndex(name, index) ? GetBsp(index) : nullptr;
}

const WorldBsp* CWorldSharedBSP::GetBsp(std::uint32_t index) const {
    return index < data_.bspCount ? &data_.bsps[index] : nullptr;
}

// The index counts names, not BSPs, and may differ from the entry's bspIndex.
const char* CWorldSharedBSP::GetBspName(std::uint32_t index) const {
    return index < data_.nameCount ? data_.names[index].name : nullptr;
}

const WorldBsp* CWorldSharedBSP::GetBspFromHandle(PolyHandle handle) const { return GetBsp(handle.bspIndex); }

const WorldPoly* CWorldSharedBSP::GetPoly(PolyHandle handle) const {
    const WorldBsp* const bsp = GetBspFromHandle(handle);
    return bsp ? bsp->GetPoly(handle.polyIndex) : nullptr;
}

bool CWorldSharedBSP::BindWorldModel(CQVObject& object, const char* name, const ObjectCreateInfo& info) {
    const WorldModelName* const entry = FindName(name);
    if (!entry) return false;
    if (object.GetType() != OBJTYPE_WORLDMODEL && object.GetType() != OBJTYPE_CONTAINER) return false;
    // The pointer difference is the name's index; it fits 16 bits while the name count keeps to
    // kMaxWorldModelNames.
    const auto nameIndex = static_cast<std::uint16_t>(entry - data_.names);
    // A model bound without a body is still bound: the answer is the name's.
    static_cast<CWorldModelObject&>(object).BindToWorldModel(nameIndex, &data_.bsps[entry->bspIndex], info);
    return true;
}

QVOwned<CPhysicsWorld> CWorldSharedBSP::CreatePhysicsWorld() const {
    const QVVector margin(kPhysicsWorldMargin, kPhysicsWorldMargin, kPhysicsWorldMargin);
    // Extents from 0 to 500 on an axis give a physics world from -100 to 600.
    return CPhysicsSystem::Instance().CreateWorld(extentsMin_ - margin, extentsMax_ + margin);
}

bool CWorldSharedBSP::GetStringTableEntry(std::uint32_t index, std::uint32_t kind, const char*& name,
                                          std::uint32_t& value) const {
    if (index >= data_.stringCount || data_.strings[index].kind != kind) return false;
    name = data_.strings[index].name;
    value = data_.strings[index].value;
    return true;
}
