#pragma once

// The user's own CSS over the look: only custom properties under selectors
// that can match the app's root are read, then each is probed against the
// base sheet; what would leave a token unreadable or the words unreadable is
// left out with a note.

#include "brisomar/src/tokens/token_sheet.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

namespace brisomar {
class Tokens;
}

namespace quorvel {

class AppState;

struct CustomCssResult {
    QString css;
    QStringList notes;
    int kept = 0;
    bool operator==(const CustomCssResult &) const = default;
};

class CustomCss {
public:
    struct Entry {
        QString selector;
        QString name;
        QString value;
        bool operator==(const Entry &) const = default;
    };

    static constexpr int kMaxChars = 20000;
    static constexpr int kMaxEntries = 400;

    static bool on(const AppState &state);
    static QString text(const AppState &state);
    // The text when switched on, else "".
    static QString used(const AppState &state);
    static void save(AppState &state, const QString &text, bool on);

    // Checks a text against the sheet the app would use without it, on
    // every page given (root attributes, one map per page).
    static CustomCssResult check(const QString &text, const brisomar::TokenSheetPtr &sheet,
                                 const QList<brisomar::TokenAttrs> &pages);

    static QList<Entry> read(const QString &text, QStringList &notes);
    static QString write(const QList<Entry> &entries);
    static QString shortened(const QString &text);
};

// What the base sheet reads on each page, to tell what a set of entries
// would break.
class CssProbe {
public:
    CssProbe(brisomar::TokenSheetPtr sheet, QList<brisomar::TokenAttrs> pages);
    // Empty when the entries break nothing, else the reason.
    QString broken(const QList<CustomCss::Entry> &entries) const;
    // The same for accepted entries (which break nothing) and one more:
    // only what the new one's name can reach is read again.
    QString brokenWith(const QList<CustomCss::Entry> &accepted, const CustomCss::Entry &entry);
    // The contrast of the words on their paper; 0 when either is unreadable.
    static double contrast(const brisomar::Tokens &tokens);
    static bool reads(const brisomar::Tokens &tokens, const QString &name, int reader);

private:
    QString brokenOn(const brisomar::TokenSheetPtr &trial, const QSet<QString> *only) const;
    void addReads(const QString &name, const QString &value);

    brisomar::TokenSheetPtr _sheet;
    QList<brisomar::TokenAttrs> _pages;
    QList<QList<std::pair<QString, int>>> _readable;
    QList<bool> _inkReads;
    // For each name, the names whose values read it through var().
    QHash<QString, QSet<QString>> _readers;
    QSet<QString> _readAnywhere;
};

// The sheet with another's rules after its own: numbered after them, then
// sorted again by specificity and order unless told not to.
brisomar::TokenSheetPtr appendTokenRules(const brisomar::TokenSheet &sheet, const brisomar::TokenSheet &rules,
                                         bool sortAgain = true);

} // namespace quorvel
