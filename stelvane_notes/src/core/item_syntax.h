#pragma once

#include <QRegularExpression>
#include <QString>

#include <optional>

namespace stelvane::notes::item_syntax {

// The lead of a list item: its box (task or choice) and where its text starts.
struct ListLead {
    std::optional<bool> ticked;  // none without a task box
    int boxStart = -1;
    int textStart = 0;
};
struct TaskBox {
    int at;
    bool ticked;
};
struct AnchorSpan {
    int from;
    QString name;
    int to;
};

std::optional<ListLead> listLead(const QString &line);
std::optional<TaskBox> taskBox(const QString &line);
std::optional<AnchorSpan> anchorSpan(const QString &line);
QString withoutAnchor(const QString &line);
QString withoutBookmark(const QString &text);
// The words of a line once quote marks, list lead, bookmarks and anchor go.
QString lineWords(const QString &line);
// Trims white space and line terminators at both ends, as script trim does.
QString jsTrim(const QString &text);
// White space as a script pattern's \s reads it: the Unicode spaces, the
// line terminators and U+FEFF, but not U+0085.
bool isScriptSpace(QChar c);
// A script pattern whose \s, \S and \d keep their script meaning (the
// engine's own \s is ASCII only and its \d wider).
QRegularExpression scriptPattern(QString pattern, QRegularExpression::PatternOptions options = {});

} // namespace stelvane::notes::item_syntax
