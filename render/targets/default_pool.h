// Every device object of the default pool that render targets make: their
// textures, cube textures and depth-stencil surfaces. All of them sit in one
// list, largest key (bytes per row) first, so that after a lost device or a
// reset they are made again biggest first, while memory is least cut up.
// A record outlives its device object: the object goes at a loss and comes
// back at the restore; destroying the record releases it and unlinks it.
#pragma once

#include <cstdint>

#include "core/base/ring_link.h"
#include "core/memory/owned.h"
#include "platform/gfx/gfx_device.h"

class CD3DDevice;

class CDefaultPoolSurface {
public:
    virtual ~CDefaultPoolSurface();
    CDefaultPoolSurface(const CDefaultPoolSurface&) = delete;
    CDefaultPoolSurface& operator=(const CDefaultPoolSurface&) = delete;

    // Makes the device object; true on success.
    virtual bool Create() = 0;
    // Releases the device object and keeps the record.
    virtual void Release() = 0;
    virtual bool HasObject() const = 0;
    // For the list's messages.
    virtual void Describe(char* text, std::uint32_t size) const = 0;

    std::uint32_t GetKey() const { return key_; }

protected:
    CDefaultPoolSurface(CD3DDevice& owner, std::uint32_t width, gfx::Format format);
    gfx::IDevice* Device() const;
    CD3DDevice& Owner() const { return *owner_; }

private:
    friend class CDefaultPoolList;
    RingLink<CDefaultPoolSurface> link_{this};
    CD3DDevice* owner_;
    std::uint32_t key_;
};

class CDefaultPoolTexture final : public CDefaultPoolSurface {
public:
    CDefaultPoolTexture(CD3DDevice& owner, std::uint16_t width, std::uint16_t height, gfx::Format format, bool autoMips);
    ~CDefaultPoolTexture() override { Release(); }
    bool Create() override;
    void Release() override;
    bool HasObject() const override { return texture_ != nullptr; }
    void Describe(char* text, std::uint32_t size) const override;
    gfx::ITexture* GetTexture() const { return texture_; }

private:
    std::uint16_t width_, height_;
    std::uint8_t autoMips_;
    gfx::Format format_;
    gfx::ITexture* texture_ = nullptr;
};

class CDefaultPoolCubeTexture final : public CDefaultPoolSurface {
public:
    CDefaultPoolCubeTexture(CD3DDevice& owner, std::uint16_t size, gfx::Format format, bool autoMips);
    ~CDefaultPoolCubeTexture() override { Release(); }
    bool Create() override;
    void Release() override;
    bool HasObject() const override { return texture_ != nullptr; }
    void Describe(char* text, std::uint32_t size) const override;
    gfx::ICubeTexture* GetTexture() const { return texture_; }

private:
    std::uint16_t size_;
    std::uint8_t autoMips_;
    gfx::Format format_;
    gfx::ICubeTexture* texture_ = nullptr;
};

// The top bit of the stored width marks surfaces of the separate class, so
// equal sizes of the two classes stay apart.
inline constexpr std::uint16_t kDepthSurfaceClassMark = 0x8000;

class CDefaultPoolDepthSurface final : public CDefaultPoolSurface {
public:
    CDefaultPoolDepthSurface(CD3DDevice& owner, std::uint16_t width, std::uint16_t height, gfx::Format format,
                             bool classMark);
    ~CDefaultPoolDepthSurface() override { Release(); }
    bool Create() override;
    void Release() override;
    bool HasObject() const override { return surface_ != nullptr; }
    void Describe(char* text, std::uint32_t size) const override;
    gfx::ISurface* GetSurface() const { return surface_; }

private:
    std::uint16_t width_, height_;
    gfx::Format format_;
    gfx::ISurface* surface_ = nullptr;
};

class CDefaultPoolList {
public:
    static CDefaultPoolList& Get();

    // A record with its device object, linked by its key; null, with
    // nothing left behind, when the record or its object cannot be made.
    QVOwned<CDefaultPoolTexture> CreateTexture(CD3DDevice& owner, std::uint32_t width, std::uint32_t height,
                                               gfx::Format format, bool autoMips);
    QVOwned<CDefaultPoolCubeTexture> CreateCubeTexture(CD3DDevice& owner, std::uint32_t size, gfx::Format format,
                                                       bool autoMips);
    QVOwned<CDefaultPoolDepthSurface> CreateDepthSurface(CD3DDevice& owner, std::uint32_t width, std::uint32_t height,
                                                         gfx::Format format, bool classMark);

    void ReleaseAll();
    // Every record makes its object again, in list order; a record that
    // cannot stays without one and is named. False when any could not.
    bool RestoreAll();

    std::uint32_t Count() const { return records_.count; }
    // Records in list order (tests).
    template <class Visit>
    void ForEach(Visit&& visit) {
        for (RingLink<CDefaultPoolSurface>* link = records_.head.next; link != &records_.head; link = link->next) {
            visit(*link->item);
        }
    }

    void Unlink(CDefaultPoolSurface& record);

private:
    template <class Record>
    QVOwned<Record> Adopt(QVOwned<Record> record);
    void Insert(CDefaultPoolSurface& record);

    CountedRing<CDefaultPoolSurface> records_;
};
