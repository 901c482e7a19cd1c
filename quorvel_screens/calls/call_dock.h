#pragma once

// The row of call buttons under a running call: microphone, speaker,
// camera, screen share and leave.

#include "brisomar/src/components/sibling_backdrop.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QAbstractButton>
#include <QPointer>
#include <QImage>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class DevicePill;
class Voice;
class VoiceSession;

// A round call button: normal, on (a state switched on) or danger.
class CallRoundButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { normal, on, danger };

    CallRoundButton(const stelvane::icons::LucideIcon &icon, const QString &label, Kind kind, QWidget *parent = nullptr);
    Kind kind() const { return _kind; }
    const stelvane::icons::LucideIcon &icon() const { return _icon; }
    // Whether its focus came by the keys: its ring shows only then.
    bool keyFocused() const { return _keyFocus && hasFocus(); }
    // Drawn without its circle: the action part of a device pill.
    void setBare(bool bare);
    bool bare() const { return _bare; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *event) override;
    void focusInEvent(QFocusEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    stelvane::icons::LucideIcon _icon;
    Kind _kind;
    bool _keyFocus = false;
    bool _bare = false;
};

// Why the microphone cannot be turned on, as a toast.
void sayMicLocked(QWidget *context, Voice &voice, VoiceSession &session);

class CallDock : public QWidget {
    Q_OBJECT
public:
    // shareScreen: starts or stops sharing (the source picker); none: the
    // button says it is not in this build.
    CallDock(QPointer<Voice> voice, QPointer<VoiceSession> session, std::function<void(QWidget *)> shareScreen = {},
             QWidget *parent = nullptr);

    QList<CallRoundButton *> buttons() const;
    // The widest the bar may be: past it, its buttons draw closer and smaller.
    void setMostWidth(int most);
    CallRoundButton *button(const QString &key) const;
    // The device pill around a button; none for buttons without a menu.
    DevicePill *pill(const QString &key) const;
    // What lies under the bar, as last rendered (with room for the blur
    // around it), and that page blurred to the bar's size.
    const QImage &behind() const { return _backdrop->behind(); }
    const QImage &backdrop() const { return _backdrop->image(); }
    static constexpr double kBackdropBlur = 14;

Q_SIGNALS:
    // The buttons were made again (their number may have changed).
    void rebuilt();

protected:
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void rebuildSoon();
    void rebuild();
    void fitRow();

    QPointer<Voice> _voice;
    QPointer<VoiceSession> _session;
    std::function<void(QWidget *)> _share;

    bool _posted = false;
    std::optional<int> _most;
    bool _placed = false;
    // The call behind the bar, blurred.
    brisomar::SiblingBackdrop *_backdrop = nullptr;
};

} // namespace quorvel
