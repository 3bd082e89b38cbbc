// Writes "BNDL" resource bundles from plain descriptions, for tests, fuzz
// seeds and content. Besides sound files it can write damaged ones: the
// header fields, the name offsets and the member sizes may be overridden.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

struct BundleMemberSource {
    std::string name;  // the asset path, whose extension chooses the type
    std::vector<std::uint8_t> bytes;
    // Written instead of the true values when set.
    std::optional<std::uint32_t> nameOffset;
    std::optional<std::uint32_t> sizeField;
};

struct BundleSource {
    std::vector<BundleMemberSource> members;
    std::optional<std::uint32_t> magic;
    std::optional<std::uint32_t> version;
    std::optional<std::uint32_t> memberCount;
    std::optional<std::uint32_t> namesSize;
    // Names that appear twice share one string in the table unless set.
    bool separateNames = false;
};

std::vector<std::uint8_t> WriteBundle(const BundleSource& source);
// A sound bundle of these members.
std::vector<std::uint8_t> WriteBundle(const std::vector<BundleMemberSource>& members);
// Where the member's data starts in a sound bundle (after its size field).
std::size_t BundleMemberDataOffset(const std::vector<BundleMemberSource>& members, std::size_t index);
