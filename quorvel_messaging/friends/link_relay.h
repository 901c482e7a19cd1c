#pragma once

#include <QString>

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
};

} // namespace quorvel
