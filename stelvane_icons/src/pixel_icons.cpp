/*
 * Looks up icons by name in two fixed tables: one gives the pixel drawing as SVG path text, the
 * other tells whether the icon is flipped in right-to-left text. Each table is built on the first
 * call that needs it and only read afterwards. They are independent: "send" is flipped but has no
 * drawing here, and "check" has a drawing but is not flipped. A new icon that points sideways may
 * therefore need an entry in both.
 */
#include "stelvane_icons/src/pixel_icons.h"

#include <QHash>
#include <QSet>

namespace stelvane::icons {
namespace {

// Being local to the function, the table exists before its first use, whichever file asks first.
// Callers get a reference to the one shared table. Should a name be listed twice, the later entry
// would win.
const QHash<QString, QString> &pixelSet() {
    // In "plus", "M11 4h2v16h-2z" is a bar 2 wide and 16 high with its corner at (11, 4). After a
    // z, a small m counts from the start of the piece just closed: in "check" the first square
    // starts at (4, 12), so "m2 2" puts the next at (6, 14). Pieces may overlap and run round in
    // opposite directions, as in "arrow-left", so filling the raw text can leave holes where they
    // cross.
    static const QHash<QString, QString> set{
        {QStringLiteral("activity"),
         QStringLiteral("M8 4h2v4h-2zM6 8h2v4h-2zM10 8h2v6h-2zM0 10h4v2h-4zM18 10h6v2h-6zM4 12h2v2h-2zM18 12h2v2h-2zM12 14h2v4h-2zM16 14h2v4h-2zM14 18h2v2h-2z")},
        {QStringLiteral("alarm-clock"),
         QStringLiteral("M2 2h4v2h-4zM18 2h4v2h-4zM2 4h2v2h-2zM8 4h8v2h-8zM20 4h2v2h-2zM6 6h2v2h-2zM16 6h2v2h-2zM4 8h2v8h-2zM12 8h2v4h-2zM18 8h2v8h-2zM12 12h4v2h-4zM6 16h2v2h-2zM16 16h2v2h-2zM8 18h8v2h-8zM6 20h2v2h-2zM16 20h2v2h-2z")},
        {QStringLiteral("anchor"),
         QStringLiteral("M10 0h4v2h-4zM8 2h2v2h-2zM14 2h2v2h-2zM10 4h4v2h-4zM6 6h12v2h-12zM10 8h4v12h-4zM2 12h2v2h-2zM20 12h2v4h-2zM2 14h4v2h-4zM18 14h2v1h-2zM18 15h2v3h-2zM4 16h2v2h-2zM6 18h2v2h-2zM16 18h2v2h-2zM8 20h8v2h-8z")},
        {QStringLiteral("app-window"),
         QStringLiteral("M4 3h16v2H4zm0 16h16v2H4zM2 5h2v14H2zm18 0h2v14h-2zM4 7h16v2H4zm8-2h2v2h-2zm4 0h2v2h-2z")},
        {QStringLiteral("archive"),
         QStringLiteral("M2 3h20v2h-20zM2 5h2v2h-2zM20 5h2v4h-2zM2 7h18v1h-18zM2 8h18v1h-18zM4 9h2v10h-2zM18 9h2v12h-2zM9 11h6v2h-6zM4 19h14v1h-14zM4 20h14v1h-14z")},
        {QStringLiteral("archive-restore"),
         QStringLiteral("M2 3h20v2h-20zM2 5h2v2h-2zM20 5h2v4h-2zM2 7h6v2h-6zM16 7h4v1h-4zM11 8h2v1h-2zM16 8h4v1h-4zM4 9h2v10h-2zM10 9h4v1h-4zM18 9h2v12h-2zM9 10h6v1h-6zM8 11h8v1h-8zM11 12h2v5h-2zM4 19h14v1h-14zM4 20h14v1h-14z")},
        {QStringLiteral("arrow-down"), QStringLiteral("M13 12h6v2h-2v2h-2v2h-2v2h-2v-2H9v-2H7v-2H5v-2h6V4h2z")},
        {QStringLiteral("arrow-down-to-line"),
         QStringLiteral("M11 2h2v8h-2zM5 10h14v2h-14zM7 12h10v2h-10zM9 14h6v2h-6zM11 16h2v2h-2zM4 19h16v2h-16z")},
        {QStringLiteral("arrow-left"),
         QStringLiteral("M20 11v2H4v-2zM8 13v2H6v-2zm2 2v2H8v-2zm2 2v2h-2v-2zm-4-6V9H6v2z M10 15V7H8v8zm2 2V5h-2v12z")},
        {QStringLiteral("arrow-right"),
         QStringLiteral("M12 5h2v2h-2zM12 7h4v2h-4zM12 9h6v2h-6zM4 11h16v2h-16zM12 13h6v2h-6zM12 15h4v2h-4zM12 17h2v2h-2z")},
        {QStringLiteral("arrow-up"), QStringLiteral("M11 12H5v-2h2V8h2V6h2V4h2v2h2v2h2v2h2v2h-6v8h-2z")},
        {QStringLiteral("arrow-up-to-line"),
         QStringLiteral("M4 3h16v2h-16zM11 6h2v2h-2zM9 8h6v2h-6zM7 10h10v2h-10zM5 12h14v2h-14zM11 14h2v8h-2z")},
        {QStringLiteral("check"),
         QStringLiteral("M4 12h2v2H4zm2 2h2v2H6zm2 2h2v2H8zm2 0h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2z")},
        {QStringLiteral("check-check"),
         QStringLiteral("M1 12h2v2H1zm2 2h2v2H3zm2 2h4v2H5zm4-2h2v2H9zm2-2h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2z"
                        "M21 12h2v2h-2zm-2 2h2v2h-2zm-2 2h2v2h-2zm-2 2h2v2h-2zm-2-2h2v2h-2z")},
        {QStringLiteral("chevron-down"), QStringLiteral("M6 9h2v2H6zm2 2h2v2H8zm2 2h4v2h-4zm4-2h2v2h-2zm2-2h2v2h-2z")},
        {QStringLiteral("chevron-left"), QStringLiteral("M15 6h-2v2h2zm-2 2h-2v2h2zm-2 2H9v4h2zm2 4h-2v2h2zm2 2h-2v2h2z")},
        {QStringLiteral("chevron-right"), QStringLiteral("M9 6h2v2H9zm2 2h2v2h-2zm2 2h2v4h-2zm-2 4h2v2h-2zm-2 2h2v2H9z")},
        {QStringLiteral("chevron-up"), QStringLiteral("M6 15h2v-2H6zm2-2h2v-2H8zm2-2h4V9h-4zm4 2h2v-2h-2zm2 2h2v-2h-2z")},
        {QStringLiteral("plus"), QStringLiteral("M11 4h2v16h-2zM4 11h16v2H4z")},
        {QStringLiteral("x"),
         QStringLiteral("M5 5h2v2H5zm2 2h2v2H7zm2 2h2v2H9zm2 2h2v2h-2zm2 2h2v2h-2zm2 2h2v2h-2zm2 2h2v2h-2zM17 5h2v2h-2zm-2 2h2v2h-2zm-2 2h2v2h-2zm-4 4h2v2H9zm-2 2h2v2H7zm-2 2h2v2H5z")},
    };
    return set;
}

} // namespace

// Names must match exactly, case included. No value means there is no pixel drawing under that
// name.
std::optional<QString> pixelDrawing(const QString &iconName) {
    const auto it = pixelSet().constFind(iconName);
    if (it == pixelSet().cend()) return std::nullopt;
    // Returned by value, but the text shares the table's storage until someone changes it, so a
    // lookup copies no characters.
    return *it;
}

// A name that is not listed gives false, whether or not such an icon exists.
bool mirrorsInRtl(const QString &iconName) {
    // Sideways arrows and chevrons are listed, while "arrow-up" and "chevron-down" are not, as
    // they point the same way in both directions of text.
    static const QSet<QString> names{
        QStringLiteral("arrow-left"),   QStringLiteral("arrow-right"),  QStringLiteral("chevron-left"),
        QStringLiteral("chevron-right"), QStringLiteral("reply"),       QStringLiteral("send"),
        QStringLiteral("undo-2"),       QStringLiteral("skip-forward"), QStringLiteral("log-out"),
        QStringLiteral("panel-left"),   QStringLiteral("external-link"), QStringLiteral("square-arrow-out-up-right"),
        QStringLiteral("wallet-arrow-up-right"), QStringLiteral("wallet-arrow-down-left")};
    return names.contains(iconName);
}

} // namespace stelvane::icons
