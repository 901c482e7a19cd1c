#pragma once

// A drawer over the root navigator: a card rising from the bottom with a
// face, a title, a note and a scrolling body, on a scrim. Escape, a tap on
// the scrim and the close button take it away.

#include "stelvane_icons/src/lucide_icon.h"

#include <QWidget>

#include <optional>

class QLabel;
class QScrollArea;

namespace brisomar {
class IconTap;
}

namespace quorvel::updates {

class NoticeDrawer : public QWidget {
    Q_OBJECT
public:
    NoticeDrawer(QString title, QString note, std::optional<stelvane::icons::LucideIcon> face, QWidget *body,
                 QWidget *parent = nullptr);
    QWidget *card() const { return _card; }
    QWidget *body() const { return _body; }
    brisomar::IconTap *closeButton() const { return _close; }
    QString usagePage() const { return _usage; }
    void setUsagePage(QString name) { _usage = std::move(name); }
    // Pops the drawer's route.
    void close();

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void _place();
    void _restyle();
    QWidget *_card = nullptr;
    QWidget *_body = nullptr;
    QLabel *_title = nullptr;
    QLabel *_note = nullptr;
    QWidget *_face = nullptr;
    QScrollArea *_scroll = nullptr;
    brisomar::IconTap *_close = nullptr;
    QString _usage;
};

} // namespace quorvel::updates
