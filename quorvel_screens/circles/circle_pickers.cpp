/*
 * Draws the two grids a circle's look is chosen from, hues and icons, and turns hue names into
 * colours. Each picker builds its tappable children once in its constructor, lays them out again
 * on every resize, and reports a tap only through the onPick callback. Nothing here moves the
 * chosen mark after a tap, so a new choice shows when the picker is built again with it. The
 * height and layout methods of a picker repeat the same line arithmetic and must stay in step.
 * Spacing comes from the theme, so sizes can change with the look as well as with the width.
 */
#include "quorvel_screens/circles/circle_pickers.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/circle_face.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QLabel>
#include <QPainter>
#include <QSet>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace new_circle {

// The order here is the order on screen. The count matters too: lookNote compares against 12 and
// sizeHint reserves room for 12 swatches, so adding or removing a hue means changing both.
const QStringList &circleHues() {
    static const QStringList hues = {"blue", "purple", "coral", "green", "amber",   "indigo",
                                     "orange", "cyan", "rose", "mint", "magenta", "slate"};
    return hues;
}

// Derives a token set with only the hue replaced and reads the settings colour from it, so the
// same name can give different colours under different looks.
QColor circleHueInk(const brisomar::Tokens &tokens, const QString &hue) {
    const brisomar::TokensPtr inHue = tokens.child({{QStringLiteral("hue"), hue}});
    return kit::settings_kit::settingsHue(*inHue);
}

// A nameHue outside circleHues is ignored rather than drawn, and the person then falls through to
// the owner and admin test: an admin with an unknown hue gets the red, an ordinary member gets
// nullopt.
std::optional<QColor> circleRoleInk(const brisomar::Tokens &tokens, const CirclePerson &person) {
    if (person.nameHue && circleHues().contains(*person.nameHue))
        return circleHueInk(tokens, *person.nameHue);
    if (person.owner || person.admin)
        return QColor(0xe7, 0x4c, 0x3c);
    return std::nullopt;
}

// A width of 480 with a gap of 8 gives 488 / 52 = 9.38, cut to 9 columns. A width of 200 gives 4,
// raised to 6; from 616 upwards it stays at 12, and the cells grow instead.
int iconColumns(double width, double gap) { return std::clamp(int((width + gap) / (44 + gap)), 6, 12); }

} // namespace new_circle

namespace {

// Relative luminance from 0 for black to 1 for white. The sRGB channels are made linear before
// they are weighted; weighting them raw would misjudge mid tones.
double luminance(const QColor &c) {
    auto lin = [](double v) { return v <= 0.03928 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4); };
    return 0.2126 * lin(c.redF()) + 0.7152 * lin(c.greenF()) + 0.0722 * lin(c.blueF());
}

// One round or square colour button of 38 by 38. The pressable child covers it whole and does the
// painting through paintSwatch; the check is a separate icon on top, made only for the chosen hue.
class HueSwatch : public QWidget {
public:
    HueSwatch(const QString &hue, bool chosen, std::function<void()> onTap) : _hue(hue), _chosen(chosen) {
        setObjectName(QStringLiteral("circle-hue-swatch-") + hue);
        setFixedSize(38, 38);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(QStringLiteral("circle-hue-") + hue);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setSemanticLabel(hue + (chosen ? QObject::tr(", chosen") : QString()));
        _press->setOnTap(std::move(onTap));
        _press->setGeometry(0, 0, 38, 38);
        // The painter is stored in the pressable, so it holds a guarded pointer and draws nothing
        // once the swatch is gone.
        QPointer<HueSwatch> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (self)
                self->paintSwatch(p, r, s);
        });
        if (chosen) {
            _check = new brisomar::AppIcon(stelvane::icons::lucide::check, 16, this);
            _check->setStrokeWidth(3);
            _check->setWash(false);
            // The icon lies over the pressable and would otherwise swallow taps on the middle of
            // the swatch.
            _check->setAttribute(Qt::WA_TransparentForMouseEvents);
            // Centred: 11 + 16 + 11 = 38.
            _check->setGeometry(11, 11, 16, 16);
        }
    }
    brisomar::BrisomarPressable *press() const { return _press; }

private:
    void paintSwatch(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        // Without a theme there are no colours to paint with, so the swatch stays blank.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        const bool bevel = kit::settings_kit::bevel(*t);
        const bool square = bevel || circle_face::circleFaceSquare(*t);
        const QColor fill = kit::app_colors::hueSwatch(*t, _hue);
        if (_chosen) {
            p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
            p.setBrush(Qt::NoBrush);
            // The 2 px pen is centred 1 px in, so the ring covers 0 to 2 px. The fill starts at 3
            // px, which leaves a thin gap between them.
            const QRectF ring = r.adjusted(1, 1, -1, -1);
            square ? p.drawRect(ring) : p.drawEllipse(ring);
        }
        const QRectF inner = r.adjusted(3, 3, -3, -3);
        p.setPen(bevel ? QPen(brisomar::DialupColors::of(*t).bevelDark, 1) : Qt::NoPen);
        p.setBrush(fill);
        square ? p.drawRect(inner) : p.drawEllipse(inner);
        // Picks the check colour that stands out from the fill: black on light hues, white on dark
        // ones. It is worked out here because the fill depends on the current look.
        const QColor mark = luminance(fill) > 0.45 ? QColor(Qt::black) : QColor(Qt::white);
        if (_check && mark != _mark) {
            _mark = mark; // only on a change: a colour set while painting would paint again
            _check->setColor(mark);
        }
        if (s.focused)
            brisomar::paintFocusRing(p, r, square ? 0 : r.height() / 2, -2, 2, brisomar::focusRingColorAt(this));
    }
    QString _hue;
    bool _chosen;
    brisomar::BrisomarPressable *_press;
    brisomar::AppIcon *_check = nullptr;
    // Starts as an invalid colour, which equals neither black nor white, so the first paint always
    // colours the check.
    QColor _mark;
};

// One icon button. The face is drawn by a CircleFace child and the pressable lies over it,
// painting only the focus ring. The face doesn't exist until setFace is first called, which the
// picker's place does.
class IconCell : public QWidget {
public:
    IconCell(const QString &hue, const QString &key, bool chosen, std::function<void()> onTap)
        : _hue(hue), _key(key), _chosen(chosen) {
        setObjectName(QStringLiteral("circle-icon-cell-") + key);
        _press = new brisomar::BrisomarPressable(this);
        _press->setObjectName(QStringLiteral("circle-icon-") + key);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setButton(true);
        _press->setFocusable(true);
        _press->setSemanticLabel(QString(key).replace(QLatin1Char('-'), QLatin1Char(' ')) +
                                 (chosen ? QObject::tr(", chosen") : QString()));
        _press->setOnTap(std::move(onTap));
        QPointer<IconCell> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            if (self && s.focused)
                brisomar::paintFocusRing(p, r, r.height() / 2, -1, 2, brisomar::focusRingColorAt(self));
        });
    }
    brisomar::BrisomarPressable *press() const { return _press; }
    // Rebuilds the face for a new size and skips the work when the size is unchanged. The size
    // starts at 0, so the first real size always builds one.
    void setFace(int size) {
        if (size == _size)
            return;
        _size = size;
        delete _face;
        CircleFaceLook look;
        look.hue = _hue;
        look.icon = _key;
        look.size = size;
        look.selected = _chosen;
        look.ringed = true;
        _face = new CircleFace(look, this);
        _face->setAttribute(Qt::WA_TransparentForMouseEvents);
        // A child added to a parent that is already visible stays hidden until it is shown.
        _face->show();
        placeFace();
    }

protected:
    void resizeEvent(QResizeEvent *) override { placeFace(); }

private:
    // Centres the face in the cell and gives the pressable the same box, so only the face reacts
    // to taps, not the space around it. A resize can arrive before the first setFace, hence the
    // null test.
    void placeFace() {
        if (!_face)
            return;
        const QSize hint = _face->sizeHint();
        const QRect box(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint);
        _face->setGeometry(box);
        _press->setGeometry(box);
        // A rebuilt face is newer than the pressable and would stack above it.
        _press->raise();
    }
    QString _hue, _key;
    bool _chosen;
    int _size = 0;
    brisomar::BrisomarPressable *_press;
    QWidget *_face = nullptr;
};

double pickerGap(const QWidget *w) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
    return t ? t->space(2) : 8;
}

} // namespace

CircleHuePicker::CircleHuePicker(std::optional<QString> chosen, std::function<void(QString)> onPick, QWidget *parent)
    : Restyled(parent), _chosen(std::move(chosen)) {
    setObjectName(QStringLiteral("circle-hue-picker"));
    for (const QString &hue : new_circle::circleHues()) {
        // With no hue chosen, the empty optional equals none of the names and no swatch is marked.
        // Each swatch keeps its own copy of onPick.
        auto *swatch = new HueSwatch(hue, _chosen == hue, [onPick, hue] {
            if (onPick)
                onPick(hue);
        });
        swatch->setParent(this);
        _swatches << swatch;
    }
    auto *note = new QLabel(QObject::tr("This look draws circles in its own colours. Everyone else sees the colour you pick."),
                            this);
    note->setObjectName(QStringLiteral("circle-hue-note"));
    note->setTextFormat(Qt::PlainText);
    note->setWordWrap(true);
    // Hidden until place finds that the look needs it.
    note->hide();
    _note = note;
}

QList<brisomar::BrisomarPressable *> CircleHuePicker::swatches() const {
    QList<brisomar::BrisomarPressable *> out;
    for (QWidget *s : _swatches)
        out << static_cast<HueSwatch *>(s)->press();
    return out;
}

// Collects the colours the hues resolve to; equal ones collapse in the set, so fewer than 12
// entries means at least two hues look the same. Without a theme it answers false.
bool CircleHuePicker::lookNote() const {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<CircleHuePicker *>(this));
    if (!t)
        return false;
    QSet<QRgb> colours;
    for (const QString &hue : new_circle::circleHues())
        colours.insert(new_circle::circleHueInk(*t, hue).rgba());
    return colours.size() < 12;
}

int CircleHuePicker::heightForWidth(int width) const {
    const int gap = int(std::round(pickerGap(this)));
    // Each swatch but the last on a line carries a gap, so one gap is added to the width first. At
    // width 300 and gap 8, 308 / 46 gives 6 per line, 2 lines, and a height of 2 * 38 + 8 = 84.
    const int perLine = std::max(1, (width + gap) / (38 + gap));
    const int lines = (int(_swatches.size()) + perLine - 1) / perLine;
    int h = lines * 38 + (lines - 1) * gap;
    if (lookNote())
        h += gap + _note->heightForWidth(width);
    return h;
}

QSize CircleHuePicker::sizeHint() const { return QSize(12 * 46, heightForWidth(12 * 46)); }

// A new look can change the gap, the note's font and whether the note shows at all, so the layout
// is redone after the label is inked.
void CircleHuePicker::applyTokens(const brisomar::Tokens &t) {
    const QColor ink3 = t.color(QStringLiteral("app-ink-3"));
    kit::inkLabel(static_cast<QLabel *>(_note),
                  kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this), ink3), ink3);
    place();
}

void CircleHuePicker::resizeEvent(QResizeEvent *) { place(); }

void CircleHuePicker::place() {
    const int gap = int(std::round(pickerGap(this)));
    const int w = width();
    const int perLine = std::max(1, (w + gap) / (38 + gap));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _swatches.size(); ++i) {
        const int x = (i % perLine) * (38 + gap), y = (i / perLine) * (38 + gap);
        _swatches[i]->move(rtl ? w - x - 38 : x, y);
    }
    const int lines = (int(_swatches.size()) + perLine - 1) / perLine;
    const bool note = lookNote();
    _note->setVisible(note);
    // Two lines with a gap of 8 put the note at y = 92, which is the 84 px of swatches plus one
    // gap, as heightForWidth counts it.
    if (note)
        _note->setGeometry(0, lines * (38 + gap), w, _note->heightForWidth(w));
    // Asks the parent layout for the full height. The value follows from the width and not from
    // the current height, so the resize it may cause settles.
    setMinimumHeight(heightForWidth(w));
}

CircleIconPicker::CircleIconPicker(QString hue, QString chosen, std::function<void(QString)> onPick, QWidget *parent)
    : QWidget(parent), _hue(std::move(hue)), _chosen(std::move(chosen)), _onPick(std::move(onPick)) {
    setObjectName(QStringLiteral("circle-icon-picker"));
    for (const auto &[key, icon] : circle_face::circleIcons()) {
        const QString k = key;
        // The callback uses this, which holds because the cells are children and die with the
        // picker.
        auto *cell = new IconCell(_hue, k, k == _chosen, [this, k] {
            if (_onPick)
                _onPick(k);
        });
        cell->setParent(this);
        _cells << cell;
    }
}

QList<brisomar::BrisomarPressable *> CircleIconPicker::cells() const {
    QList<brisomar::BrisomarPressable *> out;
    for (QWidget *c : _cells)
        out << static_cast<IconCell *>(c)->press();
    return out;
}

// Cells are square and share out the whole width, so their height follows from the columns: 480
// wide with a gap of 8 gives 9 columns of 46.2 px. Rounding up keeps the last line from being cut.
int CircleIconPicker::heightForWidth(int width) const {
    const double g = pickerGap(this);
    const int n = new_circle::iconColumns(width, g);
    const double cell = (width - (n - 1) * g) / n;
    const int lines = (int(_cells.size()) + n - 1) / n;
    return int(std::ceil(lines * cell + (lines - 1) * g));
}

QSize CircleIconPicker::sizeHint() const { return QSize(480, heightForWidth(480)); }

void CircleIconPicker::resizeEvent(QResizeEvent *) { place(); }

void CircleIconPicker::place() {
    const double g = pickerGap(this);
    const int w = width();
    _columns = new_circle::iconColumns(w, g);
    const double cell = (w - (_columns - 1) * g) / _columns;
    // The face stays between 32 and 44 px whatever the cell measures; a 46.2 px cell holds a 44 px
    // face, centred.
    const int face = int(std::clamp(cell, 32.0, 44.0));
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    for (int i = 0; i < _cells.size(); ++i) {
        const double x = (i % _columns) * (cell + g), y = (i / _columns) * (cell + g);
        auto *c = static_cast<IconCell *>(_cells[i]);
        // Positions stay fractional until this rounding, so errors don't add up along a line. The
        // cell is sized before setFace, which centres the new face by the cell's size.
        c->setGeometry(QRectF(rtl ? w - x - cell : x, y, cell, cell).toRect());
        c->setFace(face);
    }
    setMinimumHeight(heightForWidth(w));
}

} // namespace quorvel
