#pragma once

#include <QString>

namespace stelvane::icons {

// An icon: its kebab-case name and two SVG paths on a 256-unit grid, the
// faint duotone wash (may be empty) and the solid main shape.
struct LucideIcon {
    const char16_t *name;
    const char16_t *wash;
    const char16_t *main;

    QString nameText() const { return QString::fromUtf16(name); }
    QString washText() const { return QString::fromUtf16(wash); }
    QString mainText() const { return QString::fromUtf16(main); }
    bool operator==(const LucideIcon &o) const { return name == o.name && wash == o.wash && main == o.main; }
};

} // namespace stelvane::icons
