#include "stelvane_icons/src/pixel_icons.h"

#include <QHash>
#include <QSet>

namespace stelvane::icons {
namespace {

const QHash<QString, QString> &pixelSet() {
    static const QHash<QString, QString> set{
        {QStringLiteral("app-window"),
         QStringLiteral("M4 3h16v2H4zm0 16h16v2H4zM2 5h2v14H2zm18 0h2v14h-2zM4 7h16v2H4zm8-2h2v2h-2zm4 0h2v2h-2z")},
        {QStringLiteral("arrow-down"), QStringLiteral("M13 12h6v2h-2v2h-2v2h-2v2h-2v-2H9v-2H7v-2H5v-2h6V4h2z")},
        {QStringLiteral("arrow-left"),
         QStringLiteral("M20 11v2H4v-2zM8 13v2H6v-2zm2 2v2H8v-2zm2 2v2h-2v-2zm-4-6V9H6v2z M10 15V7H8v8zm2 2V5h-2v12z")},
        {QStringLiteral("arrow-up"), QStringLiteral("M11 12H5v-2h2V8h2V6h2V4h2v2h2v2h2v2h2v2h-6v8h-2z")},
        {QStringLiteral("check"),
         QStringLiteral("M4 12h2v2H4zm2 2h2v2H6zm2 2h2v2H8zm2 0h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2zm2-2h2v2h-2z")},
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

std::optional<QString> pixelDrawing(const QString &iconName) {
    const auto it = pixelSet().constFind(iconName);
    if (it == pixelSet().cend()) return std::nullopt;
    return *it;
}

bool mirrorsInRtl(const QString &iconName) {
    static const QSet<QString> names{
        QStringLiteral("arrow-left"),   QStringLiteral("arrow-right"),  QStringLiteral("chevron-left"),
        QStringLiteral("chevron-right"), QStringLiteral("reply"),       QStringLiteral("send"),
        QStringLiteral("undo-2"),       QStringLiteral("skip-forward"), QStringLiteral("log-out"),
        QStringLiteral("panel-left"),   QStringLiteral("external-link"), QStringLiteral("square-arrow-out-up-right")};
    return names.contains(iconName);
}

} // namespace stelvane::icons
