#pragma once

// The posting tab's cards: who may post in a space, and the HTML that puts
// its chat on a website.

#include <QPointer>
#include <QString>
#include <QWidget>

namespace stelvane::admin {

class PaneSurface;
class SpaceRoom;

// Reads the choice from the room's roster each time the room changes.
class WhoPostsCard : public QWidget {
    Q_OBJECT
public:
    explicit WhoPostsCard(SpaceRoom *room, QWidget *parent = nullptr);

private:
    void choose(const QString &value);
    QPointer<SpaceRoom> _room;
    PaneSurface *_body;
};

// "On your website": the link and the snippet, with its mode and theme.
class EmbedCard : public QWidget {
    Q_OBJECT
public:
    explicit EmbedCard(QString link, QWidget *parent = nullptr);
    QString snippet() const;

private:
    QString _link;
    QString _mode = QStringLiteral("chat");
    QString _theme = QStringLiteral("auto");
    PaneSurface *_body;
};

// A full-width monospace box of a text, kept left to right.
QWidget *monoBox(const QString &text, const QString &key);
// Puts the text on the clipboard and toasts said ("Link copied"), as given.
void copyWithToast(QWidget *context, const QString &text, const QString &said);

} // namespace stelvane::admin
