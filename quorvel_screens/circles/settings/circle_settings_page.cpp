/*
 * Shows a circle's settings in one of two shapes chosen by width: from 720 pixels up, a sidebar
 * beside the open section in one page; below that, a sidebar alone that pushes a section page,
 * which in turn pushes a page for a single opened item. The three pages hold the circle's seed,
 * look the circle up afresh in rebuild() and put the newly built widget in place of the old one.
 * Changes from the circles and voice services go through soon(), which gathers them into one
 * queued rebuild. What must outlast a rebuild, such as the QR state, the opened target and the
 * shared view memory, lives on the page and not in the widgets.
 */
#include "quorvel_screens/circles/settings/circle_settings.h"
#include "quorvel_screens/circles/settings/circle_settings_parts.h"
#include "quorvel_screens/circles/settings/circle_settings_sidebar.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/leave_on_escape.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/key_route.h"
#include "stelvane_view/navigator.h"

#include <QBoxLayout>
#include <QEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QScrollArea>
#include <QKeyEvent>
#include <QScrollBar>
#include <QApplication>
#include <QTimer>

#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;
using namespace circle_settings;

namespace {

// The sidebar's ground: the paper, with a rule on the side of the section.
class SidebarPaper : public QWidget {
public:
    // The child is laid out one pixel short of the fixed width, 259 of 260, so it can't cover the
    // rule that paintEvent draws. A child widget paints over its parent, so without the margin the
    // rule would be hidden.
    explicit SidebarPaper(QWidget *child) {
        setObjectName(QStringLiteral("circle-settings-sidebar"));
        setFixedWidth(260);
        auto *lay = new QVBoxLayout(this);
        lay->setContentsMargins(0, 0, 1, 0);
        lay->addWidget(child);
    }

protected:
    // Moves the free pixel to the side where the rule is drawn: right in a left-to-right layout,
    // left in a right-to-left one. paintEvent tests the same direction, so the two must change
    // together.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::LayoutDirectionChange) {
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            layout()->setContentsMargins(rtl ? 1 : 0, 0, rtl ? 0 : 1, 0);
        }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        brisomar::tokenGuard([&] {
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            QPainter p(this);
            p.fillRect(rect(), t->color(QStringLiteral("app-paper")));
            const bool rtl = layoutDirection() == Qt::RightToLeft;
            p.fillRect(QRect(rtl ? 0 : width() - 1, 0, 1, height()), t->color(QStringLiteral("app-rule")));
        });
    }
};

QWidget *centredSentence(const QString &sentence, const QString &key) {
    auto *body = new QWidget;
    auto *column = new QVBoxLayout(body);
    column->addStretch(1);
    auto *line = new brisomar::Tr(sentence);
    line->setTextFormat(Qt::PlainText);
    line->setAlignment(Qt::AlignCenter);
    line->setWordWrap(true);
    line->setObjectName(key);
    column->addWidget(line);
    column->addStretch(1);
    return body;
}

brisomar::QuorvelPage *framed(const QString &heading, QWidget *body, bool back, std::function<void()> onBack = {},
                              QList<QWidget *> trailing = {}) {
    brisomar::QuorvelPageOptions o;
    o.heading = heading;
    o.body = body;
    o.showBack = back;
    o.onBack = std::move(onBack);
    o.trailing = std::move(trailing);
    return new brisomar::QuorvelPage(std::move(o));
}

std::vector<SectionInfo> infosOf(const std::vector<Section> &shownNow) {
    std::vector<SectionInfo> out;
    for (Section s : shownNow)
        out.push_back(infoOf(s));
    return out;
}

int peopleCount(const CircleSettingsServices &s, const Circle &circle) {
    return int(parts::peopleOf(s, circle).size());
}

// Puts next in place of the page shown before.
void swapIn(QWidget *host, QPointer<QWidget> &page, QWidget *next) {
    if (page) {
        host->layout()->replaceWidget(page, next);
        // Hidden at once because deleteLater() waits for the event loop. The delay is needed: a
        // rebuild can start from a click inside the old page, such as the QR toggle, and deleting
        // it here would destroy the widget whose signal is still running.
        page->hide();
        page->deleteLater();
    } else {
        host->layout()->addWidget(next);
    }
    page = next;
}

// Finds the section's scroll area by the object name that SectionScroll gives itself, at whatever
// depth below w it sits. A null w, as before the first build, gives null.
QScrollArea *scrollIn(QWidget *w) {
    return w ? w->findChild<QScrollArea *>(QStringLiteral("circle-settings-scroll")) : nullptr;
}

} // namespace

CircleSettingsPage::CircleSettingsPage(QString seed, CircleSettingsServices services, Section initial, bool embedded,
                                       QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _s(std::move(services)), _section(initial), _embedded(embedded) {
    setObjectName(QStringLiteral("circle-settings-page"));
    _memory = std::make_shared<ViewMemory>();
    // The memory is shared with the bodies built from it and may outlive this page, so its
    // callback holds a weak pointer and does nothing once the page is gone.
    _memory->again = [self = QPointer<CircleSettingsPage>(this)] {
        if (self)
            self->soon();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &CircleSettingsPage::soon);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &CircleSettingsPage::soon);
    if (!_embedded)
        kit::leaveOnEscape(this);
    // The widget has no laid-out width yet, so this first build may pick the other shape;
    // resizeEvent builds again if the real width lies on the other side of 720.
    rebuild();
}

void CircleSettingsPage::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    // One build after the turn, however many changes came in it.
    QTimer::singleShot(0, this, [this] {
        // Cleared before the build, so a change that arrives while rebuild() runs queues another
        // one and isn't swallowed by the flag. The timer has the page as its context and is
        // dropped if the page is destroyed first.
        _scheduled = false;
        rebuild();
    });
}



void CircleSettingsPage::resizeEvent(QResizeEvent *e) {
    QWidget::resizeEvent(e);
    // Rebuilds when the width crosses the limit: from 700 to 719 nothing happens, from 719 to 720
    // the wide layout replaces the narrow one. rebuild() updates _wide, so further resizes on the
    // same side don't build again.
    if ((width() >= 720) != _wide)
        rebuild();
}

// Called from the sidebar of the wide layout. The target has to be cleared, or wideLayout would go
// on showing the opened item in place of the chosen section.
void CircleSettingsPage::pick(Section section) {
    _section = section;
    _target.reset();
    _scrolled = 0;
    rebuild();
}

void CircleSettingsPage::open(OpenTarget target) {
    // Compared before the move below empties target. A different item sets the subject to "@" and
    // the role tab to "display"; opening the same item again keeps what was remembered.
    if (_target != target) {
        _memory->subject = QStringLiteral("@");
        _memory->roleTab = QStringLiteral("display");
    }
    _target = std::move(target);
    rebuild();
}

QWidget *CircleSettingsPage::closeControl() {
    auto *close = new brisomar::IconTap(lucide::x, QStringLiteral("Close settings"));
    close->setObjectName(QStringLiteral("circle-settings-close"));
    close->setIconSize(20);
    QPointer<CircleSettingsPage> self(this);
    connect(close, &QAbstractButton::clicked, this, [self] {
        if (!self)
            return;
        if (auto *nav = stelvane::view::Navigator::of(self))
            nav->maybePop();
    });
    return close;
}

void CircleSettingsPage::rebuild() {
    // Read from the outgoing page before it is replaced, since the new scroll area starts at the
    // top. With no such area in the old page the last remembered value stays.
    if (auto *scroll = scrollIn(_page))
        _scrolled = scroll->verticalScrollBar()->value();
    _wide = width() >= 720;
    // The pointer is used within this build only; callbacks that need the circle later look it up
    // again by seed. A missing service counts the same as a circle no longer there.
    const Circle *found = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    QWidget *next = nullptr;
    if (!found)
        next = framed(QStringLiteral("Circle"), centredSentence(QStringLiteral("You left this circle."),
                                                                QStringLiteral("circle-settings-left")),
                      true);
    else
        next = _wide ? wideLayout(*found) : narrowLayout(*found);
    swapIn(this, _page, next);
    if (auto *scroll = scrollIn(_page)) {
        const int to = _scrolled;
        // Queued because the new scroll bar has no proper range until the layout has run, and
        // setValue() would cut the position down to the range it has now. The scroll area as
        // context cancels the call if another rebuild destroys it first.
        QTimer::singleShot(0, scroll, [scroll, to] { scroll->verticalScrollBar()->setValue(to); });
    }
}

QWidget *CircleSettingsPage::narrowLayout(const Circle &circle) {
    QPointer<CircleSettingsPage> self(this);
    CircleSettingsSidebarInputs in;
    in.circle = circle;
    in.shown = infosOf(shown(_s, circle));
    in.people = peopleCount(_s, circle);
    in.owner = isOwner(_s, circle);
    in.pick = [self](Section section) {
        if (self)
            kit::common::push(self, new CircleSettingsSectionPage(self->_seed, self->_s, section));
    };
    // The circle is fetched again when pressed: the reference given to narrowLayout belongs to the
    // build, and by then the circle may have changed or gone, in which case nothing happens.
    in.leave = [self] {
        if (self)
            if (const Circle *c = self->_s.circles ? self->_s.circles->bySeed(self->_seed) : nullptr)
                circle_settings::leave(self, self->_s, *c);
    };
    in.remove = [self] {
        if (self)
            if (const Circle *c = self->_s.circles ? self->_s.circles->bySeed(self->_seed) : nullptr)
                circle_settings::remove(self, self->_s, *c);
    };
    return framed(QStringLiteral("Circle settings"), new CircleSettingsSidebar(std::move(in)), true);
}

QWidget *CircleSettingsPage::wideLayout(const Circle &circle) {
    QPointer<CircleSettingsPage> self(this);
    const std::vector<Section> allowed = shown(_s, circle);
    std::optional<Section> showing;
    // Roles can change while the page is open, so the remembered section is shown only if still
    // allowed, else the first allowed one. _section itself isn't touched, so the earlier choice
    // comes back once it is allowed again.
    if (std::find(allowed.begin(), allowed.end(), _section) != allowed.end())
        showing = _section;
    else if (!allowed.empty())
        showing = allowed.front();

    CircleSettingsSidebarInputs in;
    in.circle = circle;
    in.selected = showing;
    in.shown = infosOf(allowed);
    in.people = peopleCount(_s, circle);
    in.owner = isOwner(_s, circle);
    in.pick = [self](Section section) {
        if (self)
            self->pick(section);
    };
    in.leave = [self] {
        if (self)
            if (const Circle *c = self->_s.circles ? self->_s.circles->bySeed(self->_seed) : nullptr)
                circle_settings::leave(self, self->_s, *c);
    };
    in.remove = [self] {
        if (self)
            if (const Circle *c = self->_s.circles ? self->_s.circles->bySeed(self->_seed) : nullptr)
                circle_settings::remove(self, self->_s, *c);
    };
    auto *sidebar =
        new SidebarPaper(framed(QStringLiteral("Circle settings"), new CircleSettingsSidebar(std::move(in)), !_embedded));

    QList<QWidget *> trailing;
    if (!_embedded)
        trailing << closeControl();
    QWidget *right = nullptr;
    // A target that yields no title is treated as not there, and the section is shown instead.
    // _target is kept, so the item shows again if a later build finds a title for it.
    const std::optional<QString> title = _target ? openTitle(_s, circle, *_target) : std::nullopt;
    if (_target && title) {
        // Runs from inside the body that it removes; the rebuild is possible there because
        // swapIn() deletes the old page later.
        auto clear = [self] {
            if (self) {
                self->_target.reset();
                self->rebuild();
            }
        };
        right = framed(*title, openBody(_s, circle, *_target, clear, _memory), true, clear, trailing);
        right->setObjectName(QStringLiteral("circle-settings-open-") + _target->kind + QLatin1Char('-') + _target->id);
    } else if (!showing) {
        right = framed(circle.manifest.name,
                       centredSentence(QStringLiteral("Your roles don't let you change this circle's settings."),
                                       QStringLiteral("circle-settings-none-line")),
                       false, {}, trailing);
        right->setObjectName(QStringLiteral("circle-settings-none"));
    } else {
        const SectionInfo &info = infoOf(*showing);
        QWidget *body = sectionBody(
            this, _s, circle, *showing, _qr,
            [self] {
                if (self) {
                    self->_qr = !self->_qr;
                    self->rebuild();
                }
            },
            [self](OpenTarget target) {
                if (self)
                    self->open(std::move(target));
            },
            _memory);
        right = framed(info.label, body, false, {}, trailing);
        right->setObjectName(QStringLiteral("circle-settings-") + info.name);
    }

    auto *row = new QWidget;
    auto *lay = new QHBoxLayout(row);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    lay->addWidget(sidebar);
    lay->addWidget(right, 1);
    return row;
}

CircleSettingsSectionPage::CircleSettingsSectionPage(QString seed, CircleSettingsServices services, Section section,
                                                     QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _s(std::move(services)), _section(section) {
    setObjectName(QStringLiteral("circle-settings-section-") + infoOf(section).name);
    kit::leaveOnEscape(this);
    _memory = std::make_shared<ViewMemory>();
    _memory->again = [self = QPointer<CircleSettingsSectionPage>(this)] {
        if (self)
            self->soon();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &CircleSettingsSectionPage::soon);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &CircleSettingsSectionPage::soon);
    rebuild();
}

QString CircleSettingsSectionPage::usagePage() const { return QStringLiteral("circle/settings/") + infoOf(_section).name; }

void CircleSettingsSectionPage::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

// Circle and permission are checked on each build, not just on opening, since a role can be taken
// away while this page is up. The page then stays and shows a sentence in place of the section's
// controls.
void CircleSettingsSectionPage::rebuild() {
    const SectionInfo &info = infoOf(_section);
    const Circle *found = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    QWidget *body = nullptr;
    if (!found) {
        body = centredSentence(QStringLiteral("You left this circle."), QStringLiteral("circle-settings-left"));
    } else {
        const std::vector<Section> allowed = shown(_s, *found);
        if (std::find(allowed.begin(), allowed.end(), _section) == allowed.end()) {
            body = centredSentence(QStringLiteral("Your roles don't let you change this circle's settings."),
                                   QStringLiteral("circle-settings-none-line"));
        } else {
            QPointer<CircleSettingsSectionPage> self(this);
            body = sectionBody(
                this, _s, *found, _section, _qr,
                [self] {
                    if (self) {
                        self->_qr = !self->_qr;
                        self->rebuild();
                    }
                },
                [self](OpenTarget target) {
                    if (self)
                        kit::common::push(self, new CircleSettingsOpenPage(self->_seed, self->_s, std::move(target)));
                },
                _memory);
        }
    }
    swapIn(this, _page, framed(info.label, body, true));
}

CircleSettingsOpenPage::CircleSettingsOpenPage(QString seed, CircleSettingsServices services, OpenTarget target,
                                               QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _s(std::move(services)), _target(std::move(target)) {
    setObjectName(QStringLiteral("circle-settings-open-page"));
    kit::leaveOnEscape(this);
    _memory = std::make_shared<ViewMemory>();
    _memory->again = [self = QPointer<CircleSettingsOpenPage>(this)] {
        if (self)
            self->soon();
    };
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_s.circles)
        connect(_s.circles, &Circles::changed, this, &CircleSettingsOpenPage::soon);
    if (_s.voice)
        connect(_s.voice, &Voice::changed, this, &CircleSettingsOpenPage::soon);
    rebuild();
}

void CircleSettingsOpenPage::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        rebuild();
    });
}

void CircleSettingsOpenPage::rebuild() {
    const Circle *found = _s.circles ? _s.circles->bySeed(_seed) : nullptr;
    // The title doubles as the test that the target still exists, so the body is built only for a
    // target that openTitle() recognises.
    const std::optional<QString> title = found ? openTitle(_s, *found, _target) : std::nullopt;
    if (!found || !title) {
        swapIn(this, _page,
               framed(QStringLiteral("Circle"),
                      centredSentence(QStringLiteral("This is gone."), QStringLiteral("circle-settings-gone")), true));
        return;
    }
    QPointer<CircleSettingsOpenPage> self(this);
    swapIn(this, _page, framed(*title, openBody(_s, *found, _target, [self] {
                                   if (self)
                                       if (auto *nav = stelvane::view::Navigator::of(self))
                                           nav->maybePop();
                               }, _memory),
                               true));
}

namespace circle_settings {

void openFull(QWidget *context, const CircleSettingsServices &s, const QString &seed) {
    auto *nav = stelvane::view::Navigator::rootOf(context);
    // Checked before the page is made, since a page without a navigator to take it would have no
    // owner.
    if (!nav)
        return;
    auto *page = new CircleSettingsPage(seed, s, Section::overview, false);
    page->setProperty("route", QStringLiteral("circle-settings"));
    // Fades in while it rises from 3 % of its height below: 240 ms in, 200 ms out.
    nav->push(page, stelvane::view::Transition::rising(240, 200, 0.03));
}

} // namespace circle_settings

} // namespace quorvel
