/*
 * Builds the sidebar of a circle's settings: a head with face, name and counts, the sections under
 * group headings, then the leave and delete rows, all in one scrolling column. The constructor
 * makes the widgets once from its inputs, and a tap runs a callback those inputs supplied. Sizes
 * and colours that depend on the theme are not fixed there: the sidebar, its rows and its headings
 * each answer restyle events for their own part, and the rows look their colours up at each paint.
 * Where no theme is found, styling and painting are skipped.
 */
#include "stelvane_admin/circle_settings_sidebar.h"

#include "stelvane_admin/admin_kit.h"

#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/ui/circles/circle_face.h"
#include "quorvel_messaging/kit/page_text.h"
#include "stelvane_icons/src/icon_data.h"

#include <QBoxLayout>
#include <QPainter>
#include <QScrollArea>

#include <cmath>

namespace stelvane::admin {

using brisomar::Tokens;
using brisomar::TokensPtr;
namespace lucide = stelvane::icons::lucide;

namespace {

// Rounds to the nearest whole pixel, halves away from zero: 11.4 gives 11, 11.5 gives 12.
int px(double v) { return int(std::lround(v)); }

// Runs fn with the theme found for w, or not at all when there is none, so a widget outside a
// theme keeps the sizes and text it has. Callers pass lambdas that capture by reference, so fn
// must not be kept for later.
template <typename F>
void withTokens(const QWidget *w, F &&fn) {
    brisomar::tokenGuard([&] {
        if (const TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w)))
            fn(*t);
    });
}

// A row of the settings page's sidebar: icon and label, in the danger
// colour when dangerous, washed in the section's hue when selected.
class SidebarRow : public QWidget {
public:
    // The selection is fixed here and has no setter, so showing another section as open takes a
    // new row. The label is painted rather than held in a text widget, which is why the press is
    // also given it as its semantic label.
    SidebarRow(const stelvane::icons::LucideIcon &icon, const QString &label, bool selected, bool dangerous,
               std::function<void()> action, const QString &key)
        : _icon(icon), _label(label), _selected(selected), _dangerous(dangerous) {
        setObjectName(key);
        _press = new brisomar::BrisomarPressable;
        _press->setObjectName(key + QStringLiteral("-press"));
        _press->setSemanticLabel(label);
        _press->setSelected(selected);
        _press->setOnTap(std::move(action));
        // The painter reads the row's fields through this; the layout below makes the press a
        // child of the row, so it does not outlive it.
        _press->setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) { paint(p, r, s); });
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(_press);
        // Height follows the size hint, which comes from the preferred size that restyle() gives
        // the press; width is left to the column.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    }
    bool dangerous() const { return _dangerous; }
    // The press and the row both report new geometry, as the row's layout and the column around it
    // each have to ask for the size again.
    void restyle() {
        withTokens(this, [&](const Tokens &t) {
            _press->setPreferredSize(QSize(120, px(t.len(QStringLiteral("brisomar-control-height-md")))));
            _press->updateGeometry();
            updateGeometry();
        });
    }

protected:
    bool event(QEvent *e) override {
        if (isRestyleEvent(e))
            restyle();
        return QWidget::event(e);
    }

private:
    void paint(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        brisomar::tokenGuard([&] {
            const TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            const double radius = t->radius(QStringLiteral("md"));
            QColor fill;
            // Selected wins over pressed, and pressed over hovered, so the open section's row does
            // not change its wash under the pointer. In none of these states fill stays an invalid
            // colour and no background is drawn.
            if (_selected)
                fill = quorvel::kit::settings_kit::settingsHueWash(*t);
            else if (s.pressed)
                fill = t->color(QStringLiteral("brisomar-active"));
            else if (s.hovered)
                fill = t->color(QStringLiteral("brisomar-hover"));
            if (fill.isValid()) {
                p.setPen(Qt::NoPen);
                p.setBrush(fill);
                p.drawRoundedRect(r, radius, radius);
            }
            // Danger comes before selection, so a dangerous row would keep its warning colour even
            // when selected.
            const QColor ink = _dangerous ? quorvel::kit::app_colors::danger(*t)
                               : _selected ? quorvel::kit::settings_kit::settingsHue(*t)
                                           : t->color(QStringLiteral("app-ink-2"));
            const double side = t->space(3);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            // The 16-pixel icon sits at the leading edge. In a row from 0 to 200 with side 12 it
            // starts at 12, or at 200 - 12 - 16 = 172 when right-to-left.
            const QRectF iconBox(rtl ? r.right() - side - 16 : r.left() + side, r.center().y() - 8, 16, 16);
            const auto plan = brisomar::planAppIcon(_icon, ink, 2, true, false, rtl);
            // The plan is given a size but no position, so the origin is moved to the icon's
            // corner and put back before the text is placed in row coordinates.
            p.save();
            p.translate(iconBox.topLeft());
            plan.painter.paint(p, iconBox.size());
            p.restore();
            const QFont f = quorvel::kit::pageText(*t, t->fontSize(QStringLiteral("sm")), ink, std::nullopt, false, 0,
                                                   _selected ? QStringLiteral("semibold") : QStringLiteral("medium"))
                                .font();
            p.setFont(f);
            // An ordinary row's label takes a different ink from its icon; selected and dangerous
            // rows use one colour for both.
            p.setPen(_dangerous || _selected ? ink : t->color(QStringLiteral("app-ink")));
            // With side 12 and a gap of 8 the text starts at 36. In a row 200 wide it gets 200 -
            // 36 - 12 = 152, running from 36 to 188, or from 12 to 164 when right-to-left, which
            // leaves the gap before the icon at 172.
            const double textStart = side + 16 + t->space(2);
            const QRectF textBox = rtl ? QRectF(r.left() + side, r.top(), r.width() - textStart - side, r.height())
                                       : QRectF(r.left() + textStart, r.top(), r.width() - textStart - side, r.height());
            p.drawText(textBox, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft),
                       QFontMetrics(f).elidedText(_label, Qt::ElideRight, int(textBox.width())));
            // Drawn last, so neither the wash nor the label covers the ring.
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

// A group heading: drawn upper-cased unless the retro chrome is on,
// announced as a heading with the name as written.
class GroupHeading : public AdminText {
public:
    explicit GroupHeading(const QString &group)
        : AdminText(group, [](const Tokens &t) {
              // Comes to 11.52 pixels, the size used both for the font and for measuring the
              // tracking.
              const double size = 0.72 * 16;
              // The caps tracking is measured in the heading's own size.
              const double tracking =
                  t.raw(QStringLiteral("app-tracking-caps")) ? t.len(QStringLiteral("app-tracking-caps"), size) : 0;
              return quorvel::kit::pageText(t, size, t.color(QStringLiteral("app-ink-3")), std::nullopt, false,
                                            tracking, QStringLiteral("semibold"));
          }, 1, true),
          _group(group) {
        setObjectName(QStringLiteral("circle-settings-group"));
        // Set apart from the text, because follow() may replace the text with capitals.
        setAccessibleName(group);
        setProperty("heading", true);
    }
    // Works from the kept name and not from the text on show, since capitals could not be turned
    // back into the name as written when the chrome changes.
    void follow() {
        withTokens(this, [&](const Tokens &t) {
            const QString shown = brisomar::bevel::isBevelChrome(t) ? _group : _group.toUpper();
            setText(shown);
        });
    }

protected:
    bool event(QEvent *e) override {
        if (isRestyleEvent(e))
            follow();
        return AdminText::event(e);
    }

private:
    QString _group;
};

} // namespace

// One of each gives "1 space · 1 person"; zero takes the plural, as in "0 spaces · 3 people".
QString circleCountLine(int spaces, int people) {
    const QString s = QStringLiteral("%1 space%2").arg(spaces).arg(spaces == 1 ? QString() : QStringLiteral("s"));
    const QString p = people == 1 ? QStringLiteral("1 person") : QStringLiteral("%1 people").arg(people);
    return s + QStringLiteral(" · ") + p;
}

CircleSettingsSidebar::CircleSettingsSidebar(CircleSettingsSidebarInputs inputs, QWidget *parent)
    : QWidget(parent), _in(std::move(inputs)) {
    auto *list = new QWidget;
    auto *col = new QVBoxLayout(list);
    col->setContentsMargins(0, 0, 0, 0);
    col->setSpacing(0);

    // The head: face, name and counts.
    auto *head = new QHBoxLayout;
    head->setSpacing(0);
    const bool picture = _in.circle.manifest.picture.has_value();
    head->addWidget(quorvel::CircleFace::of(_in.circle, 44, true, !picture), 0, Qt::AlignVCenter);
    head->addWidget(AdminGap::space(3, 0, Qt::Horizontal));
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *name = new AdminText(_in.circle.manifest.name, [](const Tokens &t) {
        return quorvel::kit::pageText(t, t.fontSize(QStringLiteral("md")), std::nullopt, std::nullopt, false, 0,
                                      QStringLiteral("bold"));
    }, 1, true);
    name->setObjectName(QStringLiteral("circle-settings-name"));
    // The name's own width is ignored, so a long one does not widen the sidebar but takes what the
    // face leaves over.
    name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    auto *counts = new AdminText(circleCountLine(int(_in.circle.manifest.ordered().size()), _in.people),
                                 [](const Tokens &t) {
                                     return quorvel::kit::pageText(t, t.fontSize(QStringLiteral("xs")),
                                                                   t.color(QStringLiteral("app-ink-3")));
                                 }, 1, true);
    counts->setObjectName(QStringLiteral("circle-settings-counts"));
    texts->addWidget(name);
    texts->addWidget(counts);
    head->addLayout(texts, 1);
    col->addLayout(head);
    col->addWidget(AdminGap::space(1));

    // The sections, grouped.
    QString group;
    // Needed because group starts out empty: without it, a first section whose group is empty
    // would get no heading. Only neighbours are compared, so the sections of a group must stand
    // together; groups A, A, B, A would give three headings.
    bool first = true;
    for (const CircleSettingsSection &section : _in.shown) {
        if (first || section.group != group) {
            auto *heading = new AdminHolder(new GroupHeading(section.group), [](const Tokens &t) {
                return Insets{px(t.space(3)), px(t.space(4)), px(t.space(3)), px(t.space(1))};
            });
            col->addWidget(heading);
            group = section.group;
            first = false;
        }
        // The tap handler holds its own copies of the callback and the section, as it runs long
        // after this loop's reference is gone.
        auto open = _in.openSection;
        auto *row = new SidebarRow(section.icon, section.label, section.name == _in.open, false,
                                   [open, section] {
                                       if (open)
                                           open(section);
                                   },
                                   QStringLiteral("circle-settings-tab-") + section.name);
        // Each section's row gets a scope of its own, so that its hue applies to that row and not
        // to its neighbours.
        auto *scope = new brisomar::BrisomarScope({}, {{QStringLiteral("hue"), section.hue}});
        scope->setContent(row);
        col->addWidget(scope);
    }

    // The rule, then leaving and deleting.
    col->addWidget(AdminGap::space(3));
    auto *rule = new QWidget;
    rule->setObjectName(QStringLiteral("circle-settings-rule"));
    // The rule paints nothing itself: it shows as its palette's window colour, which restyle()
    // sets along with its height.
    rule->setAutoFillBackground(true);
    col->addWidget(rule);
    col->addWidget(AdminGap::space(3));
    col->addWidget(new SidebarRow(lucide::logOut, QStringLiteral("Leave circle"), false, true, _in.leave,
                                  QStringLiteral("circle-leave")));
    // The delete row appears when the manifest names an owner and that owner is the person using
    // the sidebar. With no owner or no known person it is left out.
    const QString owner = _in.circle.manifest.ownerId();
    if (!owner.isEmpty() && _in.me && owner == *_in.me)
        col->addWidget(new SidebarRow(lucide::trash, QStringLiteral("Delete circle"), false, true, _in.remove,
                                      QStringLiteral("circle-delete")));
    // Takes up the spare height, so the rows stay at the top of a tall sidebar.
    col->addStretch();

    auto *inset = new AdminHolder(list, [](const Tokens &t) {
        return Insets{px(t.space(3)), px(t.space(1)), px(t.space(3)), px(t.space(8))};
    });
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setFocusPolicy(Qt::NoFocus); // no Tab stop: the focus goes through its content, which it scrolls to
    // The content follows the viewport's width, which goes with having no horizontal bar: long
    // labels are elided instead of scrolled to.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(inset);
    auto *lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->addWidget(scroll);
}

// Gives the headings as shown, so they are in capitals once follow() has run under a chrome other
// than the retro one.
QStringList CircleSettingsSidebar::headings() const {
    QStringList out;
    for (auto *h : findChildren<AdminText *>(QStringLiteral("circle-settings-group")))
        out << h->text();
    return out;
}

bool CircleSettingsSidebar::event(QEvent *e) {
    if (isRestyleEvent(e))
        restyle();
    return QWidget::event(e);
}

// Only the rule is handled here, as rows and headings restyle themselves. It is looked up by name
// and may not be there yet if an event comes early.
void CircleSettingsSidebar::restyle() {
    withTokens(this, [&](const Tokens &t) {
        if (auto *rule = findChild<QWidget *>(QStringLiteral("circle-settings-rule"))) {
            // Rounded up and kept at one pixel or more, so a thin hairline does not vanish: 0.5
            // gives 1, 1.25 gives 2.
            rule->setFixedHeight(std::max(1, int(std::ceil(t.len(QStringLiteral("brisomar-hairline"))))));
            QPalette pal = rule->palette();
            pal.setColor(QPalette::Window, t.color(QStringLiteral("app-rule")));
            rule->setPalette(pal);
        }
    });
}

} // namespace stelvane::admin
