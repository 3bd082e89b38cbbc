/*
 * Builds a TrueType file in memory, each table as its own big-endian byte buffer, then a directory
 * and the tables behind it. Glyph order ties the tables together: the default glyph is number 0
 * and the others follow in the order given, and loca, hmtx and cmap all rely on that numbering.
 * One loop over the glyphs fills glyf, loca and hmtx and collects the extents and maxima that
 * head, hhea and maxp need, so those three are written after it. Checks come before any table is
 * built, and the output stays empty if one fails.
 */
#include "tools/font/ttf_writer.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <utility>

namespace {

// Big-endian bytes, as every TrueType table is.
class Bytes {
public:
    void U8(std::uint8_t v) { data.push_back(v); }
    // Keeps the low 16 bits and drops the rest. I16 relies on this for two's complement: -250 is
    // written as FF 06.
    void U16(std::uint32_t v) {
        U8(static_cast<std::uint8_t>(v >> 8));
        U8(static_cast<std::uint8_t>(v));
    }
    void I16(std::int32_t v) { U16(static_cast<std::uint16_t>(v)); }
    void U32(std::uint32_t v) {
        U16(v >> 16);
        U16(v & 0xFFFF);
    }
    void Zeros(std::size_t count) { data.insert(data.end(), count, 0); }
    void Tag(const char* tag) {
        for (int i = 0; i < 4; ++i) U8(static_cast<std::uint8_t>(tag[i]));
    }
    void Append(const std::vector<std::uint8_t>& more) { data.insert(data.end(), more.begin(), more.end()); }
    void PadTo4() {
        while (data.size() % 4) U8(0);
    }

    std::vector<std::uint8_t> data;
};

bool Fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return false;
}

struct Extent {
    std::int32_t left = 0, bottom = 0, right = 0, top = 0;
};

// The first box sets the extent, so a glyph that lies wholly right of the origin doesn't get a
// left edge of 0. Without boxes all four sides are 0.
Extent ExtentOf(const TtfGlyph& glyph) {
    Extent extent;
    for (std::size_t i = 0; i < glyph.boxes.size(); ++i) {
        const TtfBox& box = glyph.boxes[i];
        extent.left = i ? std::min<std::int32_t>(extent.left, box.left) : box.left;
        extent.bottom = i ? std::min<std::int32_t>(extent.bottom, box.bottom) : box.bottom;
        extent.right = i ? std::max<std::int32_t>(extent.right, box.right) : box.right;
        extent.top = i ? std::max<std::int32_t>(extent.top, box.top) : box.top;
    }
    return extent;
}

// One contour of four on-curve points per box, clockwise.
std::vector<std::uint8_t> GlyphData(const TtfGlyph& glyph) {
    Bytes out;
    // A blank glyph has no data at all, not even a header. Its loca entry then equals the next
    // one, which is how the format marks an empty outline.
    if (glyph.boxes.empty()) return out.data;
    const Extent extent = ExtentOf(glyph);
    out.I16(static_cast<std::int32_t>(glyph.boxes.size()));
    out.I16(extent.left);
    out.I16(extent.bottom);
    out.I16(extent.right);
    out.I16(extent.top);
    // Each contour is given by the index of its last point: 3, 7, 11 and so on.
    for (std::size_t i = 0; i < glyph.boxes.size(); ++i) out.U16(static_cast<std::uint32_t>(4 * i + 3));
    out.U16(0);  // no instructions
    std::vector<std::pair<std::int32_t, std::int32_t>> points;
    // All boxes run the same way round, so under the nonzero winding rule overlapping boxes merge
    // instead of cutting holes in each other.
    for (const TtfBox& box : glyph.boxes) {
        points.push_back({box.left, box.bottom});
        points.push_back({box.left, box.top});
        points.push_back({box.right, box.top});
        points.push_back({box.right, box.bottom});
    }
    for (std::size_t i = 0; i < points.size(); ++i) out.U8(0x01);  // on curve, 16-bit deltas
    // Coordinates are stored as differences from the previous point, all x values first and then
    // all y values, and the chain runs on from one contour to the next. A box from 100 to 300
    // across and 0 to 700 up gives x 100, 0, 200, 0 and y 0, 700, 0, -700.
    std::int32_t last = 0;
    for (const auto& point : points) {
        out.I16(point.first - last);
        last = point.first;
    }
    last = 0;
    for (const auto& point : points) {
        out.I16(point.second - last);
        last = point.second;
    }
    // Keeps the next glyph's offset in loca a multiple of 4.
    out.PadTo4();
    return out.data;
}

std::vector<std::uint8_t> NameTable(const TtfFont& font) {
    const std::string style = font.bold ? (font.italic ? "Bold Italic" : "Bold") : (font.italic ? "Italic" : "Regular");
    // The records must stand in ascending order of their ids.
    const std::pair<std::uint16_t, std::string> names[] = {
        {1, font.family}, {2, style}, {4, font.family + " " + style}};
    Bytes out;
    out.U16(0);
    out.U16(3);
    // Where the strings start: a 6-byte header and three 12-byte records make 42. Adding a name
    // means changing both counts of 3.
    out.U16(6 + 3 * 12);
    Bytes strings;
    for (const auto& [id, text] : names) {
        out.U16(3);       // Windows
        out.U16(1);       // Unicode BMP
        out.U16(0x409);
        out.U16(id);
        out.U16(static_cast<std::uint32_t>(2 * text.size()));
        // Counted from the start of the string storage, not of the table, so it is read before
        // this name's text is added.
        out.U16(static_cast<std::uint32_t>(strings.data.size()));
        // Each byte becomes one 16-bit unit, so a byte above 0x7F stands for the Latin-1 character
        // of that value; UTF-8 sequences are not decoded.
        for (const char c : text) strings.U16(static_cast<unsigned char>(c));
    }
    out.Append(strings.data);
    return out.data;
}

std::vector<std::uint8_t> CmapTable(const std::map<std::uint16_t, std::uint16_t>& glyphOf) {
    // A segment per character and the closing 0xFFFF one.
    const auto segments = static_cast<std::uint32_t>(glyphOf.size() + 1);
    std::uint32_t power = 1, log = 0;
    // Finds the largest power of two not above the segment count, for the binary search fields.
    // Five segments give power 4 and log 2, so the fields hold 8, 2 and 2.
    while (power * 2 <= segments) {
        power *= 2;
        ++log;
    }
    Bytes sub;
    sub.U16(4);
    // 14 bytes of header fields, 2 of padding and four 16-bit arrays with an entry per segment.
    sub.U16(16 + 8 * segments);
    sub.U16(0);
    sub.U16(2 * segments);
    sub.U16(2 * power);
    sub.U16(log);
    sub.U16(2 * segments - 2 * power);
    // End codes, then start codes; they are equal because a segment holds one character. The map's
    // ascending order is needed here, as readers search the segments by end code.
    for (const auto& entry : glyphOf) sub.U16(entry.first);
    sub.U16(0xFFFF);
    sub.U16(0);
    for (const auto& entry : glyphOf) sub.U16(entry.first);
    sub.U16(0xFFFF);
    // A reader adds this to the code, modulo 65536, to get the glyph. Code 0x41 on glyph 1 stores
    // 0xFFC0.
    for (const auto& entry : glyphOf) sub.U16((entry.second - entry.first) & 0xFFFF);
    // 0xFFFF plus 1 wraps to 0, so the closing segment leads to the default glyph.
    sub.U16(1);
    // A zero range offset tells the reader to use the delta alone, with no glyph array.
    for (std::uint32_t i = 0; i < segments; ++i) sub.U16(0);
    Bytes out;
    out.U16(0);
    out.U16(1);
    out.U16(3);
    out.U16(1);
    out.U32(12);
    out.Append(sub.data);
    return out.data;
}

std::vector<std::uint8_t> Os2Table(const TtfFont& font, std::uint16_t firstChar, std::uint16_t lastChar) {
    Bytes out;
    out.U16(4);
    out.I16(500);
    out.U16(font.bold ? 700 : 400);
    out.U16(5);
    out.U16(0);
    out.Zeros(10 * 2 + 2 + 10 + 16);
    out.Tag("QVTT");
    // Italic is bit 0, bold bit 5 and regular bit 6; regular is set only when neither of the
    // others is. The style bits in head have to agree with these.
    out.U16((font.italic ? 0x01 : 0) | (font.bold ? 0x20 : 0) | (!font.bold && !font.italic ? 0x40 : 0));
    out.U16(firstChar);
    out.U16(lastChar);
    out.I16(font.ascender);
    out.I16(font.descender);
    out.I16(0);
    out.U16(font.winAscent);
    out.U16(font.winDescent);
    out.U32(1);
    out.U32(0);
    out.Zeros(5 * 2);
    return out.data;
}

}  // namespace

bool ttf_WriteFont(const TtfFont& font, std::vector<std::uint8_t>* bytes, std::string* error) {
    if (!bytes) return Fail(error, "no output");
    bytes->clear();
    if (font.family.empty()) return Fail(error, "no family name");
    if (font.unitsPerEm == 0) return Fail(error, "no units per em");
    std::vector<const TtfGlyph*> glyphs{&font.notdef};
    std::map<std::uint16_t, std::uint16_t> glyphOf;
    for (const TtfGlyph& glyph : font.glyphs) {
        // The index is the list's size before this glyph is added, so the first one gets 1, after
        // the default glyph. 0xFFFF is refused because the closing cmap segment uses it.
        if (glyph.code == 0xFFFF || !glyphOf.emplace(glyph.code, glyphs.size()).second) {
            return Fail(error, "code " + std::to_string(glyph.code) + " cannot be mapped");
        }
        glyphs.push_back(&glyph);
    }
    for (const TtfGlyph* glyph : glyphs) {
        for (const TtfBox& box : glyph->boxes) {
            // Equal edges are refused too, so every box has an area. The default glyph is checked
            // with the rest.
            if (box.right <= box.left || box.top <= box.bottom) return Fail(error, "a box turned inside out");
        }
    }

    Bytes glyf, loca, hmtx;
    Extent all;
    std::uint16_t widest = 0;
    std::uint32_t mostPoints = 0, mostContours = 0;
    bool any = false;
    for (const TtfGlyph* glyph : glyphs) {
        // Taken before the glyph's data is added. One more entry after the loop marks the end of
        // the last glyph, so loca holds one entry more than there are glyphs.
        loca.U32(static_cast<std::uint32_t>(glyf.data.size()));
        glyf.Append(GlyphData(*glyph));
        const Extent extent = ExtentOf(*glyph);
        hmtx.U16(glyph->advance);
        // The side bearing equals the outline's left edge, so the outline is drawn where its
        // coordinates put it.
        hmtx.I16(glyph->boxes.empty() ? 0 : extent.left);
        widest = std::max(widest, glyph->advance);
        mostContours = std::max<std::uint32_t>(mostContours, static_cast<std::uint32_t>(glyph->boxes.size()));
        mostPoints = std::max<std::uint32_t>(mostPoints, static_cast<std::uint32_t>(4 * glyph->boxes.size()));
        // A blank glyph's zero extent must not pull the font's box toward the origin.
        if (glyph->boxes.empty()) continue;
        all.left = any ? std::min(all.left, extent.left) : extent.left;
        all.bottom = any ? std::min(all.bottom, extent.bottom) : extent.bottom;
        all.right = any ? std::max(all.right, extent.right) : extent.right;
        all.top = any ? std::max(all.top, extent.top) : extent.top;
        any = true;
    }
    loca.U32(static_cast<std::uint32_t>(glyf.data.size()));
    const auto count = static_cast<std::uint32_t>(glyphs.size());

    Bytes head;
    head.U32(0x00010000);
    head.U32(0x00010000);
    head.U32(0);  // checksum adjustment, unchecked by readers
    head.U32(0x5F0F3CF5);
    head.U16(0x000B);
    head.U16(font.unitsPerEm);
    head.Zeros(16);
    head.I16(all.left);
    head.I16(all.bottom);
    head.I16(all.right);
    head.I16(all.top);
    head.U16((font.bold ? 1 : 0) | (font.italic ? 2 : 0));
    head.U16(8);
    head.I16(2);
    head.I16(1);  // long offsets in loca
    head.I16(0);

    Bytes hhea;
    hhea.U32(0x00010000);
    hhea.I16(font.ascender);
    hhea.I16(font.descender);
    hhea.I16(0);
    hhea.U16(widest);
    hhea.Zeros(6);
    hhea.I16(1);
    hhea.I16(0);
    hhea.Zeros(2 + 8 + 2);
    // Every glyph has its own advance and bearing pair in hmtx, so the number of pairs is the
    // glyph count.
    hhea.U16(count);

    Bytes maxp;
    maxp.U32(0x00010000);
    maxp.U16(count);
    maxp.U16(mostPoints);
    maxp.U16(mostContours);
    maxp.Zeros(4);
    maxp.U16(2);
    maxp.Zeros(16);

    const std::uint16_t firstChar = glyphOf.empty() ? 0 : glyphOf.begin()->first;
    const std::uint16_t lastChar = glyphOf.empty() ? 0 : glyphOf.rbegin()->first;
    // The directory must be sorted by tag, which the map does by itself; "OS/2" comes first
    // because capitals sort before small letters.
    std::map<std::string, std::vector<std::uint8_t>> tables = {
        {"cmap", CmapTable(glyphOf)}, {"glyf", glyf.data}, {"head", head.data}, {"hhea", hhea.data},
        {"hmtx", hmtx.data},          {"loca", loca.data}, {"maxp", maxp.data}, {"name", NameTable(font)},
    };
    if (font.withOS2) tables["OS/2"] = Os2Table(font, firstChar, lastChar);

    const auto tableCount = static_cast<std::uint32_t>(tables.size());
    std::uint32_t power = 1, log = 0;
    // The same search fields for the directory: nine tables give power 8 and log 3, so 128, 3 and
    // 16 are written.
    while (power * 2 <= tableCount) {
        power *= 2;
        ++log;
    }
    Bytes out;
    out.U32(0x00010000);
    out.U16(tableCount);
    out.U16(16 * power);
    out.U16(log);
    out.U16(16 * tableCount - 16 * power);
    std::uint32_t offset = 12 + 16 * tableCount;
    for (const auto& [tag, data] : tables) {
        std::uint32_t sum = 0;
        // The checksum adds the table up as big-endian 32-bit words, wrapping on overflow, with a
        // short last word filled up with zeros.
        for (std::size_t i = 0; i < data.size(); i += 4) {
            std::uint32_t word = 0;
            for (std::size_t b = 0; b < 4; ++b) word = word << 8 | (i + b < data.size() ? data[i + b] : 0);
            sum += word;
        }
        out.Tag(tag.c_str());
        out.U32(sum);
        out.U32(offset);
        out.U32(static_cast<std::uint32_t>(data.size()));
        // The directory states the true length, while the next offset is rounded up: a table of 54
        // bytes takes 56.
        offset += static_cast<std::uint32_t>((data.size() + 3) & ~std::size_t{3});
    }
    // Same map and same order as the directory loop. The header's size is a multiple of 4, so
    // padding the whole output lands on the offsets given above.
    for (const auto& entry : tables) {
        out.Append(entry.second);
        out.PadTo4();
    }
    *bytes = std::move(out.data);
    return true;
}
