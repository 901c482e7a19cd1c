/*
 * Maps the members of the design system's enums to text, token names and numbers. The toString
 * overloads are plain switches with one literal per member and no default, so a compiler that
 * warns about unhandled enumerators can point at the switch a new member was left out of. The
 * functions after them choose what a member selects: a token name, a font step, a length or a
 * duration. heightToken and curveToken return names only and look nothing up. No function keeps
 * state, so calls may come in any order.
 */
#include "brisomar/src/tokens/states.h"

#include <QHashFunctions>

namespace brisomar {

// The text is a literal, not derived from the enumerator, so renaming a member leaves its text as
// it was until the case is edited too. HapticKind::light gives "HapticKind.light".
QString toString(HapticKind v) {
    switch (v) {
    case HapticKind::selection: return QStringLiteral("HapticKind.selection");
    case HapticKind::light: return QStringLiteral("HapticKind.light");
    case HapticKind::medium: return QStringLiteral("HapticKind.medium");
    case HapticKind::heavy: return QStringLiteral("HapticKind.heavy");
    case HapticKind::success: return QStringLiteral("HapticKind.success");
    case HapticKind::warning: return QStringLiteral("HapticKind.warning");
    case HapticKind::error: return QStringLiteral("HapticKind.error");
    }
    // Reached only by a value that is no member, such as one cast from an int. The result is a
    // null QString, which also counts as empty.
    return {};
}

QString toString(PressScale v) {
    switch (v) {
    case PressScale::chip: return QStringLiteral("PressScale.chip");
    }
    return {};
}

// Member names such as sm and md recur in several enums, so the type name in front keeps the texts
// apart: BrisomarFieldSize::sm and BrisomarPillSize::sm never give the same string.
QString toString(BrisomarFieldSize v) {
    switch (v) {
    case BrisomarFieldSize::sm: return QStringLiteral("BrisomarFieldSize.sm");
    case BrisomarFieldSize::md: return QStringLiteral("BrisomarFieldSize.md");
    case BrisomarFieldSize::lg: return QStringLiteral("BrisomarFieldSize.lg");
    }
    return {};
}

QString toString(BrisomarInputType v) {
    switch (v) {
    case BrisomarInputType::text: return QStringLiteral("BrisomarInputType.text");
    case BrisomarInputType::search: return QStringLiteral("BrisomarInputType.search");
    case BrisomarInputType::password: return QStringLiteral("BrisomarInputType.password");
    case BrisomarInputType::email: return QStringLiteral("BrisomarInputType.email");
    case BrisomarInputType::number: return QStringLiteral("BrisomarInputType.number");
    case BrisomarInputType::tel: return QStringLiteral("BrisomarInputType.tel");
    case BrisomarInputType::url: return QStringLiteral("BrisomarInputType.url");
    }
    return {};
}

// The text starts with an underscore that the C++ type name lacks: Brenik::clear gives
// "_Brenik.clear". Text built from the type name would not match it.
QString toString(Brenik v) {
    switch (v) {
    case Brenik::search: return QStringLiteral("_Brenik.search");
    case Brenik::clear: return QStringLiteral("_Brenik.clear");
    }
    return {};
}

QString toString(BrisomarPillTone v) {
    switch (v) {
    case BrisomarPillTone::neutral: return QStringLiteral("BrisomarPillTone.neutral");
    case BrisomarPillTone::accent: return QStringLiteral("BrisomarPillTone.accent");
    case BrisomarPillTone::success: return QStringLiteral("BrisomarPillTone.success");
    case BrisomarPillTone::warning: return QStringLiteral("BrisomarPillTone.warning");
    case BrisomarPillTone::danger: return QStringLiteral("BrisomarPillTone.danger");
    }
    return {};
}

QString toString(BrisomarPillVariant v) {
    switch (v) {
    case BrisomarPillVariant::soft: return QStringLiteral("BrisomarPillVariant.soft");
    case BrisomarPillVariant::solid: return QStringLiteral("BrisomarPillVariant.solid");
    case BrisomarPillVariant::outline: return QStringLiteral("BrisomarPillVariant.outline");
    }
    return {};
}

QString toString(BrisomarPillSize v) {
    switch (v) {
    case BrisomarPillSize::sm: return QStringLiteral("BrisomarPillSize.sm");
    }
    return {};
}

QString toString(BrisomarSwitchSize v) {
    switch (v) {
    case BrisomarSwitchSize::sm: return QStringLiteral("BrisomarSwitchSize.sm");
    case BrisomarSwitchSize::md: return QStringLiteral("BrisomarSwitchSize.md");
    }
    return {};
}

QString toString(BrisomarSegmentedSize v) {
    switch (v) {
    case BrisomarSegmentedSize::sm: return QStringLiteral("BrisomarSegmentedSize.sm");
    case BrisomarSegmentedSize::md: return QStringLiteral("BrisomarSegmentedSize.md");
    case BrisomarSegmentedSize::lg: return QStringLiteral("BrisomarSegmentedSize.lg");
    }
    return {};
}

QString toString(BrisomarProgressBarSize v) {
    switch (v) {
    case BrisomarProgressBarSize::sm: return QStringLiteral("BrisomarProgressBarSize.sm");
    case BrisomarProgressBarSize::md: return QStringLiteral("BrisomarProgressBarSize.md");
    }
    return {};
}

// The tones here don't share positions with the other tone enums: accent is 0 in this one and 1 in
// BrisomarPillTone. Convert between them member by member, never by casting the number.
QString toString(BrisomarProgressBarTone v) {
    switch (v) {
    case BrisomarProgressBarTone::accent: return QStringLiteral("BrisomarProgressBarTone.accent");
    case BrisomarProgressBarTone::success: return QStringLiteral("BrisomarProgressBarTone.success");
    case BrisomarProgressBarTone::warning: return QStringLiteral("BrisomarProgressBarTone.warning");
    case BrisomarProgressBarTone::danger: return QStringLiteral("BrisomarProgressBarTone.danger");
    }
    return {};
}

QString toString(BrisomarColorPickerSize v) {
    switch (v) {
    case BrisomarColorPickerSize::md: return QStringLiteral("BrisomarColorPickerSize.md");
    }
    return {};
}

// The info tone occurs in this enum alone, at position 1, so a toast tone has no direct
// counterpart in the pill or progress bar tones.
QString toString(BrisomarToastTone v) {
    switch (v) {
    case BrisomarToastTone::neutral: return QStringLiteral("BrisomarToastTone.neutral");
    case BrisomarToastTone::info: return QStringLiteral("BrisomarToastTone.info");
    case BrisomarToastTone::success: return QStringLiteral("BrisomarToastTone.success");
    case BrisomarToastTone::warning: return QStringLiteral("BrisomarToastTone.warning");
    case BrisomarToastTone::danger: return QStringLiteral("BrisomarToastTone.danger");
    }
    return {};
}

// The member spelling is kept here, while curveToken uses hyphens: Ease::inOut reads "Ease.inOut"
// here and "brisomar-ease-in-out" there, so one can't be made from the other by swapping the
// prefix.
QString toString(Ease v) {
    switch (v) {
    case Ease::out: return QStringLiteral("Ease.out");
    case Ease::inOut: return QStringLiteral("Ease.inOut");
    case Ease::spring: return QStringLiteral("Ease.spring");
    case Ease::exit: return QStringLiteral("Ease.exit");
    }
    return {};
}

QString toString(Spring v) {
    switch (v) {
    case Spring::snappy: return QStringLiteral("Spring.snappy");
    }
    return {};
}

// The argument is ignored, so a member added to PressScale gets 0.96 as well until this looks at
// it. Something 100 wide is 96 wide at this scale.
double pressedScale(PressScale) { return 0.96; }

// The name comes without the two leading hyphens of a CSS custom property. A value outside the
// enum gives a null string, so no token name at all.
QString heightToken(BrisomarFieldSize v) {
    switch (v) {
    case BrisomarFieldSize::sm: return QStringLiteral("brisomar-control-height-sm");
    case BrisomarFieldSize::md: return QStringLiteral("brisomar-control-height-md");
    case BrisomarFieldSize::lg: return QStringLiteral("brisomar-control-height-lg");
    }
    return {};
}

// The step is one below the size's own name: sm gives xs, md gives sm and lg gives md. The size
// suffix used in heightToken therefore can't serve as the font step.
QString fontStep(BrisomarFieldSize v) {
    switch (v) {
    case BrisomarFieldSize::sm: return QStringLiteral("xs");
    case BrisomarFieldSize::md: return QStringLiteral("sm");
    case BrisomarFieldSize::lg: return QStringLiteral("md");
    }
    return {};
}

// Tests for sm only, so everything else, a size added later included, gets 18.
double switchSide(BrisomarSwitchSize v) { return v == BrisomarSwitchSize::sm ? 16 : 18; }

// Durations in milliseconds: success goes after 3.5 seconds, danger stays for 7, and neutral, info
// and warning share 4.5. Because of the default, a new tone silently gets 4500 instead of a
// compiler warning.
int toastMs(BrisomarToastTone v) {
    switch (v) {
    case BrisomarToastTone::success: return 3500;
    case BrisomarToastTone::danger: return 7000;
    default: return 4500;
    }
}

QString curveToken(Ease v) {
    switch (v) {
    case Ease::out: return QStringLiteral("brisomar-ease-out");
    case Ease::inOut: return QStringLiteral("brisomar-ease-in-out");
    case Ease::spring: return QStringLiteral("brisomar-ease-spring");
    case Ease::exit: return QStringLiteral("brisomar-ease-exit");
    }
    return {};
}

// Takes in the same three fields that operator== compares, so equal styles hash alike. Whether
// maxHeight is set is hashed apart from its value: without that, an absent height and a height of
// 0 would both contribute just 0 and collide.
size_t qHash(const BrisomarMenuStyle &s, size_t seed) {
    return qHashMulti(seed, s.minWidth, s.maxWidth, s.maxHeight.has_value(), s.maxHeight.value_or(0));
}

} // namespace brisomar
