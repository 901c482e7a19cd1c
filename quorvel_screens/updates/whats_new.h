#pragma once

// The what's-new drawer: the release notes of the built-in history, each
// note with a small icon picked from its words.

#include "stelvane_icons/src/lucide_icon.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

namespace quorvel::updates {

struct ReleaseNotes {
    QString version; // "0.13.62"
    QString date;    // "2026-12-11"
    QStringList notes;
};

// The built-in release history, newest first.
const QList<ReleaseNotes> &changelog();

// The name of a note's icon; "sparkles" when no row matches.
QString noteIconName(const QString &note);
// The drawn icon for a note; sparkles for a name the icon set lacks.
stelvane::icons::LucideIcon noteIcon(const QString &note);
// Where a note's bold title ends (just past its colon), or 0 when it has none.
int noteTitleLength(const QString &note);

// One note's words: the title in semibold, the rest in the second ink.
class NoteWords : public QWidget {
    Q_OBJECT
public:
    NoteWords(QString note, QWidget *parent = nullptr);
    const QString &note() const { return _note; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return QSize(40, sizeHint().height()); }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    QString _note;
};

// The releases, one column of notes each; a version heading over each when
// there are several.
class WhatsNewList : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewList(QList<ReleaseNotes> releases, QWidget *parent = nullptr);
    const QList<ReleaseNotes> &releases() const { return _releases; }
    QString usagePage() const { return QStringLiteral("whats-new"); }
    // As high as its notes at its width and no higher: the rows' own
    // heights at some other width would make the drawer scroll.
    QSize minimumSizeHint() const override;

protected:
    bool event(QEvent *e) override;

private:
    void _restyle();
    QList<ReleaseNotes> _releases;
};

// Shows the drawer over the given releases, or the newest of the history;
// completes when it closes. The About pane calls it without releases.
QCoro::Task<void> showWhatsNew(QWidget *context, std::optional<QList<ReleaseNotes>> notes = std::nullopt);
// The drawer's page as showWhatsNew pushes it (for galleries).
QWidget *whatsNewDrawer(const QList<ReleaseNotes> &releases);

} // namespace quorvel::updates
