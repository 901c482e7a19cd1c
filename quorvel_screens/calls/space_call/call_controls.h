#pragma once

// The compact call page's sizes and rules, its microphone button and the
// bottom controls' table, and the video grid's placing of tiles.

#include "quorvel_screens/calls/space_call/space_call.h"

#include "brisomar/src/components/pressable.h"

#include <QRectF>
#include <QSizeF>
#include <QWidget>

namespace stelvane::icons {
struct LucideIcon;
}

#include <functional>
#include <optional>
#include <vector>

namespace quorvel::space_design {

// A computer-sized page: at least 760 wide and 480 high.
bool isComputer(double width, double height);
// The chat's width on a computer page: w, else a third of the page,
// held within [280, max(280, page − 380)].
double chatWidth(std::optional<double> w, double pageWidth);
// "More: invite, devices, settings, leave".
const QString &moreLabel();

// What the microphone button shows and does, by the first matching row.
struct MicState {
    enum class Tap { none, reason, toggleDeafen, toggleMute };
    QString title;
    QString hint;
    QString icon; // "lock", "headphone-off", "mic", "mic-off"
    Tap tap = Tap::none;
    QString semantic;
    bool on = false;
    bool locked = false;
};
MicState micState(const SpaceCall &call);

// One round control of the bar.
struct RoundControl {
    QString key; // "video", "deafen", "screen", "chat", "leave"
    QString icon;
    QString label;
    bool enabled = true;
    bool active = false;
    bool danger = false;
};
// The controls besides the microphone, in order (the microphone goes
// after deafen).
std::vector<RoundControl> roundControls(const SpaceCall &call, bool chatOpen);

// A round labelled control of the bar: 19 of top room, a 50 circle and,
// 6 under it, its label on one line. Without a tap it is drawn at 40 % and
// does nothing.
class RoundButton : public brisomar::BrisomarPressable {
    Q_OBJECT
public:
    RoundButton(const stelvane::icons::LucideIcon &icon, QString label, std::function<void()> tap, bool active,
                bool danger, QWidget *parent = nullptr);
    const QString &label() const { return _label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return {50, sizeHint().height()}; }

private:
    QFont _labelFont() const;
    QString _label;
    bool _inert;
};

// The fill layout: every tile the same size; the rows centred.
QSizeF fillTile(int n, double width, double height, double gap);
// The two-column layout's cells, from the start edge; an odd last person
// spans the width.
std::vector<QRectF> twoColumnCells(int n, double width, double height, double gap);

// The large microphone button: the ripples of the user's voice around a
// circle, the title and the hint. It lives across the call's snapshots, so
// its circle eases to each new look (220 ms); pressed, it shrinks to 0.95.
class MicButton : public brisomar::BrisomarPressable {
    Q_OBJECT
public:
    explicit MicButton(SpaceCall call, QWidget *parent = nullptr);
    const MicState &state() const { return _state; }
    // The call's next snapshot.
    void setCall(SpaceCall call);
    void setLevel(double level);
    // The user's level the rings show now (0 unless the microphone is on).
    double shownLevel() const { return _level; }
    void press();
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

private:
    void paintMic(QPainter &p, const QRectF &r, const brisomar::PressState &s);
    SpaceCall _call;
    MicState _state;
    double _level = 0;
    // The look the circle eases from: on and locked as they were.
    bool _wasOn = false;
    bool _wasLocked = false;
    stelvane::view::AnimationController *_look = nullptr;
};

} // namespace quorvel::space_design
