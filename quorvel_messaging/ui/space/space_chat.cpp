#include "quorvel_messaging/ui/space/space_chat.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "quorvel_messaging/conversation/pieces/poof.h"
#include "quorvel_messaging/ui/space/space_text.h"
#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/kit/choices.h"
#include "quorvel_messaging/kit/common.h"
#include "quorvel_messaging/kit/flat_line.h"
#include "quorvel_messaging/kit/restyle.h"
#include "quorvel_messaging/ui/space/pinned_bar.h"
#include "quorvel_messaging/ui/space/poll_card.h"
#include "quorvel_messaging/ui/space/space_automod_screen.h"
#include "quorvel_messaging/ui/space/space_composer.h"
#include "quorvel_messaging/ui/space/space_people.h"
#include "quorvel_messaging/voice/hangout_room.h"
#include "quorvel_messaging/voice/space_reactions.h"

#include <QContextMenuEvent>
#include <QDateTime>
#include <QHBoxLayout>
#include <QLocale>
#include <QMenu>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdlib>

namespace quorvel::hangout_screen {



namespace {

constexpr qint64 kRunApartMs = 300'000;
constexpr int kFace = 32;
constexpr int kFaceColumn = 40;

QDateTime inZone(qint64 ms, const QTimeZone &zone) { return QDateTime::fromMSecsSinceEpoch(ms, zone); }

// A row that opens its menu on a secondary click.
class MessageRow : public QWidget {
public:
    std::function<void(const QPoint &)> onMenu;

protected:
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (onMenu)
            onMenu(e->globalPos());
        e->accept();
    }
};

// A message's words, set at the page's leading edge whatever their own
// direction, so a row reads from its face.
class MessageText : public SpaceText {
public:
    using SpaceText::SpaceText;

protected:
    bool event(QEvent *e) override {
        const bool handled = SpaceText::event(e);
        if (e->type() == QEvent::LayoutDirectionChange || e->type() == QEvent::Polish)
            setAlignment((layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft) | Qt::AlignAbsolute |
                         Qt::AlignTop);
        return handled;
    }
};

// An author's name in the ink the space gives them, read again with the theme.
class AuthorName : public SpaceText {
public:
    AuthorName(const QString &name, std::function<std::optional<QColor>(const brisomar::Tokens &)> ink)
        : SpaceText(name, QStringLiteral("sm"), QStringLiteral("app-ink"), 600), _ink(std::move(ink)) {}

protected:
    QColor inkNow() const override {
        if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<AuthorName *>(this)); t && _ink)
            if (const auto ink = _ink(*t))
                return *ink;
        return SpaceText::inkNow();
    }

private:
    std::function<std::optional<QColor>(const brisomar::Tokens &)> _ink;
};

} // namespace

bool sameDay(qint64 a, qint64 b, const QTimeZone &zone) {
    return inZone(a, zone).date() == inZone(b, zone).date();
}

std::vector<ChatRow> chatRows(const std::vector<HangoutMessage> &timeline, bool circleSpace, const QTimeZone &zone) {
    std::vector<ChatRow> rows;
    rows.reserve(timeline.size());
    for (size_t i = 0; i < timeline.size(); ++i) {
        const HangoutMessage &m = timeline[i];
        const HangoutMessage *older = i > 0 ? &timeline[i - 1] : nullptr;
        const HangoutMessage *newer = i + 1 < timeline.size() ? &timeline[i + 1] : nullptr;
        ChatRow row;
        row.message = &m;
        row.dayAbove = !older || !sameDay(older->at, m.at, zone);
        auto apart = [&](const HangoutMessage &o) { return circleSpace && std::llabs(o.at - m.at) > kRunApartMs; };
        row.startsRun = row.dayAbove || older->from != m.from || apart(*older);
        row.endsRun = !newer || !sameDay(newer->at, m.at, zone) || newer->from != m.from || apart(*newer);
        rows.push_back(row);
    }
    return rows;
}

HangoutChat::HangoutChat(SpaceServices services, HangoutRoom *room, double bottomInset, QWidget *parent)
    : QWidget(parent), _s(std::move(services)), _room(room), _bottomInset(bottomInset) {
    setObjectName(QStringLiteral("hangout-chat"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, int(bottomInset));
    _column->setSpacing(0);

    auto *pinned = new PinnedBar(room, [this](const QString &id) { showMessage(id); });
    _column->addWidget(pinned);
    auto *held = new AutomodHeldBar(room);
    _column->addWidget(held);
    connect(held, &AutomodHeldBar::pressed, this, [this] {
        brisomar::QuorvelPageOptions o;
        o.heading = QStringLiteral("Automod");
        o.body = new SpaceAutomodScreen(_room);
        o.showBack = true;
        kit::common::push(this, new brisomar::QuorvelPage(std::move(o)));
    });

    _scroll = new QScrollArea;
    _scroll->setObjectName(QStringLiteral("space-messages"));
    _scroll->setWidgetResizable(true);
    _scroll->setFrameShape(QFrame::NoFrame);
    _scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("space-message-list"));
    _listColumn = new QVBoxLayout(_list);
    _listColumn->setContentsMargins(12, 8, 12, 8);
    _listColumn->setSpacing(0);
    _listColumn->addStretch(1);
    _scroll->setWidget(_list);
    _scroll->viewport()->setAutoFillBackground(false);
    _list->setAutoFillBackground(false);
    _column->addWidget(_scroll, 1);

    _state = new SpaceText(QString(), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    _state->setObjectName(QStringLiteral("space-chat-state"));
    static_cast<QLabel *>(_state)->setAlignment(Qt::AlignCenter);
    _column->addWidget(_state, 1);

    // Stays at the newest message while the reader is there.
    QScrollBar *bar = _scroll->verticalScrollBar();
    connect(bar, &QScrollBar::valueChanged, this, [this, bar](int v) { _stickToEnd = v >= bar->maximum() - 4; });
    connect(bar, &QScrollBar::rangeChanged, this, [this, bar](int, int max) {
        if (_stickToEnd)
            bar->setValue(max);
    });

    _composer = new SpaceComposer(_s, room, std::nullopt);
    _column->addWidget(_composer);
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &HangoutChat::_rebuild);
    _rebuild();
}

HangoutChat::~HangoutChat() {
    // The vanishing rows go with this chat: their deletions go now, and
    // their own ends must not reach a chat that is gone.
    for (const QPointer<QWidget> &poof : std::as_const(_poofs))
        if (poof)
            disconnect(poof, nullptr, this, nullptr);
    _sendAllPending();
}

void HangoutChat::deleteForEveryone(const HangoutMessage &message) {
    if (!_room || _poofing.count(message.id))
        return;
    _poofing.emplace(message.id, message);
    QWidget *row = _rows.value(message.id);
    if (!row) {
        _sendPending(message.id);
        return;
    }
    conversation::PoofSettings ps;
    ps.gone = true;
    ps.side = message.from == _room->me() ? conversation::PoofSide::right : conversation::PoofSide::left;
    QPointer<HangoutChat> self(this);
    const QString id = message.id;
    ps.done = [self, id] {
        if (self)
            self->_sendPending(id);
    };
    const int at = _listColumn->indexOf(row);
    auto *poof = new conversation::Poof(row, ps);
    poof->setObjectName(QStringLiteral("poof-") + id);
    _listColumn->insertWidget(at, poof);
    _poofs.insert(id, poof);
    // A vanish that cannot end (its row went with a rebuild) sends at once.
    connect(poof, &QObject::destroyed, this, [self, id] {
        if (self)
            self->_sendPending(id);
    });
}

void HangoutChat::_sendPending(const QString &id) {
    auto it = _poofing.find(id);
    if (it == _poofing.end())
        return;
    const HangoutMessage message = it->second;
    _poofing.erase(it);
    _poofs.remove(id);
    if (_room)
        _room->deleteMessage(message);
}

void HangoutChat::_sendAllPending() {
    while (!_poofing.empty())
        _sendPending(_poofing.begin()->first);
}

void HangoutChat::_rebuild() {
    if (!_room) {
        _scroll->hide();
        static_cast<QLabel *>(_state)->setText(QStringLiteral("Loading messages…"));
        _state->show();
        return;
    }
    const std::vector<HangoutMessage> timeline = _room->timeline();
    if (timeline.empty() && _poofing.empty()) {
        _scroll->hide();
        const bool ready = _room->joined() && !_room->lost();
        static_cast<QLabel *>(_state)->setText(ready ? QStringLiteral("No messages yet")
                                                     : QStringLiteral("Loading messages…"));
        _state->show();
    } else {
        _state->hide();
        _scroll->show();
    }
    // Rows go and come anew; a vanishing row stays until its vanish ends.
    QHash<QString, QPointer<QWidget>> kept;
    for (auto it = _poofs.begin(); it != _poofs.end(); ++it)
        if (it.value())
            kept.insert(it.key(), it.value());
    while (_listColumn->count() > 1) {
        QLayoutItem *item = _listColumn->takeAt(0);
        if (QWidget *w = item->widget(); w && !kept.values().contains(w))
            w->deleteLater();
        delete item;
    }
    for (auto it = _rows.begin(); it != _rows.end(); ++it)
        if (!_poofing.count(it.key()) && it.value())
            it.value()->deleteLater();
    QHash<QString, QPointer<QWidget>> rows;
    const QTimeZone zone = _s.zoneNow();
    const bool circleSpace = _room->channel().circle.has_value();
    const QDateTime now = inZone(_s.nowMs(), zone);
    int at = 0;
    for (const ChatRow &row : chatRows(timeline, circleSpace, zone)) {
        const QString &id = row.message->id;
        if (row.dayAbove) {
            auto *turn = new kit::DayTurn(kit::common::dayHeading(inZone(row.message->at, zone), now));
            turn->setObjectName(QStringLiteral("day-") + id);
            _listColumn->insertWidget(at++, turn);
        }
        if (QWidget *poof = kept.value(id)) {
            _listColumn->insertWidget(at++, poof);
            rows.insert(id, _rows.value(id));
            continue;
        }
        QWidget *w = _messageRow(row);
        _listColumn->insertWidget(at++, w);
        rows.insert(id, w);
    }
    _rows = rows;
}

QWidget *HangoutChat::_messageRow(const ChatRow &row) {
    const HangoutMessage &m = *row.message;
    auto *w = new MessageRow;
    w->setObjectName(QStringLiteral("hangout-") + m.id);
    auto *line = new QHBoxLayout(w);
    line->setContentsMargins(0, row.startsRun ? 8 : 1, 0, row.endsRun ? 4 : 1);
    line->setSpacing(10);
    const bool mine = m.from == _room->me();
    const PeopleSources people{_s.voice, _s.circles};
    const QString name = mine ? QStringLiteral("You") : _nameOf(people, *_room, m.from);
    // One column for the faces, so runs line up under their first row.
    auto *faceColumn = new QWidget;
    faceColumn->setFixedWidth(kFaceColumn);
    auto *faceBox = new QVBoxLayout(faceColumn);
    faceBox->setContentsMargins(0, 0, 0, 0);
    if (row.startsRun)
        faceBox->addWidget(spaceFace(_s.pictures, _room, m.from, m.name.isEmpty() ? name : m.name, kFace), 0,
                           Qt::AlignTop | Qt::AlignLeading);
    faceBox->addStretch(1);
    line->addWidget(faceColumn);
    auto *column = new QVBoxLayout;
    column->setSpacing(2);
    line->addLayout(column, 1);
    if (row.startsRun) {
        auto *head = new QHBoxLayout;
        head->setSpacing(8);
        QPointer<HangoutRoom> room = _room;
        const QPointer<Voice> voice = _s.voice;
        const QPointer<Circles> circles = _s.circles;
        const QString from = m.from;
        auto *who = new AuthorName(name, [room, voice, circles, from](const brisomar::Tokens &t) -> std::optional<QColor> {
            return room ? spaceNameInk(t, {voice, circles}, *room, from) : std::nullopt;
        });
        who->setObjectName(QStringLiteral("author"));
        who->setElided(true);
        // As wide as the name, narrower only when the row is.
        who->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Preferred);
        head->addWidget(who, 0);
        const QString time = kit::common::clock(inZone(m.at, _s.zoneNow()));
        head->addWidget(new SpaceText(time, QStringLiteral("xs"), QStringLiteral("app-ink-3")), 0);
        head->addStretch(1);
        column->addLayout(head);
    }
    if (m.poll) {
        column->addWidget(new PollCard(_room, m));
    } else {
        QString words = m.text;
        if (words.isEmpty() && m.extras())
            words = m.what();
        auto *text = new MessageText(words, QStringLiteral("md"));
        text->setObjectName(QStringLiteral("text"));
        text->setWordWrap(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse);
        column->addWidget(text);
    }
    if (m.edited)
        column->addWidget(new SpaceText(QStringLiteral("(edited)"), QStringLiteral("xs"), QStringLiteral("app-ink-3")));
    const std::vector<ReactionRow> reactions = _room->reactionsOn(m);
    if (!reactions.empty()) {
        auto *chips = new QHBoxLayout;
        chips->setSpacing(4);
        for (const ReactionRow &r : reactions) {
            auto *chip = new SpaceText(r.emoji + QLatin1Char(' ') + QString::number(r.count), QStringLiteral("sm"),
                                        r.mine ? QStringLiteral("app-accent") : QStringLiteral("app-ink-2"));
            chip->setObjectName(QStringLiteral("reaction-") + r.emoji);
            chips->addWidget(chip);
        }
        chips->addStretch(1);
        column->addLayout(chips);
    }
    QPointer<HangoutChat> self(this);
    const HangoutMessage copy = m;
    w->onMenu = [self, copy](const QPoint &at) {
        if (self)
            self->_menu(copy, at);
    };
    return w;
}

void HangoutChat::showMessage(const QString &id) {
    QWidget *row = _rows.value(id);
    if (!row) {
        kit::common::toast(this, QStringLiteral("That message isn't here any more"), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    _stickToEnd = false;
    _scroll->ensureWidgetVisible(row, 0, _scroll->viewport()->height() / 2);
}

void HangoutChat::_menu(const HangoutMessage &message, const QPoint &at) {
    if (!_room)
        return;
    QPointer<HangoutChat> self(this);
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    if (_room->mayReact())
        menu->addAction(QStringLiteral("React ❤️"), this, [self, message] {
            if (self && self->_room)
                self->_room->react(message, QStringLiteral("❤️"));
        });
    if (_room->mayWriteIn(message.thread))
        menu->addAction(QStringLiteral("Reply"), this, [self, message] {
            if (self && self->_composer)
                self->_composer->startReply(message);
        });
    if (_room->canManage() && !message.thread) {
        const bool isPinned = pinnedId(*_room) == message.id;
        menu->addAction(isPinned ? QStringLiteral("Unpin") : QStringLiteral("Pin to top"), this,
                        [self, message, isPinned] {
                            if (!self || !self->_room)
                                return;
                            auto pinning = self->_room->setPin(isPinned ? QString() : message.id);
                            Q_UNUSED(pinning);
                        });
    }
    if (_room->canEdit(message))
        menu->addAction(QStringLiteral("Edit"), this, [self, message] {
            if (self && self->_composer)
                self->_composer->startEdit(message);
        });
    if (_room->canDelete(message))
        menu->addAction(QStringLiteral("Delete for everyone"), this, [self, message] {
            if (self)
                self->deleteForEveryone(message);
        });
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(at);
}

} // namespace hangout_screen
