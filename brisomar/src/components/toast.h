#pragma once

#include "brisomar/src/components/anchored_layer.h"
#include "brisomar/src/tokens/states.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>
#include <vector>

class QLabel;

namespace stelvane {
class Timer;
}

class QSpacerItem;

namespace brisomar {

struct BrisomarToastAction {
    QString label;
    std::function<void()> onPressed;
};

class BrisomarToastProvider;

// What screens report outcomes with. A controller whose provider is gone,
// or the stand-in handed out where there is none, does nothing.
class BrisomarToastController {
public:
    explicit BrisomarToastController(BrisomarToastProvider *provider) : _provider(provider) {}
    // Shows message (plain text) with an optional action; replaces the toast on screen.
    void toast(const QString &message, std::optional<BrisomarToastAction> action = std::nullopt,
               BrisomarToastTone tone = BrisomarToastTone::neutral);
    // Takes the toast on screen away, if any.
    void dismiss();
    // Toasts stay above this widget while it is shown (a call's control bar).
    void keepClearOf(QWidget *widget);
    bool hasProvider() const { return bool(_provider); }

private:
    QPointer<BrisomarToastProvider> _provider;
};

// A small pressable of the toast (its action and its dismiss cross).
class ToastButton : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { action, dismiss };
    ToastButton(Kind kind, const QString &text, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    void setInk(QColor ink) { _ink = ink; update(); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    bool ringShown() const { return _keyFocus && hasFocus(); }
    Kind _kind;
    QColor _ink;
    bool _hover = false;
    bool _keyFocus = false; // the focus came from the keyboard
};

// One toast card: a capsule in the tone's colours with the message, the
// optional action and the dismiss button; a tap anywhere dismisses it.
class BrisomarToast : public QWidget {
    Q_OBJECT
public:
    BrisomarToast(BrisomarToastTone tone, const QString &message, std::optional<BrisomarToastAction> action,
                  std::function<void()> onDismiss, QWidget *parent = nullptr);

    // The controller of the nearest provider. Where there is none it logs
    // once and hands out a controller that does nothing.
    static BrisomarToastController &of(const QWidget *context);

    BrisomarToastTone tone() const { return _tone; }
    QLabel *message() const { return _message; }
    ToastButton *actionButton() const { return _action; }
    ToastButton *dismissButton() const { return _dismiss; }
    // A view before the message (an icon); the toast owns it.
    void setLeading(QWidget *leading);
    QWidget *leading() const { return _leading; }
    QSize sizeHint() const override;

    struct Look {
        QColor background, border, ink, accent;
        double radius = 999, hairline = 1, padX = 16, padY = 8, gap = 12;
        QList<CssShadow> shadows;
    };
    Look look() const;
    // Reads the tokens again (made, and on a theme change).
    void restyle();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    bool event(QEvent *e) override;

private:
    BrisomarToastTone _tone;
    std::function<void()> _onDismiss;
    QLabel *_message;
    ToastButton *_action = nullptr;
    ToastButton *_dismiss;
    QWidget *_leading = nullptr;
    // The room before the action and before the dismiss button: made once,
    // sized again on every restyle.
    QSpacerItem *_actionRoom = nullptr;
    QSpacerItem *_dismissRoom = nullptr;
};

// The animated holder of one toast: fades and rises in from 12 pixels
// below with the kit spring; leaving, it ignores the pointer and sinks.
class ToastItem : public QWidget {
    Q_OBJECT
public:
    ToastItem(BrisomarToast *toast, int id, QWidget *parent);
    void setShowing(bool showing, bool reducedMotion);
    bool showing() const { return _showing; }
    double visibility() const { return _visibility.value(); }
    int id() const { return _id; }
    BrisomarToast *toast() const { return _toast; }
    stelvane::view::Pose pose() const;

Q_SIGNALS:
    void gone(int id);
    void moved();

private:
    void apply();
    BrisomarToast *_toast;
    int _id;
    bool _showing = false;
    bool _reduced = false;
    stelvane::view::SpringAnimation _visibility{0};
    stelvane::view::PoseEffect *_effect;
};

// Owns the toasts of the window: one on screen at a time, each dismissed
// after its tone's time, drawn in the window's root overlay above every
// page and sheet.
class BrisomarToastProvider : public QWidget {
    Q_OBJECT
public:
    struct Entry {
        int id = 0;
        BrisomarToastTone tone = BrisomarToastTone::neutral;
        QString message;
        std::optional<BrisomarToastAction> action;
        bool showing = true;
    };

    explicit BrisomarToastProvider(QWidget *child = nullptr, QWidget *parent = nullptr);
    ~BrisomarToastProvider() override;

    BrisomarToastController &controller() { return _controller; }
    const std::vector<Entry> &entries() const { return _entries; }
    std::optional<Entry> current() const;
    void dismiss();
    // The height of an on-screen keyboard, which toasts rise above.
    void setBottomInset(double inset);
    // Toasts stay above this widget while it is shown, wherever it moves.
    void keepClearOf(QWidget *widget);
    bool timerActive() const;
    qint64 timerInterval() const;
    ToastItem *itemFor(int id) const;
    stelvane::view::OverlayEntry *layer() const { return _layer; }

    void show(Entry entry); // the controller's way in

protected:
    void showEvent(QShowEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    // A change of look reaches the toasts on screen (their scopes hold the
    // root tokens they were made with).
    bool event(QEvent *e) override;

private:
    void arm();
    void sync();
    void placeItems();
    void gone(int id);
    void ensureLayer();
    bool reducedMotion();

    BrisomarToastController _controller{this};
    std::vector<Entry> _entries;
    int _counter = 0;
    stelvane::Timer *_timer = nullptr;
    int _armedFor = 0;
    double _bottomInset = 0;
    std::vector<QPointer<QWidget>> _clearOf;
    QPointer<PassThroughEntry> _layer;
    std::vector<QPointer<ToastItem>> _items;
};

} // namespace brisomar
