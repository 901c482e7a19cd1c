/*
 * Builds the page for making or editing a custom look, paints its sample chat, and opens the menu
 * of a saved theme. The editor holds one working theme; its controls change that theme through
 * small setters, which then call rebuild(), and rebuild() makes the rows again from the theme as
 * it now stands. The preview and the name field are made once and carried from one rebuild to the
 * next, so typing isn't interrupted. Colours for a new look come from the theme in scope, which
 * may only be found once the page is shown. Saving goes through the app state, held weakly, and
 * then leaves the page.
 */
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "quorvel_screens/looks/editor_body.h"

#include "brisomar/src/components/color_picker.h"
#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_screens/looks/look_actions.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/focus.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QPointer>
#include <QScrollBar>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using brisomar::words::t;
using Part = CustomThemeEditor::Part;

namespace {

// Ties a colour of the theme to its row: key ends the object names of the row, hex label and
// picker, label is the title and line the subtitle.
struct PartInfo {
    Part part;
    const char *key;
    const char *label;
    const char *line;
};

// The order here is the order of the rows on the page.
const PartInfo kParts[] = {
    {Part::paper, "paper", "Background", "The page behind everything"},
    {Part::surface, "surface", "Surface", "Cards, fields and other people's bubbles"},
    {Part::ink, "ink", "Text", "The words, on the page and on the cards"},
    {Part::accent, "accent", "Accent", "Your bubbles, Send and what is chosen"},
};

// Gives a reference into the theme passed in, so assigning to the result changes that theme; it
// must not outlive it.
QColor &partOf(CustomTheme &t, Part p) {
    switch (p) {
    case Part::paper: return t.paper;
    case Part::surface: return t.surface;
    case Part::ink: return t.ink;
    case Part::accent: return t.accent;
    }
    // Reached only for a value outside the enum, as each named part returns above.
    return t.paper;
}

// Looks a font key up in the known fonts. No key and an unknown key both give an empty string,
// which paintOn() takes as "keep the base font".
QString familyOf(const std::optional<QString> &font) {
    if (font)
        for (const ThemeFont &f : CustomTheme::fonts())
            if (f.key == *font)
                return f.family;
    return {};
}

// A 22 × 22 circle of a colour with a rim.
class Dot : public QWidget {
public:
    Dot(QColor fill) : _fill(fill) { setFixedSize(22, 22); }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // A faint black that stands in when no theme is in scope or the lookup gives none.
        QColor rim(0, 0, 0, 40);
        brisomar::tokenGuard([&] {
            if (const auto t = brisomar::BrisomarTheme::maybeOf(this))
                rim = t->color(QStringLiteral("app-rule"));
        });
        p.setPen(QPen(rim, 1));
        p.setBrush(_fill);
        // The pen is 1 wide and centred on the outline, so a 21 wide circle starting at 0.5 covers
        // 0 to 22 and isn't cut off at the widget's edge.
        p.drawEllipse(QRectF(0.5, 0.5, 21, 21));
    }

private:
    QColor _fill;
};

// The label has no parent yet; the layout it is added to gives it one.
QLabel *plainLabel(const QString &text, const QString &key) {
    auto *l = new QLabel(text);
    l->setObjectName(key);
    l->setTextFormat(Qt::PlainText); // names come from codes and files
    l->setWordWrap(true);
    return l;
}

void styleLabel(QLabel *l, const brisomar::Tokens &t, const QString &size, const QColor &ink, bool italic = false,
                bool mono = false) {
    brisomar::TextStyle s = kit::pageText(t, t.fontSize(size), ink);
    kit::inkLabel(l, s, ink);
    // Read back after inkLabel() so that italic and mono are laid over the font the label has by
    // then, not over an earlier one.
    QFont f = l->font();
    f.setItalic(italic);
    if (mono) {
        f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("monospace")});
        f.setStyleHint(QFont::Monospace);
    }
    l->setFont(f);
}

} // namespace

// The preview

CustomThemePreview::CustomThemePreview(CustomTheme theme, bool large, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _theme(std::move(theme)), _large(large) {
    setObjectName(QStringLiteral("custom-theme-preview"));
    // The height is taken from sizeHint() and not stretched, so sizeHint() has to agree with what
    // paintOn() draws.
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

void CustomThemePreview::setTheme(CustomTheme theme) {
    _theme = std::move(theme);
    updateGeometry();
    update();
}

// Adds up the same paddings, gaps and bubble heights that paintOn() uses; a change to the spacing
// in one needs the same change in the other. The fixed numbers hold when no theme is in scope.
QSize CustomThemePreview::sizeHint() const {
    double size = _large ? 14 : 12, space = 4, titleSize = 16;
    brisomar::tokenGuard([&] {
        if (const auto t = brisomar::BrisomarTheme::maybeOf(const_cast<CustomThemePreview *>(this))) {
            size = t->fontSize(_large ? QStringLiteral("sm") : QStringLiteral("xs"));
            titleSize = t->fontSize(QStringLiteral("md"));
            space = t->space(1);
        }
    });
    const double line = size * 1.25;
    if (_large) {
        const double title = titleSize * 1.3;
        // Padding above and below, title, gap, two bubbles and the gap between them. With the
        // fixed sizes: 32 + 20.8 + 12 + 67 + 8 = 139.8, which rounds to 140. The title height is
        // an estimate, while paintOn() measures the real font.
        return QSize(280, int(space * 4 * 2 + title + space * 3 + (line + space * 4) * 2 + space * 2 + 0.5));
    }
    // The small sample has no title: 12 + 46 + 4 = 62 with the fixed sizes.
    return QSize(120, int((space + 2) * 2 + (line + space * 2) * 2 + space + 0.5));
}

// Text size and spacing feed sizeHint(), so new tokens can change the height as well as the
// picture.
void CustomThemePreview::applyTokens(const brisomar::Tokens &) {
    updateGeometry();
    update();
}

void CustomThemePreview::paintEvent(QPaintEvent *) {
    QPainter p(this);
    // Holds the tokens for the whole paint, since paintOn() gets only a bare pointer.
    brisomar::TokensPtr t;
    brisomar::tokenGuard([&] { t = brisomar::BrisomarTheme::maybeOf(this); });
    paintOn(p, QRectF(rect()), _theme, _large, t.get(), layoutDirection() == Qt::RightToLeft, font());
}

// Static, so a sample can be painted into any painter without a preview widget. It works down the
// area with y: the title when large, then a received and a sent bubble.
void CustomThemePreview::paintOn(QPainter &p, const QRectF &area, const CustomTheme &theme, bool large,
                                 const brisomar::Tokens *t, bool rtl, const QFont &fallback) {
    // Paired with restore() at the end, so the clip, font and pen set here don't stay on the
    // caller's painter.
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    double size = large ? 14 : 12, space = 4, radius = large ? 12 : 8, titleSize = 16;
    QFont base = fallback;
    if (t) {
        brisomar::tokenGuard([&] {
            size = t->fontSize(large ? QStringLiteral("sm") : QStringLiteral("xs"));
            titleSize = t->fontSize(QStringLiteral("md"));
            space = t->space(1);
            radius = t->radius(large ? QStringLiteral("lg") : QStringLiteral("md"));
            // With tokens the page's text font replaces the fallback, which therefore counts only
            // when there are none.
            base = kit::pageText(*t, size).font();
        });
    }
    const QString family = familyOf(theme.font);
    if (!family.isEmpty()) {
        // The theme's face first; where the machine lacks it, the mono font
        // falls to another mono face and the others to the page's own.
        QStringList families{family};
        if (theme.font == u"mono")
            families << QStringLiteral("JetBrains Mono") << QStringLiteral("monospace");
        else
            families << base.families() << base.family();
        base.setFamilies(families);
    }
    // Rounds to the nearest pixel and stays at 1 or more, because Qt refuses a pixel size of zero
    // or less.
    base.setPixelSize(std::max(1, int(size + 0.5)));
    QPainterPath clip;
    // Small samples get three quarters of the radius: 8 becomes 6 with the fixed sizes.
    const double corner = large ? radius : radius * 0.75;
    clip.addRoundedRect(area, corner, corner);
    // Intersecting keeps a clip the caller has already set; replacing it could let the sample
    // paint outside that.
    p.setClipPath(clip, Qt::IntersectClip);
    p.fillRect(area, theme.paper);
    const double pad = large ? space * 4 : space + 2;
    QRectF box = area.adjusted(pad, pad, -pad, -pad);
    double y = box.top();
    if (large) {
        QFont title = base;
        title.setPixelSize(std::max(1, int(titleSize + 0.5)));
        title.setWeight(QFont::DemiBold);
        p.setFont(title);
        p.setPen(theme.ink);
        const QString name = theme.name.trimmed().isEmpty() ? brisomar::words::t(QStringLiteral("Your own look")) : theme.name.trimmed();
        const QFontMetricsF fm(title);
        const double h = fm.height();
        p.drawText(QRectF(box.left(), y, box.width(), h), (rtl ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignVCenter,
                   fm.elidedText(name, Qt::ElideRight, box.width()));
        y += h + space * 3;
    }
    p.setFont(base);
    const QFontMetricsF fm(base);
    // Draws one bubble at y and moves y below it, so the calls must come in reading order. The
    // bubble is as wide as its text plus padding, up to a limit. For a large sample 280 wide with
    // the fixed sizes, the box is 248, the limit 198.4, and text longer than 170.4 is cut with an
    // ellipsis.
    auto line = [&](const QString &text, bool out) {
        const double padX = (large ? space * 3 : space) + 2, padY = large ? space * 2 : space;
        const double textH = size * 1.25;
        const double most = large ? box.width() * 0.8 : box.width();
        const QString shown = fm.elidedText(text, Qt::ElideRight, std::max(0.0, most - padX * 2));
        const double w = std::min(most, fm.horizontalAdvance(shown) + padX * 2);
        const double h = textH + padY * 2;
        // Sent bubbles stand on the right and received ones on the left; a right-to-left layout
        // swaps the two.
        const bool atEnd = out != rtl;
        const QRectF bubble(atEnd ? box.right() - w : box.left(), y, w, h);
        QPainterPath path;
        // The radius is held to half the height so that the corners can't meet and overlap when
        // the token radius is large.
        path.addRoundedRect(bubble, std::min(radius, h / 2), std::min(radius, h / 2));
        p.fillPath(path, out ? theme.accent : theme.surface);
        p.setPen(out ? theme.onAccent() : theme.ink);
        p.drawText(bubble.adjusted(padX, 0, -padX, 0), Qt::AlignVCenter | Qt::AlignHCenter, shown);
        y += h;
    };
    if (large) {
        line(brisomar::words::t(QStringLiteral("Are we still on for Friday?")), false);
        y += space * 2;
        line(brisomar::words::t(QStringLiteral("Yes! See you at 7")), true);
    } else {
        line(brisomar::words::t(QStringLiteral("Free?")), false);
        y += space;
        line(brisomar::words::t(QStringLiteral("Yes!")), true);
    }
    p.restore();
}

// The editor

CustomThemeEditor::CustomThemeEditor(AppState &state, std::optional<CustomTheme> start,
                                     std::optional<CustomTheme> editing, bool shared, std::optional<QString> css,
                                     QWidget *parent)
    : QWidget(parent), _state(&state), _start(std::move(start)), _editing(std::move(editing)), _shared(shared),
      _css(std::move(css)) {
    setObjectName(QStringLiteral("custom-theme-editor"));
    setProperty("usagePage", usagePage());
    // Without a start theme _themeSet stays false, which lets firstTheme() fill in the colours
    // later.
    if (_start) {
        _theme = *_start;
        _themeSet = true;
    }
    // The preview and both boxes must exist before the first rebuild(), which uses them without a
    // check.
    _preview = new CustomThemePreview(_theme, true);
    _previewBox = new QWidget;
    {
        auto *column = new QVBoxLayout(_previewBox);
        column->setContentsMargins(0, 0, 0, 0);
        column->addWidget(_preview);
    }
    _name = new brisomar::BrisomarInput;
    _name->setObjectName(QStringLiteral("custom-theme-name"));
    _name->setFieldSize(brisomar::BrisomarFieldSize::md);
    _name->setSemanticLabel(t(QStringLiteral("Name")));
    _name->setPlaceholder(t(QStringLiteral("What to call it")));
    _name->setCapitalization(Qt::ImhNone);
    _name->setMaxLength(40);
    _name->setInitialText(_start ? _start->name : QString());
    // Each change to the name rebuilds the page, as the name decides which actions are offered.
    // rebuild() needs _list, which is set only further down, so this must not run before the
    // constructor gets there.
    _name->setOnChanged([this](const QString &text) {
        _theme.name = text;
        rebuild();
    });
    _nameBox = new QWidget;
    {
        auto *column = new QVBoxLayout(_nameBox);
        column->setContentsMargins(12, 8, 12, 8);
        column->addWidget(_name);
    }
    // Sets _body and _list too; rebuild() fills _list from here on.
    auto *scroll = _scroll = lookEditorBody(_body, _list, true);
    brisomar::QuorvelPageOptions o;
    // Editing wins over shared when both are given.
    o.heading = _editing ? t(QStringLiteral("Edit ")) + _editing->name
                : _shared ? QStringLiteral("A look someone shared")
                          : QStringLiteral("Make your own look");
    o.body = scroll;
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
    // Fills the page at once, even if no theme is in scope yet; event() makes it again at the
    // first show.
    rebuild();
}

// Starts a new look from the colours now in use. It runs at the head of each rebuild() but does
// its work once; name and font are left alone.
void CustomThemeEditor::firstTheme() {
    if (_themeSet)
        return;
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        _theme.dark = t->rootTokens()->attrs().value(QStringLiteral("theme")) == u"dark";
        _theme.paper = t->color(QStringLiteral("app-paper")).toRgb();
        _theme.surface = t->color(QStringLiteral("app-paper-2")).toRgb();
        _theme.ink = t->color(QStringLiteral("app-ink")).toRgb();
        _theme.accent = t->color(QStringLiteral("app-accent")).toRgb();
        // The parts are picked as six hex digits without alpha, so a see-through token colour is
        // made solid.
        for (QColor *c : {&_theme.paper, &_theme.surface, &_theme.ink, &_theme.accent})
            c->setAlpha(255);
        // Set only when a theme was found; otherwise the next rebuild() tries again.
        _themeSet = true;
    });
}

// Reads the digits as one number and splits it into bytes: "#0C7F7A" gives red 12, green 127 and
// blue 122. The first "#" is dropped, so the text may also come without it.
void CustomThemeEditor::setPart(Part part, const QString &text) {
    QString hex = text;
    if (const qsizetype at = hex.indexOf(u'#'); at >= 0)
        hex.remove(at, 1);
    bool ok = false;
    const uint value = hex.toUInt(&ok, 16);
    // The length is checked as well because a short text such as "FFF" is a valid hex number too.
    if (hex.size() != 6 || !ok)
        return;
    partOf(_theme, part) = QColor((value >> 16) & 0xFF, (value >> 8) & 0xFF, value & 0xFF);
    rebuild();
}

// Changes only the flag; the four colours stay as the user chose them.
void CustomThemeEditor::setDark(bool dark) {
    _theme.dark = dark;
    rebuild();
}

// No value means the app's standard font.
void CustomThemeEditor::setFont(std::optional<QString> font) {
    _theme.font = std::move(font);
    rebuild();
}

// One picker at most is open. With accent open, pressing ink moves the picker to ink, and pressing
// ink again closes it.
void CustomThemeEditor::togglePicker(Part part) {
    _open = _open == part ? std::nullopt : std::optional<Part>(part);
    rebuild();
}

// Does nothing while the theme has a problem, so the page stays open with the user's choices.
void CustomThemeEditor::save() {
    if (!_state)
        return;
    // A copy is trimmed and checked, so the working theme keeps the name just as it is typed.
    CustomTheme theme = _theme;
    theme.name = theme.name.trimmed();
    if (theme.problem())
        return;
    // _editing is the theme as it was when the page opened, or empty for a new one; it goes along
    // with the changed theme.
    CustomTheme::save(*_state, theme, _editing);
    // Only a look that came with CSS touches the custom CSS; for others it stays as it is.
    if (_css)
        CustomCss::save(*_state, *_css, true);
    kit::common::toast(this, theme.name + t(_css ? QStringLiteral(" and its CSS are your look now")
                                                  : QStringLiteral(" is your look now")));
    if (auto *nav = stelvane::view::Navigator::of(this))
        nav->maybePop();
}

// The control shows the working theme's value and reports back through setDark(), whose rebuild()
// then replaces this very row.
QWidget *CustomThemeEditor::brightnessRow() {
    auto *bright = new brisomar::BrisomarSegmentedControl;
    bright->setOptions({{QStringLiteral("light"), t(QStringLiteral("Light")), {}, {}, false},
                        {QStringLiteral("dark"), t(QStringLiteral("Dark")), {}, {}, false}});
    bright->setValue(_theme.dark ? QStringLiteral("dark") : QStringLiteral("light"));
    bright->setSemanticLabel(t(QStringLiteral("Brightness")));
    bright->setExpand(true);
    bright->setOnChanged([this](const QString &v) { setDark(v == u"dark"); });
    kit::SettingRowFields f = kit::SettingRowFields::titled(QStringLiteral("Brightness"));
    f.icon = lucide::sunMoon;
    f.layout = kit::SettingRowLayout::stacked;
    f.extra = bright;
    return new kit::SettingRow(std::move(f));
}

// "app" stands for no font of its own, both when the value is shown and when a choice comes back,
// so it must not be the key of a real font.
QWidget *CustomThemeEditor::fontRow() {
    auto *fonts = new brisomar::BrisomarSegmentedControl;
    QList<brisomar::BrisomarSegmentedOption> options{{QStringLiteral("app"), t(QStringLiteral("Standard")), {}, {}, false}};
    // Fonts with an empty key are passed over, as "Standard" is already in the list.
    for (const ThemeFont &font : CustomTheme::fonts())
        if (!font.key.isEmpty())
            options.append({font.key, t(font.label), {}, {}, false});
    fonts->setOptions(options);
    fonts->setValue(_theme.font.value_or(QStringLiteral("app")));
    fonts->setSemanticLabel(t(QStringLiteral("Font")));
    fonts->setExpand(true);
    fonts->setSegmentedSize(brisomar::BrisomarSegmentedSize::sm); // four names side by side
    fonts->setOnChanged([this](const QString &v) {
        setFont(v == u"app" ? std::nullopt : std::optional<QString>(v));
    });
    kit::SettingRowFields f = kit::SettingRowFields::titled(QStringLiteral("Font"));
    f.icon = lucide::type;
    f.layout = kit::SettingRowLayout::stacked;
    f.extra = fonts;
    auto *row = new kit::SettingRow(std::move(f));
    row->setObjectName(QStringLiteral("custom-theme-font"));
    return row;
}

// Appends to rows in the order of kParts; the open part's picker comes right after its own row.
void CustomThemeEditor::addColourRows(QList<QWidget *> &rows) {
    brisomar::TokensPtr tokens;
    // May stay null before the page is in a theme's scope. The rows are still made then, with a
    // fixed gap and plain hex labels.
    brisomar::tokenGuard([&] { tokens = brisomar::BrisomarTheme::maybeOf(this); });
    for (const PartInfo &info : kParts) {
        const QColor colour = partOf(_theme, info.part);
        auto *value = new QWidget;
        auto *line = new QHBoxLayout(value);
        line->setContentsMargins(0, 0, 0, 0);
        line->setSpacing(tokens ? int(tokens->space(2)) : 8);
        auto *hexText = plainLabel(themes::hex(colour), QStringLiteral("custom-theme-hex-") + QLatin1String(info.key));
        hexText->setWordWrap(false);
        if (tokens)
            styleLabel(hexText, *tokens, QStringLiteral("sm"), tokens->color(QStringLiteral("app-ink-2")), false, true);
        line->addWidget(hexText);
        line->addWidget(new Dot(colour));
        kit::SettingRowFields f = kit::SettingRowFields::titled(QString::fromUtf8(info.label));
        f.subtitle = t(QString::fromUtf8(info.line));
        f.icon = info.part == Part::accent ? lucide::sparkles : info.part == Part::ink ? lucide::fileText : lucide::square;
        f.valueWidget = value;
        const Part part = info.part;
        f.onPress = [this, part] { togglePicker(part); };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("custom-theme-") + QLatin1String(info.key));
        rows.append(row);
        if (_open == info.part) {
            auto *picker = new brisomar::BrisomarColorPicker;
            picker->setObjectName(QStringLiteral("custom-theme-picker-") + QLatin1String(info.key));
            picker->setInitial(QStringLiteral("#5B7CFA"));
            picker->setSwatches({"#FFFFFF", "#F4F1EA", "#E8EEF7", "#1E1F24", "#0B0B0C", "#101A2B", "#0C7F7A",
                                 "#4F5BD5", "#C2410C", "#BE185D", "#15803D", "#E5A152"});
            picker->setValue(themes::hex(colour));
            // Taken at the end of a change, not during it: setPart() rebuilds the page and so
            // replaces the picker, which would break off a drag.
            picker->setOnChangeEnd([this, part](const QString &hex) { setPart(part, hex); });
            auto *box = new QWidget;
            auto *column = new QVBoxLayout(box);
            column->setContentsMargins(12, 4, 12, 12);
            column->addWidget(picker);
            rows.append(box);
        }
    }
}

// The save row is there in any case, with the problem as its reason when there is one. Sharing and
// export appear only for a theme without a problem, removal only when a saved theme is being
// edited.
QList<QWidget *> CustomThemeEditor::actionRows(const std::optional<QString> &problem) {
    QList<QWidget *> actions;
    {
        kit::SettingRowFields f =
            kit::SettingRowFields::titled(_editing ? QStringLiteral("Save and use it") : QStringLiteral("Keep it and use it"));
        f.icon = lucide::check;
        f.onPress = [this] { save(); };
        if (problem)
            f.reason = t(*problem);
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("custom-theme-save"));
        actions.append(row);
    }
    if (!problem) {
        kit::SettingRowFields copy = kit::SettingRowFields::titled(QStringLiteral("Copy its code to share"));
        copy.icon = lucide::share2;
        // Reads the working theme when pressed, not a copy from when the row was made.
        copy.onPress = [this] { shareTheme(this, _theme); };
        auto *copyRow = new kit::SettingRow(std::move(copy));
        copyRow->setObjectName(QStringLiteral("custom-theme-share"));
        actions.append(copyRow);
        kit::SettingRowFields file = kit::SettingRowFields::titled(QStringLiteral("Save it to a file"));
        file.icon = lucide::download;
        // Looks at the custom CSS in use in the app, not at _css, which came with a shared look.
        file.subtitle = t(_state && !CustomCss::used(*_state).trimmed().isEmpty()
                              ? QStringLiteral("A .stelvanelook, with your custom CSS")
                              : QStringLiteral("A .stelvanelook anyone can open in Appearance"));
        file.onPress = [this] {
            if (_state)
                exportLook(this, *_state, _theme);
        };
        auto *fileRow = new kit::SettingRow(std::move(file));
        fileRow->setObjectName(QStringLiteral("custom-theme-export"));
        actions.append(fileRow);
    }
    if (_editing) {
        kit::SettingRowFields f = kit::SettingRowFields::titled(QStringLiteral("Remove it"));
        f.icon = lucide::trash;
        f.onPress = [this] {
            if (!_state || !_editing)
                return;
            // Removes the theme as it was saved, not the working one, whose name or colours may
            // have changed since.
            CustomTheme::remove(*_state, *_editing);
            kit::common::toast(this, _editing->name + t(QStringLiteral(" removed")));
            if (auto *nav = stelvane::view::Navigator::of(this))
                nav->maybePop();
        };
        auto *row = new kit::SettingRow(std::move(f));
        row->setObjectName(QStringLiteral("custom-theme-remove"));
        actions.append(row);
    }
    return actions;
}

// Safe order matters here: note focus and scroll, take the kept boxes out, empty the list, fill it
// again, then put focus and scroll back.
void CustomThemeEditor::rebuild() {
    firstTheme();
    _preview->setTheme(_theme);
    // The kept boxes go out and back in: the field being typed in keeps the
    // keyboard, and the page stays where it was scrolled to.
    QPointer<QWidget> typing = QApplication::focusWidget();
    // Focus is only worth giving back inside a kept box; a widget in another row is about to be
    // freed.
    if (typing && !(_nameBox->isAncestorOf(typing) || _previewBox->isAncestorOf(typing)))
        typing = nullptr;
    // Read before the rows go, since an emptied page has a shorter range and loses the position.
    const int scrolled = _scroll ? _scroll->verticalScrollBar()->value() : 0;
    // The boxes are children of sections that are freed below, and Qt deletes children with their
    // parent. Without this step the preview and name field would be lost and their pointers left
    // dangling.
    _previewBox->setParent(nullptr);
    _nameBox->setParent(nullptr);
    // takeAt() hands over the item but not its widget, so both are dealt with here. The stretch at
    // the end has no widget.
    while (QLayoutItem *item = _list->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide(); // gone from the picture now, freed after this turn
            // This often runs inside a callback of a control in these rows; deleting at once would
            // destroy that control while it is still in its own call.
            w->deleteLater();
        }
        delete item;
    }
    const std::optional<QString> problem = _theme.problem();
    // Compares with the exact text that problem() gives, before translation. If the wording
    // changes there, it has to change here too.
    const bool nameOnly = problem && *problem == u"Give it a name";
    brisomar::TokensPtr tokens;
    brisomar::tokenGuard([&] { tokens = brisomar::BrisomarTheme::maybeOf(this); });

    QString about = _shared ? t(QStringLiteral("This is how it looks. Keep it to use it; you can change it first.")) +
                                  (_css ? t(QStringLiteral(" Its custom CSS is used with it once kept.")) : QString())
                            : t(QStringLiteral("Choose four colours and a font, and see them here as you go."));
    _list->addWidget(new kit::PaneSection(QString(), {_previewBox}, about));
    _list->addWidget(new kit::PaneSection(QStringLiteral("Name"), {_nameBox}));

    QList<QWidget *> rows;
    rows.append(brightnessRow());
    rows.append(fontRow());
    addColourRows(rows);
    auto *colours = new kit::PaneSection(QStringLiteral("Colours"), rows);
    _list->addWidget(colours);
    // A missing name gets no warning line of its own; it still reaches actionRows() and is the
    // reason on the save row.
    if (problem && !nameOnly) {
        auto *line = plainLabel(t(*problem), QStringLiteral("custom-theme-problem"));
        if (tokens)
            styleLabel(line, *tokens, QStringLiteral("sm"), QColor(0xC2, 0x7C, 0x0E));
        line->setContentsMargins(16, 0, 16, 0);
        _list->addWidget(line);
    }

    _list->addWidget(new kit::PaneSection(QString(), actionRows(problem)));
    // Takes up the spare height so that the sections stay together at the top.
    _list->addStretch(1);
    // Sized again now they stand under the root's text size.
    for (auto *c : _body->findChildren<brisomar::BrisomarSegmentedControl *>())
        c->updateGeometry();
    // Taking the box out of its window lost the keyboard focus, so it is given back now that the
    // box is in place.
    if (typing)
        stelvane::view::refocus(typing);
    if (_scroll) {
        // Once the new rows are laid out and the range is theirs.
        QPointer<QScrollArea> area = _scroll;
        QTimer::singleShot(0, this, [area, scrolled] {
            if (area)
                area->verticalScrollBar()->setValue(scrolled);
        });
    }
}

bool CustomThemeEditor::event(QEvent *e) {
    // Made again once shown, under the root's scopes: the controls' sizes
    // follow the text size there.
    if (e->type() == QEvent::Show && !_shownOnce) {
        // Set before the rebuild so that later shows, such as coming back to the page, don't make
        // the rows again.
        _shownOnce = true;
        rebuild();
    }
    // A live change of look or text size: the labels made here took the
    // old ink and sizes, so they are made again once this round is over.
    if (e->type() == brisomar::TokensChangedEvent::eventType() && _shownOnce && !_rebuildAsked) {
        // Several token changes in a row lead to one rebuild. Changes before the first show are
        // passed over, as that show rebuilds anyway.
        _rebuildAsked = true;
        QPointer<CustomThemeEditor> self = this;
        QTimer::singleShot(0, this, [self] {
            if (!self)
                return;
            // Cleared first, so a token change that arrives during the rebuild can ask for
            // another.
            self->_rebuildAsked = false;
            self->rebuild();
        });
    }
    return QWidget::event(e);
}

// The choices may be pressed long after this returns, when the widget or state could be gone. They
// hold both weakly and carry their own copy of the theme.
void themeMenu(QWidget *context, AppState &state, const CustomTheme &theme) {
    QPointer<QWidget> at = context;
    QPointer<AppState> st = &state;
    QList<kit::Choice> choices;
    choices.append({QStringLiteral("Edit"), lucide::pencil, [at, st, theme] {
                        if (at && st)
                            kit::common::push(at, new CustomThemeEditor(*st, theme, theme, false));
                    }});
    choices.append({QStringLiteral("Copy its code to share"), lucide::share2, [at, theme] {
                        if (at)
                            shareTheme(at, theme);
                    }});
    choices.append({QStringLiteral("Save it to a file"), lucide::download, [at, st, theme] {
                        if (at && st)
                            exportLook(at, *st, theme);
                    }});
    choices.append({QStringLiteral("Remove"), lucide::trash, [at, st, theme] {
                        // Only the state is needed to remove the theme; the message is left out if
                        // the widget has gone.
                        if (!st)
                            return;
                        CustomTheme::remove(*st, theme);
                        if (at)
                            kit::common::toast(at, theme.name + t(QStringLiteral(" removed")));
                    }});
    kit::ChoicesOptions o;
    o.title = theme.name;
    kit::common::showChoices(context, std::move(choices), std::move(o));
}

} // namespace quorvel
