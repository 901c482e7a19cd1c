#pragma once

// Over a running call, for four seconds after a sound is played: who played
// which sound. Takes no room while nothing was played.

#include "quorvel_screens/kit/restyle.h"

#include <QPointer>
#include <QWidget>

#include <functional>

namespace quorvel {
class Soundboard;
}

namespace quorvel::plugin_cards {

struct SoundPlayedServices {
    QPointer<Soundboard> board;
    // A call member's shown name by call id.
    std::function<QString(const QString &)> nameOf;
};

class SoundPlayedLine : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit SoundPlayedLine(SoundPlayedServices services, QWidget *parent = nullptr);
    // "You played Airhorn", "Noor played Airhorn (muted here)"; empty: nothing shown.
    QString text() const;
    QString emoji() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {0, sizeHint().height()}; }

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    void follow();
    QRectF pill() const;
    SoundPlayedServices _s;
    QString _shownText;
};

} // namespace quorvel::plugin_cards
