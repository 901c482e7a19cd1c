#pragma once

#include <QString>

#include <optional>

namespace quorvel {

// Process-wide folders, set once at start-up before anything reads them.
class Places {
public:
    // The kept-files root ("<admin>/kept"); empty until set.
    static QString keptRoot();
    static void setKeptRoot(const QString &path);
    // The admin data folder; empty until set.
    static QString adminRoot();
    static void setAdminRoot(const QString &path);

    // The kept folder of that kind: keptRoot/kind when the root is set, else
    // a folder of the client library under the user's data folder. Created
    // when missing; none when no folder can be named or made.
    static std::optional<QString> keptDir(const QString &kind);
};

} // namespace quorvel
