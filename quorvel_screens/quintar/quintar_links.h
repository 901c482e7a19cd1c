#pragma once

// Links into the block explorer for a wallet's Quintar: the settings section
// the wallet and token screens place under a wallet.

#include "quorvel_messaging/quintar/quintar_chain.h"

#include <QString>

#include <functional>
#include <optional>

class QColor;
class QWidget;

namespace brisomar {
class Tokens;
}

namespace quorvel::quintar {

namespace quintar_links {
// A hex text as shown: the first 6 characters, "…" and the last 4; texts
// under 15 characters as they are.
QString shortHex(const QString &hex);
// The Quintar gold of the look in use: 0xFFFFD978 dark, else 0xFFD69A1E.
QColor gold(const brisomar::Tokens &tokens);
// What ends a row that opens a web page: the text when there is one (keyed),
// a gap, then the external-link mark, both in the row's value ink.
QWidget *linkEnd(const QString &text, const QString &key, int gap = 6);
} // namespace quintar_links

struct QuintarChainLinks {
    QuintarChain chain;
    std::optional<QString> address; // the wallet whose Quintar is shown
    std::optional<QString> tx;      // a transaction hash
    std::optional<QString> held;    // the amount held, as shown
    // Opens a page in the browser.
    std::function<void(const QString &url)> open;

    // The section ("quintar-links"): each row only under its condition.
    QWidget *build() const;
};

} // namespace quorvel::quintar
