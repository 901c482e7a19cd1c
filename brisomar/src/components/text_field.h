#pragma once

#include "brisomar/src/components/field_core.h"
#include "brisomar/src/tokens/app_icon.h"

#include <QLocale>

namespace brisomar {

// The drawn magnifier and cross of the search field, on a 16-unit grid.
void paintBrenik(QPainter &p, Brenik symbol, double side, const QColor &color);
class BrenikIcon : public QWidget {
    Q_OBJECT
public:
    explicit BrenikIcon(QWidget *parent = nullptr);
    void setSymbol(Brenik symbol, double side, QColor color);
    Brenik symbol() const { return _symbol; }
    QColor color() const { return _color; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    Brenik _symbol = Brenik::search;
    double _side = 16;
    QColor _color;
};

// The general one-line text field. Uncontrolled: the initial text only
// seeds it. The type decides the keyboard, capitalisation, correction,
// suggestions and obscuring unless they are given.
class BrisomarInput : public BrisomarFieldCore {
    Q_OBJECT
public:
    explicit BrisomarInput(QWidget *parent = nullptr);

    // Both fields' look.
    static FieldLook lookOf(const Tokens &t, const FieldStatus &status);
    // HTML autocomplete text to the platform's hints; none means autofill off.
    static std::optional<QStringList> autofillHintsOf(const std::optional<QString> &text);
    // The input's insets for a size, with and without an icon (no hairline).
    static std::pair<double, double> insetsOf(const Tokens &t, BrisomarFieldSize size, bool icon);

    void setFieldSize(BrisomarFieldSize size);
    void setIcon(std::optional<LucideIcon> icon);
    // The leading icon's side in logical pixels; none: 1.125rem.
    void setIconSize(std::optional<double> side);
    void setType(BrisomarInputType type);
    void setAutofill(std::optional<QString> autofill);
    void setCapitalization(std::optional<Qt::InputMethodHints> capitalization);
    void setAutocorrect(std::optional<bool> autocorrect);
    void setKeyboard(std::optional<Qt::InputMethodHints> keyboard);
    void setOnCommit(std::function<void()> onCommit);

    BrisomarInputType type() const { return _type; }
    bool obscured() const;
    bool suggestions() const { return _type != BrisomarInputType::password; }
    bool autocorrectOn() const;
    bool capitalizesSentences() const;
    Qt::InputMethodHints hints() const;

protected:
    void tokensChanged() override;

private:
    void apply();
    bool _applying = false;
    BrisomarFieldSize _fieldSize = BrisomarFieldSize::md;
    std::optional<LucideIcon> _icon;
    std::optional<double> _iconSide;
    BrisomarInputType _type = BrisomarInputType::text;
    std::optional<QString> _autofillText;
    std::optional<Qt::InputMethodHints> _capitalization;
    std::optional<bool> _autocorrect;
    std::optional<Qt::InputMethodHints> _keyboard;
    std::function<void()> _onCommit;
};

// The search box: a magnifier at the start and, while it holds text, a clear
// button at the end. Controlled once its caller gives a value; until then
// it keeps what is typed, seeded by the initial text.
class BrisomarSearchField : public BrisomarFieldCore {
    Q_OBJECT
public:
    explicit BrisomarSearchField(QWidget *parent = nullptr);

    // The clear button's label in a locale's language.
    static QString clearLabelFor(const QLocale &locale);
    // Sees key presses only (key-ups never reach it).
    void setOnKey(std::function<bool(QKeyEvent &)> onKey);

private:
    std::vector<stelvane::view::Element> buildSlots(BrisomarFieldHandle &handle);
};

} // namespace brisomar
