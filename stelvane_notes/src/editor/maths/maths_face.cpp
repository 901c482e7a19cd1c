/*
 * Fills a MathsFace with the measures formulas are set by, read through HarfBuzz from a font's
 * OpenType MATH table and turned into fractions of an em. The struct starts out with default
 * measures and the readers replace them where the face has an answer, so an empty file or a face
 * without the table still yields sizes, with hasTable false. mathsFace does this once for the
 * bundled font and also registers it with Qt to learn its family name.
 */
#include "stelvane_notes/src/editor/maths/maths_face.h"

#include <QFile>
#include <QFontDatabase>

#include <hb-ot.h>
#include <hb.h>

#include <memory>

namespace stelvane::notes::maths {

namespace {

// Owns the three HarfBuzz handles, made in member order because each is built from the one before.
// The blob points into the caller's bytes without copying them, so the QByteArray must outlive
// this object. Copying is off because two owners would destroy the same handles twice.
struct HbFont {
    hb_blob_t *blob;
    hb_face_t *face;
    hb_font_t *font;
    explicit HbFont(const QByteArray &data)
        : blob(hb_blob_create(data.constData(), unsigned(data.size()), HB_MEMORY_MODE_READONLY, nullptr, nullptr)),
          face(hb_face_create(blob, 0)), font(hb_font_create(face)) {}
    ~HbFont() {
        hb_font_destroy(font);
        hb_face_destroy(face);
        hb_blob_destroy(blob);
    }
    HbFont(const HbFont &) = delete;
    HbFont &operator=(const HbFont &) = delete;
};

void readSurd(const HbFont &hb, double em, MathsFace &f) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(hb.font, 0x221A, &glyph))
        return;
    hb_ot_math_glyph_variant_t variants[16];
    // Passed in as the room in the array and handed back as the number of variants written, so at
    // most 16 sizes are kept.
    unsigned count = 16;
    hb_ot_math_get_glyph_variants(hb.font, glyph, HB_DIRECTION_BTT, 0, &count, variants);
    if (count == 0)
        return;
    // The default sizes are dropped only once the face is known to have its own, so surd is not
    // left empty here.
    f.surd.clear();
    for (unsigned i = 0; i < count; ++i)
        f.surd.push_back({variants[i].advance / em, hb_font_get_glyph_h_advance(hb.font, variants[i].glyph) / em});
}

void readIntegral(const HbFont &hb, double em, MathsFace &f) {
    hb_codepoint_t glyph = 0;
    if (!hb_font_get_nominal_glyph(hb.font, 0x222B, &glyph))
        return;
    hb_ot_math_glyph_variant_t variants[4];
    unsigned count = 4;
    hb_ot_math_get_glyph_variants(hb.font, glyph, HB_DIRECTION_BTT, 0, &count, variants);
    // Text and display signs are replaced together: the first variant serves text, the second
    // display. With fewer than two, both defaults stay.
    if (count < 2)
        return;
    auto sign = [&](const hb_ot_math_glyph_variant_t &v) {
        // HarfBuzz measures ink from its top edge with a negative height, y pointing up. A top at
        // 800 and a height of -1100 put the bottom at -300, so the descent is 300 units before the
        // division by em.
        hb_glyph_extents_t ink{};
        hb_font_get_glyph_extents(hb.font, v.glyph, &ink);
        return MathsFace::Sign{v.advance / em,
                               hb_font_get_glyph_h_advance(hb.font, v.glyph) / em,
                               hb_ot_math_get_glyph_italics_correction(hb.font, v.glyph) / em,
                               ink.y_bearing / em,
                               -(ink.y_bearing + ink.height) / em,
                               v.glyph};
    };
    f.integral = sign(variants[0]);
    f.integralDisplay = sign(variants[1]);
}

// The vertical sizes and parts of the delimiters formulas grow.
void readDelimiters(const HbFont &hb, double em, MathsFace &f) {
    f.minConnectorOverlap = hb_ot_math_get_min_connector_overlap(hb.font, HB_DIRECTION_BTT) / em;
    static const char32_t kDelimiters[] = {U'(', U')', U'[', U']', U'{', U'}', U'|', U'/', U'\\', U'\u2016',
                                           U'\u2223', U'\u2225', U'\u27E8', U'\u27E9', U'\u2308', U'\u2309',
                                           U'\u230A', U'\u230B', U'\u2191', U'\u2193', U'\u2195', U'\u21D1',
                                           U'\u21D3', U'\u21D5', U'\u27E6', U'\u27E7'};
    for (const char32_t c : kDelimiters) {
        hb_codepoint_t glyph = 0;
        // A delimiter the face lacks gets no entry, so a lookup by code point has to allow for a
        // miss.
        if (!hb_font_get_nominal_glyph(hb.font, c, &glyph))
            continue;
        MathsFace::Stretchy st;
        hb_ot_math_glyph_variant_t variants[32];
        unsigned count = 32;
        hb_ot_math_get_glyph_variants(hb.font, glyph, HB_DIRECTION_BTT, 0, &count, variants);
        for (unsigned i = 0; i < count; ++i) {
            hb_glyph_extents_t ink{};
            hb_font_get_glyph_extents(hb.font, variants[i].glyph, &ink);
            st.sizes.push_back({variants[i].glyph, variants[i].advance / em,
                                hb_font_get_glyph_h_advance(hb.font, variants[i].glyph) / em, ink.y_bearing / em,
                                -(ink.y_bearing + ink.height) / em});
        }
        // The assembly lists the pieces from bottom to top, and that order is kept. The flag marks
        // a piece that may be repeated to reach a height; the connector lengths say how far
        // neighbours may overlap.
        hb_ot_math_glyph_part_t parts[16];
        unsigned partCount = 16;
        hb_position_t italic = 0;
        hb_ot_math_get_glyph_assembly(hb.font, glyph, HB_DIRECTION_BTT, 0, &partCount, parts, &italic);
        for (unsigned i = 0; i < partCount; ++i)
            st.parts.push_back({parts[i].glyph, parts[i].start_connector_length / em, parts[i].end_connector_length / em,
                                parts[i].full_advance / em, hb_font_get_glyph_h_advance(hb.font, parts[i].glyph) / em,
                                (parts[i].flags & HB_OT_MATH_GLYPH_PART_FLAG_EXTENDER) != 0});
        // A delimiter without a single size is left out, even if the face has parts for it.
        if (!st.sizes.empty())
            f.delimiters.insert(uint(c), std::move(st));
    }
}

} // namespace

MathsFace readMathsFace(const QByteArray &data) {
    MathsFace f;
    f.data = data;
    if (data.isEmpty())
        return f;
    // Reads straight from data, which the caller holds for the whole call.
    const HbFont hb(data);
    if (!hb_ot_math_has_data(hb.face))
        return f;
    f.hasTable = true;
    // A new HarfBuzz font is scaled to its units per em, so dividing by that number gives ems:
    // with 1000 units, an axis height of 250 becomes 0.25.
    const double em = hb_face_get_upem(hb.face);
    auto c = [&](hb_ot_math_constant_t k) { return hb_ot_math_get_constant(hb.font, k) / em; };
    f.axis = c(HB_OT_MATH_CONSTANT_AXIS_HEIGHT);
    f.fractionRule = c(HB_OT_MATH_CONSTANT_FRACTION_RULE_THICKNESS);
    f.superscript = c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP);
    f.superscriptCramped = c(HB_OT_MATH_CONSTANT_SUPERSCRIPT_SHIFT_UP_CRAMPED);
    f.subscript = c(HB_OT_MATH_CONSTANT_SUBSCRIPT_SHIFT_DOWN);
    f.numerator = c(HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_SHIFT_UP);
    f.numeratorDisplay = c(HB_OT_MATH_CONSTANT_FRACTION_NUMERATOR_DISPLAY_STYLE_SHIFT_UP);
    f.denominator = c(HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_SHIFT_DOWN);
    f.denominatorDisplay = c(HB_OT_MATH_CONSTANT_FRACTION_DENOMINATOR_DISPLAY_STYLE_SHIFT_DOWN);
    f.radicalGap = c(HB_OT_MATH_CONSTANT_RADICAL_VERTICAL_GAP);
    f.radicalDisplayGap = c(HB_OT_MATH_CONSTANT_RADICAL_DISPLAY_STYLE_VERTICAL_GAP);
    f.radicalRule = c(HB_OT_MATH_CONSTANT_RADICAL_RULE_THICKNESS);
    f.radicalAscender = c(HB_OT_MATH_CONSTANT_RADICAL_EXTRA_ASCENDER);
    f.radicalKernBefore = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_BEFORE_DEGREE);
    f.radicalKernAfter = c(HB_OT_MATH_CONSTANT_RADICAL_KERN_AFTER_DEGREE);
    // This constant is a percentage, not a length, so it is divided by 100 and not by em: 60
    // becomes 0.6.
    f.radicalRaise = hb_ot_math_get_constant(hb.font, HB_OT_MATH_CONSTANT_RADICAL_DEGREE_BOTTOM_RAISE_PERCENT) / 100.0;
    readSurd(hb, em, f);
    readIntegral(hb, em, f);
    readDelimiters(hb, em, f);
    return f;
}

const MathsFace &mathsFace() {
    // Runs on the first call, which must come after the QGuiApplication exists because Qt's font
    // database needs it. If the resource can't be opened, data is empty, the measures keep their
    // defaults and family stays empty.
    static const MathsFace face = [] {
        QFile file(QStringLiteral(":/stelvane_notes/fonts/latinmodern-math.otf"));
        const QByteArray data = file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
        MathsFace f = readMathsFace(data);
        const int id = data.isEmpty() ? -1 : QFontDatabase::addApplicationFontFromData(data);
        const QStringList families = id < 0 ? QStringList() : QFontDatabase::applicationFontFamilies(id);
        if (!families.isEmpty())
            f.family = families.front();
        return f;
    }();
    return face;
}

} // namespace stelvane::notes::maths
