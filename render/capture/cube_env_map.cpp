#include "render/capture/cube_env_map.h"

#include "core/errors/error_report.h"
#include "files/manager/file_mgr.h"
#include "platform/gfx/gfx_effect.h"
#include "render/capture/cube_map_mips.h"
#include "render/capture/look_rotation.h"
#include "render/interface/renderer_interface.h"
#include "render/targets/render_target.h"

namespace {

// Cube, shared depth-stencil, current-frame, last-frame and depth textures.
constexpr std::uint32_t kCubeTargetFlags = 0x3D;
constexpr std::uint32_t kMaxPath = 260;

}  // namespace

bool r_SaveCubicEnvMap(const QVVector& position, std::uint32_t size, const char* fileName) {
    const char* const name = fileName ? fileName : "";
    IQVRenderer& renderer = r_GetRendererInterface();
    CRenderTarget* target = nullptr;
    if (renderer.CreateRenderTarget(size, size, kCubeTargetFlags, &target) != QV_OK || !target) {
        sys_DebugPrint("MakeCubicEnvMap: Unable to create a %dx%d cube map for rendering", static_cast<int>(size),
                       static_cast<int>(size));
        return false;
    }
    renderer.Start3D();
    const float fov[2] = {kQVPi / 2, kQVPi / 2};
    const float rect[4] = {0, 0, 1, 1};
    for (std::uint32_t face = 0; face < 6; ++face) {
        renderer.SetRenderTarget(target, face);
        const QVRigidTransform view(position, r_LookRotation(kCubeFaceViews[face].forward, kCubeFaceViews[face].up));
        renderer.ClearRenderTarget(kClearColour | kClearDepth | kClearStencil, 0);
        renderer.RenderViewNoStyle(view, position, fov, rect, nullptr);
    }
    renderer.SetRenderTargetScreen();
    renderer.End3D();

    char path[kMaxPath];
    const bool named = GetFileMgr().GetUserFilePath(name, path, sizeof(path));
    const bool saved =
        named && !gfx::Failed(gfx::SaveTextureToFile(path, gfx::IFF_DDS, target->GetCubeTexture(), nullptr));
    renderer.ReleaseRenderTarget(target);
    if (!saved) {
        sys_DebugPrint("MakeCubicEnvMap: Failed to save cube map texture %s", name);
        return false;
    }
    if (!r_GenerateCubeMapMips(name)) return false;
    sys_DebugPrint("MakeCubicEnvMap: Successfully created %s (%dx%d)", name, static_cast<int>(size),
                   static_cast<int>(size));
    return true;
}
