/*
 * Reads three CSS texts from Qt resources as UTF-8 and parses them into one sheet that the whole
 * process shares.
 */
#include "brisomar/src/tokens/token_assets.h"

#include "stelvane_base/dev_log.h"

#include <QFile>

namespace brisomar {
namespace {

// A file that cannot be opened is logged and yields empty text, so the other sheets still parse.
QString readAsset(const QString &path) {
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        stelvane::devLog(u"tokens", QStringLiteral("missing sheet %1").arg(path));
        return {};
    }
    return QString::fromUtf8(f.readAll());
}

} // namespace

TokenSheetPtr ShippedSheets::sheet() const {
    return std::make_shared<const TokenSheet>(TokenSheet::parseAll({tokens, ink, app}));
}

ShippedSheets loadShippedSheets() {
    return ShippedSheets{readAsset(QStringLiteral(":/packages/brisomar/assets/css/tokens.css")),
                         readAsset(QStringLiteral(":/assets/css/ink.css")),
                         readAsset(QStringLiteral(":/assets/css/app.css"))};
}

TokenSheetPtr shippedSheet() {
    // The static is filled on the first call, so the resources must be registered before then.
    static const TokenSheetPtr sheet = loadShippedSheets().sheet();
    return sheet;
}

} // namespace brisomar
