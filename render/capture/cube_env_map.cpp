/*
 * Renders the scene six times from one point into a cube render target, copies the faces to system
 * memory and writes them as a DDS cube to the user folder. The file is the hand-over to the last
 * step: r_GenerateCubeMapMips opens it by the same name and rewrites it with the smaller levels.
 * The order is therefore fixed: draw all faces, end the 3D frame, read back, save, release the
 * target, then build the MIP chain.
 */
#include "render/capture/cube_env_map.h"

#include <algorithm>
#include <new>

#include "core/errors/error_report.h"
#include "core/memory/owned.h"
#include "files/manager/file_mgr.h"
#include "platform/gfx/gfx_device.h"
#include "render/capture/cube_map_mips.h"
#include "render/capture/look_rotation.h"
#include "render/capture/stream_writer.h"
#include "render/device/d3d_device.h"
#include "render/image/dds.h"
#include "render/image/texture_image.h"
#include "render/interface/renderer_interface.h"
#include "render/targets/render_target.h"

namespace {

// Cube, shared depth-stencil, current-frame, last-frame and depth textures.
constexpr std::uint32_t kCubeTargetFlags = 0x3D;

// Returns a pointer into the global table, so nothing has to be freed. A format the table does not
// list gives null, and ReadBackFaces then refuses the cube before it creates any surface.
const CPixelFormat* ImageFormatOf(gfx::Format format) {
    for (const PixelFormatEntry& entry : g_PixelFormatTable) {
        if (entry.code == static_cast<std::uint32_t>(format)) return &entry.format;
    }
    return nullptr;
}

// The top level of each face, copied off the GPU: the faces live in
// default-pool memory that cannot be locked.
bool ReadBackFaces(gfx::ICubeTexture* cube, CTextureImage& image) {
    gfx::IDevice* const device = r_GetDevice().GetDevice();
    gfx::SurfaceDesc desc;
    if (!cube || !device || gfx::Failed(cube->GetLevelDesc(0, &desc))) return false;
    const CPixelFormat* const format = ImageFormatOf(desc.format);
    // The image gets one level only, because the smaller ones are built later from the saved file.
    // Faces are square, so the width alone gives the size.
    if (!format || !image.CreateCube(*format, desc.width, 1)) return false;
    gfx::ISurface* rawCopy = nullptr;
    // One system-memory surface serves all six faces in turn. It has the size and format of the
    // cube's top level, so the copy from the GPU needs no scaling or conversion.
    if (gfx::Failed(device->CreateOffscreenPlainSurface(desc.width, desc.height, desc.format, gfx::POOL_SYSTEMMEM,
                                                        &rawCopy))) {
        return false;
    }
    const QVRef<gfx::ISurface> copy = QVRef<gfx::ISurface>::Adopt(rawCopy);
    for (std::uint32_t face = 0; face < 6; ++face) {
        gfx::ISurface* rawFace = nullptr;
        if (gfx::Failed(cube->GetCubeMapSurface(static_cast<gfx::CubeFace>(face), 0, &rawFace))) return false;
        const QVRef<gfx::ISurface> source = QVRef<gfx::ISurface>::Adopt(rawFace);
        if (gfx::Failed(device->GetRenderTargetData(source.Get(), copy.Get()))) return false;
        gfx::LockedRect locked;
        if (gfx::Failed(copy->LockRect(&locked, nullptr, gfx::lock::READONLY))) return false;
        std::uint32_t width = 0, height = 0, pitch = 0;
        std::uint8_t* target = nullptr;
        // The result is kept instead of returned at once: the surface is locked at this point and
        // has to be unlocked below before a failure may leave the loop.
        const bool taken = image.LockSurface(face, 0, &width, &height, &pitch, &target);
        if (taken) {
            const auto* const from = static_cast<const std::uint8_t*>(locked.bits);
            const auto sourcePitch = static_cast<std::size_t>(locked.pitch);
            const std::uint32_t rowBytes = width * format->GetBytesPerPixel();
            // Copied row by row because the two pitches may differ. Only the pixel bytes move: a
            // row of 256 pixels at 4 bytes is 1024 bytes, whatever padding follows it on either
            // side.
            for (std::uint32_t row = 0; row < height; ++row) {
                std::copy(from + row * sourcePitch, from + row * sourcePitch + rowBytes, target + row * pitch);
            }
            image.UnlockSurface(face, 0);
        }
        copy->UnlockRect();
        if (!taken) return false;
    }
    return true;
}

// The faces as a DDS cube in the user folder.
bool SaveCube(gfx::ICubeTexture* cube, const char* name) {
    CTextureImage image;
    if (!ReadBackFaces(cube, image)) return false;
    IOutStream* const out = GetFileMgr().CreateUserFile(name);
    if (!out) return false;
    CStreamWriter* const writer = new (std::nothrow) CStreamWriter(out);
    // Only when there is no writer is the stream released directly. Once the writer exists it is
    // the one object released, so a second release of the stream must not be added below.
    if (!writer) {
        out->Release();
        return false;
    }
    const bool written = r_WriteDDS(image, writer->AsDDSWriter());
    writer->Release();
    return written;
}

}  // namespace

// Prints the reason when the target or the first save fails. A failure in the MIP step also
// returns false, although the cube with its top level alone is already in the user folder by then.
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
    // 90 degrees both ways: six square views of that angle meet exactly at the cube's edges,
    // without gap or overlap.
    const float fov[2] = {kQVPi / 2, kQVPi / 2};
    const float rect[4] = {0, 0, 1, 1};
    for (std::uint32_t face = 0; face < 6; ++face) {
        // The face is bound before the clear so that the clear reaches it. The faces share one
        // depth-stencil, so depth left by the previous view would hide parts of this one if it
        // were not cleared each time.
        renderer.SetRenderTarget(target, face);
        // The face index picks both the target face and the view, so kCubeFaceViews has to stay in
        // the device's face order. Face 2, for example, looks along +y with -z as its up vector.
        const QVRigidTransform view(position, r_LookRotation(kCubeFaceViews[face].forward, kCubeFaceViews[face].up));
        renderer.ClearRenderTarget(kClearColour | kClearDepth | kClearStencil, 0);
        renderer.RenderViewNoStyle(view, position, fov, rect, nullptr);
    }
    // The screen is bound again before the cube is read and released, so the renderer does not go
    // on drawing into it.
    renderer.SetRenderTargetScreen();
    renderer.End3D();

    // The texture belongs to the target, so it is saved before the target is released. The result
    // is tested only afterwards, which releases the target on success and failure alike.
    const bool saved = SaveCube(target->GetCubeTexture(), name);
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
