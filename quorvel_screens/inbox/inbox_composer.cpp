/*
 * Runs the box in which a message to one chat of an outside network, or to one of its threads, is
 * written and sent. The state is the field's text, the message being edited or replied to, the
 * attached files and a flag for a send under way; handlers change that state first and then call
 * rebuild(), which makes the bars, the file tiles and the box anew from it. Only the field itself
 * lives through a rebuild. actions() settles which buttons work, and send() picks one of four ways
 * out: an edit, files, a chat message or a thread reply. The sends and the file picker are
 * coroutines, so after a wait they look at a guarded pointer before touching the composer, which
 * may be gone by then.
 */
#include "quorvel_screens/inbox/inbox_composer.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_messaging/analytics/analytics.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"
#include "quorvel_screens/chat_chrome/send_later.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/pieces/paste_images.h"
#include "quorvel_screens/kit/mac_platform.h"
#include "quorvel_messaging/inbox/account_helper.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/scheduled.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/inbox_rows.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/standalone/sms.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/json.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/text_scale.h"

#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineF>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QResizeEvent>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

// A square tile of an attached file: its name under an icon, and "x".
class FileTile : public InboxPiece {
public:
    // Sets up the parts only; the picture is read later in restyle(), once the theme's size is
    // known. The name is what follows the last slash, so "/home/u/cat.png" shows as "cat.png".
    FileTile(const QString &path, std::function<void()> remove) : _path(path) {
        setObjectName(QStringLiteral("composer-file"));
        const QString name = path.section(QLatin1Char('/'), -1);
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(6, 6, 6, 6);
        col->setSpacing(2);
        // The "x" stands over the tile's top end corner, out of the column.
        _x = new brisomar::IconTap(
            lucide::x, stelvane::words::t(QStringLiteral("Take off {name}"), {{QStringLiteral("name"), name}}), this);
        _x->setObjectName(QStringLiteral("composer-file-remove"));
        _x->setIconSize(12);
        _x->setBox(24); // a pointer's least target
        // The callback leads to removeFile() and rebuild(), which drops this very tile. That works
        // from inside its own click because rebuild() uses deleteLater() and does not delete at
        // once.
        connect(_x, &QAbstractButton::clicked, this, [remove] { remove(); });
        col->addStretch(1);
        // A photo's tile gets neither mark nor name, so _mark and _name stay null for it and must
        // be checked before use.
        _photo = isPhoto(path);
        if (!_photo) {
            // A video shows a play mark, anything else a sheet, over its name.
            _mark = new brisomar::AppIcon(isVideo(path) ? lucide::play : lucide::fileText, 20);
            _mark->setObjectName(QStringLiteral("composer-file-mark"));
            _mark->setWash(false);
            col->addWidget(_mark, 0, Qt::AlignHCenter);
            _name = new InboxText(name, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
            _name->setLines(1);
            col->addWidget(_name);
        }
        setFixedSize(64, 64);
    }
    // Goes by the ending of the name alone, in lower case: "IMG_1.JPG" gives "jpg" and counts as a
    // photo. The file's content is not looked at.
    static bool isPhoto(const QString &path) {
        static const QStringList photos{"jpg", "jpeg", "png", "webp", "heic", "heif", "bmp"};
        return photos.contains(path.section(QLatin1Char('.'), -1).toLower());
    }
    static bool isVideo(const QString &path) {
        static const QStringList videos{"mp4", "mov", "m4v", "webm", "mkv", "3gp"};
        return videos.contains(path.section(QLatin1Char('.'), -1).toLower());
    }

protected:
    void restyle(const brisomar::Tokens &t) override {
        // The theme's side replaces the 64 px set in the constructor, and the resize that follows
        // puts the "x" back in its corner.
        const int side = int(t.lenOf(QStringLiteral("4rem")));
        setFixedSize(side, side);
        _paper = t.color(QStringLiteral("app-paper-2"));
        if (_mark)
            _mark->setColor(t.color(QStringLiteral("app-ink-3")));
        // Decoded once: a later change of theme keeps the picture, and paintEvent() scales it to
        // whatever size the tile has then. If the file could not be read the picture stays null,
        // and the next restyle tries again.
        if (_photo && _picture.isNull()) {
            // Decoded at the tile's pixels, never in full.
            const int px = std::clamp(int(std::ceil(side * devicePixelRatioF())), 1, 4096);
            // With a side of 64 and a pixel ratio of 1.5, px is 96: the decoder is given a cap of
            // 192, and the square is then cut at 96.
            if (const auto bytes = kit::picture_decode::fileBytes(_path))
                _picture = kit::picture_decode::coverSquare(kit::picture_decode::decodeCapped(*bytes, px * 2), px);
        }
        update();
    }
    void resizeEvent(QResizeEvent *e) override {
        InboxPiece::resizeEvent(e);
        placeX();
    }
    // No layout holds the "x", so a switch between left-to-right and right-to-left has to move it
    // by hand.
    void changeEvent(QEvent *e) override {
        InboxPiece::changeEvent(e);
        if (e->type() == QEvent::LayoutDirectionChange)
            placeX();
    }
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(_paper);
        QPainterPath round;
        round.addRoundedRect(QRectF(rect()), 10, 10);
        p.drawPath(round);
        if (!_picture.isNull()) {
            // The clip gives the picture the same round corners as the paper under it.
            p.setClipPath(round);
            p.drawImage(QRectF(rect()), _picture);
        }
    }

private:
    // Puts the "x" 2 px from the top and from the end edge. In a tile 64 wide with an "x" 24 wide,
    // it stands at 64 - 24 - 2 = 38, or at 2 when the layout runs right to left. raise() keeps it
    // above the widgets of the column.
    void placeX() {
        const QSize s = _x->sizeHint();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        _x->setGeometry(rtl ? 2 : width() - s.width() - 2, 2, s.width(), s.height());
        _x->raise();
    }
    QString _path;
    brisomar::IconTap *_x = nullptr;
    bool _photo = false;
    QImage _picture;
    InboxText *_name = nullptr;
    brisomar::AppIcon *_mark = nullptr;
    QColor _paper = QColor(0xF1, 0xF2, 0xF4);
};

// The bar over the box while replying or editing.
class ReplyBar : public InboxPiece {
public:
    // The name is used for a reply only, and an empty text leaves the second line out. The names
    // of the inner parts are built from the bar's own, such as "inbox-editing-stop", so the bar's
    // name has to be set first.
    ReplyBar(bool editing, const QString &name, const QString &text, std::function<void()> close) {
        setObjectName(editing ? QStringLiteral("inbox-editing") : QStringLiteral("inbox-replying"));
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(10, 6, 6, 6);
        row->setSpacing(8);
        _mark = new brisomar::AppIcon(editing ? lucide::pencil : lucide::reply, 16);
        row->addWidget(_mark, 0, Qt::AlignVCenter);
        auto *texts = new QVBoxLayout;
        texts->setSpacing(0);
        auto *head = new InboxText(editing ? stelvane::words::t(QStringLiteral("Editing your message"))
                                           : QStringLiteral("Replying to ") + name,
                                   QStringLiteral("xs"), QStringLiteral("app-accent"), 600);
        head->setLines(1);
        texts->addWidget(head);
        if (!text.isEmpty()) {
            auto *line = new InboxText(text, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
            line->setObjectName(objectName() + QStringLiteral("-text"));
            line->setLines(1);
            texts->addWidget(line);
        }
        row->addLayout(texts, 1);
        auto *x = new brisomar::IconTap(lucide::x, editing ? QStringLiteral("Stop editing") : QStringLiteral("Stop replying"));
        x->setObjectName(objectName() + QStringLiteral("-stop"));
        x->setIconSize(16);
        x->setBox(32);
        connect(x, &QAbstractButton::clicked, this, [close] { close(); });
        row->addWidget(x, 0, Qt::AlignVCenter);
    }

protected:
    void restyle(const brisomar::Tokens &t) override { _mark->setColor(t.color(QStringLiteral("app-accent"))); }

private:
    brisomar::AppIcon *_mark;
};

// The composer's field, grown a line at a time to six.
class InboxField : public conversation::ComposerField {
public:
    using ComposerField::ComposerField;
    // A plain text document gives its height in lines, not pixels, which is why it can be clamped
    // from 1 to 6 and multiplied by the line spacing. At a spacing of 18, nine lines count as six
    // and make 18 * 6 + 12 = 120 px; past that the text scrolls within the field.
    void fit() override {
        const int lines = std::clamp(int(document()->size().height()), 1, 6);
        setFixedHeight(QFontMetrics(font()).lineSpacing() * lines + 12);
    }
};

} // namespace

// The parts that stay (the bars' holder, the box's slot, the field) are made here once, and
// rebuild() fills them. _network is read from _in, so _in has to be declared before it in the
// class.
InboxComposer::InboxComposer(ComposerInputs in, InboxScreenServices services, QWidget *parent)
    : QWidget(parent), _in(std::move(in)), _s(std::move(services)), _network(_in.network) {
    setObjectName(QStringLiteral("inbox-composer"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(0, 0, 0, 0);
    _column->setSpacing(6);
    _above = new QWidget;
    _above->setObjectName(QStringLiteral("composer-above"));
    auto *aboveCol = new QVBoxLayout(_above);
    aboveCol->setContentsMargins(0, 0, 0, 0);
    aboveCol->setSpacing(6);
    _column->addWidget(_above);
    // Only the chat itself has the strip of scheduled messages, not a thread. Its target,
    // "<network>:<chat>", must be spelt as in openSendLater(), or the strip would look for
    // messages under another key.
    if (!_in.threadId && _network) {
        auto *strip = new chat_chrome::ScheduledStrip(
            _s.scheduled, ScheduleTarget{QStringLiteral("inbox"), _network->id() + QLatin1Char(':') + _in.chatId, _in.title});
        _column->addWidget(strip);
    }
    _boxSlot = new QWidget;
    auto *slotCol = new QVBoxLayout(_boxSlot);
    slotCol->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_boxSlot);

    conversation::ComposerFieldSettings fs;
    fs.hint = hint();
    // The task is dropped on purpose: a QCoro task starts at once and runs on to its end without
    // anyone holding it.
    fs.submit = [this] {
        auto t = send();
        Q_UNUSED(t);
    };
    // Asked again at each use, so a change of the setting needs no new field. Without any app
    // state, Enter sends.
    fs.enterSends = [this] {
        AppState *state = _s.state ? _s.state.data() : maybeAppStateOf(this);
        return state ? state->enterSends() : true;
    };
    _field = new InboxField(std::move(fs));
    // What outside networks get is plain text.
    _field->controller().showsMarkup = [] { return false; };
    _field->installEventFilter(this);
    connect(_field, &QPlainTextEdit::textChanged, this, [this] {
        const bool has = !_field->toPlainText().isEmpty();
        _field->fit();
        // A workspace hears that the user types (at most every 3 seconds).
        if (has && !_editing)
            if (AccountHelper *workspace = workspacesOf(_network))
                workspace->typing(_in.chatId);
        if (has != _hadText)
            rebuild();
    });
    // What the buttons may do comes from the network (files, voice, stickers, whether something
    // can be stopped), so each change of it draws the box again.
    if (_network)
        connect(_network, &stelvane::Notifier::changed, this, &InboxComposer::rebuild);
    // A text handed over for this chat starts the field.
    if (!_in.threadId && _network && _s.handoff)
        if (const auto handed =
                _s.handoff->take(QStringLiteral("net:") + _network->id() + QLatin1Char(':') + _in.chatId)) {
            // The textChanged handler is connected by now, so the field grows to fit the handed
            // words at once.
            _field->setPlainText(*handed);
            _field->moveCursor(QTextCursor::End);
            _in.autofocus = true; // the words wait for more of them
        }
    watchPictures();
    watchShortcodes();
    // Needed even if no text was handed over: this call makes the first box and puts the field in
    // it.
    rebuild();
    if (_in.autofocus) {
        // Focus is asked for on a later turn of the event loop, after the code that is building
        // this composer has finished. The field may be gone by then, hence the guarded pointer.
        QPointer<QPlainTextEdit> f = _field;
        QMetaObject::invokeMethod(
            this, [f] { if (f) f->setFocus(Qt::OtherFocusReason); }, Qt::QueuedConnection);
    }
}


QString InboxComposer::hint() const {
    if (_in.threadId)
        return QStringLiteral("Reply in thread");
    return QStringLiteral("Message on ") + (_network ? _network->name() : QString());
}

// A thread needs both permissions: a network that takes files in chats but not in threads gives
// true for the chat and false for its threads.
bool InboxComposer::filesAllowed() const {
    return _network && _network->canSendFiles() && (!_in.threadId || _network->canSendFilesInThread());
}

bool InboxComposer::extras() const { return _network && _network->offersComposerExtras(); }

// filesAllowed() has to stay first: it is false when there is no network, and the later test calls
// straight into the network.
bool InboxComposer::canRecord() const {
    return filesAllowed() && !_in.threadId && _network->canSendVoice() && _s.phone && Sms::canRecordVoice();
}

// Spaces and line breaks alone do not count as words, but files without words are enough. While
// _sending is set nothing can go, however full the box is.
bool InboxComposer::canSend() const {
    return (!_field->toPlainText().trimmed().isEmpty() || !_files.isEmpty()) && !_sending;
}

void InboxComposer::say(const QString &words, bool danger) {
    kit::common::toast(this, words, std::nullopt,
                       danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// Needs _editing or _reply to be set, as _reply is read without a check; rebuild() calls it only
// then. An edit wins over a reply.
QWidget *InboxComposer::replyBar() {
    QPointer<InboxComposer> self(this);
    if (_editing)
        return new ReplyBar(true, QString(), _editing->text, [self] {
            if (!self)
                return;
            // The edit is dropped before the field is cleared, because clear() can run rebuild()
            // through textChanged, and that would still find the edit and draw its bar.
            self->_editing.reset();
            self->_field->clear();
            self->rebuild();
        });
    const InboxMessage &m = *_reply;
    // The user's own message reads "yourself"; otherwise the sender's name is shown, and the
    // chat's title stands in where the network gave no sender.
    const QString name = m.mine ? QStringLiteral("yourself") : (m.sender.isEmpty() ? _in.title : m.sender);
    const QString text = !m.text.isEmpty() ? m.text : (!m.media.isEmpty() ? QStringLiteral("A picture or file") : QString());
    return new ReplyBar(false, name, text, [self] {
        if (!self)
            return;
        self->_reply.reset();
        self->rebuild();
    });
}

QWidget *InboxComposer::filesStrip() {
    auto *scroll = new QScrollArea;
    scroll->setObjectName(QStringLiteral("composer-files"));
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto *inner = new QWidget;
    inner->setAutoFillBackground(false);
    auto *row = new QHBoxLayout(inner);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    QPointer<InboxComposer> self(this);
    // Each tile holds its path and not its place in the list, so its "x" still takes off the right
    // file after others have come or gone.
    for (const QString &path : _files)
        row->addWidget(new FileTile(path, [self, path] {
            if (self)
                self->removeFile(path);
        }));
    row->addStretch(1);
    scroll->setWidget(inner);
    scroll->setWidgetResizable(true);
    scroll->setFixedHeight(76);
    return scroll;
}

// Can be called at any time and any number of times, since it draws from the state alone. It may
// run from a click on a widget it is about to replace, so old widgets are hidden at once and
// deleted later.
void InboxComposer::rebuild() {
    _hadText = !_field->toPlainText().isEmpty();
    // Above the box: the reply or edit bar, then the files.
    auto *above = static_cast<QVBoxLayout *>(_above->layout());
    while (QLayoutItem *item = above->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->deleteLater();
        }
        // takeAt() hands the layout item over to the caller; the item is not the widget, so it is
        // deleted separately.
        delete item;
    }
    if (_editing || _reply)
        above->addWidget(replyBar());
    if (!_files.isEmpty())
        above->addWidget(filesStrip());
    _above->setVisible(above->count() > 0);

    const bool filled = !_field->toPlainText().isEmpty() || !_files.isEmpty();
    const conversation::ComposerActions a = actions();
    // The field has to leave the old box first. As its child it would be deleted along with the
    // box, and the words, the cursor and the event filter with it.
    if (_box) {
        _field->setParent(nullptr);
        _box->hide();
        _box->deleteLater();
    }
    _box = new conversation::ComposerBox(_field, conversation::composerButtons(filled, a), filled, false);
    _box->installEventFilter(this); // a tap on the box's own ground focuses the field
    _boxSlot->layout()->addWidget(_box);
    _field->setHint(hint());
    // While a voice message records, the recorder stands where the box was.
    _box->setVisible(!_voiceLimit);
    placeRecorder();
}

// What the box's buttons do, from the network's answers and the state.
conversation::ComposerActions InboxComposer::actions() {
    // Sets just the callbacks whose conditions hold now. The flags on whether a button is shown
    // are set apart from these, so a button can be shown without having anything to do.
    conversation::ComposerActions a;
    QPointer<InboxComposer> self(this);
    // Turns a member coroutine into a plain callback for a button. The callback does nothing once
    // the composer is gone, and it drops the task, which runs on by itself.
    const auto run = [self](QCoro::Task<void> (InboxComposer::*step)()) {
        return [self, step] {
            if (!self)
                return;
            auto t = (self.data()->*step)();
            Q_UNUSED(t);
        };
    };
    if (filesAllowed() && _files.size() < kMostFiles && !_editing)
        a.plus = run(&InboxComposer::attach);
    if (canSend())
        a.send = run(&InboxComposer::send);
    // Sending later is for new messages in the chat itself: neither an edit nor a thread reply can
    // be put off, and there must be a store to keep them in.
    if (!_in.threadId && canSend() && !_editing && _s.scheduled)
        a.sendMenu = [self] {
            if (self)
                self->openSendLater();
        };
    // The emoji button is the desktop's: a phone's own keyboard has them.
    a.emojiShown = extras() && !(_s.phone && _s.phone->can());
    if (_s.emoji)
        a.emoji = [self] {
            if (self)
                self->openEmoji();
        };
    const bool mayStick = _network && _network->canSendStickers();
    a.stickersShown = extras() || mayStick;
    // A sticker goes out by itself, so it is not offered beside attached files or during another
    // send.
    if (filesAllowed() && !_in.threadId && mayStick && _files.isEmpty() && !_sending && _s.pickSticker)
        a.stickers = run(&InboxComposer::sendSticker);
    a.voice = extras() || (_network && _network->canSendVoice());
    if (canRecord() && _files.isEmpty())
        a.microphone = run(&InboxComposer::record);
    // Nothing to send while the chat's task runs: Stop stands where send was.
    if (!canSend() && _network && _network->canStopIn(_in.chatId, _in.threadId)) {
        auto *stop = new brisomar::IconTap(lucide::square, QStringLiteral("Stop"));
        stop->setObjectName(QStringLiteral("composer-stop"));
        stop->setIconSize(19);
        stop->setBox(36);
        stop->setPrimary(true);
        // The button takes its own copies of the chat and thread and a guarded network, so its
        // click reads nothing from the composer.
        QPointer<InboxNetwork> network = _network;
        const QString chatId = _in.chatId;
        const std::optional<QString> threadId = _in.threadId;
        connect(stop, &QAbstractButton::clicked, stop, [network, chatId, threadId] {
            if (network)
                network->stopIn(chatId, threadId);
        });
        a.sendButton = stop;
        // Overrides the value set above, so that voice is not shown along with Stop.
        a.voice = false;
    }
    return a;
}

// Puts the message's words in place of whatever was in the field. Here and in startReply() the
// other state is dropped, so an edit and a reply do not stand together.
void InboxComposer::edit(const InboxMessage &message) {
    _reply.reset();
    // Set before the words go in: the textChanged handler looks at _editing and sends no typing
    // notice for text the user did not type.
    _editing = message;
    _field->setPlainText(message.text);
    _field->moveCursor(QTextCursor::End);
    rebuild();
    _field->setFocus(Qt::OtherFocusReason);
}

// A draft in the field is kept and becomes the reply. Only the words of an edit are cleared, as
// they belong to the message that was being edited.
void InboxComposer::startReply(const InboxMessage &message) {
    _reply = message;
    if (_editing) {
        _editing.reset();
        _field->clear();
    }
    rebuild();
    _field->setFocus(Qt::OtherFocusReason);
}

void InboxComposer::removeFile(const QString &path) {
    _files.removeAll(path);
    rebuild();
}

namespace {
// Each call in its own free coroutine, so no capture is read after a wait.
QCoro::Task<void> sendText(QPointer<InboxNetwork> network, QString chatId, std::optional<QString> replyTo, QString text) {
    // The arguments are taken by value and so live in the coroutine itself; the caller's own
    // copies may be gone by the time the network answers.
    if (!network)
        co_return;
    if (replyTo) {
        auto t = network->reply(chatId, *replyTo, text);
        co_await std::move(t);
    } else {
        auto t = network->send(chatId, text);
        co_await std::move(t);
    }
}

// Counts one message sent, or failed, from a chat or one of its threads.
void counted(Analytics *to, const char *event, bool thread, const QString &network, stelvane::Json more = {}) {
    // Keys in more are added to the two common ones and replace them where the names match. A
    // reply in a chat reports chat "network", the network's id and reply true; the words of the
    // message are not among what the callers pass.
    stelvane::Json props{{"chat", thread ? "network_thread" : "network"}, {"network", network.toStdString()}};
    for (auto &[key, value] : more.items())
        props[key] = value;
    Analytics::report(to, QString::fromLatin1(event), props);
}
} // namespace

// The attached files in one call, the words as their caption; when it
// fails they come back, unless new ones took their place meanwhile.
QCoro::Task<void> InboxComposer::sendAttached(QPointer<InboxNetwork> network, QString text) {
    // The caller must have checked the network, whose id is read here before any wait.
    QPointer<InboxComposer> self(this);
    const QString chatId = _in.chatId;
    // Copied before the list is cleared: the copy is what gets sent, and what comes back if the
    // send fails.
    const QStringList files = _files;
    const std::optional<QString> thread = _in.threadId;
    _files.clear();
    // Set before the field is cleared, so that a rebuild set off by clear() already finds the send
    // under way.
    _sending = true;
    _field->clear();
    rebuild();
    counted(_s.analytics, "message_sent", bool(thread), network->id(), {{"files", files.size()}});
    try {
        if (thread) {
            auto t = network->sendFilesInThread(chatId, *thread, files, text);
            co_await std::move(t);
        } else {
            auto t = network->sendFiles(chatId, files, text, false, false);
            co_await std::move(t);
        }
    } catch (const std::exception &e) {
        if (self) {
            // Files and words are looked at separately. If the send of a.png fails while the user
            // has typed new words but attached nothing, a.png comes back and the new words stay.
            if (self->_files.isEmpty())
                self->_files = files;
            if (self->_field->toPlainText().isEmpty())
                self->_field->setPlainText(text);
            self->say(QStringLiteral("Couldn't send: ") + stelvane::errorText(e), true);
        }
    }
    // Reached after success and after a caught failure alike. The rebuild must come after the flag
    // is cleared, or the box would be drawn as if still sending.
    if (self) {
        self->_sending = false;
        self->rebuild();
    }
}

// Tries the ways in a fixed order: an open edit first, then attached files with the words as
// caption, then a message to the chat, and last a reply in the thread. The field is cleared before
// the network answers, so the user can go on typing.
QCoro::Task<void> InboxComposer::send() {
    QPointer<InboxComposer> self(this);
    QPointer<InboxNetwork> network = _network;
    if (!network)
        co_return;
    // A face typed at the very end becomes its emoji before the words go.
    if (_suggester && !_editing)
        _suggester->finishFaces();
    // Read after finishFaces(), which may change the field's text.
    const QString text = _field->toPlainText();
    const QString chatId = _in.chatId;
    if (_editing) {
        // A copy, because the reset on the next line destroys the message, while its id and old
        // text are needed below.
        const InboxMessage was = *_editing;
        _editing.reset();
        _field->clear();
        rebuild();
        // Given the old and the new words; when it says no, the edit just closes and the network
        // is not asked.
        if (!editSends(was.text, text))
            co_return;
        try {
            auto t = network->editMessage(chatId, was.id, text);
            co_await std::move(t);
        } catch (const std::exception &e) {
            if (self)
                self->say(QStringLiteral("Couldn't save the change: ") + stelvane::errorText(e), true);
        }
        co_return;
    }
    // Files attached while a files send is on its way wait for the next
    // send, and the words typed with them wait as their caption.
    if (!_files.isEmpty()) {
        if (!_sending) {
            auto t = sendAttached(network, text);
            co_await std::move(t);
        }
        co_return;
    }
    Analytics *analytics = _s.analytics;
    const QString net = network->id();
    if (text.trimmed().isEmpty())
        co_return;
    if (!_in.threadId) {
        _field->clear();
        // Comes before the reply is reset, as it reports whether there was one. The id is likewise
        // copied out before the reset.
        counted(analytics, "message_sent", false, net, {{"reply", _reply.has_value()}});
        std::optional<QString> to;
        if (_reply) {
            to = _reply->id;
            _reply.reset();
            // Takes the reply bar down.
            rebuild();
        }
        // The network reports the outcome as the message's state.
        auto t = sendText(network, chatId, to, text);
        co_await std::move(t);
        co_return;
    }
    // Thread replies go one at a time: Enter during a send leaves the words in the field. A chat
    // message does not set _sending, so several of those can be on their way together.
    if (_sending)
        co_return;
    _field->clear();
    _sending = true;
    rebuild();
    counted(analytics, "message_sent", true, net);
    const QString thread = *_in.threadId;
    try {
        auto t = network->replyInThread(chatId, thread, text);
        co_await std::move(t);
    } catch (const std::exception &e) {
        // Reports only which kind of error it was, not its text; the user sees the text in the
        // toast.
        counted(analytics, "message_failed", true, net,
                {{"error", dynamic_cast<const stelvane::UserError *>(&e) ? "UserError" : "Error"}});
        if (self) {
            // Words typed during the wait are not overwritten: the failed reply comes back only
            // into an empty field.
            if (self->_field->toPlainText().isEmpty())
                self->_field->setPlainText(text);
            self->say(QStringLiteral("Couldn't send: ") + stelvane::errorText(e), true);
        }
    }
    if (self) {
        self->_sending = false;
        self->rebuild();
    }
}

// Does nothing unless files are allowed and the platform has at least one picker. A picker that
// fails leaves the attached files as they were.
QCoro::Task<void> InboxComposer::attach() {
    QPointer<InboxComposer> self(this);
    if (!filesAllowed() || (!_s.files.pickFiles && !_s.files.pickPictures))
        co_return;
    auto t = FilePlatform::pickPaths(_s.files, kMostFiles);
    QStringList picked;
    try {
        picked = co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            self->say(QStringLiteral("Couldn't add that file: ") + stelvane::errorText(e), true);
        co_return;
    }
    if (!self)
        co_return;
    // The count is read after the wait, since a pasted picture may have joined the files while the
    // picker was open.
    const QStringList taken = filesToTake(picked, int(self->_files.size()));
    // A path already attached is passed over. removeFile() takes off every entry with the same
    // path, so a second tile for it could not be removed by itself.
    for (const QString &path : taken)
        if (!self->_files.contains(path))
            self->_files << path;
    self->rebuild();
}

// Ctrl+V with a picture on the clipboard attaches it while files may be
// attached; otherwise the text is pasted. The desktop's picture is a file
// of its own already, as picked files are.
void InboxComposer::watchPictures() {
    if (_s.pictureFolder.isEmpty() || (_s.phone && _s.phone->can()))
        return;
    QPointer<InboxComposer> self(this);
    conversation::PasteImagesDeps paste;
    paste.pasteImage = [desktop = kit::MacPlatform(_s.pictureFolder)]() { return desktop.pasteImage(); };
    // The conditions are tested again when the picture arrives, because the limit may have been
    // reached or the composer closed since the paste began.
    paste.picture = [self](const QString &path) {
        if (!self || !self->filesAllowed() || self->_files.size() >= kMostFiles || self->_files.contains(path))
            return;
        self->_files << path;
        self->rebuild();
    };
    paste.enabled = [self] { return self && self->filesAllowed() && self->_files.size() < kMostFiles; };
    paste.open = [self] { return !self.isNull(); };
    new conversation::PasteImages(_field, std::move(paste), this);
}

void InboxComposer::openSendLater() {
    if (!_s.scheduled || !_network)
        return;
    // Stops before the menu opens, so the callback below has only the words and the reply to
    // clear.
    if (!_files.isEmpty()) {
        say(QStringLiteral("Files can't be scheduled yet. Send them now, or schedule the words alone."), false);
        return;
    }
    QPointer<InboxComposer> self(this);
    chat_chrome::openSendMenu(
        this, *_s.scheduled,
        [self] {
            if (!self)
                return;
            self->_field->clear();
            self->_reply.reset();
            self->rebuild();
        },
        _field->toPlainText(), ScheduleTarget{QStringLiteral("inbox"), _network->id() + QLatin1Char(':') + _in.chatId, _in.title});
}

bool InboxComposer::eventFilter(QObject *watched, QEvent *e) {
    if (watched == _box && (e->type() == QEvent::MouseButtonPress || e->type() == QEvent::MouseButtonRelease)) {
        const QPointF at = static_cast<QMouseEvent *>(e)->position();
        // The press is only remembered, and the release decides. From (10, 10) to (20, 20) is
        // about 14 px and focuses the field; to (30, 10) is 20 px and does not. The event itself
        // still goes on to the box.
        if (e->type() == QEvent::MouseButtonPress) {
            _downAt = at;
        } else {
            // Less than 18 px from where it went down: a tap, not a drag.
            if (_downAt && QLineF(*_downAt, at).length() < 18)
                _field->setFocus(Qt::MouseFocusReason);
            _downAt.reset();
        }
    }
    if (watched == _field && e->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(e);
        // The suggester sees each key first. One that it takes goes no further, so an Escape it
        // has used neither closes the reply nor reaches the field.
        if (_suggester)
            if (const std::optional<bool> handled = _suggester->key(key); handled && *handled)
                return true;
        // Shift+Enter and Enter are the field's own.
        if (key->key() == Qt::Key_Escape && (_editing || _reply)) {
            // Leaving an edit throws its words away, while leaving a reply keeps the draft.
            // clear() may already have rebuilt with the edit still set, so the rebuild after both
            // resets is what takes the bar down.
            if (_editing)
                _field->clear();
            _editing.reset();
            _reply.reset();
            rebuild();
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

} // namespace quorvel::inbox_screens
