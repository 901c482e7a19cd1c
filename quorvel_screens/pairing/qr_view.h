#pragma once

// A QR code drawn on a white square with its quiet zone, clipped to a
// corner radius; and the part of the pairing screen where the user picks
// how the phone and the computer connect from then on.

#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace quorvel::pairing {

// The modules of a code for text at level M, smallest version; row by row.
struct QrModules {
    int side = 0;
    QVector<bool> dark;
    bool at(int x, int y) const { return dark[y * side + x]; }
};
std::optional<QrModules> qrModules(const QString &text);

class QrView : public QWidget {
    Q_OBJECT
public:
    QrView(QString label, QString text, double side, double radius, QWidget *parent = nullptr);
    const QString &text() const { return _text; }
    QSize sizeHint() const override;
    // Square corners under the bevelled retro chrome.
    void setSquareUnderBevel(bool on) {
        _squareUnderBevel = on;
        update();
    }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QString _text;
    double _side, _radius;
    bool _squareUnderBevel = false;
    std::optional<QrModules> _modules;
};

// Paints the code: white square, black modules without smoothing, four
// modules of quiet zone on every side.
void paintQr(class QPainter &p, const QrModules &code, double side);

// What leaving the pairing screen tells the phone: a pending pairing is
// cancelled, a result that was shown is reported as seen.
enum class PairingLeave { nothing, cancel, shown };
PairingLeave pairingLeave(const QString &phase);

// The row that heads each pairing step: an icon, or a spinner while busy,
// beside a title and a body.
class PairingLead : public QWidget {
    Q_OBJECT
public:
    PairingLead(QString icon, QString title, QString body, bool busy, QWidget *parent = nullptr);
    bool busy() const { return _busy; }

protected:
    bool event(QEvent *e) override;

private:
    void _restyle();
    bool _busy;
    QWidget *_mark = nullptr;
    QLabel *_title = nullptr;
    QLabel *_body = nullptr;
};

struct ConnectionMode {
    const char *id;
    const char *label;
    const char *description;
    const char *icon;
};
const QList<ConnectionMode> &connectionModes();

// "example.org" or "example.org:7787".
QString relayHost(const QString &address);
// The note under the section's title.
QString connectionNote(const QString &relayAddress);

class ConnectionChoice : public QWidget {
    Q_OBJECT
public:
    ConnectionChoice(QString mode, std::function<void(QString)> onMode, QString relayAddress,
                     QWidget *parent = nullptr);
    // The row of a mode, for tests.
    QWidget *row(const QString &id) const;
    bool enabled(const QString &id) const;
    bool chosen(const QString &id) const;

protected:
    bool event(QEvent *e) override;

private:
    void _restyle();
    QString _mode;
    std::function<void(QString)> _onMode;
    QString _relay;
    QLabel *_title = nullptr;
    QLabel *_note = nullptr;
    QList<QWidget *> _rows;
};

} // namespace quorvel::pairing
