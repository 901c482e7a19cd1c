#pragma once

// A conversation dressed as a list plug-in shows it on the plug-in's own
// tab: its title, a big monospaced line (a sign-in code), the preview, a
// note with an underlined action, an icon action at the end, and a tap that
// runs the plug-in's main action. Always the card style.

#include <QPointer>
#include <QRectF>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QTimer;

namespace brisomar {
class IconTap;
class Tokens;
}
namespace quorvel::kit {
class Avatar;
}

namespace quorvel::conversation_list {

struct PluginRowProps {
    QString key;
    QString title;
    QString bigText; // empty: none
    QString preview;
    QString note;      // empty: none
    QString linkLabel; // the note line's action; empty: none
    QString iconName;  // the icon action's; empty: none
    QString iconLabel;
    QString mainLabel; // what a tap does; empty: the row's own tap
    bool unread = false;
    QString time;
    QStringList faces; // names for the avatar's letters
    QString faceAddress;
    // A brand face in place of the avatar; empty name: none.
    QString brandName;
    quint32 brandColour = 0;
    QString brandDomain;
    QString brandMark; // path data in a 24 x 24 box; empty: the name's letter
    bool selecting = false;
    bool selected = false;
    bool operator==(const PluginRowProps &) const = default;

    // "Codes, 123 456. Copy 123456"; while selecting "<title>, selected".
    QString spoken() const;
};

struct PluginRowHandlers {
    std::function<void()> tap;  // the main action when there is one and nothing is selected
    std::function<void()> menu; // long press and secondary tap
    std::function<void()> link;
    std::function<void()> icon;
};

class PluginRowView : public QWidget {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;

    explicit PluginRowView(QWidget *parent = nullptr);

    void present(PluginRowProps props, PluginRowHandlers handlers);
    const PluginRowProps &props() const { return _props; }
    brisomar::IconTap *iconAction() const;
    // Where the note line's action is drawn; empty without one.
    QRectF linkRect() const { return _link; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void changeEvent(QEvent *e) override;

private:
    struct Metrics {
        double rem = 16, pad = 12, face = 48, gap = 12;
        double titleH = 20, bigH = 0, previewLine = 18, noteH = 0;
        int lines = 2;
    };
    Metrics metrics() const;
    QFont fontOf(const brisomar::Tokens &t, const QString &size, const QString &weight, bool mono = false) const;
    void placeChildren();
    void paintTitle(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QRectF &box) const;
    double paintBody(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QRectF &box) const;
    void paintNote(QPainter &p, const brisomar::Tokens &t, const Metrics &m, const QRectF &line);
    QRectF textBox(const Metrics &m) const;
    void run(const std::function<void()> &f);

    PluginRowProps _props;
    PluginRowHandlers _on;
    QPointer<QWidget> _face;
    QString _faceShown; // what the face was made for
    QPointer<brisomar::IconTap> _icon;
    QString _iconShown;
    QRectF _link;
    QTimer *_longPress;
    bool _pressed = false;
    bool _menuFired = false;
};

} // namespace quorvel::conversation_list
