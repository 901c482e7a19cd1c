#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <utility>

namespace quorvel {

// The relay part of links and names: "<link>@<relay host>".
class LinkRelay {
public:
    // At most 120 characters and the relay host pattern (lower case, optional port).
    static bool goodHost(const QString &host);
    // The link with "@" and the host appended when the host is good.
    static QString mark(const QString &link, const QString &host);
    // Takes a trailing "@host" off, when it stands after any "#" and the
    // lower-cased host is good; otherwise the whole text and none.
    static std::pair<QString, std::optional<QString>> split(const QString &text);
    // The link's relay host when it names one that is neither the host in
    // use nor one the test counts as here.
    static std::optional<QString> elsewhere(const QString &link, const std::function<bool(const QString &)> &counts,
                                            const QString &hostInUse);
    // The sentence shown for a circle or space link on another relay.
    static QString elsewhereWords(const QString &host, const QString &inUseWords, bool space);
};

} // namespace quorvel
