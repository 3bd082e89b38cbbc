/*
 * Builds a small fixed scene on a real renderer without a visible window, draws it and reads the
 * pixels back. Start brings up the console, window, renderer and offscreen target, then the world,
 * then a light, a posed model and a fog box; each stage relies on the one before. Place sets the
 * shared camera for both Project and Render, and ReadBack or ReadDepthTexture then copies out what
 * Render left. Flags and lists record how far the start came, so that Stop can take down a partial
 * scene as well as a whole one. Drawing and reading need a Start that succeeded.
 */
#include "render/support/sample_scene.h"

#include <cmath>
#include <cstring>

#include "core/base/strings.h"
#include "core/console/client_console.h"
#include "core/console/console_exec.h"
#include "core/os/os_system.h"
#include "core/startup/client_globals.h"
#include "core/startup/main_window.h"
#include "files/manager/file_mgr.h"
#include "objects/base/client_obj_data.h"
#include "objects/base/object_classes.h"
#include "objects/base/object_mgr.h"
#include "objects/instances/model_instance.h"
#include "objects/instances/model_render_instance.h"
#include "objects/kinds/camera_object.h"
#include "objects/kinds/light_object.h"
#include "objects/models/model.h"
#include "objects/models/model_db.h"
#include "objects/models/model_render_data.h"
#include "platform/gfx/gl/gl_shell.h"
#include "qv_renderer.h"
#include "render/device/d3d_device.h"
#include "render/device/shell_factory.h"
#include "render/interface/renderer_interface.h"
#include "render/materials/material.h"
#include "render/materials/material_mgr.h"
#include "render/models/model_render_data.h"
#include "render/render_bridge.h"
#include "render/startup/render_entries.h"
#include "render/scene/lights/light_rules.h"
#include "render/scene/scene_renderer.h"
#include "render/targets/render_target.h"
#include "render/world/render_world_data.h"
#include "world/file/world_shared_bsp.h"
#include "world/bsp/world_model_object.h"
#include "world/parts/world_client_bsp.h"
#include "world/parts/world_render_hooks.h"
#include "world/physics/physics_system.h"
#include "world/sectors/sector_links.h"
#include "world/sectors/world_sectors.h"

namespace sample_scene {

namespace {

// The default when no shellFactory_ is set; the window handle is not used.
gfx::IShell* HeadlessShell(PlatformWindowHandle) { return gfx::gl::CreateHeadlessShell(); }

// Returns false so that a caller can report and leave in one expression. In "ok || Fail(...)" the
// text is written only on failure.
bool Fail(std::string& error, const std::string& what) {
    error = what;
    return false;
}

// Picks the loader by the shared flag: the shared world also takes its name, the client file only
// the stream. The stream is released before the result is looked at, so a failed load does not
// keep it open.
bool LoadWorldPart(const char* name, bool shared, std::string& error) {
    IInStream* stream = GetFileMgr().OpenFile(name);
    if (!stream) return Fail(error, std::string("cannot open ") + name);
    CWorldClientBSP& client = world_GetClientBSP();
    const bool loaded = shared ? client.LoadSharedWorld(*stream, name) : client.LoadClientFile(*stream);
    SafeReleaseStream(&stream);
    return loaded || Fail(error, std::string("cannot load ") + name);
}

// Builds one quaternion for yaw about the y axis and one for pitch about the x axis, each from
// half its angle in radians. A yaw of pi/2 gives about (0, 0.707, 0, 0.707); zero angles give the
// identity (0, 0, 0, 1). The factors do not commute, so swapping them would tilt a camera that has
// both angles.
QVRotation Turn(float yaw, float pitch) {
    const QVRotation about(0, std::sin(yaw * 0.5f), 0, std::cos(yaw * 0.5f));
    const QVRotation down(std::sin(pitch * 0.5f), 0, 0, std::cos(pitch * 0.5f));
    return QVRotation::Multiply(about, down);
}

}  // namespace

SampleScene::SampleScene() = default;
SampleScene::~SampleScene() { Stop(); }

gfx::IDevice* SampleScene::Device() const { return r_GetDevice().GetDevice(); }

void SampleScene::Console(const char* line) { con_Execute(con_GetClientConsole(), line); }

// The stages stop at the first failure, and Stop undoes what was done. Stop leaves the error text
// alone, so the caller still sees the cause.
bool SampleScene::Start(std::string& error) {
    if (!StartRenderer(error) || !LoadWorld(error) || !MakeObjects(error)) {
        Stop();
        return false;
    }
    return true;
}

bool SampleScene::StartRenderer(std::string& error) {
    if (!con_InitClientConsole()) return Fail(error, "no client console");
    console_ = true;
    sys_SetWindowBackend(&window_);
    WindowCreateInfo info;
    info.width = kWidth;
    info.height = kHeight;
    g_ClientGlobals.mainWindow = window_.CreateMainWindow(info);
    r_ResetRenderBridge();
    r_SetupRenderBridge(&g_RenderBridge);
    r_SetGfxShellFactory(shellFactory_ ? shellFactory_ : HeadlessShell);
    r_GetRendererInterface().Reset();
    // The device start reads the archive's libraries.
    const std::string archive = std::string(QV_TEST_BINARY_DIR) + "/bin/Drossvale.qvar";
    if (!GetFileMgr().AddTree(archive.c_str())) return Fail(error, "cannot mount " + archive);
    archive_ = true;
    Console("Windowed 1");
    RenderInitRecord record{};
    record.mode.ScreenWidth = kWidth;
    record.mode.ScreenHeight = kHeight;
    record.mode.BitDepth = 32;
    record.window = g_ClientGlobals.mainWindow;
    // Set before the device start, so that Stop also shuts down a renderer whose start failed
    // halfway.
    renderer_ = true;
    if (!r_InitDevice(&record)) return Fail(error, "no GL 4.5 core context (LIBGL_ALWAYS_SOFTWARE=1, GALLIUM_DRIVER=llvmpipe)");
    // Set by hand because the device is started directly here; Stop sets it back to 0.
    g_RenderBridge.RendererUp = 1;
    // A dim grey ambient, so the unlit parts and the shadows show.
    Console("Light_AmbientR 0.25");
    Console("Light_AmbientG 0.25");
    Console("Light_AmbientB 0.25");
    if (r_GetRendererInterface().CreateRenderTarget(kWidth, kHeight, kTargetFlags, &target_) != QV_OK || !target_) {
        return Fail(error, "cannot create the 160 x 100 target");
    }
    return true;
}

bool SampleScene::LoadWorld(std::string& error) {
    // The previous model hooks are kept for Stop to restore. The renderer's own must be in place
    // before MakeObjects loads a model, as they supply its render data and render instance.
    savedReader_ = reinterpret_cast<void*>(model_GetRenderDataReader());
    savedMaker_ = reinterpret_cast<void*>(model_GetRenderInstanceMaker());
    model_SetRenderDataReader(&r_ReadModelRenderDataOf);
    model_SetRenderInstanceMaker(&r_MakeModelRenderInstance);
    if (!CPhysicsSystem::Instance().Init()) return Fail(error, "no physics system");
    physics_ = true;
    r_InstallWorldRenderHooks();
    // Set before the files load, so that a world that loads only in part is still unloaded and its
    // hooks are cleared.
    world_ = true;
    return LoadWorldPart("worlds\\sample.World00p", true, error) &&
           LoadWorldPart("worlds\\sample.WorldClient00p", false, error);
}

// Makes a visible object at the position and gives it a client record. Returns null with the error
// set when the object manager refuses. Needs objects_ and the registered classes.
CQVObject* SampleScene::Create(std::uint32_t type, const char* fileName, const QVVector& pos, std::string& error) {
    ObjectCreateInfo info;
    info.objectType = static_cast<std::uint16_t>(type);
    info.flags = kFlagVisible;
    info.pos = pos;
    SafeStrcpy(info.fileName, fileName, sizeof(info.fileName));
    CQVObject* object = nullptr;
    if (om_CreateObject(*objects_, nullptr, info, &object) != QV_OK || !object) {
        Fail(error, std::string("cannot create an object of type ") + std::to_string(type));
        return nullptr;
    }
    // Listed at once, so that Stop destroys the object even if a later step fails.
    made_.push_back(object);
    records_.push_back(std::make_unique<CClientObjData>());
    // The object keeps a plain pointer while records_ owns the record. Each record has its own
    // allocation, so the pointer survives growth of the vector, but the record must outlive the
    // object.
    object->clientData = records_.back().get();
    return object;
}

bool SampleScene::BindModel(CModelInstance& instance, const char* fileName, std::string& error) {
    CModel* const model = CModelDB::Instance().LoadModel(fileName);
    if (!model) return Fail(error, std::string("cannot load ") + fileName);
    ObjectCreateInfo info;
    SafeStrcpy(info.fileName, fileName, sizeof(info.fileName));
    const bool bound = instance.BindModel(model, info);
    // The instance holds its own reference, as the client's object hooks do.
    model->DropRef();
    return bound || Fail(error, std::string("cannot bind ") + fileName);
}

// The material goes into materials_ before it is set, so the reference from the load is released
// by Stop even when the slot refuses it. The instance must already have its model bound, as
// MakeObjects does.
bool SampleScene::SetMaterial(CModelInstance& instance, std::uint32_t slot, const char* name, std::string& error) {
    CMaterial* material = nullptr;
    if (!CMaterialMgr::Instance().LoadMaterial(name, &material) || !material) {
        return Fail(error, std::string("cannot load ") + name);
    }
    materials_.push_back(material);
    return r_SetObjectMaterial(instance.GetRenderInstance(), slot, material) ||
           Fail(error, std::string("cannot set ") + name);
}

// Needs the client world loaded, since the sector data comes from it.
void SampleScene::Relink(CQVObject& object) { world_GetClientBSP().GetSectorData()->RelinkObject(object); }

// Classes are registered before the object manager creates anything, with the model type bound to
// CModelInstance after the general registrations.
bool SampleScene::MakeObjects(std::string& error) {
    obj_RegisterObjectClasses();
    world_RegisterObjectClasses();
    om_RegisterObjectClassOf<CModelInstance>(OBJTYPE_MODEL);
    objects_ = std::make_unique<ObjectMgr>();

    // A dynamic_cast of null is null, so the one test covers both a failed creation and an object
    // of another class.
    light_ = dynamic_cast<CLightObject*>(Create(OBJTYPE_LIGHT, "", kLightPos, error));
    if (!light_) return false;
    light_->SetLightType(kLightPoint);
    light_->SetLightRadius(kLightRadius);
    light_->colour[0] = 255;
    light_->colour[1] = 229;
    light_->colour[2] = 204;

    model_ = dynamic_cast<CModelInstance*>(Create(OBJTYPE_MODEL, "models\\sample.Model00p", kModelPos, error));
    if (!model_ || !BindModel(*model_, "models\\sample.Model00p", error)) return false;
    std::uint32_t walk = 0;
    if (!model_->GetModel()->FindAnimByName("walk", &walk)) return Fail(error, "the sample model has no walk");
    // Choose the clip first, then the time within it. A fixed time gives the same pose on each
    // run, and marking the nodes dirty makes them follow the new time.
    model_->mainTracker.SetCurAnim(walk, false);
    model_->mainTracker.SetCurTime(kPoseMilliseconds);
    model_->DirtyAllNodes();
    if (!SetMaterial(*model_, 0, "materials\\character.Mat00", error) ||
        !SetMaterial(*model_, 2, "materials\\hat.Mat00", error)) {
        return false;
    }

    fog_ = dynamic_cast<CModelInstance*>(Create(OBJTYPE_MODEL, "models\\fogbox.Model00p", kFogPos, error));
    if (!fog_ || !BindModel(*fog_, "models\\fogbox.Model00p", error) ||
        !SetMaterial(*fog_, 0, "materials\\fog.Mat00", error)) {
        return false;
    }
    // Links the light, the model and the fog box into the world's sectors once all of them are set
    // up.
    for (CQVObject* object : made_) Relink(*object);
    // The camera is made outside the object manager, so it is not in made_ and is never linked to
    // a sector.
    camera_ = std::make_unique<CCameraObject>();
    return true;
}

// Works roughly backwards through Start, with objects first and the console last. Each part is
// guarded by its flag, pointer or list and cleared afterwards, so a second call, such as the
// destructor's after a failed Start, does not take anything down twice.
void SampleScene::Stop() {
    // Every object leaves its sectors before the first one is destroyed.
    for (CQVObject* object : made_) UnlinkObjectFromSectors(*object);
    for (CQVObject* object : made_) {
        // Unbinding gives up the instance's model reference, which lets FreeUnusedModels below
        // find the models unused.
        if (auto* const instance = dynamic_cast<CModelInstance*>(object)) instance->UnbindModel();
        om_DestroyObject(*objects_, object);
    }
    made_.clear();
    // Only now, as the objects pointed at these records until they were destroyed.
    records_.clear();
    model_ = fog_ = nullptr;
    light_ = nullptr;
    camera_.reset();
    objects_.reset();
    for (CMaterial* material : materials_) material->Release();
    materials_.clear();
    CModelDB::Instance().FreeUnusedModels();
    if (world_) {
        // The client world goes before the shared world it was loaded on top of.
        world_GetClientBSP().Unload();
        CWorldSharedBSP& shared = world_GetSharedBSP();
        shared.Release();
        shared.UnloadWorldAssets();
        world_SetRenderHooks(WorldRenderHooks{});
        world_ = false;
    }
    if (physics_) {
        CPhysicsSystem::Instance().Term();
        physics_ = false;
    }
    // Either pointer being set restores both, so one that was null goes back to null.
    if (savedReader_ || savedMaker_) {
        model_SetRenderDataReader(reinterpret_cast<ModelRenderDataReader>(savedReader_));
        model_SetRenderInstanceMaker(reinterpret_cast<ModelRenderInstanceMaker>(savedMaker_));
        savedReader_ = savedMaker_ = nullptr;
    }
    // The target belongs to the device, so it is released before the renderer shuts down.
    if (target_) {
        r_GetRendererInterface().ReleaseRenderTarget(target_);
        target_ = nullptr;
    }
    if (renderer_) {
        r_GetRendererInterface().Reset();
        g_RenderBridge.RendererUp = 0;
        r_ShutdownRenderer();
        r_SetGfxShellFactory(nullptr);
        r_ResetRenderBridge();
        renderer_ = false;
    }
    if (archive_) {
        GetFileMgr().Term();
        archive_ = false;
    }
    if (console_) {
        g_ClientGlobals.mainWindow = 0;
        sys_SetWindowBackend(nullptr);
        con_TermClientConsole();
        console_ = false;
    }
}

// Derives the vertical angle from the horizontal one so that pixels stay square. For 160 x 100 and
// a horizontal angle of 90 degrees, tan 45 is 1, times 0.625, and twice the arctangent is about 64
// degrees. Angles are in radians.
void SampleScene::Place(const Camera& camera) {
    camera_->pos = camera.pos;
    camera_->rotation = Turn(camera.yaw, camera.pitch);
    camera_->fovX = camera.fov;
    camera_->fovY = 2.0f * std::atan(std::tan(camera.fov * 0.5f) * static_cast<float>(kHeight) / kWidth);
}

// Scales the renderer's screen fractions to target pixels: (0.5, 0.5) becomes (80, 50), with z
// passed through unchanged. It moves the shared camera as a side effect.
QVVector SampleScene::Project(const Camera& camera, const QVVector& world) {
    Place(camera);
    QVVector screen;
    r_GetRendererInterface().WorldPosToScreen(camera_.get(), world, &screen);
    return QVVector(screen.x * kWidth, screen.y * kHeight, screen.z);
}

// A null style draws with the default one. Once Start3D has succeeded, every path reaches End3D,
// so a failed bind, clear or draw still closes the frame.
bool SampleScene::Render(const Camera& camera, const char* style, bool toScreen) {
    CQVRenderer& renderer = r_GetRendererInterface();
    Place(camera);
    if (renderer.Start3D() != QV_OK) return false;
    const bool bound = toScreen ? renderer.SetRenderTargetScreen() == QV_OK : renderer.SetRenderTarget(target_, 0) == QV_OK;
    // The back buffer is the smallest mode the device lists; the view takes
    // its top-left 160 x 100 pixels, so it is drawn as into the target.
    std::uint32_t width = kWidth, height = kHeight;
    if (bound) renderer.GetRenderTargetDims(&width, &height);
    // The rectangle is in fractions of the bound surface. The target gives 1 and 1; a 640 x 480
    // back buffer would give 0.25 and about 0.208, which is again 160 x 100 pixels.
    camera_->SetRect(0, 0, static_cast<float>(kWidth) / static_cast<float>(width),
                     static_cast<float>(kHeight) / static_cast<float>(height));
    bool drawn = bound && renderer.ClearRenderTarget(::kClearColour | kClearDepth | kClearStencil, kBackground) == QV_OK;
    drawn = drawn && (style ? renderer.RenderCameraStyle(camera_.get(), style) : renderer.RenderCameraDefault(camera_.get())) == QV_OK;
    // End3D stands first, because the other order would skip it after a failed draw.
    return renderer.End3D() == QV_OK && drawn;
}

namespace {

// Takes over the caller's reference to the surface and releases it on success and failure alike. A
// failed step yields an empty result with no pixels.
Pixels ReadSurface(gfx::IDevice* device, gfx::ISurface* surface) {
    Pixels out;
    gfx::SurfaceDesc desc;
    surface->GetDesc(&desc);
    gfx::ISurface* copy = nullptr;
    // The copy lives in system memory, where it can be locked for reading, and has the same size
    // as the source.
    if (gfx::Succeeded(device->CreateOffscreenPlainSurface(desc.width, desc.height, gfx::FMT_A8R8G8B8, gfx::POOL_SYSTEMMEM, &copy)) &&
        gfx::Succeeded(device->GetRenderTargetData(surface, copy))) {
        gfx::LockedRect locked;
        if (gfx::Succeeded(copy->LockRect(&locked, nullptr, gfx::lock::READONLY))) {
            out.width = desc.width;
            out.height = desc.height;
            out.pixels.resize(std::size_t{desc.width} * desc.height);
            // Rows are copied one by one because the pitch may exceed the row's bytes, 640 for a
            // width of 160; the output is packed without gaps.
            for (std::uint32_t y = 0; y < desc.height; ++y) {
                std::memcpy(&out.pixels[std::size_t{y} * desc.width],
                            static_cast<const std::uint8_t*>(locked.bits) + std::size_t{y} * locked.pitch, desc.width * 4);
            }
            copy->UnlockRect();
        }
    }
    if (copy) copy->Release();
    surface->Release();
    return out;
}

}  // namespace

// The back buffer comes back at its full size, not cut to the 160 x 100 view. ReadSurface releases
// the surface fetched here.
Pixels SampleScene::ReadBack(bool fromScreen) const {
    gfx::IDevice* const device = Device();
    gfx::ISurface* surface = nullptr;
    if (fromScreen) {
        if (gfx::Failed(device->GetBackBuffer(0, 0, gfx::BACKBUFFER_TYPE_MONO, &surface))) return {};
    } else if (!target_->GetSurface(0, &surface)) {
        return {};
    }
    return ReadSurface(device, surface);
}

// Reads the top level of the target's depth texture, or returns an empty result when the target
// has none.
Pixels SampleScene::ReadDepthTexture() const {
    gfx::ITexture* const texture = target_->GetDepthTexture();
    gfx::ISurface* surface = nullptr;
    if (!texture || gfx::Failed(texture->GetSurfaceLevel(0, &surface)) || !surface) return {};
    return ReadSurface(Device(), surface);
}

}  // namespace sample_scene
