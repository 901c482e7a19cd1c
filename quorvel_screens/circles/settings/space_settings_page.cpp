/*
 * Builds two pages for one space of a circle, its settings and its permissions, and keeps them in
 * step with the circle model. A page holds the circle's seed and the space's id, not pointers into
 * the model, and looks both up again at every rebuild; if either has gone, the body is a single
 * sentence saying so. Change signals go through soon(), which folds a burst of them into one
 * rebuild on a later turn of the event loop. rebuild() makes a whole new page widget, and
 * swapPage() puts it where the old one stood and carries the scroll place over.
 */
#include "quorvel_screens/circles/settings/space_settings_page.h"

#include "quorvel_screens/circles/settings/circle_settings_parts.h"
#include "stelvane_base/words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/one_line.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/circles/arrange_spaces.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QBoxLayout>
#include <QEvent>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using namespace circle_settings;
using namespace circle_settings::parts;

namespace {

// The space's card: the kind's tile, the name (and a lock when only admins
// may join its call), the kind's label and description.
class SpaceSettingsHead : public kit::Restyled<QWidget> {
public:
    // Reads the space here and keeps no reference to it, so a renamed or changed space shows only
    // through the new head that the next rebuild makes.
    explicit SpaceSettingsHead(const CircleSpace &space) {
        setObjectName(QStringLiteral("space-settings-head"));
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(16, 14, 16, 14);
        line->setSpacing(14);
        _badge = new SpaceKindBadge(space.kind, 44, false);
        line->addWidget(_badge, 0, Qt::AlignTop);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto *top = new QHBoxLayout;
        top->setSpacing(6);
        _name = new kit::OneLine(space.name);
        _name->setTextFormat(Qt::PlainText);
        _name->setObjectName(QStringLiteral("space-settings-name"));
        // Ignored lets the layout squeeze the name below the width of its words, so a long name
        // can't push the page wider. The upper limit comes from applyTokens().
        _name->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        top->addWidget(_name, 1);
        if (space.adminsOnly()) {
            _lock = new brisomar::AppIcon(lucide::lock, 16);
            _lock->setObjectName(QStringLiteral("space-settings-locked"));
            top->addWidget(_lock, 0, Qt::AlignVCenter);
        }
        top->addStretch(0);
        texts->addLayout(top);
        _detail = new QLabel(space_kinds::label(space.kind) + QStringLiteral(" · ") +
                             space_kinds::description(space.kind));
        _detail->setTextFormat(Qt::PlainText);
        _detail->setWordWrap(true);
        _detail->setObjectName(QStringLiteral("space-settings-kind"));
        texts->addWidget(_detail);
        line->addLayout(texts, 1);
    }

protected:
    // Inks the labels first and measures them afterwards: the width limit of the name and the
    // height limit of the description come from the labels' font metrics, and would be those of
    // the former font the other way round.
    void applyTokens(const brisomar::Tokens &t) override {
        const double scale = stelvane::view::textScaleAt(this);
        kit::inkLabel(_name,
                      kit::pageText(t, t.fontSize(QStringLiteral("lg")) * scale, std::nullopt,
                                    std::nullopt, false, 0, QStringLiteral("bold")),
                      t.color(QStringLiteral("app-ink")));
        // The lock follows the name: no wider than its words.
        _name->setMaximumWidth(_name->fontMetrics().horizontalAdvance(_name->text()) + 4);
        kit::inkLabel(_detail, kit::pageText(t, t.fontSize(QStringLiteral("sm")) * scale),
                      t.color(QStringLiteral("app-ink-3")));
        // At most two lines of the description.
        _detail->setMaximumHeight(2 * _detail->fontMetrics().lineSpacing() + 2);
        if (_lock)
            _lock->setColor(t.color(QStringLiteral("app-ink-3")));
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("app-paper-2")));
        const double r = kit::settings_kit::bevel(*t) ? 0 : t->radius(QStringLiteral("lg"));
        p.drawRoundedRect(rect(), r, r);
    }

private:
    SpaceKindBadge *_badge;
    QLabel *_name;
    QLabel *_detail;
    // Null unless the space is for admins only, so test it before use.
    brisomar::AppIcon *_lock = nullptr;
};

// The stretch above and below keeps the sentence in the middle. This body has no scroll area under
// the name scrolledIn() looks for, so passing through it drops the scroll place and a page that
// follows it starts at the top.
QWidget *goneSentence() {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    auto *line = new QLabel(stelvane::words::t(QStringLiteral("This space is gone.")));
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setObjectName(QStringLiteral("space-settings-gone"));
    column->addWidget(line);
    column->addStretch(1);
    return body;
}

brisomar::QuorvelPage *pageOf(const QString &heading, QWidget *body) {
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = body;
    o.showBack = true;
    return new brisomar::QuorvelPage(std::move(o));
}

// Zero for a null page or one without the named scroll area, so a first build counts as being at
// the top.
int scrolledIn(QWidget *page) {
    auto *scroll = page ? page->findChild<QScrollArea *>(QStringLiteral("circle-settings-scroll")) : nullptr;
    return scroll ? scroll->verticalScrollBar()->value() : 0;
}

// Puts next in place of the page shown before, at the old scroll place.
void swapPage(QWidget *host, QPointer<QWidget> &page, QWidget *next) {
    // Read before the old page goes, because its scroll bar is the one place that knows the
    // offset.
    const int at = scrolledIn(page);
    if (page) {
        host->layout()->replaceWidget(page, next);
        // Deletion waits for the event loop, so a handler of the old page that is still running
        // can return first. Until then the page is hidden, or it would show together with the new
        // one.
        page->hide();
        page->deleteLater();
    } else {
        host->layout()->addWidget(next);
    }
    page = next;
    // A new scroll area has no range before it is laid out, and setValue() clamps to the range, so
    // the offset is set one turn later. If the old offset was 300 and the new content scrolls only
    // 120, the bar ends at 120. With the scroll area as context the call is dropped if that page
    // is deleted first.
    if (auto *scroll = next->findChild<QScrollArea *>(QStringLiteral("circle-settings-scroll")))
        QTimer::singleShot(0, scroll, [scroll, at] { scroll->verticalScrollBar()->setValue(at); });
}

// Null when no row has that name. The callers pass over a null, so a setting without a row just
// makes its group shorter.
QWidget *rowNamed(const QList<QWidget *> &rows, const QString &key) {
    for (QWidget *r : rows)
        if (r->objectName() == key)
            return r;
    return nullptr;
}

} // namespace

SpaceSettingsPage::SpaceSettingsPage(QString seed, QString spaceId, CircleSettingsServices services, QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _spaceId(std::move(spaceId)), _s(std::move(services)) {
    setObjectName(QStringLiteral("space-settings-") + _spaceId);
    setProperty("usagePage", QString::fromLatin1(usage));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Without a circle model there is nothing to follow, and rebuild() then shows the gone
    // sentence.
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &SpaceSettingsPage::soon);
    rebuild();
}

// The first change sets the flag and starts a zero timer, and later ones return at once until it
// fires: three signals in a row give one rebuild.
void SpaceSettingsPage::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before rebuild(), so a change signalled during the rebuild schedules another one
        // and isn't lost.
        _scheduled = false;
        rebuild();
    });
}

void SpaceSettingsPage::rebuild() {
    const Circle *found = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    const CircleSpace *space = found ? found->space(_spaceId) : nullptr;
    const QString title = QStringLiteral("Space settings");
    if (!space) {
        swapPage(this, _page, pageOf(title, goneSentence()));
        return;
    }
    // A copy for the delete row's handler, which runs long after this call; the looked-up pointers
    // are not kept by the page.
    const Circle circle = *found;
    // The tap handlers test this guard, which turns null when the settings page is deleted.
    QPointer<QWidget> guard(this);
    // Makes the rows in one go; the groups below pick theirs by object name. A picked row gets its
    // parent from its section, and the sweep further down deletes rows still without one, so that
    // sweep has to stay after the last group.
    const QList<QWidget *> all = spaceSettingRows(this, _s, circle, *space);
    QList<QWidget *> views{new SpaceSettingsHead(*space), gap()};
    QList<QWidget *> spaceGroup;
    for (const char *key : {"space-rename", "space-kind", "space-heading"})
        if (QWidget *r = rowNamed(all, QString::fromLatin1(key)))
            spaceGroup << r;
    views << new kit::PaneSection(QStringLiteral("Space"), spaceGroup) << gap();
    // The call section exists only together with its one row, while the space and chat sections
    // are made even when none of their rows were found.
    if (QWidget *adminsOnly = rowNamed(all, QStringLiteral("space-admins-only"))) {
        auto *call = new kit::PaneSection(
            QStringLiteral("Call"), {adminsOnly},
            QStringLiteral("Make the call private: with Admins only on, only the circle's owner and admins can join it."));
        call->setObjectName(QStringLiteral("space-settings-call"));
        views << call << gap();
    }
    QList<QWidget *> chatGroup;
    for (const char *key : {"space-slow", "space-read-only"})
        if (QWidget *r = rowNamed(all, QString::fromLatin1(key)))
            chatGroup << r;
    auto *chat = new kit::PaneSection(QStringLiteral("Chat"), chatGroup);
    chat->setObjectName(QStringLiteral("space-settings-chat"));
    views << chat << gap();
    // Rows not placed above are not shown.
    for (QWidget *r : all)
        if (!r->parent())
            r->deleteLater();

    QList<QWidget *> last;
    last << keyedRow(QStringLiteral("space-settings-perms"),
                     rowOf(lucide::shieldCheck, QStringLiteral("Permissions"),
                           QStringLiteral("What each role may do in this space"), {},
                           [guard, seed = _seed, id = _spaceId, s = _s] {
                               if (guard)
                                   kit::common::push(guard, new SpacePermissionsPage(seed, id, s));
                           }));
    // The permission is checked while building; a change of the circle rebuilds the page and so
    // checks it again.
    if (may(_s, circle, CirclePerm::spaces)) {
        auto *del = keyedRow(QStringLiteral("space-settings-delete"),
                             rowOf(lucide::trash, QStringLiteral("Delete space"), {}, {},
                                   [guard, s = _s, circle, id = _spaceId] {
                                       // The captured circle may be out of date by the time of the
                                       // tap, so the space is looked up in the newest one. If it
                                       // is gone by then, the tap does nothing.
                                       const Circle cur = newest(s, circle);
                                       if (const CircleSpace *sp = cur.space(id); guard && sp)
                                           arrange_spaces::confirmRemoveCircleSpace(guard, s.circles, cur, *sp);
                                   }));
        last << del;
    }
    views << new kit::PaneSection(QString(), last);
    swapPage(this, _page, pageOf(title, scrollOf(QStringLiteral("amber"), views)));
}

SpacePermissionsPage::SpacePermissionsPage(QString seed, QString spaceId, CircleSettingsServices services,
                                           QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _spaceId(std::move(spaceId)), _s(std::move(services)) {
    setObjectName(QStringLiteral("space-perms-") + _spaceId);
    // Belongs to the page and not to the widgets built under it, so what it holds outlasts a
    // rebuild. The same object goes to spacePermissions() every time.
    _memory = std::make_shared<ViewMemory>();
    // A QPointer and not a bare this: the memory is shared, and another holder could call again
    // after the page is deleted.
    _memory->again = [self = QPointer<SpacePermissionsPage>(this)] {
        if (self)
            self->soon();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &SpacePermissionsPage::soon);
    rebuild();
}

// Reached from the model's signal and from the memory's again callback. Waiting a turn means the
// page isn't swapped while the caller is still running.
void SpacePermissionsPage::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

void SpacePermissionsPage::rebuild() {
    const Circle *found = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    const QString title = QStringLiteral("Permissions");
    if (!found || !found->space(_spaceId)) {
        swapPage(this, _page, pageOf(title, goneSentence()));
        return;
    }
    swapPage(this, _page,
             pageOf(title, scrollOf(QStringLiteral("amber"), spacePermissions(this, _s, *found, _spaceId, _memory))));
}

} // namespace quorvel
