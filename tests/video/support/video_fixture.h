// Video textures on the fake video library and a recording device, with a
// temporary content folder mounted in the file manager.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "files/manager/file_mgr.h"
#include "render/support/gfx_test_util.h"
#include "render/video/video_device.h"
#include "render/video/video_file_cache.h"
#include "render/video/video_settings.h"
#include "render/video/video_texture_mgr.h"
#include "support/temp_folder.h"
#include "video/support/fake_video_library.h"

class VideoTextureTest : public gfx_test::RecordingDevice {
protected:
    void SetUp() override {
        video_cv::VideoLOD = 2;
        video_cv::DisableDynamicTextures = 0;
        StartDevice(true);
        fake_ = std::make_unique<FakeVideoLibrary>();
        ASSERT_NE(GetFileMgr().AddTree(content_.Disk().c_str()), nullptr);
        content_.MakeFolder("videos");
        fake_->ClearLog();
    }
    void TearDown() override {
        CVideoTextureMgr::Instance().Term();
        CVideoTextureMgr::Instance().SetDevice({});
        VideoFileCache::Instance().Clear();
        fake_.reset();
        GetFileMgr().Term();
        gfx_test::RecordingDevice::TearDown();
    }

    // A recording device that makes dynamic textures or not.
    void StartDevice(bool dynamic, gfx::recording::Script script = gfx::recording::DefaultScript()) {
        CVideoTextureMgr::Instance().Term();
        if (dynamic) script.adapters[0].caps.caps2 |= kCaps2DynamicTextures;
        Start(script);
        CVideoTextureMgr::Instance().SetDevice(video_DescribeDevice(device_));
    }

    // Writes a fake video into videos\ of the content folder.
    void WriteVideo(const std::string& file, std::uint32_t width = 32, std::uint32_t height = 16,
                    std::uint32_t frames = 4, std::uint32_t rateNum = 10, std::uint32_t rateDen = 1) {
        content_.WriteFile("videos/" + file, FakeVideoLibrary::VideoText(width, height, frames, rateNum, rateDen));
    }

    CVideoTexture* Open(const char* name, std::uint32_t flags = 0) {
        return CVideoTextureMgr::Instance().FindOrOpen(name, flags);
    }

    TempFolder content_;
    std::unique_ptr<FakeVideoLibrary> fake_;
};
