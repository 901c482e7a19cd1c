/*
 * Shows a circle's spaces as rows to reorder and edit, and sends each change to Circles. The
 * screen looks its circle up by seed at every rebuild and makes a row per space; a drag on a
 * handle runs through the list to moveSpace, while a press on a row opens a choice sheet that
 * leads to updateSpace or, after a second question, removeSpace. A change isn't written into the
 * rows here: Circles::changed queues a single rebuild, which is passed over while a row is being
 * dragged. Widgets and the service are held by QPointer, because a sheet's choice or an awaited
 * call can come back after they are gone.
 */
#include "quorvel_screens/circles/arrange_spaces.h"

#include "quorvel_messaging/circles/blend.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/retro_palette.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/circles/circle_face.h"
#include "quorvel_screens/circles/circle_words.h"
#include "quorvel_screens/circles/space_kinds.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QCoro/QCoroTask>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QTimer>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace arrange_spaces {

int dropIndex(const std::vector<double> &otherCentres, double draggedCentre) {
    return kit::reorderDropIndex(otherCentres, draggedCentre);
}

QString detailOf(const CircleSpace &space) {
    QString out = space_kinds::label(space.kind);
    // An empty grouping counts as none, so the line can't end in a bare separator.
    if (space.section && !space.section->isEmpty())
        out += QStringLiteral(" · ") + *space.section;
    return out;
}

namespace {
// Looks the circle up again by seed, since the copy a callback captured dates from when its sheet
// or row was built. Falls back to that copy when the service is gone or no longer knows the seed.
// The result is a value, so it stays good while a later call is awaited.
Circle newestIn(const QPointer<Circles> &circles, const Circle &circle) {
    if (circles)
        if (const Circle *c = circles->bySeed(circle.seed))
            return *c;
    return circle;
}

// The arguments are taken by value so that they live in the coroutine's own frame; the callback
// that started it has returned long before the service answers. Callers drop the task, so an
// exception has to be caught and logged here.
QCoro::Task<void> updateFor(QPointer<Circles> circles, Circle circle, QString id, Circles::SpaceEdit edit) {
    if (!circles)
        co_return;
    try {
        auto t = circles->updateSpace(std::move(circle), std::move(id), edit);
        co_await std::move(t); // refusals are silent: the list shows the manifest
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("space not changed: %1").arg(QString::fromUtf8(e.what())));
    }
}

// The deletion doesn't depend on the context widget: when that has closed in the meantime, only
// the toast is left out. The flag stays false when the service is gone, when the call throws and
// when it answers false, so these three end in the same failure toast.
QCoro::Task<void> removeFor(QPointer<QWidget> context, QPointer<Circles> circles, Circle circle, QString id,
                            QString name) {
    bool ok = false;
    if (circles) {
        try {
            auto t = circles->removeSpace(std::move(circle), std::move(id));
            ok = co_await std::move(t);
        } catch (const std::exception &e) {
            stelvane::devLog(u"circles", QStringLiteral("space not deleted: %1").arg(QString::fromUtf8(e.what())));
        }
    }
    // Checked after the await, as the widget can be destroyed while the service works.
    if (!context)
        co_return;
    if (ok)
        kit::common::toast(context, QObject::tr("%1 deleted").arg(name));
    else
        kit::common::toast(context, QObject::tr("Couldn't delete %1").arg(name), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
}

// Passes the index on just as the list reported it. Like updateFor it shows no message of its own;
// an exception goes to the log.
QCoro::Task<void> moveFor(QPointer<Circles> circles, Circle circle, QString id, int index) {
    if (!circles)
        co_return;
    try {
        auto t = circles->moveSpace(std::move(circle), std::move(id), index);
        co_await std::move(t); // a refused move snaps back with the next build
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("space not moved: %1").arg(QString::fromUtf8(e.what())));
    }
}
} // namespace

// The actions run after this function has returned, so they capture copies of the circle, id and
// name instead of the references. Each one fetches the newest circle at the moment it is carried
// out, not when the sheet opens, so an edit isn't built on the older copy.
QList<kit::Choice> arrangeSpaceChoices(QWidget *context, QPointer<Circles> circles, const Circle &circle,
                                       const CircleSpace &space) {
    QPointer<QWidget> guard(context);
    const QString id = space.id, name = space.name;
    QList<kit::Choice> out;
    out << kit::Choice{QObject::tr("Rename"), lucide::pencil, [guard, circles, circle, id, name] {
                           if (!guard)
                               return;
                           new_circle::askCircleWords(
                               guard,
                               [circles, circle, id](QString text) {
                                   Circles::SpaceEdit e;
                                   e.name = text;
                                   updateFor(circles, newestIn(circles, circle), id, e);
                               },
                               QObject::tr("Rename %1").arg(name), std::nullopt, name);
                       }};
    out << kit::Choice{QObject::tr("Grouping"), lucide::listTree,
                       [guard, circles, circle, id, name, section = space.section.value_or(QString())] {
                           if (!guard)
                               return;
                           new_circle::askCircleWords(
                               guard,
                               [circles, circle, id](QString text) {
                                   Circles::SpaceEdit e;
                                   // An emptied field is sent as clearSection, because an edit
                                   // with no section set, such as the one Rename sends, has to
                                   // mean that the grouping stays as it is.
                                   if (text.isEmpty())
                                       e.clearSection = true;
                                   else
                                       e.section = text;
                                   updateFor(circles, newestIn(circles, circle), id, e);
                               },
                               QObject::tr("Grouping for %1").arg(name),
                               QObject::tr("Spaces in the same grouping are listed together. Leave it empty for none."),
                               section);
                       }};
    for (const SpaceKind &kind : circle_face::spaceKindsOffered()) {
        // The kind the space already has is left out: with three kinds offered and the space being
        // one of them, two choices follow.
        if (kind == space.kind)
            continue;
        Circles::SpaceEdit e;
        e.kind = kind;
        // This applies at once and opens no further sheet, so unlike the others it needs no widget
        // guard. A kind whose icon key isn't found gets the headphones icon.
        out << kit::Choice{QObject::tr("Make it ") + space_kinds::label(kind).toLower(),
                           stelvane::icons::iconNamed(space_kinds::iconKey(kind)).value_or(lucide::headphones),
                           [circles, circle, id, e] { updateFor(circles, newestIn(circles, circle), id, e); }, false, {},
                           space_kinds::description(kind)};
    }
    // This choice only opens the question; nothing is removed until the choice on that second
    // sheet is taken.
    out << kit::Choice{QObject::tr("Delete space"), lucide::trash,
                       [guard, circles, circle, space] {
                           if (guard)
                               confirmRemoveCircleSpace(guard, circles, newestIn(circles, circle), space);
                       },
                       true};
    return out;
}

void showArrangeSpaceMenu(QWidget *context, QPointer<Circles> circles, const Circle &circle, const CircleSpace &space) {
    kit::ChoicesOptions o;
    o.title = space.name + QStringLiteral(" · ") + space_kinds::label(space.kind);
    kit::common::showChoices(context, arrangeSpaceChoices(context, circles, circle, space), o);
}

// Both names go into one arg call, which fills the places in a single pass. With two chained calls
// a space named "Top %2" would have its own "%2" replaced by the circle's name.
QString removeQuestion(const Circle &circle, const CircleSpace &space) {
    return QObject::tr("Delete %1? It goes from %2 for everyone; messages already there stay on the phones that have "
                       "them.")
        .arg(space.name, circle.manifest.name);
}

// Asks in the sheet's title and offers the deletion as its single choice, so closing the sheet
// leaves the space alone. The id and name are copied because the space reference may not outlast
// this call.
void confirmRemoveCircleSpace(QWidget *context, QPointer<Circles> circles, const Circle &circle,
                              const CircleSpace &space) {
    QPointer<QWidget> guard(context);
    kit::Choice remove{QObject::tr("Delete space"), lucide::trash,
                       [guard, circles, circle, id = space.id, name = space.name] {
                           removeFor(guard, circles, newestIn(circles, circle), id, name);
                       },
                       true};
    kit::ChoicesOptions o;
    o.title = removeQuestion(circle, space);
    kit::common::showChoices(context, {remove}, o);
}

} // namespace arrange_spaces

namespace {

// The grip: a drag starts as soon as the pointer goes down on it.
class DragHandle : public QWidget {
public:
    DragHandle(const QString &name, ArrangeRowsList *list, int row) : _list(list), _row(row) {
        setObjectName(QStringLiteral("arrange-handle"));
        setAccessibleName(QObject::tr("Move %1").arg(name));
        setCursor(Qt::OpenHandCursor);
        setFixedSize(32, 32);
        _icon = new brisomar::AppIcon(lucide::gripVertical, 20, this);
        _icon->setGeometry(6, 6, 20, 20);
        // The icon lets the mouse through, so a press on it reaches the handle itself, in the
        // handle's coordinates.
        _icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    brisomar::AppIcon *icon() const { return _icon; }

protected:
    // Heights are given to the list in its own coordinates. The handle travels with its row during
    // a drag, so a position measured against the handle would shift under a pointer that stands
    // still. mapTo needs the list to be an ancestor of the handle.
    void mousePressEvent(QMouseEvent *e) override {
        if (e->button() != Qt::LeftButton || !_list)
            return;
        _list->beginDrag(_row, mapTo(_list, e->position().toPoint()).y());
        e->accept();
    }
    // Qt keeps sending moves to the widget that was pressed while the button is down, so the drag
    // goes on when the pointer leaves the 32 pixel square. Moves outside a drag are ignored.
    void mouseMoveEvent(QMouseEvent *e) override {
        if (_list && _list->dragging())
            _list->dragTo(mapTo(_list, e->position().toPoint()).y());
    }
    void mouseReleaseEvent(QMouseEvent *) override {
        // A release can come without a drag, for instance after a right press, which
        // mousePressEvent turns away.
        if (_list && _list->dragging())
            _list->endDrag();
    }

private:
    QPointer<ArrangeRowsList> _list;
    // The row's place when the list was built. A rebuild makes new handles with new numbers, so
    // this one isn't updated.
    int _row;
    brisomar::AppIcon *_icon;
};

// A row whose pressable covers its whole area and lies beneath the other widgets; the labels let
// the mouse through to it, while the handle takes its own presses. When arranging isn't allowed
// there is no handle, tap or menu, and the row can only be read.
class ArrangeRow : public kit::Restyled<QWidget> {
public:
    ArrangeRow(const CircleSpace &space, bool mayArrange, ArrangeRowsList *list, int row, std::function<void()> onMenu,
               const space_kit::SpaceKit &kit) {
        setObjectName(QStringLiteral("arrange-") + space.id);
        _press = new brisomar::BrisomarPressable(this);
        _press->setHaptic(brisomar::HapticKind::light);
        _press->setButton(true);
        _press->setFocusable(true);
        // The spoken label is built from the full texts, as the visible ones may be cut.
        _press->setSemanticLabel(space.name + QStringLiteral(", ") + arrange_spaces::detailOf(space));
        if (mayArrange) {
            _press->setOnTap(onMenu);
            _press->setOnMenu(onMenu);
        }
        // The pressable keeps this painter, so it holds the row weakly, and it draws nothing when
        // there is no row or no theme to take colours from.
        QPointer<ArrangeRow> self(this);
        _press->setPainter([self](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
            const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
            if (!t)
                return;
            // Lifted is tested first, so a row being dragged keeps its lifted fill even if the
            // pressable also reports a press.
            if (self->_lifted)
                p.fillRect(r, kit::settings_kit::bevel(*t) ? brisomar::DialupColors::of(*t).chrome
                                                           : t->color(QStringLiteral("app-paper-3")));
            else if (s.pressed)
                p.fillRect(r, t->color(QStringLiteral("app-paper-2")));
            if (s.focused)
                brisomar::paintFocusRing(p, r, t->radius(QStringLiteral("sm")), -3, 2, brisomar::focusRingColorAt(self));
        });
        auto *line = new QHBoxLayout(this);
        line->setContentsMargins(16, 8, 8, 8);
        line->setSpacing(12);
        // A blended space shows its blend's badge, any other its kind's.
        QWidget *badge = SpaceBlend::isBlended(space) ? space_kit::blendBadgeOf(kit, 32, false)
                                                      : new SpaceKindBadge(space.kind, 32, false);
        badge->setObjectName(QStringLiteral("arrange-badge-") + space.id);
        line->addWidget(badge);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        _name = new QLabel(space.name);
        _detail = new QLabel(arrange_spaces::detailOf(space));
        // The full texts are kept apart from the labels, which may hold cut ones; cutting again
        // from a label's own text could not bring letters back when the row widens.
        _nameText = space.name;
        _detailText = _detail->text();
        for (QLabel *l : {_name, _detail}) {
            // Names are shown as typed: left to guess, QLabel would render one that looks like
            // markup as rich text.
            l->setTextFormat(Qt::PlainText);
            // An ignored width lets the label be narrower than its text, so a long name is cut
            // instead of widening the row.
            l->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
            l->setAttribute(Qt::WA_TransparentForMouseEvents);
            texts->addWidget(l);
        }
        line->addLayout(texts, 1);
        if (mayArrange) {
            _handle = new DragHandle(space.name, list, row);
            line->addWidget(_handle, 0, Qt::AlignVCenter);
        }
        _press->lower();
    }
    // The fill is drawn by the pressable's painter, so the pressable is what has to be repainted.
    void setLifted(bool lifted) {
        _lifted = lifted;
        _press->update();
    }

protected:
    // The pressable isn't in the layout and has to be sized by hand. The labels are cut again from
    // the full texts, to the width they now have.
    bool event(QEvent *e) override {
        if (e->type() == QEvent::Resize) {
            _press->setGeometry(rect());
            _name->setText(_name->fontMetrics().elidedText(_nameText, Qt::ElideRight, std::max(0, _name->width())));
            _detail->setText(
                _detail->fontMetrics().elidedText(_detailText, Qt::ElideRight, std::max(0, _detail->width())));
        }
        return Restyled::event(e);
    }
    void applyTokens(const brisomar::Tokens &t) override {
        const double scale = stelvane::view::textScaleAt(this);
        const QColor ink = t.color(QStringLiteral("app-ink")), ink3 = t.color(QStringLiteral("app-ink-3"));
        kit::inkLabel(_name, kit::pageText(t, t.fontSize(QStringLiteral("md")) * scale, ink, std::nullopt, false, 0,
                                           QStringLiteral("semibold")),
                      ink);
        kit::inkLabel(_detail, kit::pageText(t, t.fontSize(QStringLiteral("xs")) * scale, ink3), ink3);
        // Rows that can't be arranged have no handle. Where there is one, the constructor made it
        // as a DragHandle, so the cast holds.
        if (_handle)
            static_cast<DragHandle *>(_handle)->icon()->setColor(ink3);
    }

private:
    brisomar::BrisomarPressable *_press;
    QLabel *_name;
    QLabel *_detail;
    QString _nameText, _detailText;
    QWidget *_handle = nullptr;
    bool _lifted = false;
};

} // namespace

// Row i is built from _spaces[i], and the move callback relies on that match to turn a row number
// back into an id. The spaces are an ordered copy, so a later change in the service can't shift
// the numbers under rows already shown.
ArrangeRowsList::ArrangeRowsList(const Circle &circle, bool mayArrange, std::function<void(QString, int)> onMove,
                                 std::function<void(const CircleSpace &)> onMenu, QWidget *parent,
                                 const space_kit::SpaceKit &kit)
    : kit::ReorderRows(parent), _spaces(circle.manifest.ordered()) {
    setObjectName(QStringLiteral("arrange-list"));
    QList<QWidget *> rows;
    for (size_t i = 0; i < _spaces.size(); ++i) {
        const CircleSpace space = _spaces[i];
        rows << new ArrangeRow(
            space, mayArrange, this, int(i),
            [onMenu, space] {
                if (onMenu)
                    onMenu(space);
            },
            kit);
    }
    setRows(rows);
    // The rows handed to setRows are ArrangeRow objects without exception, which is what makes
    // this cast valid.
    setOnLift([](QWidget *row, bool lifted) { static_cast<ArrangeRow *>(row)->setLifted(lifted); });
    // Only the starting row is translated; the target index passes through. With spaces a, b, c, a
    // report of from 2 and to 0 calls onMove with the id of c and 0. A starting row outside the
    // list is dropped.
    setOnMove([this, onMove = std::move(onMove)](int from, int to) {
        if (onMove && from >= 0 && size_t(from) < _spaces.size())
            onMove(_spaces[size_t(from)].id, to);
    });
}

// Rows read the kit only while they are being built, so a new one shows after a rebuild.
void ArrangeCircleSpacesScreen::useKit(space_kit::SpaceKit kit) {
    _kit = std::move(kit);
    rebuild();
}

ArrangeCircleSpacesScreen::ArrangeCircleSpacesScreen(QString seed, QPointer<Circles> circles,
                                                     std::function<QWidget *(const Circle &)> newSpacePage,
                                                     QWidget *parent)
    : QWidget(parent), _seed(std::move(seed)), _circles(std::move(circles)), _newSpacePage(std::move(newSpacePage)) {
    setObjectName(QStringLiteral("arrange-spaces"));
    setProperty("usagePage", QString::fromLatin1(usage));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    if (_circles)
        connect(_circles, &Circles::changed, this, &ArrangeCircleSpacesScreen::soon);
    rebuild();
}

// Folds a burst of changes into one rebuild: three signals before the event loop turns start one
// timer. The flag is cleared before rebuilding, so a change that arrives during the rebuild can
// queue the next one.
void ArrangeCircleSpacesScreen::soon() {
    if (_scheduled)
        return;
    _scheduled = true;
    QTimer::singleShot(0, this, [this] {
        _scheduled = false;
        // A rebuild would replace the rows while one of them is under the pointer.
        if (!_list || !_list->dragging())
            rebuild();
    });
}

// Makes a whole new page from the service's present state and puts it in the old one's place.
// Without a service, or once the circle is gone from it, the page has only the line about having
// left.
void ArrangeCircleSpacesScreen::rebuild() {
    const Circle *found = _circles ? _circles->bySeed(_seed) : nullptr;
    brisomar::QuorvelPageOptions o;
    o.showBack = true;
    // Cleared first, since it points into the page about to be replaced and the branch without a
    // circle makes no new list.
    _list = nullptr;
    if (!found) {
        o.heading = QObject::tr("Spaces");
        auto *left = new QLabel(QObject::tr("You left this circle."));
        left->setObjectName(QStringLiteral("arrange-left"));
        left->setTextFormat(Qt::PlainText);
        left->setAlignment(Qt::AlignCenter);
        o.body = left;
    } else {
        // Copied because the callbacks below keep it, while the pointer from bySeed is only
        // borrowed from the service.
        const Circle circle = *found;
        const bool may = _circles->can(circle, CirclePerm::spaces);
        o.heading = QObject::tr("Spaces in %1").arg(circle.manifest.name);
        QPointer<ArrangeCircleSpacesScreen> self(this);
        // The button needs both the permission and a page to open; the factory may still return
        // null, and then nothing is pushed.
        if (may && _newSpacePage) {
            auto *add = new brisomar::IconTap(lucide::plus, QObject::tr("New space"));
            add->setIconSize(20);
            add->setObjectName(QStringLiteral("arrange-new-space"));
            connect(add, &QAbstractButton::clicked, this, [self, circle] {
                if (self)
                    if (QWidget *page = self->_newSpacePage(circle))
                        kit::common::push(self, page);
            });
            o.trailing = {add};
        }
        auto *body = new QWidget;
        auto *col = new QVBoxLayout(body);
        col->setContentsMargins(0, 8, 0, 32);
        auto *note = new QLabel(may ? QObject::tr("Drag a space by its handle to move it. Press one to rename it, give it "
                                                  "a grouping or another kind, or take it out.")
                                    : QObject::tr("Only the circle's owner and the admins they made can arrange its "
                                                  "spaces."));
        note->setObjectName(QStringLiteral("arrange-note"));
        note->setTextFormat(Qt::PlainText);
        note->setWordWrap(true);
        note->setContentsMargins(16, 0, 16, 8);
        col->addWidget(note);
        QPointer<Circles> circles = _circles;
        // A move goes out with the circle these rows were built from, the same order its index was
        // counted in.
        _list = new ArrangeRowsList(
            circle, may, [circles, circle](QString id, int index) { arrange_spaces::moveFor(circles, circle, id, index); },
            [self, circles, circle](const CircleSpace &space) {
                if (self)
                    arrange_spaces::showArrangeSpaceMenu(self, circles, circle, space);
            },
            nullptr, _kit);
        col->addWidget(_list);
        col->addStretch(1);
        auto *scroll = new QScrollArea;
        scroll->setWidgetResizable(true);
        scroll->setFrameShape(QFrame::NoFrame);
        scroll->setFocusPolicy(Qt::NoFocus); // the rows are the Tab stops
        scroll->viewport()->setAutoFillBackground(false);
        scroll->setWidget(body);
        o.body = scroll;
    }
    auto *page = new brisomar::QuorvelPage(std::move(o));
    if (_page) {
        // The old page is hidden at once but deleted only when control is back in the event loop,
        // so a handler of one of its widgets that is still running isn't cut off.
        layout()->replaceWidget(_page, page);
        _page->hide();
        _page->deleteLater();
    } else {
        layout()->addWidget(page);
    }
    _page = page;
}

} // namespace quorvel
