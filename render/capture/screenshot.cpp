/*
 * Saves what is on the screen by copying the front buffer into a system-memory surface and writing
 * that to a file. The extension is checked first, so an unusable name costs no GPU work.
 * FindShotArea then decides the surface size and, for a windowed device, which part of it is the
 * client area. The surface must be as large as the whole front buffer even when only a part is
 * saved.
 */
#include "render/capture/screenshot.h"

#include <algorithm>
#include <cstring>

#include "core/base/strings.h"
#include "core/errors/error_report.h"
#include "core/startup/main_window.h"
#include "platform/gfx/gfx_device.h"
#include "core/memory/owned.h"
#include "render/device/d3d_device.h"
#include "render/startup/init_device.h"

namespace {

struct Extension {
    const char* text;
    gfx::ImageFileFormat format;
};
// The text is compared without the dot and without regard to case. An entry added here is accepted
// by r_ScreenShotFormat with no other change.
constexpr Extension kExtensions[] = {{"BMP", gfx::IFF_BMP},
                                     {"JPG", gfx::IFF_JPG},
                                     {"PNG", gfx::IFF_PNG},
                                     {"TGA", gfx::IFF_TGA},
                                     {"DDS", gfx::IFF_DDS}};

// The size is that of the whole surface. The crop counts from the surface's top left corner and
// has meaning only when cropped is set.
struct ShotArea {
    std::uint32_t width = 0;
    std::uint32_t height = 0;
    bool cropped = false;
    gfx::Rect crop;
};

// Windowed, the front buffer is the desktop and the client area is cut out
// of it, clipped to the desktop so that a window reaching past its edge
// still saves what is visible.
bool FindShotArea(const CD3DDevice& device, ShotArea* area) {
    const gfx::PresentParameters& present = device.GetPresentParameters();
    IPlatformWindow* const backend = sys_GetWindowBackend();
    // Full screen, the front buffer has the size of the back buffer and is saved whole. The same
    // path is taken without a window backend, as there is no desktop to ask about.
    if (!present.windowed || !backend) {
        area->width = present.backBufferWidth;
        area->height = present.backBufferHeight;
        return true;
    }
    const PlatformRect desktop = backend->GetDesktopRect();
    // Limited to 0 before the cast, since a negative width would turn into a huge unsigned one.
    area->width = static_cast<std::uint32_t>(std::max(desktop.Width(), 0));
    area->height = static_cast<std::uint32_t>(std::max(desktop.Height(), 0));
    const PlatformRect client = r_PlacedClientRect(desktop, backend->GetFrameBorders(device.GetWindow()),
                                                   present.backBufferWidth, present.backBufferHeight);
    area->cropped = true;
    // Subtracting the desktop's corner turns desktop coordinates into surface coordinates; the
    // desktop need not start at 0. On a desktop 1920 wide starting at 0, a client area from 1800
    // to 2440 is cut to 1800 to 1920, so 120 columns are saved.
    area->crop = {std::max(client.left - desktop.left, 0), std::max(client.top - desktop.top, 0),
                  std::min(client.right - desktop.left, static_cast<std::int32_t>(area->width)),
                  std::min(client.bottom - desktop.top, static_cast<std::int32_t>(area->height))};
    return area->crop.left < area->crop.right && area->crop.top < area->crop.bottom;
}

}  // namespace

bool r_ScreenShotFormat(const char* fileName, gfx::ImageFileFormat* format) {
    if (!fileName || !format) return false;
    const char* const dot = std::strrchr(fileName, '.');
    // The last dot then belongs to a folder name, as in "shots.d/image", and the file itself has
    // no extension.
    if (!dot || std::strpbrk(dot, "/\\")) return false;
    for (const Extension& extension : kExtensions) {
        // Only the text after the last dot counts, so "shot.old.png" is a PNG. A name ending in a
        // dot leaves an empty text, which matches no entry.
        if (SafeStrEqualNoCase(dot + 1, extension.text)) {
            *format = extension.format;
            return true;
        }
    }
    return false;
}

bool r_SaveScreenShot(const char* fileName) {
    gfx::ImageFileFormat format = gfx::IFF_BMP;
    if (!r_ScreenShotFormat(fileName, &format)) {
        sys_DebugPrint("Error: Unable to determine format for file %s", fileName ? fileName : "");
        return false;
    }
    CD3DDevice& device = r_GetDevice();
    gfx::IDevice* const gpu = device.GetDevice();
    ShotArea area;
    // Only remembered here; an area with nothing visible is turned into a failure at the save
    // step. Without a device the test stops early and the area keeps its zero size.
    const bool visible = gpu && FindShotArea(device, &area);
    gfx::ISurface* raw = nullptr;
    // A missing device is given an error code of its own, so it leaves through the same message as
    // a failed creation.
    const gfx::Result made =
        !gpu ? gfx::ERR_INVALIDCALL
             : gpu->CreateOffscreenPlainSurface(area.width, area.height, gfx::FMT_A8R8G8B8, gfx::POOL_SYSTEMMEM, &raw);
    const QVRef<gfx::ISurface> surface = QVRef<gfx::ISurface>::Adopt(raw);
    if (gfx::Failed(made) || !surface) {
        sys_DebugPrint("ScreenShot: Failed to create offscreen surface for front buffer: %d", made);
        return false;
    }
    // The device is known to exist here, because its absence has already returned above. In
    // windowed mode this copies the whole desktop; the crop is applied only when the file is
    // written.
    const gfx::Result copied = gpu->GetFrontBufferData(0, surface.Get());
    if (gfx::Failed(copied)) {
        sys_DebugPrint("ScreenShot: Failed to copy the front buffer into the surface: %d", copied);
        return false;
    }
    // A window wholly off the desktop leaves nothing to save.
    const gfx::Result saved = !visible ? gfx::ERR_INVALIDCALL
                                       : gfx::SaveSurfaceToFile(fileName, format, surface.Get(), nullptr,
                                                                area.cropped ? &area.crop : nullptr);
    if (gfx::Failed(saved)) {
        sys_DebugPrint("ScreenShot: Failed to save the screenshot file %s: %d", fileName, saved);
        return false;
    }
    return true;
}
