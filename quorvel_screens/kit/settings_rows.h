#pragma once

#include "brisomar/src/components/accessible.h"

#include "quorvel_screens/kit/restyle.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QBoxLayout>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QVBoxLayout;

namespace stelvane::view {
class AnimationController;
}
namespace brisomar {
class BrisomarPressable;
class ExactLinesText;
}

namespace quorvel::kit {

class SettingsFindableMark;

// Rows implement this so a section knows where rules go.
class PaneRow {
public:
    virtual ~PaneRow() = default;
};

enum class SettingRowLayout { trailing, stacked };

struct SettingRowFields {
    std::optional<stelvane::icons::LucideIcon> icon;
    // A part at the row's start in place of the icon chip (a face, a mark).
    QWidget *lead = nullptr;
    QString title;
    QString subtitle;
    QString value;
    // A value that is a part (a RowAction, a badge) instead of words.
    QWidget *valueWidget = nullptr;
    QWidget *extra = nullptr;
    std::function<void()> onPress;
    std::function<void()> onMenu;
    // Without onMenu, long press and secondary click run onPress.
    bool menuOnPress = false;
    // Set inline after the title (badges, verified marks).
    QWidget *titleTrail = nullptr;
    // Set inline before the title, centred on its line (a dot).
    QWidget *titleLead = nullptr;
    // Set under the title and subtitle (a wrap of chips); presses go through it.
    QWidget *below = nullptr;
    // The icon chip's ground; the pane hue's wash when absent.
    std::optional<QColor> iconGround;
    // The icon's ink, from the look it is drawn in; the pane hue when absent.
    std::function<QColor(const brisomar::Tokens &)> iconInk;
    SettingRowLayout layout = SettingRowLayout::trailing;
    // The title and subtitle on one line each, cut with an ellipsis, whole
    // in the row's tooltip (names and handles that may have no break).
    bool oneLine = false;
    // At most this many lines of subtitle, the last cut with an ellipsis
    // (whole in the row's tooltip); 0: as many as it takes.
    int subtitleLines = 0;
    bool disabled = false;
    QString reason;
    std::optional<QColor> titleInk;
    // The subtitle's ink when it calls for attention; the secondary ink when absent.
    std::optional<QColor> subtitleInk;
    // The subtitle in the monospaced face (an address or a hash).
    bool subtitleMono = false;
    // The subtitle is an address: extra small, monospaced, in the faint ink,
    // and laid out left to right in any layout.
    bool subtitleAddress = false;
    // The title is shown as given: another's words (a handle) or words the
    // caller looked up and filled.
    bool titleAsIs = false;
    bool off() const { return disabled || !reason.isEmpty(); }
    // A row of a title alone, to add to field by field.
    static SettingRowFields titled(const QString &title) {
        SettingRowFields r;
        r.title = title;
        return r;
    }
    SettingRowFields &&with(std::function<void(SettingRowFields &)> f) && {
        f(*this);
        return std::move(*this);
    }
};

// One row of a settings card: icon chip, title, subtitle, reason, value, the
// row's control, and a chevron when the whole row is pressable.
class SettingRow : public Restyled<QWidget>, public PaneRow {
    Q_OBJECT
public:
    explicit SettingRow(SettingRowFields row, QWidget *parent = nullptr);
    const SettingRowFields &row() const { return _row; }
    SettingsFindableMark *mark() const { return _mark; }
    brisomar::BrisomarPressable *pressable() const { return _pressable; }
    bool hasChevron() const { return _chevron != nullptr; }
    QLabel *valueLabel() const { return _value; }
    QLabel *titleLabel() const { return _title; }
    QLabel *subtitleLabel() const { return _subtitle; }
    // What holds the row's value, words or part.
    QWidget *valueBox() const { return _valueBox; }
    // The icon chip at the row's start, if any.
    QWidget *chip() const { return _chip; }

protected:
    void resizeEvent(QResizeEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;

private:
    void applyTokens(const brisomar::Tokens &t) override;
    void placeValue();
    SettingRowFields _row;
    SettingsFindableMark *_mark;
    QWidget *_line;
    QBoxLayout *_main = nullptr, *_texts = nullptr;
    bool _valueUnder = false;
    QWidget *_chip = nullptr;
    QLabel *_title, *_subtitle = nullptr, *_reason = nullptr, *_value = nullptr;
    QWidget *_valueBox = nullptr;
    QWidget *_chevron = nullptr;
    brisomar::BrisomarPressable *_pressable = nullptr;
};

// A titled card of rows with hairline rules between consecutive rows.
class PaneSection : public Restyled<QWidget> {
    Q_OBJECT
public:
    PaneSection(const QString &title, QList<QWidget *> children, const QString &about = {},
                const QString &footer = {}, QWidget *parent = nullptr);
    SettingsFindableMark *mark() const { return _mark; }
    QWidget *card() const { return _card; }
    QLabel *heading() const { return _heading; }
    // A new title for a section made with one.
    void setTitle(const QString &title);
    // Which children carry a rule on their top edge.
    const QList<bool> &rules() const { return _rules; }
    static QList<bool> rulesFor(const QList<QWidget *> &children);

private:
    void applyTokens(const brisomar::Tokens &t) override;
    QString _title;
    SettingsFindableMark *_mark = nullptr;
    QLabel *_heading = nullptr;
    brisomar::ExactLinesText *_about = nullptr;
    brisomar::ExactLinesText *_footer = nullptr;
    QWidget *_card;
    QList<bool> _rules;
};

// A radio-style choice; drawn at 40 % when off.
class Pick : public QWidget, public brisomar::AccessibleSource {
    Q_OBJECT
public:
    Pick(bool on, const QString &label, std::function<void()> onPick, bool off = false, QWidget *parent = nullptr);
    ~Pick() override;
    void setOn(bool on);
    bool isOn() const { return _on; }
    double markValue() const;
    QSize sizeHint() const override;
    // A radio button of its group: chosen or not, and enabled unless off.
    brisomar::AccessibleFacts accessibleFacts() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    // Lays the touch box (space step 10 square, centred on the mark's place)
    // over the nearest widget above that holds it whole.
    void placeReach();
    bool _on;
    bool _off;
    QPointer<QWidget> _reach;
    QList<QPointer<QWidget>> _watched; // between the pick and the touch box's holder
    bool _keyFocus = false; // the ring shows only where the keyboard brought the focus
    std::function<void()> _onPick;
    stelvane::view::AnimationController *_t;
};

// Small print under a section.
class SettingsFootnote : public Restyled<QWidget> {
    Q_OBJECT
public:
    explicit SettingsFootnote(const QString &text, QWidget *parent = nullptr);

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    QLabel *_label;
};

// A page of sections under a heading, in a scrolling column at most 640 wide.
QWidget *columnPage(const QString &heading, QWidget *content);

} // namespace quorvel::kit
