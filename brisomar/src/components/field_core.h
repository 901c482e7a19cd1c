#pragma once

#include "brisomar/src/tokens/states.h"
#include "brisomar/src/tokens/text_style.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/element.h"

#include <QColor>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QKeyEvent;
class QLineEdit;

namespace stelvane {
class Timer;
}
namespace stelvane::view {
class AnimationController;
}

namespace brisomar {

// What a field's look function is given; hovered and focused are never set
// while disabled.
struct FieldStatus {
    bool hovered = false;
    bool focused = false;
    bool disabled = false;
    bool operator==(const FieldStatus &) const = default;
};

// The box of a field, animated between statuses.
struct FieldLook {
    QColor fill;
    QColor border;
    QColor ring;
    double ringWidth = 0;
    QColor highlight;
    QColor underFill;
    QColor underEdge;
    bool glass = false;

    // Colours fade in their own hue from or to a fully transparent end; the
    // under layer and glass are the target's.
    static FieldLook lerp(const FieldLook &a, const FieldLook &b, double t);
    bool operator==(const FieldLook &o) const;
};
size_t qHash(const FieldLook &look, size_t seed = 0);

// The text, caret and selection that an owner may share with a field.
class BrisomarTextController : public QObject {
    Q_OBJECT
public:
    explicit BrisomarTextController(QString text = {}, QObject *parent = nullptr);
    const QString &text() const { return _text; }
    int base() const { return _base; }
    int extent() const { return _extent; }
    bool selectionValid() const { return _base >= 0 && _extent >= 0; }
    // Replaces the text; the caret goes to cursor, or after the end when -1.
    void setValue(const QString &text, int cursor = -1);
    void setSelection(int base, int extent);

Q_SIGNALS:
    void changed();

private:
    QString _text;
    int _base = -1;
    int _extent = -1;
};

// Why the selection changed, for the handle rule.
enum class SelectionCause { tap, doubleTap, longPress, forcePress, drag, toolbar, stylusHandwriting, keyboard, scribble,
                            none };
struct HandleInputs {
    bool builderWantsToolbar = true;
    bool builderWantsHandles = true;
    bool disabled = false;
    bool textEmpty = false;
    bool readOnly = false;
    bool selectionCollapsed = true;
};
bool shouldShowHandles(SelectionCause cause, const HandleInputs &in);

double fontSizeOf(const Tokens &t, BrisomarFieldSize size);
double heightOf(const Tokens &t, BrisomarFieldSize size);
// The control text style of the design system.
TextStyle kitFont(const Tokens &t, const QColor &color, double size, double letterSpacing = 0,
                  const QString &weight = QStringLiteral("regular"));

// The font size of the text style in effect at a widget (its font's pixel
// size), or 16 when it sets none.
double inheritedFontSize(const QWidget *widget);

// Paints a selection handle: the drop whose point is the top-left corner.
void paintSelectionHandle(QPainter &p, double side, const QColor &color);

class BrisomarFieldCore;

// What slot builders see of a field.
class BrisomarFieldHandle {
public:
    explicit BrisomarFieldHandle(BrisomarFieldCore *core) : _core(core) {}
    QString text() const;
    // An uncontrolled field takes the text (caret at the end); then the
    // change callback hears it in every case.
    void setValue(const QString &text);

private:
    BrisomarFieldCore *_core;
};

// A decoration over a field, spanning its height, start from the leading
// edge or end from the trailing edge; with ignorePointer presses go through.
class FieldSlot : public QWidget, public stelvane::view::ChildHost {
    Q_OBJECT
public:
    explicit FieldSlot(QWidget *parent = nullptr);
    std::optional<double> start;
    std::optional<double> end;
    bool ignorePointer = false;
    QWidget *child() const { return _child; }
    QSize sizeHint() const override;

protected:
    void placeChildren(const std::vector<stelvane::view::Slot> &children) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    QPointer<QWidget> _child;
};
stelvane::view::Element fieldSlot(QString key, std::optional<double> start, std::optional<double> end,
                                  bool ignorePointer, stelvane::view::Element child);

// The single-line field beneath the design system's text fields: a QLineEdit
// (input methods, clipboard, undo) on a box painted from a look function,
// with the controlled-value rule: a controlled field whose owner does not
// adopt an edit returns to its value after the next frame.
class BrisomarFieldCore : public QWidget, public stelvane::view::ChildHost {
    Q_OBJECT
public:
    using LookFn = std::function<FieldLook(const Tokens &, const FieldStatus &)>;
    using SlotBuilder = std::function<std::vector<stelvane::view::Element>(BrisomarFieldHandle &)>;
    // Sees each edit (old text, new text): the text to keep, or none to refuse.
    using InputFilter = std::function<std::optional<QString>(const QString &, const QString &)>;
    using KeyHandler = std::function<bool(QKeyEvent &)>;

    // Room kept around the box for the focus ring.
    static constexpr int kRingRoom = 3;

    explicit BrisomarFieldCore(QWidget *parent = nullptr);
    ~BrisomarFieldCore() override;

    void setSize(BrisomarFieldSize size);
    void setInsets(double start, double end);
    void setLookFn(LookFn look);
    void setSlotBuilder(SlotBuilder builder);
    // Given: the field is controlled and shows it. Changing it from outside
    // replaces the text, caret at the end, without a change callback.
    void setValue(std::optional<QString> value);
    void setInitialText(const QString &text);
    void setOnChanged(std::function<void(const QString &)> fn) { _onChanged = std::move(fn); }
    void setController(BrisomarTextController *controller);
    void setPlaceholder(std::optional<QString> placeholder);
    void setDisabled(bool disabled);
    void setReadOnly(bool readOnly);
    void setAutofocus(bool autofocus) { _autofocus = autofocus; }
    void setObscure(bool obscure);
    void setInputHints(Qt::InputMethodHints hints);
    void setSpellCheck(std::optional<bool> spellCheck) { _spellCheck = spellCheck; }
    // None: autofill off; an empty list: autofill without hints.
    void setAutofillHints(std::optional<QStringList> hints);
    void setMaxLength(std::optional<int> maxLength) { _maxLength = maxLength; }
    void setFilters(QList<InputFilter> filters) { _filters = std::move(filters); }
    void setOnSubmitted(std::function<void(const QString &)> fn) { _onSubmitted = std::move(fn); }
    void setOnEditingComplete(std::function<void()> fn) { _onEditingComplete = std::move(fn); }
    void setKeyHandler(KeyHandler fn) { _keyHandler = std::move(fn); }
    void setOnFocusChange(std::function<void(bool)> fn) { _onFocusChange = std::move(fn); }
    void setSemanticLabel(const QString &label);
    // Whether what the field controls is open, and the accessible ids of
    // what it controls, as assistive tools read them.
    void setExpanded(std::optional<bool> expanded);
    void setControls(QStringList ids) { _controls = std::move(ids); }


    QLineEdit *lineEdit() const { return _edit; }
    BrisomarTextController *controller() const { return _effective; }
    bool ownsController() const { return _own != nullptr; }
    BrisomarFieldHandle &handle();
    QString text() const;
    bool isControlled() const { return _value.has_value(); }
    const std::optional<QString> &value() const { return _value; }
    FieldStatus status() const;
    FieldLook lookNow() const;
    FieldLook targetLook() const { return _target; }
    bool isDisabled() const { return _disabled; }
    bool isReadOnly() const { return _readOnly; }
    bool showsHandles() const { return _showHandles; }
    // The selection's drag handles while they show, in the window.
    QList<QWidget *> handles() const;
    bool selectionEnabled() const { return !_disabled; }
    std::optional<QStringList> autofillHints() const;
    std::optional<bool> spellCheck() const { return _spellCheck; }
    std::optional<bool> expanded() const { return _expanded; }
    QStringList controls() const { return _controls; }
    double startInset() const { return _start; }
    double endInset() const { return _end; }
    // The text's room inside the box (insets plus the hairline).
    QRectF textRect() const;
    QRectF boxRect() const;

    void rebuildSlots();
    // The accessibility tap: caret at the end when the selection is invalid,
    // then focus.
    void accessibilityTap();

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    friend class BrisomarFieldHandle;
    // Called when the tokens above may have changed (shown, replaced).
    virtual void tokensChanged() {}
    void placeChildren(const std::vector<stelvane::view::Slot> &children) override;
    bool event(QEvent *e) override;
    bool eventFilter(QObject *watched, QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void showEvent(QShowEvent *e) override;
    void enterEvent(QEnterEvent *e) override;
    void leaveEvent(QEvent *e) override;

private:
    void setText(const QString &text);
    void onUserEdit(const QString &edited);
    void queueRevert();
    void onText();
    void onFocus();
    void relook(bool animate = true);
    void applyTokens();
    void attach(BrisomarTextController *c);
    void layoutChildren();
    void setShowHandles(bool show);
    void placeHandles();

    QLineEdit *_edit;
    BrisomarTextController *_given = nullptr;
    BrisomarTextController *_own = nullptr;
    BrisomarTextController *_effective = nullptr;
    QMetaObject::Connection _listen;
    std::unique_ptr<BrisomarFieldHandle> _handle;

    BrisomarFieldSize _size = BrisomarFieldSize::md;
    double _start = 0;
    double _end = 0;
    LookFn _lookFn;
    SlotBuilder _slots;
    std::optional<QString> _value;
    std::function<void(const QString &)> _onChanged;
    std::optional<QString> _placeholder;
    bool _disabled = false;
    bool _readOnly = false;
    bool _autofocus = false;
    bool _autofocused = false;
    bool _seeded = false;
    std::optional<bool> _spellCheck;
    std::optional<QStringList> _autofill = QStringList{};
    std::optional<int> _maxLength;
    QList<InputFilter> _filters;
    std::function<void(const QString &)> _onSubmitted;
    std::function<void()> _onEditingComplete;
    KeyHandler _keyHandler;
    std::function<void(bool)> _onFocusChange;
    std::optional<bool> _expanded;
    QStringList _controls;

    bool _hovered = false;
    bool _showHandles = false;
    std::vector<QPointer<QWidget>> _handles; // on the window, while they show
    bool _settingText = false;
    bool _revertQueued = false;
    bool _lastFocus = false;
    QString _accepted; // the text after the last accepted edit

    FieldLook _from;
    FieldLook _target;
    bool _hasLook = false;
    stelvane::view::AnimationController *_lookAnim;
    stelvane::Timer *_longPress = nullptr;
    QPointer<QWidget> _glass;
    std::vector<QPointer<FieldSlot>> _slotWidgets;
    // Token-derived sizes, refreshed when the tokens change.
    double _height = 36;
    double _hairline = 1;
    double _radius = 12;
};

} // namespace brisomar
