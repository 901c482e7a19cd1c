/*
 * Builds a settings section whose rows open block-explorer pages. build() asks the chain for page
 * addresses and passes them to a local lambda, which makes a row whose press hands its address to
 * the `open` callback. Rows appear according to the wallet, transaction, amount and contracts that
 * are set. Hex texts are shortened first and wrapped in direction marks afterwards, since the
 * marks would otherwise count as characters.
 */
#include "quorvel_screens/quintar/quintar_links.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "stelvane_icons/src/icon_data.h"

#include <QColor>
#include <QHBoxLayout>
#include <QLabel>

namespace quorvel::quintar {

namespace lucide = stelvane::icons::lucide;

namespace quintar_links {
QString shortHex(const QString &hex) {
    // A 42-character address comes out as 6 + 1 + 4 = 11 characters. The shortest text that is
    // cut, at 15, still gets four shorter.
    if (hex.size() < 15)
        return hex;
    return hex.left(6) + QChar(0x2026) + hex.right(4);
}

QColor gold(const brisomar::Tokens &tokens) {
    // The theme is read from the root tokens, so a nested override in the tokens passed in is not
    // consulted. Whatever is not exactly "dark" takes the light gold.
    const bool dark = tokens.rootTokens()->attrs().value(QStringLiteral("theme")) == QLatin1String("dark");
    return dark ? QColor(0xFF, 0xD9, 0x78) : QColor(0xD6, 0x9A, 0x1E);
}

QWidget *linkEnd(const QString &text, const QString &key, int gap) {
    auto *box = new QWidget;
    auto *row = new QHBoxLayout(box);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(gap);
    if (!text.isEmpty()) {
        auto *label = new QLabel(text);
        // Plain text stops QLabel from guessing at markup in the amount.
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(key);
        row->addWidget(label);
    }
    row->addWidget(new brisomar::AppIcon(lucide::externalLink, 16));
    // Clicks on the text or the mark fall through to the row beneath, which handles the press.
    box->setAttribute(Qt::WA_TransparentForMouseEvents);
    return box;
}
} // namespace quintar_links

namespace {

QString words(const char *text) { return brisomar::words::t(QString::fromUtf8(text)); }

// Addresses and hashes read left to right in any layout, with a non-joiner
// after the "0" so the face does not draw "0x" as a times sign.
QString leftToRight(QString text) {
    // The result is for display: with the invisible marks inside, it no longer equals the address.
    if (text.startsWith(QLatin1String("0x")))
        text.insert(1, QChar(0x200C));
    // U+2066 opens a left-to-right isolate and U+2069 closes it, so the surrounding text keeps its
    // own direction.
    return QChar(0x2066) + text + QChar(0x2069);
}


// How a link row's start and subtitle look beyond its icon.
struct LinkLook {
    bool hex = false;  // the subtitle is a shortened address or hash
    bool gold = false; // the icon in the Quintar gold
};

} // namespace

QWidget *QuintarChainLinks::build() const {
    QList<QWidget *> rows;
    auto add = [&](const char *key, const stelvane::icons::LucideIcon &icon, const char *title, const QString &subtitle,
                   const QString &url, LinkLook look, const QString &endText = {}, const QString &endKey = {}) {
        // Copying the member lets the press handler own its callback instead of pointing back at
        // this struct. An empty callback makes the press do nothing.
        auto go = open;
        auto *row = new kit::SettingRow(kit::SettingRowFields::titled(words(title)).with([&](kit::SettingRowFields &r) {
            r.icon = icon;
            r.subtitle = subtitle;
            r.subtitleMono = look.hex;
            if (look.gold)
                r.iconInk = [](const brisomar::Tokens &t) { return quintar_links::gold(t); };
            r.valueWidget = quintar_links::linkEnd(endText, endKey);
            r.onPress = [go, url] {
                if (go)
                    go(url);
            };
        }));
        row->setObjectName(QString::fromLatin1(key));
        // The row ends with the link mark, not a chevron.
        for (auto *chevron : row->findChildren<kit::SettingsIcon *>())
            chevron->hide();
        rows << row;
    };
    // A value here implies that `address` is set, so the held row can dereference it unchecked.
    // Without one, both the held row and the wallet row are left out.
    const std::optional<QString> holdings = address ? chain.holdingsPage(*address) : std::nullopt;
    if (held && holdings)
        add("quintar-link-held", lucide::sparkles, "Quintar", leftToRight(quintar_links::shortHex(*address)), *holdings,
            {.hex = true, .gold = true}, *held, QStringLiteral("quintar-link-held-n"));
    if (tx)
        add("quintar-link-tx", lucide::receipt, "View this transaction", leftToRight(quintar_links::shortHex(*tx)),
            chain.txPage(*tx), {.hex = true});
    if (holdings)
        add("quintar-link-mine", lucide::wallet, "Your Quintar transactions",
            words("Every Quintar transfer to and from your Stelvane wallet."), *holdings, {});
    // Dereferencing chain.token relies on tokenPage() giving a page only when the token is set.
    if (const std::optional<QString> tokenPage = chain.tokenPage())
        add("quintar-link-token", lucide::sparkles, "Quintar token contract",
            leftToRight(quintar_links::shortHex(*chain.token)), *tokenPage, {.hex = true});
    if (chain.bridge)
        add("quintar-link-bridge", lucide::landmark, "Quintar bridge contract",
            words("Mints Quintar against the vouchers Stelvane signs when you withdraw."),
            chain.addressPage(*chain.bridge), {});
    // The phrase is looked up with its placeholder still in it, so the lookup text is the same for
    // all networks.
    const QString title = words("Quintar on {network}").replace(QStringLiteral("{network}"), chain.network);
    const QString note = words("Each opens {explorer} in your browser.").replace(QStringLiteral("{explorer}"), chain.explorerName);
    auto *section = new kit::PaneSection(title, rows, note);
    section->setObjectName(QStringLiteral("quintar-links"));
    return section;
}

} // namespace quorvel::quintar
