/*
 * Declares the small enums that controls are configured with, the functions that turn a member
 * into text, a token name or a number, and two menu style records. The enums are scoped, so
 * members with the same name in different enums don't clash and the toString overloads are chosen
 * by type. Both records pair operator== with a qHash, which lets them serve as keys in Qt's hash
 * containers.
 */
#pragma once

#include <QString>

#include <optional>

namespace brisomar {

// The design system's small enumerations. Each text form is the type name,
// a point and the member ("BrisomarPillTone.accent").
enum class HapticKind { selection, light, medium, heavy, success, warning, error };
// A single member still gets its own type, so that toString and pressedScale can be called by
// type.
enum class PressScale { chip };
enum class BrisomarFieldSize { sm, md, lg };
enum class BrisomarInputType { text, search, password, email, number, tel, url };
enum class Brenik { search, clear };
enum class BrisomarPillTone { neutral, accent, success, warning, danger };
enum class BrisomarPillVariant { soft, solid, outline };
enum class BrisomarPillSize { sm };
enum class BrisomarSwitchSize { sm, md };
enum class BrisomarSegmentedSize { sm, md, lg };
enum class BrisomarProgressBarSize { sm, md };
enum class BrisomarProgressBarTone { accent, success, warning, danger };
enum class BrisomarColorPickerSize { md };
enum class BrisomarToastTone { neutral, info, success, warning, danger };
// curveToken has a token name for each of these; Spring below has only a text form.
enum class Ease { out, inOut, spring, exit };
enum class Spring { snappy };

QString toString(HapticKind v);
QString toString(PressScale v);
QString toString(BrisomarFieldSize v);
QString toString(BrisomarInputType v);
QString toString(Brenik v);
QString toString(BrisomarPillTone v);
QString toString(BrisomarPillVariant v);
QString toString(BrisomarPillSize v);
QString toString(BrisomarSwitchSize v);
QString toString(BrisomarSegmentedSize v);
QString toString(BrisomarProgressBarSize v);
QString toString(BrisomarProgressBarTone v);
QString toString(BrisomarColorPickerSize v);
QString toString(BrisomarToastTone v);
QString toString(Ease v);
QString toString(Spring v);

// What members select.
double pressedScale(PressScale v);                // 0.96
QString heightToken(BrisomarFieldSize v);         // brisomar-control-height-<size>
QString fontStep(BrisomarFieldSize v);            // xs, sm, md
double switchSide(BrisomarSwitchSize v);          // 16, 18
int toastMs(BrisomarToastTone v);                 // how long a toast stays
QString curveToken(Ease v);                       // brisomar-ease-...

// The menu's size record and its item style.
struct BrisomarMenuStyle {
    double minWidth = 0;
    double maxWidth = 0;
    // Unset and 0 are different values here, both for operator== and for qHash.
    std::optional<double> maxHeight;
    bool operator==(const BrisomarMenuStyle &) const = default;
};
// Must stay in step with operator==: styles that compare equal have to give the same hash for the
// same seed.
size_t qHash(const BrisomarMenuStyle &s, size_t seed = 0);

// Has no fields, so any two are equal; a field added here must enter both the comparison and the
// hash.
struct BrisomarMenuItemStyle {
    bool operator==(const BrisomarMenuItemStyle &) const { return true; }
};
// Returning the bare seed fits the equality above: all values are equal, so they must all hash
// alike.
inline size_t qHash(const BrisomarMenuItemStyle &, size_t seed = 0) { return seed; }

} // namespace brisomar
