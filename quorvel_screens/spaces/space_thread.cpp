/*
 * Turns one thread of a room into widgets and makes them anew each time the room reports a change.
 * spaceThreadLines takes a plain snapshot of the room, SpaceThreadView::_rebuild makes a row for
 * each entry and hands the rows to the list, and the screen and the panel each put a frame around
 * one such view. The composer is made once and outlives the rows, so an unfinished reply survives
 * a rebuild. Row handlers run long after the rebuild that made them, so they hold guarded pointers
 * and copies.
 */
#include "quorvel_screens/spaces/space_thread.h"
#include "quorvel_screens/spaces/space_chat.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_screens/conversation/pieces/thread_aside.h"
#include "quorvel_screens/spaces/space_composer.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/hangout_room.h"

#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

namespace quorvel::hangout_screen {

namespace {

constexpr int kStep3 = 12;

// A message of the user's whose files are still going into the thread.
QWidget *goingLine(const OutgoingMessage &going) {
    // The text wins when there is one; only a message without text is named by its files, so three
    // files read "3 files" and the next check gives a lone file its singular.
    QString words = going.text.isEmpty() ? QStringLiteral("%1 files").arg(going.files.size()) : going.text;
    if (going.files.size() == 1 && going.text.isEmpty())
        words = QStringLiteral("1 file");
    // Rounded down, so "100 %" appears only when progress has reached 1: a progress of 0.999 reads
    // 99.
    const QString state = going.failed() ? QStringLiteral("Couldn't send: ") + going.error.value_or(QString())
                                         : QStringLiteral("Sending… %1 %").arg(int(std::floor(100 * going.progress())));
    auto *w = new QWidget;
    w->setObjectName(QStringLiteral("going-") + going.id);
    auto *column = new QVBoxLayout(w);
    column->setContentsMargins(50, 4, 0, 4);
    column->setSpacing(2);
    auto *text = new SpaceText(words, QStringLiteral("md"), QStringLiteral("app-ink-2"));
    text->setWordWrap(true);
    column->addWidget(text);
    column->addWidget(new SpaceText(state, QStringLiteral("xs"),
                                    going.failed() ? QStringLiteral("app-danger") : QStringLiteral("app-ink-3")));
    return w;
}

} // namespace

SpaceThreadLines spaceThreadLines(const HangoutRoom &room, const HangoutMessage &given) {
    SpaceThreadLines out;
    out.root = given;
    // The room's copy is looked up by id, since the given root is a value from when the thread was
    // opened and would miss later edits.
    for (const HangoutMessage &m : room.messages())
        if (m.id == given.id) {
            out.root = m;
            break;
        }
    out.replies = room.threadOf(given.id);
    // Runs parallel to replies: heads[i] belongs to replies[i], which _rebuild relies on when it
    // indexes both.
    out.heads = conversation::thread_aside::heads(out.replies);
    // Messages going into the chat itself or into another thread are passed over, as are empty
    // pointers.
    for (const std::shared_ptr<OutgoingMessage> &going : room.outgoing())
        if (going && going->thread == given.id)
            out.going.push_back(going);
    return out;
}

namespace {
SpaceRowOptions lineOptions(bool head, std::function<void()> onDelete, std::function<void()> onEdit,
                            std::function<void(const QString &)> onPerson) {
    SpaceRowOptions o;
    o.startsRun = head;
    o.endsRun = true;
    o.inThread = true;
    o.onDelete = std::move(onDelete);
    o.onEdit = std::move(onEdit);
    // Has to come before onPerson is moved away below, because both the test and the captured copy
    // need it intact. Without a handler, onMention stays unset.
    if (onPerson)
        o.onMention = [onPerson](const Mention &m) { onPerson(m.id); };
    o.onPerson = std::move(onPerson);
    return o;
}
} // namespace

SpaceLine::SpaceLine(const SpaceServices &s, HangoutRoom *room, const HangoutMessage &message, bool head,
                     std::function<void()> onDelete, std::function<void()> onEdit,
                     std::function<void(const QString &)> onPerson, QWidget *parent)
    : SpaceRow(s, room, message, lineOptions(head, std::move(onDelete), std::move(onEdit), std::move(onPerson)),
               parent) {}

// _shownRoot is copied from _given, not from root, which has been moved from by then; this relies
// on _given being declared first.
SpaceThreadView::SpaceThreadView(SpaceServices services, HangoutRoom *room, HangoutMessage root, bool write,
                                 QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _given(std::move(root)), _shownRoot(_given),
      _write(write) {
    setObjectName(QStringLiteral("space-thread-view"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    _list = new conversation::ThreadList(QMargins(kStep3, kStep3, kStep3, kStep3));
    column->addWidget(_list, 1);
    // The composer of this thread; it lives as long as the view.
    _composer = new SpaceComposer(_s, room, _given.id);
    _composer->setObjectName(QStringLiteral("thread-composer"));
    column->addWidget(_composer);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &SpaceThreadView::_rebuild);
    // Comes last because _rebuild uses the list and the composer without checking them. Without a
    // room it returns at once and the list stays empty.
    _rebuild();
}

void SpaceThreadView::showEvent(QShowEvent *e) {
    QWidget::showEvent(e);
    if (!_write)
        return;
    // Cleared on the first show, so hiding and showing the view again does not pull the keys away
    // from where the user is typing.
    _write = false;
    QPointer<SpaceComposer> composer = _composer;
    // Waits until the event loop is reached again, when the show has been dealt with; the timer is
    // dropped if the view goes first.
    QTimer::singleShot(0, this, [composer] {
        if (composer)
            composer->field()->setFocus(Qt::OtherFocusReason);
    });
}

void SpaceThreadView::_rebuild() {
    if (!_room)
        return;
    // Always asks by _given, whose id stays the key of the thread, while _shownRoot follows the
    // room's copy.
    const SpaceThreadLines lines = spaceThreadLines(*_room, _given);
    _shownRoot = lines.root;
    QList<QWidget *> views;
    QPointer<SpaceThreadView> self(this);
    // A name, face or mention opens the person's card; "Mention" writes
    // into this thread's composer.
    const auto person = [self](const QString &id) {
        // The view is checked twice: here for the click, and again inside for "Mention", which is
        // chosen later.
        if (self)
            showSpacePerson(self, self->_s, self->_room, id, [self](const QString &who, const QString &name) {
                if (self && self->_composer)
                    self->_composer->mention(who, name);
            });
    };
    auto *rootLine = new SpaceLine(_s, _room, lines.root, true, {}, {}, person);
    rootLine->setObjectName(QStringLiteral("thread-root-") + lines.root.id);
    views << rootLine;
    // Counts only replies the room holds; messages still going are left out here though they count
    // towards _lineCount.
    views << new conversation::ThreadCount(int(lines.replies.size()));
    QPointer<HangoutRoom> room = _room;
    for (size_t i = 0; i < lines.replies.size(); ++i) {
        const HangoutMessage &reply = lines.replies[i];
        // Copies the reply, as the snapshot is local to this rebuild and gone by the time of a
        // click.
        auto onDelete = [room, reply] {
            if (room)
                room->deleteMessage(reply);
        };
        auto onEdit = [self, reply] {
            if (self && self->_composer)
                self->_composer->startEdit(reply);
        };
        auto *line = new SpaceLine(_s, _room, reply, lines.heads[i], onDelete, onEdit, person);
        line->setObjectName(reply.id);
        views << line;
    }
    for (const std::shared_ptr<OutgoingMessage> &going : lines.going)
        views << goingLine(*going);
    // More lines than last seen: a list at its newest end stays there, and
    // the user's own new reply brings it there from wherever it was read.
    const int count = int(lines.replies.size() + lines.going.size());
    // The first fill never counts as growth, so opening a thread of 20 replies does not scroll by
    // itself; a later step from 20 to 21 does. A sent message that moves from going to replies in
    // one notice, 4 + 1 becoming 5 + 0, is no growth either.
    const bool grew = _counted && count > _lineCount;
    const bool mine = grew && (!lines.going.empty() ||
                               (!lines.replies.empty() && HangoutRoom::samePerson(lines.replies.back().from, _room->me())));
    // Must be read before setLines, since new rows change the height and with it the answer.
    const bool atFoot = _list->atFoot();
    _list->setLines(views);
    _lineCount = count;
    _counted = true;
    if (grew && (atFoot || mine))
        _list->follow();
    // An edit of a reply that went ends with it.
    if (const auto &editing = _composer->editing(); editing && editing->thread == _given.id) {
        const bool still = std::any_of(lines.replies.begin(), lines.replies.end(),
                                       [&](const HangoutMessage &m) { return m.id == editing->id; });
        if (!still)
            _composer->stopEditing();
    }
}

SpaceThreadScreen::SpaceThreadScreen(SpaceServices services, HangoutRoom *room, HangoutMessage root, bool write,
                                     QWidget *parent)
    : QWidget(parent) {
    // Reads the id before root is moved into the view below.
    setObjectName(QStringLiteral("space-thread-") + root.id);
    // Counted under its own name, not the inner page's.
    setProperty("usagePage", usagePage());
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    _view = new SpaceThreadView(std::move(services), room, std::move(root), write);
    brisomar::QuorvelPageOptions o;
    o.heading = QStringLiteral("Thread");
    if (room)
        o.subtitle = room->channel().name;
    o.body = _view;
    o.showBack = true;
    column->addWidget(new brisomar::QuorvelPage(std::move(o)));
}

SpaceThreadPanel::SpaceThreadPanel(SpaceServices services, HangoutRoom *room, HangoutMessage root, bool write,
                                   std::function<void()> onClose, QWidget *parent)
    : QWidget(parent) {
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    // Copied out because root is moved on the next line, while the name is set after that.
    const QString id = root.id;
    _view = new SpaceThreadView(std::move(services), room, std::move(root), write);
    // Replaces the general name the view gave itself, so each thread's pane can be found by its
    // root.
    _view->setObjectName(QStringLiteral("thread-") + id);
    column->addWidget(new conversation::ThreadAside(room ? room->channel().name : QString(), std::move(onClose), _view));
}

} // namespace hangout_screen
