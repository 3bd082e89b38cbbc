/*
 * Exposes video textures to other modules as the IQVVideoTexture interface, through one stateless
 * object that is both registered under the interface's name and version and returned by the getter
 * at the end. Creating, finding and pausing all videos go through the manager singleton, while the
 * remaining calls act directly on the video the caller passes in. Null arguments are turned away
 * here with a null result or QV_INVALIDPARAMS.
 */
#include "render/interface/texture_interfaces.h"
#include "render/video/video_texture.h"
#include "render/video/video_texture_mgr.h"

namespace {

class CQVVideoTexture final : public IQVVideoTexture {
public:
    const char* GetClassName() const override { return "CQVVideoTexture"; }

    CVideoTexture* CreateVideoTexture(const char* fileName, std::uint32_t flags) override {
        if (!fileName) return nullptr;
        return CVideoTextureMgr::Instance().FindOrOpen(fileName, flags);
    }

    CVideoTexture* FindVideoTexture(const char* fileName) override {
        if (!fileName) return nullptr;
        return CVideoTextureMgr::Instance().Find(fileName);
    }

    QVResult ReleaseVideoTexture(CVideoTexture* video) override {
        if (!video) return QV_INVALIDPARAMS;
        video->Release();
        return QV_OK;
    }

    QVResult AddRefVideoTexture(CVideoTexture* video) override {
        if (!video) return QV_INVALIDPARAMS;
        video->AddRef();
        return QV_OK;
    }

    QVResult GetVideoTextureDims(CVideoTexture* video, std::uint32_t* videoWidth, std::uint32_t* videoHeight,
                                 std::uint32_t* textureWidth, std::uint32_t* textureHeight) override {
        // Clearing comes before the video check, so a call refused for a null video leaves zeros,
        // not stale sizes. Each of the four outputs may be null.
        for (std::uint32_t* const out : {videoWidth, videoHeight, textureWidth, textureHeight}) {
            if (out) *out = 0;
        }
        if (!video) return QV_INVALIDPARAMS;
        video->GetVideoSize(videoWidth, videoHeight);
        if (textureWidth) *textureWidth = video->GetTextureWidth();
        if (textureHeight) *textureHeight = video->GetTextureHeight();
        return QV_OK;
    }

    QVResult PauseVideoTexture(CVideoTexture* video, std::uint32_t pause) override {
        if (!video) return QV_INVALIDPARAMS;
        // Any non-zero value counts as true, so 1 and 2 both pause.
        video->Pause(pause != 0);
        return QV_OK;
    }

    QVResult RestartVideoTexture(CVideoTexture* video) override {
        if (!video) return QV_INVALIDPARAMS;
        video->Restart();
        return QV_OK;
    }

    QVResult IsVideoTextureFinished(CVideoTexture* video, std::uint8_t* finished) override {
        if (!finished) return QV_INVALIDPARAMS;
        *finished = 1;
        // The flag already reads 1 here, so a caller that polls it and ignores the result stops
        // waiting on a null video.
        if (!video) return QV_INVALIDPARAMS;
        *finished = video->IsFinished() ? 1 : 0;
        return QV_OK;
    }

    QVResult PauseAllVideoTextures(std::uint32_t pause) override {
        CVideoTextureMgr::Instance().PauseAll(pause != 0);
        return QV_OK;
    }
};

CQVVideoTexture g_videoTexture;
QV_REGISTER_IMPL(g_videoTexture, kQVVideoTextureName, kQVVideoTextureVersion);

}  // namespace

IQVVideoTexture& r_GetVideoTextureInterface() { return g_videoTexture; }
