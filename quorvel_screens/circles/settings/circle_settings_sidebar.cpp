/*
 * Builds the sidebar once, in the constructor, from the inputs it is handed, and leaves every
 * size, font and colour that depends on tokens to applyTokens, which finds the parts again by
 * object name. The rows and group headings style themselves the same way, and a row also reads the
 * theme again at each paint. Taps leave through the callbacks in the inputs; a row's selected
 * state is fixed when it is built, and a tap does not change it here.
 */
#include "quorvel_screens/circles/settings/circle_settings_sidebar.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "stelvane_base/words.h"
#include "quorvel_screens/circles/circle_face.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/semantics.h"
#include "stelvane_view/text_scale.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace quorvel {

using brisomar::Tokens;
using brisomar::TokensPtr;
namespace lucide = stelvane::icons::lucide;

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 12.5 becomes 13 and 12.4 becomes 12.
int sidebarPx(double v) { return int(std::lround(v)); }

// A row of the sidebar: icon and label, in the danger colour when
// dangerous, on the third paper when selected.
class SidebarRow : public kit::Restyled<QWidget> {
public:
    // The label is translated here, so callers pass the source wording. The key names the row, and
    // the key with "-press" names the pressable inside it.
    SidebarRow(const stelvane::icons::LucideIcon &icon, const QString &label, bool selected, bool dangerous,
               std::function<void()> action, const QString &key)
        : _icon(icon), _label(stelvane::words::t(label)), _selected(selected), _dangerous(dangerous) {
        setObjectName(key);
        _press = new brisomar::BrisomarPressable;
        _press->setObjectName(key + QStringLiteral("-press"));
        _press->setSemanticLabel(_label);
        _press->setSelected(selected);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setOnTap(std::move(action));
        // The painter holds a bare pointer to the row. That holds because the layout below makes
        // the pressable a child of the row, so it cannot outlive it.
        _press->setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) { paint(p, r, s); });
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(_press);
        // Fixed in height, so spare room in the column does not stretch the row; its height comes
        // from the preferred size set in applyTokens.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }

protected:
    void applyTokens(const Tokens &t) override {
        const QFont f =
            kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)).font();
        // The control height is a floor, and scaled-up text may exceed it. With a control height
        // of 36 and a space-2 of 8, a font 17 high gives max(36, 33) = 36, while one 30 high gives
        // 46.
        const int high = std::max(sidebarPx(t.len(QStringLiteral("brisomar-control-height-md"))),
                                  QFontMetrics(f).height() + sidebarPx(t.space(2)) * 2);
        _press->setPreferredSize(QSize(120, high));
        _press->updateGeometry();
        updateGeometry();
    }

private:
    void paint(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        brisomar::tokenGuard([&] {
            // Without a theme in reach the row paints nothing for this pass, since every measure
            // and colour below comes from the tokens.
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            const double radius = kit::settings_kit::bevel(*t) ? 0 : t->radius(QStringLiteral("md"));
            // Left invalid when the row is neither selected, pressed nor hovered, and then no
            // ground is drawn. Selection is tested first, so a selected row looks the same under
            // the pointer.
            QColor fill;
            if (_selected)
                fill = t->color(QStringLiteral("app-paper-3"));
            else if (s.pressed || s.hovered)
                fill = t->color(QStringLiteral("app-paper-2"));
            if (fill.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(r, radius, radius);
            }
            const QColor danger = kit::app_colors::danger(*t);
            const QColor iconInk = _dangerous ? danger : t->color(QStringLiteral("app-ink-2"));
            const QColor labelInk = _dangerous ? danger : t->color(QStringLiteral("app-ink"));
            const double side = t->space(3);
            const double icon = 18;
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // Mirrored for right-to-left. In a row 200 wide with space-3 at 12, the icon spans 12
            // to 30 from the left, or 170 to 188 when mirrored.
            const QRectF iconBox(rtl ? r.right() - side - icon : r.left() + side, r.center().y() - icon / 2, icon,
                                 icon);
            const auto plan = brisomar::planAppIcon(_icon, iconInk, 2, true, false, rtl);
            // The icon paints from the origin, so the painter is moved to the icon's corner;
            // without the restore the label and focus ring would be shifted by the same amount.
            p.save();
            p.translate(iconBox.topLeft());
            plan.painter.paint(p, iconBox.size());
            p.restore();
            const QFont f = kit::pageText(*t, t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), labelInk, std::nullopt, false, 0,
                                          _selected ? QStringLiteral("semibold") : QStringLiteral("medium"))
                                .font();
            p.setFont(f);
            p.setPen(labelInk);
            // Where the text begins, counted from the icon's side. With space-3 at 12 and space-2
            // at 8 it is 12 + 18 + 8 = 38, so a row 200 wide leaves 200 - 38 - 12 = 150 for the
            // label, in either direction.
            const double textStart = side + icon + t->space(2);
            const QRectF textBox = rtl ? QRectF(r.left() + side, r.top(), r.width() - textStart - side, r.height())
                                       : QRectF(r.left() + textStart, r.top(), r.width() - textStart - side, r.height());
            // The label is cut with the same font that draws it, to the box width rounded down, so
            // a long translation ends in an ellipsis instead of running past the box.
            p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(textBox.width())));
            // Drawn last, so that neither the ground nor the label covers the ring.
            if (s.focused)
                brisomar::paintFocusRing(p, r, radius, -2, 2, t->color(QStringLiteral("brisomar-focus-ring")));
        });
    }

    stelvane::icons::LucideIcon _icon;
    QString _label;
    bool _selected;
    bool _dangerous;
    brisomar::BrisomarPressable *_press;
};

// A group heading: drawn in capitals unless the retro chrome is on,
// announced as a heading with the name as written.
class GroupHeading : public kit::Restyled<QLabel> {
public:
    explicit GroupHeading(const QString &group) : _group(stelvane::words::t(group)) {
        setObjectName(QStringLiteral("circle-settings-group"));
        setTextFormat(Qt::PlainText);
        // Heard as a heading by its name as written, not the drawn capitals.
        stelvane::view::Semantics said;
        said.label = _group;
        said.role = QAccessible::Heading;
        stelvane::view::setSemantics(*this, said);
        // Capitals until the first applyTokens, which decides by the theme.
        setText(_group.toUpper());
    }

protected:
    void applyTokens(const Tokens &t) override {
        // Scales with the root size and the reader's text scale: a root of 16 gives 11.52, and
        // 17.28 at a text scale of 1.5. A theme without the tracking token gets no extra letter
        // spacing.
        const double size = 0.72 * kit::settings_kit::rem(t) * stelvane::view::textScaleAt(this);
        // The caps tracking is measured in the heading's own size.
        const double tracking =
            t.raw(QStringLiteral("app-tracking-caps")) ? t.len(QStringLiteral("app-tracking-caps"), size) : 0;
        kit::inkLabel(this,
                      kit::pageText(t, size, std::nullopt, std::nullopt, false, tracking,
                                    QStringLiteral("semibold")),
                      t.color(QStringLiteral("app-ink-3")));
        // Built from the stored name, not from the current text, because capitals cannot be turned
        // back into the original spelling when the theme changes.
        setText(brisomar::bevel::isBevelChrome(t) ? _group : _group.toUpper());
        // Inset at both sides, so the words start where the rows' icons do.
        const int side = sidebarPx(t.space(3));
        setContentsMargins(side, sidebarPx(t.space(4)), side, sidebarPx(t.space(1)));
        updateGeometry();
    }

private:
    QString _group;
};

} // namespace

QString circleCountLine(int spaces, int people) {
    using stelvane::words::t;
    // Singular and plural are translated separately and both handed to count along with the
    // number, so 1 and 2 read "1 space · 2 people".
    return circle_settings::count(spaces, t(QStringLiteral("space")), t(QStringLiteral("spaces"))) + QStringLiteral(" · ") +
           circle_settings::count(people, t(QStringLiteral("person")), t(QStringLiteral("people")));
}

// The inputs are moved into _in first, so the body must read _in; the parameter no longer holds
// them.
CircleSettingsSidebar::CircleSettingsSidebar(CircleSettingsSidebarInputs inputs, QWidget *parent)
    : kit::Restyled<QWidget>(parent), _in(std::move(inputs)) {
    setObjectName(QStringLiteral("circle-settings-sidebar-list"));
    // Has no parent yet; the scroll area takes ownership at setWidget below.
    auto *list = new QWidget;
    list->setObjectName(QStringLiteral("circle-settings-sidebar-inset"));
    auto *col = new QVBoxLayout(list);
    col->setSpacing(0);

    // The head: face, name and counts.
    auto *head = new QHBoxLayout;
    head->setObjectName(QStringLiteral("circle-settings-head"));
    const bool picture = _in.circle.manifest.picture.has_value();
    head->addWidget(CircleFace::of(_in.circle, 44, true, !picture), 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new kit::OneLine(_in.circle.manifest.name);
    name->setTextFormat(Qt::PlainText);
    name->setObjectName(QStringLiteral("circle-settings-name"));
    // Ignoring the width hint keeps a long circle name from widening the column; the label takes
    // whatever the stretch beside the face leaves it.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *counts = new kit::OneLine(circleCountLine(int(_in.circle.manifest.ordered().size()), _in.people));
    counts->setTextFormat(Qt::PlainText);
    counts->setObjectName(QStringLiteral("circle-settings-counts"));
    counts->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    texts->addWidget(name);
    texts->addWidget(counts);
    head->addLayout(texts, 1);
    col->addLayout(head);

    // The sections, grouped.
    QString group;
    // Needed because group starts out empty: a first section whose own group is empty would
    // otherwise compare equal and get no heading.
    bool first = true;
    // A heading is added whenever the group differs from the one just before, so the sections of a
    // group must stand together in the list. Groups A, A, B, A would give three headings: A, B, A.
    for (const circle_settings::SectionInfo &section : _in.shown) {
        if (first || section.group != group) {
            col->addWidget(new GroupHeading(section.group));
            group = section.group;
            first = false;
        }
        // The callback and the id are copied for the row's action, because the section reference
        // does not outlast this pass of the loop.
        auto pick = _in.pick;
        const circle_settings::Section id = section.id;
        // When selected is empty it equals no id, so no row is marked.
        auto *row = new SidebarRow(section.icon, section.label, _in.selected == section.id, false,
                                   [pick, id] {
                                       if (pick)
                                           pick(id);
                                   },
                                   QStringLiteral("circle-settings-tab-") + section.name);
        // A scope for each row carries that section's hue as an override, so one row's hue does
        // not reach its neighbours. The leave and delete rows below have no such scope.
        auto *scope = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), section.hue}});
        scope->setContent(row);
        col->addWidget(scope);
    }

    // The rule, then leaving and deleting.
    auto *rule = new QWidget;
    rule->setObjectName(QStringLiteral("circle-settings-rule"));
    rule->setAutoFillBackground(true);
    // The rule has a fixed height, so the gaps above and below it are kept as margins of this
    // surrounding box, which applyTokens sets.
    auto *ruleBox = new QWidget;
    ruleBox->setObjectName(QStringLiteral("circle-settings-rule-box"));
    auto *ruleLay = new QVBoxLayout(ruleBox);
    ruleLay->addWidget(rule);
    col->addWidget(ruleBox);
    col->addWidget(new SidebarRow(lucide::logOut, QStringLiteral("Leave circle"), false, true, _in.leave,
                                  QStringLiteral("circle-leave")));
    if (_in.owner)
        col->addWidget(new SidebarRow(lucide::trash, QStringLiteral("Delete circle"), false, true, _in.remove,
                                      QStringLiteral("circle-delete")));
    // Takes up the spare height, which keeps the rows packed at the top when the column is short.
    col->addStretch(1);

    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    // Lets the list follow the viewport's width, which matters as there is no horizontal bar to
    // reach anything wider.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    // Comes after the list has its layout, as QScrollArea requires: a layout added later would
    // leave the list unseen.
    scroll->setWidget(list);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scroll);
}

// Reads the text from the labels themselves, so the result follows the last applied theme. The
// search goes by the object name that GroupHeading gives itself.
QStringList CircleSettingsSidebar::headings() const {
    QStringList out;
    for (auto *h : findChildren<QLabel *>(QStringLiteral("circle-settings-group")))
        out << h->text();
    return out;
}

// Each part is looked up by the name the constructor gave it and skipped when not found, so a name
// changed in one place only would silently lose its styling. Every value is set outright, not
// added to, so running this again for a new theme is harmless.
void CircleSettingsSidebar::applyTokens(const Tokens &t) {
    if (auto *list = findChild<QWidget *>(QStringLiteral("circle-settings-sidebar-inset")))
        list->layout()->setContentsMargins(sidebarPx(t.space(3)), sidebarPx(t.space(1)), sidebarPx(t.space(3)),
                                           sidebarPx(t.space(8)));
    // A layout is a QObject too and hangs below its parent layout, so findChild reaches it by
    // name.
    if (auto *head = findChild<QHBoxLayout *>(QStringLiteral("circle-settings-head"))) {
        head->setSpacing(sidebarPx(t.space(3)));
        // The list's top inset stands above the head; space-1 below it.
        head->setContentsMargins(0, 0, 0, sidebarPx(t.space(1)));
    }
    if (auto *name = findChild<QLabel *>(QStringLiteral("circle-settings-name")))
        kit::inkLabel(name,
                      kit::pageText(t, t.fontSize(QStringLiteral("md")) * stelvane::view::textScaleAt(this), std::nullopt, std::nullopt, false, 0,
                                    QStringLiteral("bold")),
                      t.color(QStringLiteral("app-ink")));
    if (auto *counts = findChild<QLabel *>(QStringLiteral("circle-settings-counts")))
        kit::inkLabel(counts, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * stelvane::view::textScaleAt(this)),
                      t.color(QStringLiteral("app-ink-3")));
    if (auto *rule = findChild<QWidget *>(QStringLiteral("circle-settings-rule"))) {
        // Rounded up and never below one pixel, so the rule cannot vanish: 0 and 0.5 both give 1,
        // and 1.25 gives 2.
        rule->setFixedHeight(std::max(1, int(std::ceil(t.len(QStringLiteral("brisomar-hairline"))))));
        QPalette pal = rule->palette();
        // The rule has no painting of its own: its automatic background fill shows this Window
        // colour.
        pal.setColor(QPalette::Window, t.color(QStringLiteral("app-rule")));
        rule->setPalette(pal);
        // The rule stands between two gaps of space-3.
        rule->parentWidget()->layout()->setContentsMargins(0, sidebarPx(t.space(3)), 0, sidebarPx(t.space(3)));
    }
}

} // namespace quorvel
