#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// A client's folders on disk, named once at start-up and handed to whatever
// keeps files there. Each client of a process holds its own.
struct Places {
    // The kept-files root ("<admin>/kept"); empty: none named.
    QString keptRoot;
    // The admin data folder; empty: none named.
    QString adminRoot;

    // The kept folder of that kind: keptRoot/kind when the root is named,
    // else a folder of the client library under the user's local data folder.
    // Created when missing; none when no folder can be named or made.
    std::optional<QString> keptDir(const QString &kind) const;
};

} // namespace quorvel
