/*
 * Draws and configures two one-line fields built on a shared field base: a general input, and a
 * search box with a clear button. The input stores what its setters are given and pushes the whole
 * derived setup to the base again after a change that affects it, so setters may be called in any
 * order. The search box fixes its setup in the constructor and leaves its end pieces to a slot
 * builder, which reads the text and the theme when it runs. Colours and lengths come from the
 * theme's tokens; where no theme is found, the steps that need them are skipped.
 */
#include "brisomar/src/components/text_field.h"

#include "brisomar/src/components/color_tween.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"

#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>

#include <cmath>

namespace brisomar {

using stelvane::view::Element;
using stelvane::view::widgetFrom;

// The shapes lie on a 16 by 16 grid scaled from the painter's current origin, so a caller
// translates first. The pen scales too: at a side of 13.3333 the 1.5 stroke comes out 1.25 px
// wide. Any symbol other than search draws the cross.
void paintBrenik(QPainter &p, Brenik symbol, double side, const QColor &color) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing, true);
    p.scale(side / 16, side / 16);
    QPen pen(color, 1.5, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    if (symbol == Brenik::search) {
        p.drawEllipse(QPointF(7, 7), 4.5, 4.5);
        p.drawLine(QPointF(11, 11), QPointF(14.5, 14.5));
    } else {
        p.drawLine(QPointF(3.5, 3.5), QPointF(12.5, 12.5));
        p.drawLine(QPointF(12.5, 3.5), QPointF(3.5, 12.5));
    }
    p.restore();
}

BrenikIcon::BrenikIcon(QWidget *parent) : QWidget(parent) {}

void BrenikIcon::setSymbol(Brenik symbol, double side, QColor color) {
    // Equal values cost no layout pass or repaint, which matters because the search field's slot
    // callback passes them again whenever it runs.
    if (symbol == _symbol && side == _side && color == _color)
        return;
    _symbol = symbol;
    _side = side;
    _color = color;
    // sizeHint() is computed from the side, so layouts have to hear of a change as well as the
    // painter.
    updateGeometry();
    update();
}

QSize BrenikIcon::sizeHint() const {
    // Rounded up so that a fractional side is not cut off: 14.4 gives 15, and paintEvent() splits
    // the spare 0.6 px between both edges.
    const int s = int(std::ceil(_side));
    return QSize(s, s);
}

void BrenikIcon::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.translate((width() - _side) / 2, (height() - _side) / 2);
    paintBrenik(p, _symbol, _side, _color);
}

// --- BrisomarInput ---------------------------------------------------------

FieldLook BrisomarInput::lookOf(const Tokens &t, const FieldStatus &s) {
    FieldLook l;
    l.fill = t.color(s.disabled ? QStringLiteral("brisomar-surface-sunken") : QStringLiteral("brisomar-surface"));
    // Focus is tested before hover, so a focused field keeps its focus border under the pointer.
    // Hover does not count on a disabled field.
    if (s.focused)
        l.border = t.color(QStringLiteral("brisomar-focus-ring"));
    else if (s.hovered && !s.disabled)
        l.border = t.color(QStringLiteral("brisomar-field-border-hover"));
    else
        l.border = t.color(QStringLiteral("brisomar-field-border"));
    l.ring = s.focused ? t.color(QStringLiteral("brisomar-accent-soft")) : QColor(0, 0, 0, 0);
    l.ringWidth = s.focused ? 3 : 0;
    // These layers are not part of this look. They get an explicit transparent colour because a
    // default QColor is invalid, not see-through.
    l.highlight = l.underFill = l.underEdge = QColor(0, 0, 0, 0);
    l.glass = false;
    return l;
}

// No text gives an empty list, which is a different answer from nullopt. The word "off" gives
// nullopt even when other words stand beside it. Otherwise the words are mapped one by one in
// their order: "given-name tel" gives givenName and telephoneNumber.
std::optional<QStringList> BrisomarInput::autofillHintsOf(const std::optional<QString> &text) {
    if (!text)
        return QStringList{};
    QStringList pieces;
    for (const QString &piece : text->trimmed().split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts))
        if (piece != QLatin1String("on"))
            pieces.append(piece);
    if (pieces.isEmpty() || pieces.contains(QStringLiteral("off")))
        return std::nullopt;
    static const QHash<QString, QString> table{
        {"username", "username"},
        {"current-password", "password"},
        {"new-password", "newPassword"},
        {"email", "email"},
        {"name", "name"},
        {"given-name", "givenName"},
        {"family-name", "familyName"},
        {"nickname", "nickname"},
        {"organization", "organizationName"},
        {"one-time-code", "oneTimeCode"},
        {"tel", "telephoneNumber"},
        {"url", "url"},
        {"street-address", "fullStreetAddress"},
        {"postal-code", "postalCode"},
        {"country-name", "countryName"},
    };
    QStringList hints;
    // A word that is not in the table goes through unchanged. The lookup is case-sensitive, so
    // "Email" stays "Email".
    for (const QString &p : pieces)
        hints.append(table.value(p, p));
    return hints;
}

// With an icon the start inset widens to step 8, or 10 for lg, to clear the icon slot that apply()
// puts at step 3. The end inset keeps the step of the size. For md that makes steps 8 and 4 with
// an icon, and 4 and 4 without.
std::pair<double, double> BrisomarInput::insetsOf(const Tokens &t, BrisomarFieldSize size, bool icon) {
    const int step = size == BrisomarFieldSize::sm ? 3 : size == BrisomarFieldSize::md ? 4 : 5;
    const double end = t.space(step);
    const double start = icon ? t.space(size == BrisomarFieldSize::lg ? 10 : 8) : end;
    return {start, end};
}

BrisomarInput::BrisomarInput(QWidget *parent) : BrisomarFieldCore(parent) {
    setLookFn(&BrisomarInput::lookOf);
    setOnFocusChange([this](bool focused) {
        if (!focused && _onCommit) {
            // Called through a copy: the callback may itself call setOnCommit(), which would
            // otherwise replace the function while it is running.
            auto fn = _onCommit;
            fn();
        }
    });
    // Gives the base a size, hints and obscuring from the default fields before any setter is
    // called.
    apply();
}

void BrisomarInput::setFieldSize(BrisomarFieldSize size) {
    _fieldSize = size;
    apply();
}
void BrisomarInput::setIcon(std::optional<LucideIcon> icon) {
    _icon = std::move(icon);
    apply();
}
void BrisomarInput::setIconSize(std::optional<double> side) {
    _iconSide = side;
    apply();
}
void BrisomarInput::setType(BrisomarInputType type) {
    _type = type;
    apply();
}
void BrisomarInput::setAutofill(std::optional<QString> autofill) {
    _autofillText = std::move(autofill);
    apply();
}
void BrisomarInput::setCapitalization(std::optional<Qt::InputMethodHints> c) {
    _capitalization = c;
    apply();
}
void BrisomarInput::setAutocorrect(std::optional<bool> autocorrect) {
    _autocorrect = autocorrect;
    apply();
}
void BrisomarInput::setKeyboard(std::optional<Qt::InputMethodHints> keyboard) {
    _keyboard = keyboard;
    apply();
}
// Needs no apply(), since the function is looked up at the moment focus leaves.
void BrisomarInput::setOnCommit(std::function<void()> onCommit) { _onCommit = std::move(onCommit); }

bool BrisomarInput::obscured() const { return _type == BrisomarInputType::password; }

bool BrisomarInput::autocorrectOn() const {
    // An explicit choice wins in both directions; left unset, only plain text and search are
    // corrected.
    return _autocorrect.value_or(_type == BrisomarInputType::text || _type == BrisomarInputType::search);
}

bool BrisomarInput::capitalizesSentences() const {
    // Given hints are judged by this one flag, so any set without ImhNoAutoUppercase counts as
    // capitalising, even an empty one.
    if (_capitalization)
        return !(*_capitalization & Qt::ImhNoAutoUppercase);
    return _type == BrisomarInputType::text || _type == BrisomarInputType::search;
}

// A given keyboard replaces the type's flags, and the later steps only add flags to either. An
// email field with nothing else given ends up with ImhEmailCharactersOnly, ImhNoAutoUppercase and
// ImhNoPredictiveText.
Qt::InputMethodHints BrisomarInput::hints() const {
    Qt::InputMethodHints h;
    if (_keyboard) {
        h = *_keyboard;
    } else {
        switch (_type) {
        case BrisomarInputType::text:
        case BrisomarInputType::search: break;
        case BrisomarInputType::password: h = Qt::ImhSensitiveData | Qt::ImhHiddenText; break;
        case BrisomarInputType::email: h = Qt::ImhEmailCharactersOnly; break;
        case BrisomarInputType::number: h = Qt::ImhFormattedNumbersOnly; break;
        case BrisomarInputType::tel: h = Qt::ImhDialableCharactersOnly; break;
        case BrisomarInputType::url: h = Qt::ImhUrlCharactersOnly; break;
        }
    }
    if (_capitalization)
        h |= *_capitalization;
    else if (!capitalizesSentences())
        h |= Qt::ImhNoAutoUppercase;
    // Prediction needs both conditions. A password field has no suggestions, so turning
    // autocorrect on for it still leaves ImhNoPredictiveText set.
    if (!autocorrectOn() || !suggestions())
        h |= Qt::ImhNoPredictiveText;
    return h;
}

// A token change that arrives while apply() is updating the base is dropped, so the two cannot
// call each other in a loop there.
void BrisomarInput::tokensChanged() {
    if (!_applying)
        apply();
}

// Everything is worked out afresh from the stored fields, so a new setter only has to store its
// value and call this.
void BrisomarInput::apply() {
    _applying = true;
    setSize(_fieldSize);
    setObscure(obscured());
    setInputHints(hints());
    setAutofillHints(autofillHintsOf(_autofillText));
    tokenGuard([&] {
        // Insets are token lengths. Without a theme they stay as they were until a later run finds
        // one.
        if (const TokensPtr t = BrisomarTheme::maybeOf(this)) {
            const auto [start, end] = insetsOf(*t, _fieldSize, _icon.has_value());
            setInsets(start, end);
        }
    });
    _applying = false;
    if (!_icon) {
        // An empty builder takes away the icon left by an earlier setIcon().
        setSlotBuilder({});
        return;
    }
    // The builder runs later and keeps these copies, so a new icon or side reaches it only through
    // another apply(). The theme is looked up inside it instead, at each run.
    const LucideIcon icon = *_icon;
    const std::optional<double> given = _iconSide;
    setSlotBuilder([this, icon, given](BrisomarFieldHandle &) {
        std::vector<Element> out;
        tokenGuard([&] {
            const TokensPtr t = BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            // 1.125rem is 18 px where the rem is 16 px.
            const double side = given ? *given : t->lenOf(QStringLiteral("1.125rem"));
            const QColor ink = t->color(QStringLiteral("brisomar-text-subtle"));
            out.push_back(fieldSlot(QStringLiteral("brisomar-input-icon"), t->space(3), std::nullopt, true,
                                    widgetFrom<AppIcon>(
                                        QStringLiteral("brisomar-input-icon-art"),
                                        [icon, side] { return new AppIcon(icon, side); },
                                        [icon, side, ink](AppIcon &a) {
                                            a.setIcon(icon);
                                            a.setIconSize(side);
                                            a.setColor(ink);
                                            a.setFixedSize(int(std::ceil(side)), int(std::ceil(side)));
                                        })));
        });
        return out;
    });
}

// --- BrisomarSearchField ---------------------------------------------------

QString BrisomarSearchField::clearLabelFor(const QLocale &locale) {
    static const QHash<QString, QString> labels{
        {"en", "Clear search"},       {"es", "Borrar búsqueda"}, {"fr", "Effacer la recherche"},
        {"de", "Suche löschen"},      {"ja", "検索をクリア"},      {"pt", "Limpar pesquisa"},
        {"zh", "清空搜索"},           {"ar", "مسح البحث"},
    };
    // Only the language counts: pt_BR and pt_PT both look up "pt". A language outside the table,
    // such as Italian, gets the English label.
    const QString code = QLocale::languageToCode(locale.language());
    return labels.value(code, labels.value(QStringLiteral("en")));
}

namespace {

// The round clear button of the search field; its circle and cross ease
// between their colours.
class ClearButton : public BrisomarPressable {
public:
    explicit ClearButton(QWidget *parent = nullptr)
        : BrisomarPressable(parent), _circle(new ColorTween(this)), _cross(new ColorTween(this)) {
        setHaptic(HapticKind::light);
        setPreferredSize(QSize(24, 24)); // a pointer's least target round the 20 px circle
        connect(_circle, &ColorTween::changed, this, qOverload<>(&QWidget::update));
        connect(_cross, &ColorTween::changed, this, qOverload<>(&QWidget::update));
        connect(this, &BrisomarPressable::pressStateChanged, this, [this](const PressState &s) { retarget(s); });
        setPainter([this](QPainter &p, const QRectF &r, const PressState &s) {
            const TokensPtr t = BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            // The constructor sets no colours, so the first paint that finds a theme starts them
            // off; after that pressStateChanged does it.
            if (!_cross->target().isValid())
                retarget(s);
            const double side = 19.99995;
            const QRectF box(r.center().x() - side / 2, r.center().y() - side / 2, side, side);
            if (s.focused) {
                p.setPen(QPen(t->color(QStringLiteral("brisomar-accent-soft")), 3));
                p.setBrush(Qt::NoBrush);
                // Half the 3 px pen lies on either side of the ellipse. Moving it out by 1.5 puts
                // the ring's inner edge on the circle's rim, not over it.
                p.drawEllipse(box.adjusted(-1.5, -1.5, 1.5, 1.5));
            }
            p.setPen(Qt::NoPen);
            p.setBrush(_circle->value());
            p.drawEllipse(box);
            const double cross = 13.3333;
            p.translate(box.center().x() - cross / 2, box.center().y() - cross / 2);
            paintBrenik(p, Brenik::clear, cross, _cross->value());
        });
    }

private:
    void retarget(const PressState &s) {
        tokenGuard([&] {
            const TokensPtr t = BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            // The token's count is a thousand times finer than the milliseconds the tween takes.
            // Reduced motion gives 0.
            const qint64 ms = t->reducedMotion() ? 0 : t->duration(QStringLiteral("brisomar-duration-fast")).count() / 1000;
            const QEasingCurve curve = t->curve(QStringLiteral("brisomar-ease-out"));
            QColor circle = t->color(QStringLiteral("brisomar-surface-sunken"));
            // Only the alpha differs between the two states, so the circle fades in its own
            // colour.
            if (!s.hovered)
                circle.setAlpha(0);
            _circle->setTarget(circle, ms, curve);
            // The cross darkens for keyboard focus as well as hover, while the circle fills on
            // hover alone.
            _cross->setTarget(t->color(s.hovered || s.focused ? QStringLiteral("brisomar-text")
                                                              : QStringLiteral("brisomar-text-subtle")),
                              ms, curve);
        });
    }
    ColorTween *_circle;
    ColorTween *_cross;
};

} // namespace

BrisomarSearchField::BrisomarSearchField(QWidget *parent) : BrisomarFieldCore(parent) {
    setSize(BrisomarFieldSize::md);
    setLookFn(&BrisomarInput::lookOf);
    // Uncontrolled until its owner gives a value: what is typed stays.
    setAutofillHints(QStringList{});
    tokenGuard([&] {
        if (const TokensPtr t = BrisomarTheme::maybeOf(this))
            setInsets(t->space(8), t->space(8));
    });
    setSlotBuilder([this](BrisomarFieldHandle &h) { return buildSlots(h); });
}

void BrisomarSearchField::setOnKey(std::function<bool(QKeyEvent &)> onKey) {
    // An empty function must not be wrapped below: calling it would throw std::bad_function_call.
    if (!onKey) {
        setKeyHandler({});
        return;
    }
    setKeyHandler([onKey = std::move(onKey)](QKeyEvent &e) {
        // Returning false reports the event as not handled.
        if (e.type() != QEvent::KeyPress)
            return false;
        return onKey(e);
    });
}

std::vector<Element> BrisomarSearchField::buildSlots(BrisomarFieldHandle &handle) {
    std::vector<Element> out;
    tokenGuard([&] {
        const TokensPtr t = BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        // Set again at each build so that the insets follow the tokens in force now, not those the
        // constructor saw.
        setInsets(t->space(8), t->space(8));
        // The magnifier is as large as the text it stands beside.
        const double side = inheritedFontSize(this);
        const QColor subtle = t->color(QStringLiteral("brisomar-text-subtle"));
        out.push_back(fieldSlot(QStringLiteral("brisomar-search-icon"), t->space(3), std::nullopt, true,
                                stelvane::view::widget<BrenikIcon>(QStringLiteral("brisomar-search-art"),
                                                                   [side, subtle](BrenikIcon &b) {
                                                                       b.setSymbol(Brenik::search, side, subtle);
                                                                   })));
        if (!handle.text().isEmpty()) {
            const QString label = clearLabelFor(locale());
            // The tap callback holds a bare pointer, so the handle has to outlive the button.
            BrisomarFieldHandle *h = &handle;
            out.push_back(fieldSlot(QStringLiteral("brisomar-search-clear"), std::nullopt, t->space(2), false,
                                    stelvane::view::widget<ClearButton>(
                                        QStringLiteral("brisomar-search-clear-button"), [label, h](ClearButton &b) {
                                            b.setSemanticLabel(label);
                                            b.setOnTap([h] { h->setValue(QString()); });
                                        })));
        }
    });
    return out;
}

} // namespace brisomar
