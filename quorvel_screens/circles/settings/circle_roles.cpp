/*
 * Builds the role, permission and member pages of a circle's settings as Qt widgets, together with
 * the words they show. Each page is drawn from the Circle it is handed, and its rows hold
 * callbacks that read the newest copy again before they write. Most writes go through onNewest and
 * writeOrToast; making a role, deleting one and lifting a ban run their own small coroutines and
 * toast the outcome. What must outlive a rebuild (the open tab, the chosen subject, the search
 * text, the toggles last shown) sits in the shared Memory, whose again callback redraws the page.
 * Widgets are held weakly in callbacks, since a page may be gone when a write ends.
 */
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/circles/settings/circle_settings_parts.h"
#include "quorvel_screens/circles/settings/perm_toggle.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/segmented_control.h"
#include "brisomar/src/components/switch.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/role_name.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/recycled_rows.h"
#include "quorvel_screens/kit/reorder_rows.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/circles/person_menu.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QBoxLayout>
#include <QEvent>
#include <QFontMetrics>
#include <QGraphicsOpacityEffect>
#include <QLabel>
#include <QPainter>

#include <cmath>

namespace quorvel::circle_settings {

namespace lucide = stelvane::icons::lucide;
using namespace parts;
using kit::SettingRowFields;

// The place is the index in roles(), which runs highest first, counted from one for the reader:
// with three roles, index 0 gives "Highest role" and index 1 gives "Role 2 of 3". An id that is
// not in the list gives an empty string.
QString rankWords(const CircleManifest &manifest, const QString &roleId) {
    const std::vector<CircleRole> roles = manifest.roles();
    for (size_t i = 0; i < roles.size(); ++i)
        if (roles[i].id == roleId)
            return i == 0 ? QStringLiteral("Highest role")
                          : QStringLiteral("Role %1 of %2").arg(i + 1).arg(roles.size());
    return {};
}

// Words follow CirclePerms::order(), so two equal sets read the same however they were put
// together. An empty set reads "nothing", which lets callers put the result straight after a
// colon.
QString permsWords(CirclePerms perms) {
    if (perms.empty())
        return QStringLiteral("nothing");
    QStringList words;
    for (CirclePerm p : CirclePerms::order())
        if (perms.has(p))
            words << CirclePerms::label(p).toLower();
    return words.join(QStringLiteral(", "));
}

// Hues go round in twelve, so the first role takes hue 0, the twelfth takes hue 11 and the
// thirteenth starts again at 0. The count must not be negative, or the remainder would be a
// negative index.
QString newRoleHue(int roles) { return circleHues().at(roles % 12); }

// The order is the order of the rows on a space's Permissions section. The permission nearest to
// the kind of space comes first: write for text, files for files, and voice for every other kind.
std::vector<CirclePerm> spacePerms(SpaceKind kind) {
    switch (kind.id()) {
    case SpaceKind::Text:
        return {CirclePerm::write, CirclePerm::files, CirclePerm::invite, CirclePerm::claude};
    case SpaceKind::Files:
        return {CirclePerm::files, CirclePerm::write, CirclePerm::invite, CirclePerm::claude};
    default:
        return {CirclePerm::voice, CirclePerm::write, CirclePerm::invite, CirclePerm::claude};
    }
}

// The sentence tells what holds before the space's own override, so callers pass the circle's
// answer as allowed, not the override's. Denied for a role named Guests it ends "The circle
// doesn't allow it for Guests."; without a role the "for" part is left out.
QString spacePermLine(CirclePerm perm, bool allowed, const std::optional<QString> &role) {
    return CirclePerms::description(perm) + QStringLiteral(". The circle ") +
           (allowed ? QStringLiteral("allows") : QStringLiteral("doesn't allow")) + QStringLiteral(" it") +
           (role ? QStringLiteral(" for ") + *role : QString()) + QLatin1Char('.');
}

// Finds people whose name, or the name of a role given to them, contains the search, without
// regard to case. A blank search returns everyone, and the order of people is kept in either case,
// so the list does not jump while someone types.
std::vector<CirclePerson> membersMatching(const CircleManifest &manifest, const std::vector<CirclePerson> &people,
                                          const QString &search) {
    const QString q = search.trimmed().toLower();
    if (q.isEmpty())
        return people;
    // One reading of the roles for the whole list.
    QHash<QString, QString> roleNames;
    for (const CircleRole &r : manifest.roles())
        roleNames.insert(r.id, r.name.toLower());
    // Assignments hold role ids, so the names come from the table above. An id without a role
    // there yields an empty name, which cannot contain the non-empty search, so a leftover
    // assignment matches nothing.
    const auto assigned = manifest.roleAssignments();
    std::vector<CirclePerson> out;
    for (const CirclePerson &p : people) {
        bool hit = p.name.toLower().contains(q);
        if (!hit)
            if (auto it = assigned.find(p.id); it != assigned.end())
                for (const QString &roleId : it->second)
                    if (roleNames.value(roleId).contains(q)) {
                        hit = true;
                        break;
                    }
        if (hit)
            out.push_back(p);
    }
    return out;
}

namespace {

// Returns no colour when there is no hue, the hue is not one of the circle's, or no theme stands
// above the context. Callers pass the result on as it is, and the row then keeps its ordinary
// title ink.
std::optional<QColor> hueInk(const QWidget *context, const std::optional<QString> &hue) {
    if (!hue || !isCircleHue(*hue) || !context)
        return std::nullopt;
    std::optional<QColor> out;
    brisomar::tokenGuard([&] {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(context)))
            out = new_circle::circleHueInk(*t, *hue); // the hue as the look draws it
    });
    return out;
}

// A person's name ink: their coloured role's, else the owner's and admins' red.
std::optional<QColor> personInk(const QWidget *context, const CirclePerson &person) {
    std::optional<QColor> out;
    if (context)
        brisomar::tokenGuard([&] {
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(context)))
                out = new_circle::circleRoleInk(*t, person);
        });
    return out;
}

// How many hold a role: a person mark and the number, in the third ink.
class HoldersCount : public kit::Restyled<QWidget> {
public:
    // Mouse events pass through the widget and its parts, so a press on the number counts as a
    // press on the row beneath it.
    explicit HoldersCount(int holders) {
        setObjectName(QStringLiteral("role-holders"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(4);
        _icon = new brisomar::AppIcon(lucide::userRound, 14);
        _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_icon, 0, Qt::AlignVCenter);
        _count = new QLabel(QString::number(holders));
        _count->setObjectName(QStringLiteral("role-holders-count"));
        _count->setTextFormat(Qt::PlainText);
        _count->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(_count, 0, Qt::AlignVCenter);
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    // Colour and font are set here and not in the constructor, because both depend on the look and
    // the text scale at the place where the widget ends up.
    void applyTokens(const brisomar::Tokens &t) override {
        const QColor ink = t.color(QStringLiteral("app-ink-3"));
        _icon->setColor(ink);
        kit::inkLabel(_count, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this)),
                      ink);
    }

private:
    brisomar::AppIcon *_icon;
    QLabel *_count;
};

// The handle (or the lock) at a role row's start: the bare icon in its ink,
// centred in a box as wide as the other rows' icon chips, so the ladder
// keeps their column and the handle is a fair target.
class RoleHandle : public kit::TokenIcon {
public:
    using kit::TokenIcon::TokenIcon;
    // The icon tells whether the row can be dragged: a grip at 18 for a role the user may manage,
    // a smaller and fainter lock at 14 for one they may not. Both carry the same object name.
    static RoleHandle *of(bool manageable) {
        auto *h = manageable ? new RoleHandle(lucide::gripVertical, 18, QStringLiteral("app-ink-3"))
                             : new RoleHandle(lucide::lock, 14, QStringLiteral("app-ink-4"));
        h->setObjectName(QStringLiteral("role-grip"));
        return h;
    }

protected:
    // The base class styles the icon first and the square is fixed afterwards, so this size has
    // the last word. Rounding up keeps whole pixels: a length of 29.6 gives a box of 30.
    void applyTokens(const brisomar::Tokens &t) override {
        kit::TokenIcon::applyTokens(t);
        const int side = int(std::ceil(t.lenOf(QStringLiteral("1.85rem"))));
        setFixedSize(side, side);
    }
};

// A role's dot: filled in its hue, hollow without one.
class RoleDot : public QWidget {
public:
    // The widget is two pixels larger than the asked size to leave room for the ring. For size 14
    // it is 16 wide, the ellipse is inset by 1.5 to 13, and a 1.5 pen reaches 0.75 further out on
    // each side, so the hollow ring is not cut off.
    RoleDot(QString hue, int size) : _hue(std::move(hue)) {
        setObjectName(QStringLiteral("role-dot"));
        setFixedSize(size + 2, size + 2);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            // Without a theme above there are no colours to paint with, so the dot stays blank
            // until a later paint finds one.
            if (!t)
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const QRectF box = QRectF(rect()).adjusted(1.5, 1.5, -1.5, -1.5);
            if (isCircleHue(_hue)) {
                p.setPen(Qt::NoPen);
                p.setBrush(kit::app_colors::hueSwatch(*t, _hue));
            } else {
                p.setPen(QPen(t->color(QStringLiteral("app-ink-3")), 1.5));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(box);
        });
    }

private:
    QString _hue;
};

// A role's chip: a pill of the dot and the name, chosen or not, with a
// warn dot when the space changed something for it.
class RoleChip : public kit::Restyled<QWidget> {
public:
    // One class serves two uses, told apart by whether onTap is set. With it the chip is a larger
    // button that takes focus; without it, as on a member's row, it is a small label that cannot
    // be focused. _taps is read from onTap in the initialiser list, before the body moves the
    // callback away.
    RoleChip(QString name, QString hue, bool selected, bool changed, std::function<void()> onTap, const QString &key)
        : _name(std::move(name)), _hue(std::move(hue)), _selected(selected), _changed(changed), _taps(bool(onTap)) {
        setObjectName(key);
        _press = new brisomar::BrisomarPressable;
        _press->setObjectName(key + QStringLiteral("-press"));
        // The warn dot is only drawn, so the change is also put into the label for screen readers.
        _press->setSemanticLabel(_name + (_changed ? QStringLiteral(", changed here") : QString()));
        _press->setSelected(selected);
        _press->setHaptic(brisomar::HapticKind::light);
        if (onTap)
            _press->setOnTap(std::move(onTap));
        else
            _press->setFocusable(false);
        _press->setPainter([this](QPainter &p, const QRectF &r, const brisomar::PressState &s) { paint(p, r, s); });
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(_press);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    bool selected() const { return _selected; }
    bool changed() const { return _changed; }

protected:
    // The width is the sum of what paint() lays out: padding, a 9 wide dot, a 6 gap, the name, 12
    // more for the warn dot and its gap, padding. A tappable, changed chip with a name 40 wide
    // comes to 10 + 9 + 6 + 40 + 12 + 10 = 87. Change these numbers together with those in
    // paint(), or the name will be cut or sit off centre.
    void applyTokens(const brisomar::Tokens &t) override {
        const QFontMetrics fm(font(t));
        const int pad = _taps ? 10 : 7;
        const int w = pad + 9 + 6 + fm.horizontalAdvance(_name) + (_changed ? 12 : 0) + pad;
        const int h = fm.height() + (_taps ? 12 : 6);
        _press->setPreferredSize(QSize(w, h));
        setFixedSize(w, h);
    }

private:
    // Used for measuring and for painting alike, so the two agree. The weight matters for the
    // width: a selected chip is semibold and therefore wider than the same name in medium.
    QFont font(const brisomar::Tokens &t) const {
        // At the text size set where the chip stands.
        return kit::pageText(t, t.fontSize(_taps ? QStringLiteral("sm") : QStringLiteral("xs")) *
                                    stelvane::view::textScaleAt(this),
                             std::nullopt, std::nullopt, false, 0,
                             _selected ? QStringLiteral("semibold") : QStringLiteral("medium"))
            .font();
    }
    // Everything is placed from the start edge, which is the right one in a right-to-left layout:
    // first the dot, then the name, then the warn dot, each measured from the one before.
    void paint(QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            p.setRenderHint(QPainter::Antialiasing);
            const double radius = kit::settings_kit::bevel(*t) ? 0 : r.height() / 2;
            QColor ground = _selected ? kit::app_colors::chosenWash(*t) : t->color(QStringLiteral("app-paper-3"));
            // A chip that is not chosen has its ground thinned to 0.7 of its opacity. Hovering
            // brings it back to full, but only where the chip can be tapped, so a plain label does
            // not look like a button.
            if (!_selected && !(s.hovered && _taps))
                ground.setAlphaF(ground.alphaF() * 0.7);
            // The inset is half of the 1.5 border of a chosen chip, so that its outer edge falls
            // inside the widget and is not clipped.
            const QRectF box = r.adjusted(0.75, 0.75, -0.75, -0.75);
            p.setBrush(ground);
            p.setPen(_selected ? QPen(kit::app_colors::chosen(*t), 1.5)
                               : QPen(t->color(QStringLiteral("brisomar-border-subtle")), 1));
            p.drawRoundedRect(box, radius, radius);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            const double pad = _taps ? 10 : 7;
            double x = rtl ? r.right() - pad - 9 : r.left() + pad;
            const QRectF dot(x, r.center().y() - 4.5, 9, 9);
            if (isCircleHue(_hue)) {
                p.setPen(Qt::NoPen);
                p.setBrush(kit::app_colors::hueSwatch(*t, _hue));
            } else {
                p.setPen(QPen(t->color(QStringLiteral("app-ink-3")), 1.5));
                p.setBrush(Qt::NoBrush);
            }
            p.drawEllipse(dot.adjusted(0.75, 0.75, -0.75, -0.75));
            const QFont f = font(*t);
            p.setFont(f);
            p.setPen(t->color(QStringLiteral("app-ink")));
            const int tw = QFontMetrics(f).horizontalAdvance(_name);
            const QRectF text(rtl ? dot.left() - 6 - tw : dot.right() + 6, r.top(), tw, r.height());
            p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft, _name);
            if (_changed) {
                p.setPen(Qt::NoPen);
                p.setBrush(kit::app_colors::warn(*t));
                // Six pixels of gap and six of dot make up the 12 that applyTokens() adds for a
                // changed chip. In a right-to-left layout both are taken off the left end of the
                // name.
                const double wx = rtl ? text.left() - 6 - 6 : text.right() + 6;
                p.drawEllipse(QRectF(wx, r.center().y() - 3, 6, 6));
            }
            if (s.focused)
                brisomar::paintFocusRing(p, r, radius, -2, 2, t->color(QStringLiteral("brisomar-focus-ring")));
        });
    }

    QString _name;
    QString _hue;
    bool _selected;
    bool _changed;
    bool _taps;
    brisomar::BrisomarPressable *_press;
};

// Chips side by side from the start edge, wrapped into lines.
class ChipWrap : public QWidget {
public:
    // Takes the chips over as its children and places them itself, without a QLayout. The height
    // depends on how many lines the width allows, hence the height-for-width policy.
    explicit ChipWrap(const QList<QWidget *> &chips) : _chips(chips) {
        setObjectName(QStringLiteral("chip-wrap"));
        for (QWidget *c : _chips)
            c->setParent(this);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override { return arrange(w, false); }
    // Asks for the width at which the chips fit on one line: two chips of 50 and 30 give 50 + 4 +
    // 30 = 84. A line breaks only when it would go past the width, so at exactly 84 they still
    // share it.
    QSize sizeHint() const override {
        int w = 0;
        for (QWidget *c : _chips)
            w += c->minimumWidth() + (w ? kGap : 0);
        return {w, arrange(w, false)};
    }
    // The narrowest useful width is that of the widest chip, as a chip itself cannot be broken.
    QSize minimumSizeHint() const override {
        int w = 0;
        for (QWidget *c : _chips)
            w = std::max(w, c->minimumWidth());
        return {w, arrange(w, false)};
    }

protected:
    // Chips get their size when they are styled, which may be after they were placed. With no
    // layout here, Qt reports such a change to this parent as a LayoutRequest; the answer is to
    // publish a new size and place the chips again. Without it they would keep the places worked
    // out from their old sizes.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::LayoutRequest) {
            updateGeometry();
            arrange(width(), true);
        } else if (e->type() == QEvent::LayoutDirectionChange) {
            arrange(width(), true);
        }
        return QWidget::event(e);
    }
    void resizeEvent(QResizeEvent *e) override {
        QWidget::resizeEvent(e);
        arrange(width(), true);
    }

private:
    static constexpr int kGap = 4;
    // Measuring and placing share this one walk, so the reported height and the real places cannot
    // drift apart; with apply false nothing is moved. For a width of 100 and chips 50, 40 and 30
    // wide, each 20 high, the first two end at 94, the third would start at 98 and wraps to y =
    // 24, and the height is 44. No chips give 0.
    int arrange(int width, bool apply) const {
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        int x = 0, y = 0, line = 0;
        for (QWidget *c : _chips) {
            const QSize size = c->minimumSize();
            // The test for x > 0 keeps a chip wider than the line on the line it starts, instead
            // of leaving an empty line above it.
            if (x > 0 && x + size.width() > width) {
                x = 0;
                y += line + kGap;
                line = 0;
            }
            // For right-to-left layouts the same walk is mirrored: x is then the distance from the
            // right edge.
            if (apply)
                c->setGeometry(rtl ? width - x - size.width() : x, y, size.width(), size.height());
            x += size.width() + kGap;
            line = std::max(line, size.height());
        }
        return y + line;
    }
    QList<QWidget *> _chips;
};

// A member's tag: a dot while they are on now, then "Owner" or "Admin".
class CircleRoleTag : public kit::Restyled<QWidget> {
public:
    explicit CircleRoleTag(CirclePerson person) : _person(std::move(person)) {
        setObjectName(QStringLiteral("circle-role-tag"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAccessibleName(word());
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    // Owner wins when both flags are set. Someone who is neither gets an empty word, and the tag
    // is then just the presence dot.
    QString word() const {
        return _person.owner ? QStringLiteral("Owner") : _person.admin ? QStringLiteral("Admin") : QString();
    }
    bool dot() const { return _person.here; }

protected:
    // The 6 gap is counted only when dot and word are both there: a word 40 wide beside the dot
    // makes 7 + 6 + 40 = 53, the dot alone 7. The height is at least 7, so the dot fits even
    // without a word or with a very small font.
    void applyTokens(const brisomar::Tokens &t) override {
        const QFontMetrics fm(font(t));
        const QString w = word();
        const int width = (dot() ? 7 : 0) + (dot() && !w.isEmpty() ? 6 : 0) +
                          (w.isEmpty() ? 0 : fm.horizontalAdvance(w));
        setFixedSize(width, std::max(fm.height(), 7));
    }
    void paintEvent(QPaintEvent *) override {
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            QPainter p(this);
            p.setRenderHint(QPainter::Antialiasing);
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            int x = 0;
            if (dot()) {
                p.setPen(Qt::NoPen);
                p.setBrush(kit::app_colors::online(*t));
                p.drawEllipse(QRectF(rtl ? width() - 7 : 0, height() / 2.0 - 3.5, 7, 7));
                // The word starts after the 7 wide dot and its 6 gap, the same numbers
                // applyTokens() used for the width.
                x = 13;
            }
            const QString w = word();
            if (w.isEmpty())
                return;
            p.setFont(font(*t));
            p.setPen(new_circle::circleRoleInk(*t, _person).value_or(t->color(QStringLiteral("app-ink"))));
            const QRect text = rtl ? QRect(0, 0, width() - x, height()) : QRect(x, 0, width() - x, height());
            p.drawText(text, Qt::AlignVCenter | (rtl ? Qt::AlignRight : Qt::AlignLeft), w);
        });
    }

private:
    QFont font(const brisomar::Tokens &t) const {
        return kit::pageText(t, t.fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(this), std::nullopt,
                             std::nullopt, false, 0, QStringLiteral("semibold"))
            .font();
    }
    CirclePerson _person;
};

// Holds a control whose size follows the look, and asks again for its
// size once the look above is known.
class Refit : public kit::Restyled<QWidget> {
public:
    explicit Refit(QWidget *child) : _child(child) {
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 0, 0);
        lay->addWidget(child);
    }

protected:
    // The child is told first that its size may have changed, then this holder, so the layouts
    // above ask both anew. Otherwise they could keep a size measured before the look was known.
    void applyTokens(const brisomar::Tokens &) override {
        _child->updateGeometry();
        updateGeometry();
    }

private:
    QWidget *_child;
};

// The editor's head: the role's name in its hue and a line of counts.
class RoleHead : public kit::Restyled<QWidget> {
public:
    RoleHead(QWidget *dot, const QString &title, const QString &line, std::optional<QString> hue) : _hue(std::move(hue)) {
        setObjectName(QStringLiteral("role-editor-head"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(4, 4, 4, 12);
        row->setSpacing(10);
        row->addWidget(dot, 0, Qt::AlignVCenter);
        // Gives null for a RoleDot, which paints its own colour, and the icon for @everyone, whose
        // colour applyTokens() sets. That is why _mark is tested there.
        _mark = qobject_cast<brisomar::AppIcon *>(dot);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        // One line, cut with an ellipsis: a long name never widens the editor.
        _title = new kit::OneLine(title);
        _title->setTextFormat(Qt::PlainText);
        // With an ignored horizontal policy the title's own length plays no part in the width of
        // the head; the title takes what space there is.
        _title->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        _title->setObjectName(QStringLiteral("role-editor-title"));
        _line = new QLabel(line);
        _line->setTextFormat(Qt::PlainText);
        _line->setObjectName(QStringLiteral("role-editor-line"));
        texts->addWidget(_title);
        texts->addWidget(_line);
        row->addLayout(texts, 1);
    }

protected:
    void applyTokens(const brisomar::Tokens &t) override {
        const double scale = stelvane::view::textScaleAt(this);
        // A hue that is missing or not one of the circle's, such as the "none" of a role without
        // colour, falls back to the ordinary ink.
        const QColor ink = _hue && isCircleHue(*_hue) ? new_circle::circleHueInk(t, *_hue)
                                                      : t.color(QStringLiteral("app-ink"));
        kit::inkLabel(_title,
                      kit::pageText(t, t.fontSize(QStringLiteral("lg")) * scale, std::nullopt, std::nullopt,
                                    false, 0, QStringLiteral("bold")),
                      ink);
        kit::inkLabel(_line, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale),
                      t.color(QStringLiteral("app-ink-3")));
        if (_mark)
            _mark->setColor(t.color(QStringLiteral("app-ink-2")));
    }

private:
    std::optional<QString> _hue;
    brisomar::AppIcon *_mark = nullptr; // everyone's users mark
    QLabel *_title;
    QLabel *_line;
};

// A run of chips in a row box, left to right.
QWidget *chipRow(const QList<QWidget *> &chips) {
    auto *row = new QWidget;
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(6);
    for (QWidget *c : chips)
        lay->addWidget(c);
    lay->addStretch(1);
    return row;
}

// The two flags are easy to mix up: on is the value the switch shows, off means the switch is
// disabled. A disabled switch can well show a value of true.
brisomar::BrisomarSwitch *roleSwitch(bool on, bool off, const QString &label, std::function<void(bool)> changed) {
    auto *sw = new brisomar::BrisomarSwitch;
    sw->setValue(on);
    sw->setDisabled(off);
    sw->setSemanticLabel(label);
    sw->setOnChanged(std::move(changed));
    return sw;
}

// A write of the circle on its newest copy.
template <typename Call>
std::function<QCoro::Task<bool>()> onNewest(const CircleSettingsServices &s, const Circle &circle, Call call) {
    // Binds a write to the copy of the circle that is newest when onNewest is called. Callers
    // therefore call it inside the press or change handler and not while building the page. The
    // returned function gives false when the circles service has gone by the time it runs.
    QPointer<Circles> c = s.circles;
    const Circle cur = newest(s, circle);
    return [c, cur, call]() -> QCoro::Task<bool> {
        if (!c)
            co_return false;
        // The captures are read before the co_await and not after it. Keep it so: a lambda
        // coroutine reads its captures from the lambda object, which may no longer exist once the
        // task resumes, while the local t lives in the coroutine's own frame.
        auto t = call(*c, cur);
        co_return co_await std::move(t);
    };
}

// The first choice is there for every role and only changes its wording, "Edit role" or "See
// role". Moving and deleting need manageable, and up and down are worked out by the caller from
// the role's place in the list.
void showRoleMenu(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const CircleRole &role,
                  int index, bool manageable, bool up, bool down, std::function<void()> open) {
    QPointer<QWidget> guard(context);
    QList<kit::Choice> choices;
    choices << kit::Choice{manageable ? QStringLiteral("Edit role") : QStringLiteral("See role"), lucide::pencil, open};
    // Places count from 0 at the top, so moving up means index - 1 and moving down index + 1. The
    // newest copy is read when the choice is made, not when the menu opens.
    auto move = [guard, s, circle, id = role.id](int to) {
        writeOrToast(guard, stelvane::words::t(QStringLiteral("You can only move roles under your own highest role.")),
                     onNewest(s, circle, [id, to](Circles &c, Circle cur) { return c.moveRole(cur, id, to); }));
    };
    if (manageable && up)
        choices << kit::Choice{QStringLiteral("Move up"), lucide::arrowUp, [move, index] { move(index - 1); }};
    if (manageable && down)
        choices << kit::Choice{QStringLiteral("Move down"), lucide::arrowDown, [move, index] { move(index + 1); }};
    if (manageable) {
        kit::Choice del{QStringLiteral("Delete role"), lucide::trash, [guard, s, circle, role] {
                            if (guard)
                                confirmDeleteRole(guard, s, circle, role);
                        }};
        // Marked before it is added, because the list takes a copy of the choice.
        del.danger = true;
        choices << del;
    }
    kit::ChoicesOptions o;
    o.title = role.name;
    kit::common::showChoices(context, choices, o);
}

} // namespace

// Shows a sheet with the single choice to delete; nothing is written unless it is picked. The then
// callback runs after a successful delete and only while the context widget still exists, so a
// caller can use it to leave the deleted role's page.
void confirmDeleteRole(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const CircleRole &role,
                       std::function<void()> then) {
    QPointer<QWidget> guard(context);
    kit::Choice go{QStringLiteral("Delete role"), lucide::trash, [guard, s, circle, role, then] {
                       QPointer<Circles> c = s.circles;
                       const Circle cur = newest(s, circle);
                       // The coroutine lambda captures nothing and takes what it needs as
                       // parameters by value. Parameters are copied into the coroutine's frame and
                       // last through the co_await, whereas captures would go with the lambda when
                       // this handler returns.
                       auto body = [](QPointer<QWidget> g, QPointer<Circles> c, Circle cur, CircleRole role,
                                      std::function<void()> then) -> QCoro::Task<void> {
                           bool ok = false;
                           try {
                               if (c) {
                                   auto t = c->deleteRole(cur, role.id);
                                   ok = co_await std::move(t);
                               }
                           } catch (const std::exception &e) {
                               // A thrown error is logged and leaves ok false, so it ends in the
                               // same toast as a refusal. So does a circles service that is
                               // already gone.
                               stelvane::devLog(u"circles", QStringLiteral("role not deleted: %1").arg(QString::fromUtf8(e.what())));
                           }
                           // Checked after the wait, because the page may have been closed
                           // meanwhile. The delete itself is not undone by that; there is just no
                           // place left to show its result.
                           if (!g)
                               co_return;
                           if (!ok)
                               kit::common::toast(
                                   g, stelvane::words::t(QStringLiteral("Couldn't delete {name}"), {{QStringLiteral("name"), role.name}}),
                                   std::nullopt, brisomar::BrisomarToastTone::danger);
                           else if (then)
                               then();
                       };
                       body(guard, c, cur, role, then);
                   }};
    go.danger = true;
    kit::ChoicesOptions o;
    o.title = stelvane::words::t(
        QStringLiteral("Delete {name}? Whoever has it loses what it gave, and every space forgets what it said of it."),
        {{QStringLiteral("name"), role.name}});
    kit::common::showChoices(context, {go}, o);
}

namespace {

// The table's words, with {key} filled in after the look-up.
QString filledIn(const char *words, const char *key, const QString &value) {
    return stelvane::words::t(QString::fromUtf8(words), {{QString::fromLatin1(key), value}});
}
// The ladder stands in its pane section as one row, with rules around it.
class RoleLadder : public kit::ReorderRows, public kit::PaneRow {};
} // namespace

namespace {

// "New role": asks a name, makes the role at the bottom and opens it.
QWidget *newRoleRow(QPointer<QWidget> guard, const CircleSettingsServices &s, const Circle &circle,
                    std::function<void(OpenTarget)> open) {
    // Builds the row that starts a chain: a press asks for a name, the name makes a role, the role
    // is saved, and on success its editor opens. Nothing reaches the circle before the name is
    // given.
    return keyedRow(QStringLiteral("circle-role-new"),
                 rowOf(lucide::plus, QStringLiteral("New role"), QStringLiteral("Made at the bottom, over everyone"),
                       {}, [guard, s, circle, open] {
                           if (!guard)
                               return;
                           askWords(guard, s, {QStringLiteral("New role"), {}, {}, [guard, s, circle, open](QString name) {
                                                   const Circle cur = newest(s, circle);
                                                   // The colour follows from how many roles the newest
                                                   // copy has, so roles made one after the other get
                                                   // different hues until the twelve run out. The same
                                                   // role object supplies the id that opens the editor
                                                   // afterwards.
                                                   const CircleRole role = CircleRole::make(
                                                       name, newRoleHue(int(cur.manifest.roles().size())));
                                                   QPointer<Circles> c = s.circles;
                                                   auto body = [](QPointer<QWidget> g, QPointer<Circles> c, Circle cur,
                                                                  CircleRole role,
                                                                  std::function<void(OpenTarget)> open) -> QCoro::Task<void> {
                                                       bool ok = false;
                                                       try {
                                                           if (c) {
                                                               auto t = c->saveRole(cur, role);
                                                               ok = co_await std::move(t);
                                                           }
                                                       } catch (const std::exception &e) {
                                                           stelvane::devLog(u"circles", QStringLiteral("role not made: %1")
                                                                                            .arg(QString::fromUtf8(e.what())));
                                                       }
                                                       // If the page was closed during the save, the role
                                                       // may have been made all the same, but neither a
                                                       // toast nor the editor is shown.
                                                       if (!g)
                                                           co_return;
                                                       if (!ok)
                                                           kit::common::toast(g,
                                                                              stelvane::words::t(QStringLiteral(
                                                                                  "Couldn't make the role")),
                                                                              std::nullopt,
                                                                              brisomar::BrisomarToastTone::danger);
                                                       else if (open)
                                                           open({role.id, QStringLiteral("role")});
                                                   };
                                                   body(guard, c, cur, role, open);
                                               },
                                               RoleName::most});
                       }));
}

// The owner, and admins who hold no role.
void ownerAndAdmins(QList<QWidget *> &out, QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                    const std::vector<CirclePerson> &people) {
    // Adds the people who stand outside the ladder of roles. Admins are listed here only while
    // they hold no role; one with a role is counted among that role's holders instead. The Admins
    // section is left out when it would be empty, while the Owner section is there even without an
    // owner and then reads "No one".
    const CircleManifest &m = circle.manifest;
    QPointer<QWidget> guard(context);
    const bool userOwns = isOwner(s, circle);
    std::optional<CirclePerson> ownerPerson;
    for (const CirclePerson &p : people)
        if (p.owner) {
            ownerPerson = p;
            break;
        }
    SettingRowFields of = rowOf(lucide::shieldCheck, ownerPerson ? (ownerPerson->me ? QStringLiteral("You") : ownerPerson->name)
                                                                 : QStringLiteral("No one"));
    if (ownerPerson)
        of.titleInk = personInk(context, *ownerPerson);
    out << new kit::PaneSection(QStringLiteral("Owner"), {keyedRow(QStringLiteral("circle-role-owner"), std::move(of))},
                                QStringLiteral("Above every role: can do everything, give any role, make admins, and "
                                               "delete the circle."));
    QList<QWidget *> admins;
    for (const CirclePerson &p : people)
        if (p.admin && m.rolesOf(p.id).empty()) {
            SettingRowFields af = rowOf(lucide::shieldCheck, p.me ? QStringLiteral("You") : p.name);
            af.titleInk = personInk(context, p);
            // The person menu on the menu gesture; on a press too, for the owner.
            auto menu = [guard, s, circle, p] {
                // The person menu gets the newest circle at the moment it opens, though the person
                // is the one the row was drawn with.
                if (guard)
                    new_circle::circlePersonMenu(guard, personMenuOf(s), newest(s, circle), p);
            };
            af.onMenu = menu;
            // For anyone but the owner these rows do not react to a plain press; the menu gesture
            // still works for them.
            if (userOwns)
                af.onPress = menu;
            admins << keyedRow(QStringLiteral("circle-role-admin-") + p.id, std::move(af));
        }
    if (!admins.isEmpty())
        out << gap()
            << new kit::PaneSection(QStringLiteral("Admins"), admins,
                                    QStringLiteral("Made by the owner, with no role: just under the owner, they can do "
                                                   "everything but delete the circle or make admins."));
}

} // namespace

// Builds the Roles page from the top: a note, the roles with @everyone under them, then the owner
// and the admins. The arrays made along the way (roles, ladder, grips and the ids for dragging)
// share one index, which is also the place passed to moveRole, so none of them may be filtered or
// sorted alone.
QList<QWidget *> rolesList(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                           std::function<void(OpenTarget)> open) {
    QList<QWidget *> out;
    QPointer<QWidget> guard(context);
    const CircleManifest &m = circle.manifest;
    const QString me = s.circles ? s.circles->me() : QString();
    const bool manager = may(s, circle, CirclePerm::roles);
    std::vector<CircleRole> roles = m.roles();
    // At most 30 roles are shown. From 30 on the "New role" row is left out as well, and the count
    // in the section's title is that of the roles shown.
    if (roles.size() > 30)
        roles.resize(30);
    const std::vector<CirclePerson> people = peopleOf(s, circle);
    const int rank = m.rankOf(me);
    const bool owner = isOwner(s, circle);
    out << new kit::SettingsCallout(
               lucide::listOrdered,
               manager ? QStringLiteral("Roles are listed highest first. Someone's name takes the colour of their highest "
                                        "coloured role, and people can only manage the roles under their own highest. "
                                        "Drag a role by its handle to move it.")
                       : QStringLiteral("Roles are listed highest first. Someone's name takes the colour of their highest "
                                        "coloured role."))
        << gap();
    QList<QWidget *> rows;
    if (manager && roles.size() < 30)
        rows << newRoleRow(guard, s, circle, open);
    const int n = int(roles.size());
    QList<QWidget *> ladder;
    std::vector<bool> grips;
    for (int i = 0; i < n; ++i) {
        const CircleRole &role = roles[size_t(i)];
        const bool manageable = manager && m.mayManageRole(me, role.id);
        // Moving up lands the role on i - 1, which must still be below the user's own highest role
        // at rank. With rank 1 the role at 2 has no "Move up", since 1 < 1 fails, while the role
        // at 3 has it, since 1 < 2. The owner is bound only by the top of the list.
        const bool up = i >= 1 && (owner || rank < i - 1);
        const bool down = i < n - 1;
        const int holders = m.holdersOf(role.id);
        auto openIt = [open, id = role.id] {
            if (open)
                open({id, QStringLiteral("role")});
        };
        SettingRowFields f = rowOf(manageable ? lucide::gripVertical : lucide::lock, role.name, {}, {}, openIt);
        // The handle, or the lock, bare at the row's start; then the dot and the name.
        f.lead = RoleHandle::of(manageable);
        f.valueWidget = new HoldersCount(holders);
        f.titleInk = hueInk(context, role.hue);
        f.titleLead = new RoleDot(role.hue, 14);
        f.oneLine = true;
        f.onMenu = [guard, s, circle, role, i, manageable, up, down, openIt] {
            if (guard)
                showRoleMenu(guard, s, circle, role, i, manageable, up, down, openIt);
        };
        // The row menu in reach of a plain click too.
        auto *more = new brisomar::IconTap(lucide::ellipsis, filledIn("More for {name}", "name", role.name));
        more->setObjectName(QStringLiteral("circle-role-menu-") + role.id);
        more->setIconSize(18);
        more->setWash(false);
        // The handler is copied into the connection here, so onMenu must be set before this line,
        // and f may be moved away after it. With the button as context object the connection ends
        // when the button does.
        QObject::connect(more, &QAbstractButton::clicked, more, f.onMenu);
        f.extra = more;
        auto *row = keyedRow(QStringLiteral("circle-role-") + role.id, std::move(f));
        // The lock and the number of holders are plain drawings to a screen reader, so the name of
        // the row spells out both.
        row->setAccessibleName(role.name + QStringLiteral(", ") +
                               count(holders, QStringLiteral("person"), QStringLiteral("people")) +
                               (manageable ? QString() : stelvane::words::t(QStringLiteral(", above your own role"))));
        if (manageable && row->chip())
            row->chip()->setAccessibleName(filledIn("Drag {name} to move it", "name", role.name));
        ladder << row;
        // One entry per row, in step with ladder. The grips can only be set after setRows() has
        // handed the rows to the list, so the answer is kept until then.
        grips.push_back(manageable);
    }
    if (!ladder.isEmpty()) {
        auto *list = new RoleLadder;
        list->setObjectName(QStringLiteral("circle-roles-list"));
        list->setRuled(true);
        list->setRows(ladder);
        // Only rows of roles the user may manage become draggable. The cast holds because ladder
        // is filled with nothing but what keyedRow returned, and the handle placed as the row's
        // lead is what the user grabs.
        for (int i = 0; i < n; ++i)
            if (grips[size_t(i)])
                list->setGrip(i, static_cast<kit::SettingRow *>(ladder[i])->chip());
        // The model refuses a place at or above the user's own highest role.
        list->setOnMove([guard, s, circle, ids = [&] {
                             // The ids are written down as the rows were drawn, so from names the
                             // role the user took hold of even if the newest copy has a different
                             // order by then. A from outside the list is ignored.
                             QStringList out;
                             for (const CircleRole &r : roles)
                                 out << r.id;
                             return out;
                         }()](int from, int to) {
            if (from < 0 || from >= ids.size())
                return;
            writeOrToast(guard,
                         stelvane::words::t(QStringLiteral("You can only move roles under your own highest role.")),
                         onNewest(s, circle,
                                  [id = ids[from], to](Circles &c, Circle cur) { return c.moveRole(cur, id, to); }));
        });
        rows << list;
    }
    // "@" stands for everyone wherever a role id is expected here: roleEditor() and
    // spacePermissions() both test for it. The row is put after the ladder and not in it, so it
    // cannot be dragged.
    rows << keyedRow(QStringLiteral("circle-role-everyone"),
                     rowOf(lucide::users, QStringLiteral("@everyone"),
                           stelvane::words::t(QStringLiteral("Everyone in the circle, under every role: ")) + permsWords(m.everyone()), {},
                           [open] {
                               if (open)
                                   open({QStringLiteral("@"), QStringLiteral("role")});
                           }));
    out << new kit::PaneSection(filledIn("Roles · {count}", "count", QString::number(n)), rows) << gap();

    ownerAndAdmins(out, context, s, circle, people);
    return out;
}

namespace {

// What the role editor's tabs share.
struct RoleEdit {
    // Filled once by roleEditor() and passed to the tab that is open. The tabs bind references to
    // these fields, but their callbacks capture them by value, so the callbacks keep working after
    // this struct is gone.
    QPointer<QWidget> guard;
    CircleSettingsServices s;
    Circle circle;
    QString roleId;
    bool everyone = false;
    // Empty only for @everyone. The Display and Members tabs read it without a test and are opened
    // only when it is set.
    std::optional<CircleRole> role;
    bool owner = false;
    bool mayEdit = false;
    CirclePerms perms;
    // Why the page cannot be edited; empty exactly when mayEdit is true. A non-empty reason
    // therefore also serves to disable a row's control.
    QString reason;
    std::function<void(CircleRole, QString)> saveRole;
    std::function<void(CirclePerms)> setPerms;
};

// Needs a role, so it is not used for @everyone. Each change copies the role, sets one field and
// saves the whole role; a user who may not edit sees the same rows with their controls switched
// off and the reason on them.
void roleDisplayTab(QList<QWidget *> &out, const RoleEdit &e, std::function<void()> done) {
    const auto &guard = e.guard;
    const auto &s = e.s;
    const auto &circle = e.circle;
    const auto &role = e.role;
    const auto &mayEdit = e.mayEdit;
    const auto &reason = e.reason;
    const auto &saveRole = e.saveRole;
    SettingRowFields name = rowOf(lucide::pencil, QStringLiteral("Name"), {}, role->name);
    name.reason = reason;
    if (mayEdit)
        name.onPress = [guard, s, role, saveRole] {
            if (guard)
                askWords(guard, s, {QStringLiteral("Rename role"), role->name, {}, [role, saveRole](QString text) {
                                        CircleRole r = *role;
                                        r.name = text;
                                        saveRole(r, stelvane::words::t(QStringLiteral("Couldn't change the role")));
                                    },
                                    RoleName::most});
        };
    out << new kit::PaneSection(QStringLiteral("Name"), {keyedRow(QStringLiteral("role-rename"), std::move(name))}) << gap();
    QList<QWidget *> colour;
    SettingRowFields none = rowOf(std::nullopt, QStringLiteral("No colour"), QStringLiteral("Names keep the text's own colour"));
    none.reason = reason;
    // The switch is the reverse of having a colour: on stores "none", off has to store some hue
    // and takes blue, which can then be changed in the picker below.
    none.valueWidget = roleSwitch(!isCircleHue(role->hue), !mayEdit, QStringLiteral("No colour"), [role, saveRole](bool on) {
        CircleRole r = *role;
        r.hue = on ? QStringLiteral("none") : QStringLiteral("blue");
        saveRole(r, stelvane::words::t(QStringLiteral("Couldn't change the role")));
    });
    colour << keyedRow(QStringLiteral("role-no-colour"), std::move(none));
    // The twelve hues; without the right to edit, drawn faint and deaf to input.
    auto *picker = new CircleHuePicker(isCircleHue(role->hue) ? std::optional<QString>(role->hue) : std::nullopt,
                                                   [role, saveRole](QString h) {
                                                       // Picking the hue the role already has would be a
                                                       // write that changes nothing, so it is dropped.
                                                       if (h == role->hue)
                                                           return;
                                                       CircleRole r = *role;
                                                       r.hue = std::move(h);
                                                       saveRole(r, stelvane::words::t(
                                                                       QStringLiteral("Couldn't change the role")));
                                                   });
    picker->setObjectName(QStringLiteral("role-hue"));
    if (!mayEdit) {
        // Mouse and keyboard are shut out separately. The attribute stops clicks for the picker
        // and what lies in it, but a swatch could still be reached with Tab, so each one also
        // loses its focus.
        picker->setAttribute(Qt::WA_TransparentForMouseEvents);
        picker->setFocusPolicy(Qt::NoFocus);
        for (brisomar::BrisomarPressable *swatch : picker->swatches())
            swatch->setFocusable(false);
        auto *faint = new QGraphicsOpacityEffect(picker);
        faint->setOpacity(0.5);
        picker->setGraphicsEffect(faint);
    }
    // Inset like the rows above it.
    auto *box = new QWidget;
    auto *inset = new QVBoxLayout(box);
    inset->setContentsMargins(12, 4, 12, 12);
    inset->addWidget(picker);
    colour << box;
    out << new kit::PaneSection(QStringLiteral("Colour"), colour,
                                QStringLiteral("Names are drawn in the colour of their highest role that has one."));
    // The done callback goes along as what to do after a delete, so the editor is left only once
    // the role is really gone.
    if (mayEdit)
        out << gap()
            << new kit::PaneSection({}, {keyedRow(QStringLiteral("role-delete"),
                                                  rowOf(lucide::trash, QStringLiteral("Delete role"), {}, {},
                                                        [guard, s, circle, role, done] {
                                                            if (guard)
                                                                confirmDeleteRole(guard, s, circle, *role, done);
                                                        }))});
}

// Serves a role and @everyone alike. The difference lies in setPerms, which knows where the set is
// to be stored, and in which switches are held back below.
void rolePermissionsTab(QList<QWidget *> &out, const RoleEdit &e) {
    const auto &everyone = e.everyone;
    const auto &owner = e.owner;
    const auto &mayEdit = e.mayEdit;
    const auto &perms = e.perms;
    const auto &reason = e.reason;
    const auto &setPerms = e.setPerms;
    if (everyone)
        out << callout(QStringLiteral("What everyone in the circle may do, whatever their roles. A space can change "
                                      "this for itself, in its Permissions."))
            << gap();
    const std::pair<const char *, std::vector<CirclePerm>> groups[] = {
        {"General", {CirclePerm::circle, CirclePerm::spaces, CirclePerm::roles, CirclePerm::invite}},
        {"Text", {CirclePerm::write, CirclePerm::claude}},
        {"Voice", {CirclePerm::voice}},
        {"Files", {CirclePerm::files}},
    };
    for (const auto &[group, list] : groups) {
        QList<QWidget *> rows;
        for (CirclePerm p : list) {
            // True for a permission that belongs to the admin set. Those are treated apart: they
            // are not for @everyone, and only the owner can add them to a role.
            const bool changesCircle = !(CirclePerms{p} & CirclePerms::admin()).empty();
            // The first reason that applies is shown, and a non-empty note is also what disables
            // the switch. The general reason comes first, as it covers the whole page.
            QString note = reason;
            if (note.isEmpty() && changesCircle && everyone)
                note = QStringLiteral("Never everyone's: give it with a role.");
            // The test for perms.has(p) makes this one-way: a manager who is not the owner can
            // take such a permission from a role but cannot give it. A role that holds "spaces"
            // shows them a live switch; once it is off, the switch is disabled with this note.
            if (note.isEmpty() && changesCircle && !everyone && !owner && !perms.has(p))
                note = QStringLiteral("Only the owner can give this: it lets people change the circle for everyone.");
            SettingRowFields f = rowOf(std::nullopt, CirclePerms::label(p), CirclePerms::description(p));
            f.reason = note;
            f.valueWidget = roleSwitch(perms.has(p), !note.isEmpty(), CirclePerms::label(p), [setPerms, perms, p](bool on) {
                // Starts from the set the page was drawn with and changes the one permission, as
                // setPerms takes the whole set and not a difference.
                CirclePerms next = perms;
                if (on)
                    next.add(p);
                else
                    next.remove(p);
                setPerms(next);
            });
            rows << keyedRow(QStringLiteral("role-perm-") + CirclePerms::letter(p), std::move(f));
        }
        out << new kit::PaneSection(QString::fromUtf8(group), rows) << gap();
    }
    if (mayEdit) {
        SettingRowFields clear = rowOf(lucide::eraser, QStringLiteral("Clear permissions"),
                                       everyone ? QStringLiteral("Everyone may do nothing but read")
                                                : QStringLiteral("The role gives nothing more than everyone has"));
        clear.disabled = perms.empty();
        // The owner clears everything. Anyone else leaves the admin permissions standing, since
        // they could not give them back: from a set of spaces and write, the owner leaves nothing
        // and another manager leaves spaces.
        if (!perms.empty())
            clear.onPress = [setPerms, perms, owner] { setPerms(owner ? CirclePerms{} : perms & CirclePerms::admin()); };
        out << new kit::PaneSection({}, {keyedRow(QStringLiteral("role-clear-perms"), std::move(clear))});
    }
}

// One switch per person, without the owner, who stands above all roles. Needs a role, like the
// Display tab. The switches show the circle as handed in, while a change is worked out on the
// newest copy.
void roleMembersTab(QList<QWidget *> &out, QWidget *context, const RoleEdit &e) {
    const auto &guard = e.guard;
    const auto &s = e.s;
    const auto &circle = e.circle;
    const auto &roleId = e.roleId;
    const auto &role = e.role;
    const auto &owner = e.owner;
    const auto &mayEdit = e.mayEdit;
    const auto &reason = e.reason;
    const CircleManifest &m = circle.manifest;
    const std::vector<CirclePerson> people = peopleOf(s, circle);
    const auto assigned = m.roleAssignments();
    QList<QWidget *> rows;
    for (const CirclePerson &p : people) {
        if (p.owner)
            continue;
        QString note = reason;
        // A role that signs lets its holders change the circle, so giving it and taking it away
        // are both left to the owner.
        if (note.isEmpty() && role->signs() && !owner)
            note = QStringLiteral("Only the owner gives a role that changes the circle.");
        const auto found = assigned.find(p.id);
        const bool has = found != assigned.end() && found->second.contains(roleId);
        SettingRowFields f = rowOf(std::nullopt, p.name);
        f.titleInk = personInk(context, p);
        f.reason = note;
        f.valueWidget = roleSwitch(has, !note.isEmpty(),
                                   stelvane::words::t(QStringLiteral("{name} has {role}"),
                                                      {{QStringLiteral("name"), p.name}, {QStringLiteral("role"), role->name}}),
                                   [guard, s, circle, person = p, roleId](bool on) {
                                       // setRolesOf takes the person's full list, so the list is
                                       // read anew at the moment of the change; otherwise a role
                                       // given to them since the page was drawn would be lost.
                                       // Removing the id before adding it rules out duplicates:
                                       // from A and B, switching B off leaves A, and switching it
                                       // on leaves A and B.
                                       const Circle cur = newest(s, circle);
                                       QStringList ids;
                                       const auto all = cur.manifest.roleAssignments();
                                       if (auto it = all.find(person.id); it != all.end())
                                           ids = it->second;
                                       ids.removeAll(roleId);
                                       if (on)
                                           ids << roleId;
                                       writeOrToast(guard,
                                                    stelvane::words::t(QStringLiteral("Couldn't change {name}'s roles"),
                                                                       {{QStringLiteral("name"), person.name}}),
                                                    onNewest(s, circle, [id = person.id, ids](Circles &c, Circle cur) {
                                                        return c.setRolesOf(cur, id, ids);
                                                    }));
                                   });
        rows << keyedRow(QStringLiteral("role-holder-") + p.id, std::move(f));
    }
    if (rows.isEmpty()) {
        SettingRowFields f = rowOf(std::nullopt, QStringLiteral("No one else is in the circle yet"));
        f.disabled = true;
        rows << keyedRow(QStringLiteral("role-holders-none"), std::move(f));
    }
    const QString about = mayEdit ? QStringLiteral("Switch someone on to give them {role}, off to take it away.")
                                  : QStringLiteral("The people with {role}.");
    // The sentence is looked up with {role} still in it, so that one entry in the table fits every
    // role, and the name is put in afterwards.
    out << new kit::PaneSection(stelvane::words::t(QStringLiteral("Who has it · ")) + QString::number(m.holdersOf(roleId)),
                                rows, stelvane::words::t(about).replace(QStringLiteral("{role}"), role->name));
}

} // namespace

// Works out who may do what, builds the head and the tabs, and leaves the body to the tab that
// memory names. Handles @everyone under the id "@", which has permissions only. The result is a
// widget in every case: a role that was deleted while its page was open gives a short line instead
// of the editor.
QWidget *roleEditor(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const QString &roleId,
                    std::function<void()> done, Memory memory) {
    QList<QWidget *> out;
    QPointer<QWidget> guard(context);
    const CircleManifest &m = circle.manifest;
    const bool everyone = roleId == u"@";
    std::optional<CircleRole> role;
    for (const CircleRole &r : m.roles())
        if (r.id == roleId)
            role = r;
    if (!everyone && !role) {
        auto *gone = new QLabel(stelvane::words::t(QStringLiteral("This role is gone.")));
        gone->setTextFormat(Qt::PlainText);
        gone->setAlignment(Qt::AlignCenter);
        gone->setObjectName(QStringLiteral("role-gone"));
        return gone;
    }
    const bool owner = isOwner(s, circle);
    const bool manager = may(s, circle, CirclePerm::roles);
    // Editing takes two things: the right to manage roles at all, and for a real role also that it
    // lies within the user's reach. @everyone needs the first alone. Without the circles service
    // no role can be edited.
    const bool mayEdit = manager && (everyone || (s.circles && s.circles->mayManageRole(circle, roleId)));
    // For @everyone the tab is fixed and memory is not read or changed, so the tab last used for a
    // role is still there when the next role is opened.
    const QString tab = everyone ? QStringLiteral("permissions") : memory->roleTab;
    const CirclePerms perms = everyone ? m.everyone() : role->perms;
    const QString reason = mayEdit ? QString()
                           : manager ? QStringLiteral("This role is at or above your own highest role, so you can't change it.")
                                     : QStringLiteral("Your roles don't let you manage roles.");

    // The head.
    QWidget *mark = nullptr;
    if (everyone) {
        auto *users = new brisomar::AppIcon(lucide::users, 18);
        users->setObjectName(QStringLiteral("role-editor-everyone-mark"));
        mark = users;
    } else {
        mark = new RoleDot(role->hue, 18);
    }
    out << new RoleHead(mark,
                        everyone ? QStringLiteral("@everyone") : role->name,
                        everyone ? stelvane::words::t(QStringLiteral("Everyone in the circle, under every role"))
                                 : count(m.holdersOf(roleId), QStringLiteral("person"), QStringLiteral("people")) +
                                       QStringLiteral(" · ") + rankWords(m, roleId),
                        everyone ? std::nullopt : std::optional<QString>(role->hue));
    if (!everyone) {
        auto *tabs = new brisomar::BrisomarSegmentedControl;
        tabs->setObjectName(QStringLiteral("role-tabs"));
        tabs->setSemanticLabel(QStringLiteral("Role settings"));
        QList<brisomar::BrisomarSegmentedOption> options;
        for (const auto &[value, text] : {std::pair{"display", "Display"}, std::pair{"permissions", "Permissions"},
                                          std::pair{"members", "Members"}}) {
            brisomar::BrisomarSegmentedOption o;
            o.value = QString::fromUtf8(value);
            o.text = QString::fromUtf8(text);
            options << o;
        }
        tabs->setOptions(options);
        tabs->setValue(tab);
        // The tab bar does not swap the body itself. It records the choice and asks for a rebuild,
        // and the next call of roleEditor() reads the tab from memory.
        tabs->setOnChanged([memory](const QString &v) {
            memory->roleTab = v;
            if (memory->again)
                memory->again();
        });
        out << new Refit(tabs) << gap();
    }
    if (!reason.isEmpty())
        out << new kit::SettingsCallout(lucide::lock, reason) << gap();

    std::function<void(CircleRole, QString)> saveRole = [guard, s, circle](CircleRole next, QString failure) {
        writeOrToast(guard, failure, onNewest(s, circle, [next](Circles &c, Circle cur) { return c.saveRole(cur, next); }));
    };
    // Hides from the tab where permissions live: @everyone's are set on the circle, a role's are
    // part of the role and are saved with it.
    std::function<void(CirclePerms)> setPerms = [guard, s, circle, everyone, role](CirclePerms next) {
        const QString failure = stelvane::words::t(QStringLiteral("Couldn't change what it lets people do"));
        if (everyone) {
            writeOrToast(guard, failure, onNewest(s, circle, [next](Circles &c, Circle cur) { return c.setEveryone(cur, next); }));
        } else {
            CircleRole r = *role;
            r.perms = next;
            writeOrToast(guard, failure, onNewest(s, circle, [r](Circles &c, Circle cur) { return c.saveRole(cur, r); }));
        }
    };

    // The values are matched to the fields of RoleEdit by position. A field added or moved there
    // needs the same change here, and the neighbouring everyone, owner and mayEdit are all bool,
    // so a swap would still compile.
    const RoleEdit edit{guard, s, circle, roleId, everyone, role, owner, mayEdit, perms, reason, saveRole, setPerms};
    // The tabs that read the role ask for it here as well. A tab name that is none of the three
    // leaves the head and the tab bar without a body.
    if (tab == u"display" && role)
        roleDisplayTab(out, edit, std::move(done));
    else if (tab == u"permissions")
        rolePermissionsTab(out, edit);
    else if (tab == u"members" && role)
        roleMembersTab(out, context, edit);
    return scrollOf(QStringLiteral("indigo"), out);
}

// Shows how one space departs from the circle for one subject, either @everyone or a role, chosen
// by the chips on top. The chosen subject is kept in memory, so it survives the rebuild that
// follows each choice. An unknown space gives an empty list.
QList<QWidget *> spacePermissions(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                                  const QString &spaceId, Memory memory) {
    QList<QWidget *> out;
    QPointer<QWidget> guard(context);
    const CircleManifest &m = circle.manifest;
    const CircleSpace *space = circle.space(spaceId);
    if (!space)
        return out;
    const bool manage = may(s, circle, CirclePerm::spaces);
    std::optional<CircleRole> role;
    for (const CircleRole &r : m.roles())
        if (r.id == memory->subject)
            role = r;
    // The remembered role may have been deleted since, or belong to another circle. Falling back
    // to "@" before subject is read keeps the chips, the overrides and the writes on the same
    // subject.
    if (!role)
        memory->subject = QStringLiteral("@");
    const QString subject = memory->subject;
    const QString shownName = role ? role->name : QStringLiteral("everyone");
    const bool mayEdit = manage && (!role || (s.circles && s.circles->mayManageRole(circle, role->id)));
    const QString footnote =
        !manage   ? stelvane::words::t(QStringLiteral("Your roles don't let you manage spaces."))
        : mayEdit ? QString()
                  : stelvane::words::t(QStringLiteral("{role} is at or above your own highest role."),
                                       {{QStringLiteral("role"), role->name}});
    // What the subject may do before this space has its say: a role adds to what everyone has and
    // takes nothing away. It feeds the line under each permission, while the toggle shows the
    // override.
    const CirclePerms base = role ? (m.everyone() | role->perms) : m.everyone();
    const CircleOverride shownOverride = m.overrideOf(spaceId, subject);
    const auto all = m.overrides();
    const auto spaceMap = all.find(spaceId);
    // An override entry can exist and still say nothing, so being present is not enough; the chip
    // gets its warn dot only when the entry is not empty.
    auto changedFor = [&](const QString &key) {
        if (spaceMap == all.end())
            return false;
        const auto it = spaceMap->second.find(key);
        return it != spaceMap->second.end() && !it->second.isEmpty();
    };
    // Returns a handler for one key. The handler changes the subject in memory and asks for a
    // rebuild; the chips do not change by themselves.
    auto pickSubject = [memory](QString key) {
        return [memory, key] {
            memory->subject = key;
            if (memory->again)
                memory->again();
        };
    };
    QList<QWidget *> chips;
    chips << new RoleChip(QStringLiteral("@everyone"), QStringLiteral("none"), subject == u"@", changedFor(QStringLiteral("@")),
                          pickSubject(QStringLiteral("@")), QStringLiteral("space-perm-role-@"));
    for (const CircleRole &r : m.roles())
        chips << new RoleChip(r.name, r.hue, subject == r.id, changedFor(r.id), pickSubject(r.id),
                              QStringLiteral("space-perm-role-") + r.id);
    QList<QWidget *> rows;
    rows << new brisomar::SettingRowBox(chipRow(chips));
    for (CirclePerm p : spacePerms(space->kind)) {
        const QString label = CirclePerms::label(p);
        auto *toggle = new PermTriToggle(
            shownOverride.of(p),
            [guard, s, circle, spaceId, subject, p, label](PermOverride choice) {
                writeOrToast(guard, stelvane::words::t(QStringLiteral("Couldn't change {label} here"), {{QStringLiteral("label"), label.toLower()}}),
                             onNewest(s, circle, [spaceId, subject, p, choice](Circles &c, Circle cur) {
                                 return c.setOverride(cur, spaceId, subject, p, choice);
                             }));
            },
            stelvane::words::t(QStringLiteral("{permission} for {role}"),
                               {{QStringLiteral("permission"), stelvane::words::t(label)},
                                {QStringLiteral("role"), role ? role->name : stelvane::words::t(QStringLiteral("everyone"))}}),
            !mayEdit);
        toggle->setObjectName(QStringLiteral("space-perm-toggle-") + CirclePerms::letter(p));
        // Each rebuild makes new toggles, so memory keeps what was last shown, by space, subject
        // and permission. The old value has to be read before the new one is stored, or the toggle
        // would be told that it came from where it already is. On the first showing there is no
        // old value, and the present one stands in for it.
        const QString shownKey = spaceId + QLatin1Char('|') + subject + QLatin1Char('|') + CirclePerms::letter(p);
        toggle->cameFrom(memory->permShown.value(shownKey, shownOverride.of(p)));
        memory->permShown.insert(shownKey, shownOverride.of(p));
        SettingRowFields f = rowOf(std::nullopt, label, spacePermLine(p, base.has(p), role ? std::optional(role->name) : std::nullopt));
        f.valueWidget = toggle;
        rows << keyedRow(QStringLiteral("space-perm-") + CirclePerms::letter(p), std::move(f));
    }
    if (mayEdit) {
        SettingRowFields clear = rowOf(lucide::eraser, QStringLiteral("Clear"),
                                       QStringLiteral("Everything back to as the circle says for ") + shownName);
        // The row stays in place when there is nothing to clear, but disabled and without an
        // action, so the list keeps its length.
        clear.disabled = shownOverride.isEmpty();
        if (!shownOverride.isEmpty())
            clear.onPress = [s, circle, spaceId, subject] {
                writeQuietly(QStringLiteral("overrides not cleared"),
                             onNewest(s, circle, [spaceId, subject](Circles &c, Circle cur) {
                                 return c.clearOverrides(cur, spaceId, subject);
                             }));
            };
        rows << keyedRow(QStringLiteral("space-perm-clear"), std::move(clear));
    }
    out << new kit::PaneSection(QStringLiteral("Permissions"), rows,
                                QStringLiteral("What each role may do in this space: the cross takes a permission away "
                                               "here, the slash leaves it as the circle says, and the tick gives it. A "
                                               "role's word outweighs everyone's."));
    if (!footnote.isEmpty())
        out << gap() << new kit::SettingsFootnote(footnote);
    return out;
}

namespace {

// The members tab: a search over names and roles, the people, the banned.
// The people's rows are made only as they scroll into view and kept by id,
// so a keystroke among many members places a screenful of rows again.
class MembersTab : public QWidget {
public:
    // Reads people and rights once and keeps them for the life of the tab; typing filters this
    // fixed list and does not ask the service again. The call to fill() stands last because it
    // needs the rows, the section and, where there is one, the banned section.
    MembersTab(QWidget *context, CircleSettingsServices s, Circle circle, std::function<void(OpenTarget)> open, Memory memory)
        : _context(context), _s(std::move(s)), _circle(std::move(circle)), _open(std::move(open)), _memory(std::move(memory)) {
        setObjectName(QStringLiteral("circle-members"));
        _people = peopleOf(_s, _circle);
        _hands = may(_s, _circle, CirclePerm::roles) || isOwner(_s, _circle);
        // Needs the right and also a callback that can carry it out. inviteRow() relies on this
        // and calls invitePeople without testing it.
        _invites = may(_s, _circle, CirclePerm::invite) && bool(_s.invitePeople);
        auto *column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        auto *search = new brisomar::BrisomarSearchField;
        search->setObjectName(QStringLiteral("circle-members-search"));
        search->setPlaceholder(QStringLiteral("Search members or roles"));
        search->setValue(_memory->search);
        // The field shows what its owner adopts: each edit is taken.
        search->setOnChanged([this, search](const QString &text) {
            search->setValue(text);
            _memory->search = text;
            fill();
        });
        column->addWidget(search);
        column->addWidget(gap());
        _rows = new kit::RecycledRows;
        _rows->setObjectName(QStringLiteral("circle-members-list"));
        _section = new kit::PaneSection(titleFor(_people.size(), false), {_rows},
                                        _hands ? stelvane::words::t(QStringLiteral("Press someone to give them roles or take roles away."))
                                               : stelvane::words::t(QStringLiteral("Who is in {circle}, and their roles."),
                                                                    {{QStringLiteral("circle"), _circle.manifest.name}}));
        column->addWidget(_section);
        if (QWidget *banned = bannedSection()) {
            _bannedGap = gap();
            _banned = banned;
            column->addWidget(_bannedGap);
            column->addWidget(_banned);
        }
        fill();
    }
    // Brings the list in line with the search text in memory. It can run any number of times; rows
    // that stay in the list are found again by their keys.
    void fill() {
        const QString typed = _memory->search;
        const bool query = !typed.trimmed().isEmpty();
        _shownPeople = membersMatching(_circle.manifest, _people, typed);
        _section->setTitle(titleFor(_shownPeople.size(), query));
        const bool invite = !query && _invites;
        const bool none = _shownPeople.empty();
        // The "No one matches" row quotes the search, so its key carries the text and a kept row
        // must be dropped when the text changes. Typing "zo" and then "zoe" without a match
        // forgets "none:zo" and uses "none:zoe"; a search that matches again forgets that one and
        // leaves the key empty.
        const QString noneKey = QStringLiteral("none:") + typed;
        if (_noneKey != noneKey) {
            if (!_noneKey.isEmpty())
                _rows->forget(_noneKey);
            _noneKey = none ? noneKey : QString();
        }
        // Row numbers run over three parts: the invite row if there is one, the people, then the
        // no-match row. With an invite and three people there are four rows; row 0 is the invite
        // and row 2 is _shownPeople[1].
        const int head = invite ? 1 : 0;
        const int n = int(_shownPeople.size());
        // The callbacks keep head and n by value but read _shownPeople from the tab when a row is
        // needed. The vector and the items must therefore be replaced together, as here; changing
        // the vector alone would leave row numbers that point at the wrong person or past the end.
        _rows->setItems({head + n + (none ? 1 : 0),
                         [this, head, n](int i) {
                             if (i < head)
                                 return QStringLiteral("invite");
                             if (i - head < n)
                                 return QStringLiteral("person:") + _shownPeople[std::size_t(i - head)].id;
                             return _noneKey;
                         },
                         [this, head, n, typed](int i) -> QWidget * {
                             if (i < head)
                                 return inviteRow();
                             if (i - head < n)
                                 return personRow(_shownPeople[std::size_t(i - head)]);
                             SettingRowFields f = rowOf(std::nullopt, stelvane::words::t(QStringLiteral("No one matches \"{query}\""),
                                                                                         {{QStringLiteral("query"), typed}}));
                             f.disabled = true;
                             return keyedRow(QStringLiteral("circle-members-none"), std::move(f));
                         }});
        if (_banned) {
            // The search covers members, not the banned, so their section steps aside while there
            // is a search and returns when the field is blank.
            _bannedGap->setVisible(!query);
            _banned->setVisible(!query);
        }
    }

private:
    // Reads "3 of 12" during a search and otherwise counts everyone. It uses _people, so the
    // constructor must fill that before it makes the section.
    QString titleFor(std::size_t shown, bool query) const {
        return query ? QStringLiteral("%1 of %2").arg(shown).arg(_people.size())
                     : count(qsizetype(_people.size()), QStringLiteral("person"), QStringLiteral("people"));
    }

    QWidget *inviteRow() {
        QPointer<QWidget> guard(this);
        return keyedRow(QStringLiteral("circle-settings-invite"),
                        rowOf(lucide::userPlus, QStringLiteral("Invite people"),
                              QStringLiteral("Friends in the app, anyone by a text, or the link."), {},
                              [guard, s = _s, circle = _circle] {
                                  if (guard)
                                      s.invitePeople(guard, newest(s, circle));
                              }));
    }

    // Makes one row when the list asks for it. The name takes the person's own hue first; an owner
    // or admin without one gets the fixed red.
    QWidget *personRow(const CirclePerson &p) {
        QPointer<QWidget> guard(this);
        const CircleManifest &m = _circle.manifest;
        SettingRowFields f = rowOf(p.owner || p.admin ? lucide::shieldCheck : lucide::userRound, p.name);
        f.titleInk = hueInk(_context, p.nameHue);
        if (!f.titleInk && (p.owner || p.admin))
            f.titleInk = QColor(0xe7, 0x4c, 0x3c);
        // The roles as chips in role order; peers' names are shown as plain text.
        QList<QWidget *> chips;
        // An empty tap callback makes these the small chips that are only read. A press on the row
        // opens the person's roles.
        for (const CircleRole &r : m.rolesOf(p.id))
            chips << new RoleChip(r.name, r.hue, false, false, {},
                                  QStringLiteral("member-role-") + p.id + QLatin1Char('-') + r.id);
        if (!chips.isEmpty())
            f.below = new ChipWrap(chips);
        if (p.owner || p.admin || p.here)
            f.valueWidget = new CircleRoleTag(p);
        // The owner's row has no press action, as no one gives the owner roles; the person menu
        // below is set for the owner too.
        if (_hands && !p.owner)
            f.onPress = [open = _open, id = p.id] {
                if (open)
                    open({id, QStringLiteral("person")});
            };
        // Long press or secondary click: the person menu, on every row.
        f.onMenu = [guard, s = _s, circle = _circle, p] {
            if (guard)
                new_circle::circlePersonMenu(guard, personMenuOf(s), newest(s, circle), p);
        };
        return keyedRow(QStringLiteral("circle-person-") + p.id, std::move(f));
    }

    // Returns null when no one is banned, so the constructor adds neither the section nor the gap
    // above it. Unbanning needs the right to sign for the circle; without it the names are shown
    // with no action.
    QWidget *bannedSection() {
        const CircleManifest &m = _circle.manifest;
        // In the order of the circle's list.
        const QStringList ids = m.removedInOrder();
        if (ids.isEmpty())
            return nullptr;
        QPointer<QWidget> guard(this);
        const bool signs = _s.circles && m.canSign(_s.circles->me());
        QList<QWidget *> banned;
        for (const QString &id : ids) {
            QString name = _s.voice ? _s.voice->nameOf(id) : QString();
            // A name that is empty or just repeats the id tells the reader nothing, so the start
            // of the id is shown instead: "a1b2c3d4e5f6" becomes "Someone (a1b2c3d4)".
            if (name.isEmpty() || name == id)
                name = QStringLiteral("Someone (") + id.left(8) + QLatin1Char(')');
            SettingRowFields f = rowOf(lucide::ban, name);
            if (signs) {
                f.value = QStringLiteral("Unban");
                f.onPress = [guard, s = _s, circle = _circle, id] {
                    // As with deleting a role, the coroutine takes its data as parameters, so that
                    // it still has them after the handler has returned. Both outcomes are toasted
                    // here, and an exception counts as failure.
                    auto body = [](QPointer<QWidget> g, CircleSettingsServices s, Circle c, QString id) -> QCoro::Task<void> {
                        bool ok = false;
                        try {
                            if (s.circles) {
                                auto t = s.circles->removeMember(newest(s, c), id, true);
                                ok = co_await std::move(t);
                            }
                        } catch (const std::exception &e) {
                            stelvane::devLog(u"circles", QStringLiteral("not unbanned: %1").arg(QString::fromUtf8(e.what())));
                        }
                        if (g)
                            kit::common::toast(g,
                                               stelvane::words::t(ok ? QStringLiteral("Unbanned")
                                                                     : QStringLiteral("Couldn't unban them")),
                                               std::nullopt,
                                               ok ? brisomar::BrisomarToastTone::neutral
                                                  : brisomar::BrisomarToastTone::danger);
                    };
                    body(guard, s, circle, id);
                };
            }
            banned << keyedRow(QStringLiteral("circle-banned-") + id, std::move(f));
        }
        auto *section = new kit::PaneSection(QStringLiteral("Banned"), banned,
                                             QStringLiteral("Kept out of the circle, and not heard in it. Unbanned, they "
                                                            "can come back if invited again."));
        section->setObjectName(QStringLiteral("circle-banned"));
        return section;
    }

    QPointer<QWidget> _context;
    CircleSettingsServices _s;
    Circle _circle;
    std::function<void(OpenTarget)> _open;
    Memory _memory;
    std::vector<CirclePerson> _people;
    std::vector<CirclePerson> _shownPeople;
    bool _hands = false;
    bool _invites = false;
    // Key of the no-match row now in the list; empty while people are shown.
    QString _noneKey;
    kit::RecycledRows *_rows = nullptr;
    kit::PaneSection *_section = nullptr;
    // Set together with _banned or not at all, which is why fill() tests _banned alone before it
    // uses both.
    QWidget *_bannedGap = nullptr;
    QWidget *_banned = nullptr;
};

} // namespace

QWidget *membersTab(QWidget *context, const CircleSettingsServices &s, const Circle &circle,
                    std::function<void(OpenTarget)> open, Memory memory) {
    return scrollOf(QStringLiteral("green"), {new MembersTab(context, s, circle, std::move(open), std::move(memory))});
}

// Builds one person's page: a switch per role, the admin switch where it applies, and the kick and
// ban rows. A person who has left the list gives a single line saying so.
QList<QWidget *> personRoles(QWidget *context, const CircleSettingsServices &s, const Circle &circle, const QString &id) {
    QList<QWidget *> out;
    QPointer<QWidget> guard(context);
    const CircleManifest &m = circle.manifest;
    std::optional<CirclePerson> person;
    for (const CirclePerson &p : peopleOf(s, circle))
        if (p.id == id)
            person = p;
    if (!person) {
        auto *gone = new QLabel(stelvane::words::t(QStringLiteral("They are no longer listed.")));
        gone->setTextFormat(Qt::PlainText);
        gone->setAlignment(Qt::AlignCenter);
        out << gone;
        return out;
    }
    const bool owner = isOwner(s, circle);
    const auto assigned = m.roleAssignments();
    const QStringList held = assigned.count(id) ? assigned.at(id) : QStringList();
    QList<QWidget *> rows;
    for (const CircleRole &r : m.roles()) {
        QString note;
        // Each role is judged by itself, so one page can mix live and disabled switches. Reach is
        // tested first, then whether the role signs; without the circles service every role counts
        // as out of reach.
        if (!(s.circles && s.circles->mayManageRole(circle, r.id)))
            note = stelvane::words::t(QStringLiteral("At or above your own highest role"));
        else if (r.signs() && !owner)
            note = stelvane::words::t(QStringLiteral("Only the owner gives a role that changes the circle"));
        SettingRowFields f = rowOf(std::nullopt, r.name,
                                   r.perms.empty() ? stelvane::words::t(QStringLiteral("Nothing more than everyone"))
                                                   : permsWords(r.perms));
        f.lead = new RoleDot(r.hue, 14);
        f.reason = note;
        f.valueWidget = roleSwitch(held.contains(r.id), !note.isEmpty(),
                                   stelvane::words::t(QStringLiteral("{name} has {role}"),
                                                      {{QStringLiteral("name"), person->name}, {QStringLiteral("role"), r.name}}),
                                   [guard, s, circle, id, name = person->name, roleId = r.id](bool on) {
                                       // The same rule as on a role's Members tab: the whole list
                                       // of roles is sent, so it is taken from the newest copy at
                                       // the time of the switch, and the id is removed before it
                                       // is added.
                                       const Circle cur = newest(s, circle);
                                       QStringList ids;
                                       const auto all = cur.manifest.roleAssignments();
                                       if (auto it = all.find(id); it != all.end())
                                           ids = it->second;
                                       ids.removeAll(roleId);
                                       if (on)
                                           ids << roleId;
                                       writeOrToast(
                                           guard,
                                           stelvane::words::t(QStringLiteral("Couldn't change {name}'s roles"),
                                                              {{QStringLiteral("name"), name}}),
                                           onNewest(s, circle, [id, ids](Circles &c, Circle cur) {
                                               return c.setRolesOf(cur, id, ids);
                                           }));
                                   });
        rows << keyedRow(QStringLiteral("person-role-") + r.id, std::move(f));
    }
    if (rows.isEmpty()) {
        SettingRowFields f = rowOf(std::nullopt, QStringLiteral("No roles yet: make them in Roles"));
        f.disabled = true;
        rows << keyedRow(QStringLiteral("person-roles-none"), std::move(f));
    }
    out << new kit::PaneSection(QStringLiteral("Roles"), rows,
                                QStringLiteral("What %1 may do: what everyone may, and what these give.").arg(person->name));
    // Being an admin without a role is a state of its own, so the switch is offered to the owner
    // alone and only for someone who held no role when the page was drawn.
    if (owner && held.isEmpty()) {
        SettingRowFields f = rowOf(std::nullopt, QStringLiteral("Admin"));
        f.valueWidget =
            roleSwitch(person->admin, false, QStringLiteral("%1 is an admin").arg(person->name),
                       [guard, s, circle, id, name = person->name](bool on) {
                           writeOrToast(guard,
                                        stelvane::words::t(QStringLiteral("Couldn't change %1's role")).arg(name),
                                        onNewest(s, circle, [id, on](Circles &c, Circle cur) {
                                            return c.grantAdmin(cur, id, on);
                                        }));
                       });
        out << gap()
            << new kit::PaneSection(QStringLiteral("Admin"), {keyedRow(QStringLiteral("person-admin"), std::move(f))},
                                    QStringLiteral("An admin with no role can do everything but delete the circle or make admins."));
    }
    const QString me = s.circles ? s.circles->me() : QString();
    // These rows depend on mayRemove and not on the role rights above, so they can be there while
    // every role switch is disabled, and the other way round.
    if (m.mayRemove(me, id)) {
        const QString name = person->name;
        // The person menu's own kick and ban, each asking first, in the danger ink.
        const brisomar::TokensPtr t = guard ? brisomar::BrisomarTheme::maybeOf(guard) : nullptr;
        // A fixed red stands in when no theme is found, so the rows keep their danger colour in
        // that case too.
        const QColor danger = t ? t->color(QStringLiteral("app-danger")) : QColor(0xdd, 0x3a, 0x30);
        QList<QWidget *> rows;
        for (const kit::Choice &c : new_circle::circleKickBanChoices(guard, personMenuOf(s),
                                                                      circle, *person,
                                                                      new_circle::personReporter(guard, name))) {
            SettingRowFields f = rowOf(std::nullopt, c.label, c.detail, {}, c.action);
            auto *icon = new brisomar::AppIcon(c.icon, 18);
            icon->setColor(danger);
            f.lead = icon;
            f.titleInk = danger;
            // The object name is taken from the start of the choice's label: one that begins with
            // "Kick" is named person-kick, anything else person-ban. A change to those labels also
            // changes how the rows are found by name.
            rows << keyedRow(c.label.startsWith(u"Kick") ? QStringLiteral("person-kick") : QStringLiteral("person-ban"),
                             std::move(f));
        }
        out << gap()
            << new kit::PaneSection(QStringLiteral("Kick or ban"), rows,
                                    QStringLiteral("A kick puts %1 out now; they can come back if invited again. A ban keeps "
                                                   "them out, and nobody here hears them.")
                                        .arg(name));
    }
    return out;
}

} // namespace quorvel::circle_settings
