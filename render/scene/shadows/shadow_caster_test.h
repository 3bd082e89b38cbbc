// Whether a shadow caster's volume can reach the camera's near-plane
// rectangle: when it cannot, the cheap depth-pass stencil method is safe for
// it; otherwise the depth-fail method is needed.
#pragma once

#include <cstdint>

#include "qv_math_vector.h"
#include "render/scene/vis_tests.h"
#include "render/scene/view_params.h"

// Bounds: a box (min x, y, z, max x, y, z), or with the sphere flag a sphere
// (centre x, y, z, radius; the last two floats unused).
class ShadowCasterTest {
public:
    ShadowCasterTest(const ShadowCasterTest&) = delete;
    ShadowCasterTest& operator=(const ShadowCasterTest&) = delete;
    virtual ~ShadowCasterTest();

    // Exact: true when the caster's shadow volume misses the near quad.
    virtual bool TestShadowVolume(const float bounds[6], bool sphere) = 0;
    // Quick: true when the caster lies wholly outside the region between the
    // light and the near quad.
    virtual bool TestCasterVolume(const float bounds[6], bool sphere) = 0;

protected:
    explicit ShadowCasterTest(const ViewParams& view) : view_(view) {}

    bool HasUserClipPlane() const { return view_.desc.clipPlane != nullptr; }
    // Corners 3, 0, 1, 2 of the view, built once per test object.
    const QVVector* NearQuad();
    QVVector NearQuadCentre() const;
    // Whether the near quad clipped by the planes (keeping the negative side)
    // is empty.
    bool NearQuadClippedAway(const ClipPlane* planes, std::uint32_t planeCount);

    struct CasterVolume {
        ClipPlane planes[10];
        std::uint32_t count = 0;
        // The light in the near plane (or travelling along it): no volume.
        bool flat = false;
    };
    // Built once per test object by BuildCasterVolume.
    const CasterVolume& GetCasterVolume();
    virtual void BuildCasterVolume(CasterVolume& volume) = 0;
    bool CasterOutsideVolume(const float bounds[6], bool sphere);

    const ViewParams& view_;
};

class PointShadowCasterTest final : public ShadowCasterTest {
public:
    PointShadowCasterTest(const ViewParams& view, const QVVector& lightPosition)
        : ShadowCasterTest(view), light_(lightPosition) {}

    bool TestShadowVolume(const float bounds[6], bool sphere) override;
    bool TestCasterVolume(const float bounds[6], bool sphere) override;

private:
    void BuildCasterVolume(CasterVolume& volume) override;

    QVVector light_;
};

class DirectionalShadowCasterTest final : public ShadowCasterTest {
public:
    // The direction the light travels in.
    DirectionalShadowCasterTest(const ViewParams& view, const QVVector& lightDirection)
        : ShadowCasterTest(view), direction_(lightDirection) {}

    bool TestShadowVolume(const float bounds[6], bool sphere) override;
    bool TestCasterVolume(const float bounds[6], bool sphere) override;

private:
    void BuildCasterVolume(CasterVolume& volume) override;

    QVVector direction_;
};

// How often the shared caches were built, so callers can see that one test
// object builds them once for all its casters.
struct ShadowCasterCacheBuilds {
    std::uint32_t nearQuad = 0;
    std::uint32_t casterVolume = 0;
};
ShadowCasterCacheBuilds GetShadowCasterCacheBuilds();
