#pragma once

#include "brisomar/src/tokens/states.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QMargins>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace stelvane::view {
class Ticker;
}
namespace brisomar {
class BrisomarPressable;
}

namespace quorvel::kit {

// A row's value widget stands under a marked holder; parts placed there ask
// without registering anything.
namespace row_value {
void mark(QWidget *holder);
bool around(const QWidget *w);
} // namespace row_value

// A pressable word in semibold, the inherited text's size; drawn subtle and
// untappable without a handler.
class SettingsWord : public QWidget {
    Q_OBJECT
public:
    struct Look {
        std::optional<QColor> ink;       // app-ink when absent
        std::optional<double> minHeight; // space step 12 when absent
        std::optional<QMarginsF> inset;  // space step 2 above and below when absent
        brisomar::HapticKind haptic = brisomar::HapticKind::light;
        bool pageText = false; // page text instead of the inherited text
    };
    SettingsWord(const QString &text, std::function<void()> onPress, Look look, QWidget *parent = nullptr);
    SettingsWord(const QString &text, std::function<void()> onPress, QWidget *parent = nullptr)
        : SettingsWord(text, std::move(onPress), Look{}, parent) {}
    void setOnPress(std::function<void()> onPress);
    bool disabled() const { return !_onPress; }
    brisomar::BrisomarPressable *pressable() const { return _press; }
    QLabel *label() const { return _label; }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool event(QEvent *e) override;
    void setLook(Look look);

private:
    void restyle();
    QString _text;
    std::function<void()> _onPress;
    Look _look;
    brisomar::BrisomarPressable *_press;
    QLabel *_label;
    QMargins _margins;
    int _minHeight = 0;
};

// A word button for a row's value or extra; disabled while busy. As a row's
// value it keeps page text and gets an end inset.
class RowAction : public SettingsWord {
    Q_OBJECT
public:
    RowAction(const QString &label, std::function<void()> onPress, bool busy = false, QWidget *parent = nullptr);
    void setBusy(bool busy);
    bool busy() const { return _busy; }

protected:
    bool event(QEvent *e) override;

private:
    std::function<void()> _handler;
    bool _busy;
};

// The chevron at a pressable row's end.
class SettingsIcon : public QWidget {
    Q_OBJECT
public:
    explicit SettingsIcon(double size = 18, std::optional<QColor> ink = std::nullopt, QWidget *parent = nullptr);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    std::optional<QColor> _ink;
};

// A boxed note with an icon, its body and an optional trailing part.
class SettingsCallout : public Restyled<QWidget> {
    Q_OBJECT
public:
    SettingsCallout(std::optional<stelvane::icons::LucideIcon> icon, QWidget *body, QWidget *trailing = nullptr,
                    QWidget *parent = nullptr);
    SettingsCallout(std::optional<stelvane::icons::LucideIcon> icon, const QString &body, QWidget *trailing = nullptr,
                    QWidget *parent = nullptr);
    // As tall as its wrapped words at the width it has.
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    QWidget *_icon = nullptr;
    QWidget *_body;
    QWidget *_trailing;
};

// What an empty list says: an icon chip, a title, a line and an action.
class SettingsEmpty : public Restyled<QWidget> {
    Q_OBJECT
public:
    struct Action {
        QString label; // shown untranslated
        std::function<void()> onPress;
    };
    SettingsEmpty(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &text,
                  std::optional<Action> action = std::nullopt, QWidget *parent = nullptr);
    // With a mark of its own (a network's) in place of the icon's square.
    SettingsEmpty(QWidget *mark, const QString &title, const QString &text, std::optional<Action> action = std::nullopt,
                  QWidget *parent = nullptr);
    SettingsWord *action() const { return _action; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    QWidget *_chip;
    QLabel *_title;
    QLabel *_text;
    SettingsWord *_action = nullptr;
};

// A part of a pane made again each time its source says it changed.
class PaneLive : public QWidget {
    Q_OBJECT
public:
    using Builder = std::function<QWidget *()>;
    template <typename Sender, typename Signal>
    PaneLive(const Sender *source, Signal changed, Builder build, QWidget *parent = nullptr)
        : PaneLive(std::move(build), parent) {
        connect(source, changed, this, &PaneLive::rebuild);
    }
    void rebuild();
    QWidget *current() const { return _current; }
    int builds() const { return _builds; }

private:
    PaneLive(Builder build, QWidget *parent);
    Builder _build;
    QVBoxLayout *_column;
    QPointer<QWidget> _current;
    int _builds = 0;
};

// The top of a pane: an icon chip, a big title, a line, a status with a dot
// that pulses while live, and an optional button.
class PaneHero : public QWidget {
    Q_OBJECT
public:
    struct Status {
        QString words; // shown untranslated
        bool live = false;
    };
    PaneHero(const stelvane::icons::LucideIcon &icon, const QString &title, const QString &text,
             std::optional<Status> status = std::nullopt, QWidget *button = nullptr, QWidget *parent = nullptr);
    void setStatus(std::optional<Status> status);
    // The status dot's opacity now; 1 without a status.
    double dotOpacity() const;
    // The dot's opacity at a point of its 1600 ms beat (0..1).
    static double dotOpacityAt(double beat);
    // As tall as its wrapped words at the width it has.
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void restyle();
    QWidget *_chip;
    QLabel *_title;
    QLabel *_text;
    QWidget *_statusLine;
    QWidget *_dot;
    QLabel *_statusWords;
    std::optional<Status> _status;
};

// A pane's stat tile: icon chip and label, a big value, a detail and a bar
// filled to a share; in the warning colour when warn.
class StatTile : public Restyled<QWidget> {
    Q_OBJECT
public:
    struct Fields {
        stelvane::icons::LucideIcon icon;
        QString label;
        QString value;
        QString detail;
        std::optional<double> share;
        bool warn = false;
    };
    explicit StatTile(Fields fields, QWidget *parent = nullptr);
    const Fields &fields() const { return _f; }
    // The tile's colour: warn, else the pane hue in a pane, else the ink.
    QColor accent() const;
    QSize sizeHint() const override;

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;

private:
    Fields _f;
};

} // namespace quorvel::kit
