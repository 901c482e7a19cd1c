#include "quorvel_screens/spaces/space_composer.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/kit/mac_platform.h"
#include "quorvel_screens/conversation/pieces/paste_images.h"

#include "quorvel_screens/chat_chrome/mention_field.h"
#include "quorvel_screens/spaces/circle_lines.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/toast.h"
#include "brisomar/src/tokens/app_icon.h"
#include "quorvel_messaging/automod/automod_words.h"
#include "stelvane_base/words.h"
#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/circles/slow_mode.h"
#include "quorvel_messaging/circles/welcome.h"
#include "quorvel_messaging/message_text/chat_bits.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/composer/composer_field.h"
#include "quorvel_screens/conversation/composer/composer_rules.h"
#include "quorvel_screens/conversation/pieces/typing_out.h"
#include "quorvel_screens/chat_chrome/scheduled_strip.h"
#include "quorvel_screens/effects/typing_line.h"
#include "quorvel_messaging/typing.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_screens/spaces/space_mentions.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_screens/space_kit/space_people.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/dialup.h"
#include "quorvel_screens/kit/kept_focus.h"
#include "quorvel_screens/kit/page_text.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/message_text/markdown_controller.h"
#include "quorvel_screens/spaces/mention_controller.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_view/text_scale.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/clock.h"
#include "stelvane_icons/src/icon_data.h"

#include <QAbstractTextDocumentLayout>
#include <QGraphicsDropShadowEffect>
#include <QPainter>
#include <QHBoxLayout>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QLocale>
#include <QPlainTextEdit>
#include <QResizeEvent>
#include <QVBoxLayout>

#include <algorithm>
#include <deque>
#include <cmath>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;


qint64 SpaceServices::nowMs() const { return now ? now() : stelvane::nowMs(); }

int spaceSlowSeconds(const SpaceServices &s, const HangoutRoom &room) {
    // One of the listed delays, at most an hour: never cut down to int.
    const qint64 secs = s.circles ? s.circles->slowModeFor(room.channel()) : 0;
    return secs > 0 && secs <= 3600 ? int(secs) : 0;
}

qint64 spaceSlowLeft(const SpaceServices &s, const HangoutRoom &room) {
    const int seconds = spaceSlowSeconds(s, room);
    if (seconds <= 0)
        return 0;
    qint64 last = 0;
    const QString me = room.me();
    const auto &messages = room.messages();
    for (auto it = messages.rbegin(); it != messages.rend(); ++it)
        if (it->from == me) {
            last = it->at;
            break;
        }
    const qint64 left = last + qint64(seconds) * 1000 - s.nowMs();
    return left > 0 ? left : 0;
}

QString tooLongWords(qsizetype length, int most) {
    const QLocale english(QLocale::English);
    return QStringLiteral("%1 characters: a message holds %2 at most. Shorten it to send.")
        .arg(english.toString(qlonglong(length)), english.toString(most));
}

QString readOnlyWords(const QString &spaceName, bool inSystemSpace) {
    const QString line = QStringLiteral("Only admins can post in # ") + spaceName + QLatin1Char('.');
    return inSystemSpace ? QStringLiteral("System messages. ") + line : line;
}

namespace {

// The field's words in the page's text style, grown with the text size.
// The placeholder stays on the field's one line, cut with an ellipsis.
class SpaceField : public conversation::ComposerField {
public:
    explicit SpaceField(conversation::ComposerFieldSettings settings) : ComposerField(std::move(settings)) {
        auto marks = std::make_unique<MentionController>(QTextCharFormat());
        _marks = marks.get();
        setController(std::move(marks));
        connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
                [this] { fit(); });
    }

    // As tall as the text's lines, from one to six; beyond, it scrolls.
    void fit() override {
        const double taken = document()->documentLayout()->documentSize().height(); // in lines
        const int lines = std::clamp(int(std::ceil(taken)), 1, 6);
        const int h = lines * fontMetrics().lineSpacing() + 14;
        if (minimumHeight() != h || maximumHeight() != h)
            setFixedHeight(h);
    }

    // The mentions standing in the text, drawn in the mention look live.
    void markMentions(const std::vector<Mention> &mentions, const QTextCharFormat &look) {
        _marks->picked = mentions;
        _marks->mentionLook = look;
        restyle();
    }

protected:
    bool event(QEvent *e) override {
        const bool handled = ComposerField::event(e);
        if (e->type() == QEvent::FontChange)
            showHint();
        return handled;
    }
    void resizeEvent(QResizeEvent *e) override {
        ComposerField::resizeEvent(e);
        showHint();
    }
    // A long hint is cut to the field's width.
    void showHint() override {
        const int room = viewport()->width() - 2 * int(std::ceil(document()->documentMargin())) - 2;
        const QString shown = room > 0 ? fontMetrics().elidedText(hint(), Qt::ElideRight, room) : hint();
        if (placeholderText() != shown)
            setPlaceholderText(shown);
    }

private:
    MentionController *_marks = nullptr; // owned by the field
};

QWidget *iconLine(const stelvane::icons::LucideIcon &icon, double size, const QString &text, const QString &textSize,
                  const QString &ink, const QString &key, int weight = 400) {
    auto *row = new QWidget;
    row->setObjectName(key);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 12, 4);
    line->setSpacing(6);
    // The icon in the third ink, whatever ink the words take.
    auto *glyph = new kit::TokenIcon(icon, size, QStringLiteral("app-ink-3"), true);
    glyph->setObjectName(QStringLiteral("glyph"));
    line->addWidget(glyph);
    auto *words = new SpaceText(text, textSize, ink, weight);
    words->setObjectName(QStringLiteral("words"));
    words->setWordWrap(true);
    line->addWidget(words, 1);
    return row;
}


// The mention list's box: the paper inside a hairline with round corners
// and a soft shadow; square and flat under the bevelled chrome.
class MentionBox : public QWidget {
public:
    explicit MentionBox(bool bevel) : _bevel(bevel) {
        setObjectName(QStringLiteral("mention-suggestions"));
        setAccessibleDescription(QStringLiteral("Mention suggestions"));
    }

protected:
    bool event(QEvent *e) override {
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish)
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this)) {
                auto *shadow = qobject_cast<QGraphicsDropShadowEffect *>(graphicsEffect());
                if (!_bevel && !shadow)
                    setGraphicsEffect(shadow = new QGraphicsDropShadowEffect(this));
                if (shadow) {
                    shadow->setColor(QColor(0, 0, 0, 34));
                    shadow->setBlurRadius(t->space(4));
                    shadow->setOffset(0, t->space(1));
                }
            }
        return QWidget::event(e);
    }
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const double r = _bevel ? 0 : t->lenOf(QStringLiteral("1rem"));
        p.setPen(QPen(t->color(QStringLiteral("app-ink-4")), 1));
        p.setBrush(t->color(QStringLiteral("app-paper")));
        p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), r, r);
    }

private:
    bool _bevel;
};

// A name in the person's own colour, else the default ink.
class NameText : public SpaceText {
public:
    NameText(const QString &name, std::optional<QColor> ink)
        : SpaceText(name, QStringLiteral("sm"), QStringLiteral("app-ink"), 600), _ink(ink) {}

protected:
    QColor inkNow() const override { return _ink ? *_ink : SpaceText::inkNow(); }

private:
    std::optional<QColor> _ink;
};

QWidget *claudeFaceBox(double size) {
    // In the room a person's face keeps around it, so the names line up.
    auto *holder = new QWidget;
    auto *box = new QHBoxLayout(holder);
    const int room = int(kit::Avatar::overhangOf(size));
    box->setContentsMargins(room, room, room, room);
    box->addWidget(new ClaudeFace(size));
    return holder;
}

// One person offered: their face, name, handle and whether they are here;
// a press picks them.
brisomar::BrisomarPressable *mentionRow(const MentionPerson &p, bool highlighted, bool bevel, QWidget *face,
                                        std::optional<QColor> ink, std::function<void()> pick) {
    auto *row = new brisomar::BrisomarPressable;
    row->setObjectName(QStringLiteral("mention-") + p.id);
    row->setSemanticLabel(stelvane::words::t(QStringLiteral("Mention {name}"),
                                             {{QStringLiteral("name"), stelvane::words::ownWords(p.name)}}));
    row->setHaptic(brisomar::HapticKind::light);
    row->setButton(true);
    row->setOnTap(std::move(pick));
    QPointer<brisomar::BrisomarPressable> self(row);
    row->setPainter([self, highlighted, bevel](QPainter &painter, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = self ? brisomar::BrisomarTheme::maybeOf(self) : nullptr;
        if (!t || !(highlighted || s.hovered || s.pressed))
            return;
        const double radius = bevel ? 0 : t->lenOf(QStringLiteral("0.75rem"));
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(t->color(QStringLiteral("app-paper-2")));
        painter.drawRoundedRect(r, radius, radius);
    });
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(8, 4, 8, 4);
    line->setSpacing(8);
    line->addWidget(face);
    auto *name = new NameText(p.name, ink);
    name->setElided(true);
    line->addWidget(name, 1);
    if (p.handle && !p.handle->isEmpty()) {
        auto *handle = new SpaceText(QStringLiteral("@") + *p.handle, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        handle->setElided(true);
        line->addWidget(handle);
    }
    if (p.present)
        line->addWidget(new SpaceText(stelvane::words::t(QStringLiteral("Here now")), QStringLiteral("xs"), QStringLiteral("app-ink-3")));
    for (QWidget *w : row->findChildren<QWidget *>())
        w->setAttribute(Qt::WA_TransparentForMouseEvents);
    return row;
}

// The newest of the user's own messages held for a moderator, if any: a
// send that changes it was held (the room's newest message need not be the
// one just sent, as the list goes by time).
QString newestOwnHeld(const HangoutRoom &room) {
    const std::deque<QString> &held = room.ownHeld();
    return held.empty() ? QString() : held.back();
}

} // namespace

SpaceComposer::SpaceComposer(SpaceServices services, HangoutRoom *room, std::optional<QString> thread, QWidget *parent)
    : Restyled(parent), _s(std::move(services)), _room(room), _thread(std::move(thread)) {
    setObjectName(QStringLiteral("space-composer"));
    _column = new QVBoxLayout(this);
    _column->setContentsMargins(8, 4, 8, 8);
    _column->setSpacing(4);
    if (_s.writingAs && _room) {
        _writingAs = _s.writingAs(_room);
        _column->addWidget(_writingAs, 0, Qt::AlignLeading);
    }
    _bars = new QWidget;
    _bars->setObjectName(QStringLiteral("composer-bars"));
    auto *bars = new QVBoxLayout(_bars);
    bars->setContentsMargins(0, 0, 0, 0);
    bars->setSpacing(2);
    _column->addWidget(_bars);
    _list = new QWidget;
    _list->setObjectName(QStringLiteral("mention-list"));
    auto *listColumn = new QVBoxLayout(_list);
    listColumn->setContentsMargins(8, 0, 8, 4); // spacing steps 2 at the sides, 1 below
    listColumn->setSpacing(0);
    _list->hide();
    _column->addWidget(_list);
    // The shortcode suggestions stand under the mention list.
    _emojiSlot = new QWidget;
    _emojiSlot->setObjectName(QStringLiteral("shortcode-slot"));
    auto *emojiColumn = new QVBoxLayout(_emojiSlot);
    emojiColumn->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_emojiSlot);
    _stripSlot = new QWidget;
    _stripSlot->setObjectName(QStringLiteral("picked-slot"));
    auto *strip = new QVBoxLayout(_stripSlot);
    strip->setContentsMargins(0, 0, 0, 0);
    _stripSlot->hide();
    _column->addWidget(_stripSlot);
    _makeLines();
    // Said before the send, so nothing is cut unseen.
    _lengthLine = new SpaceText(QString(), QStringLiteral("xs"), QStringLiteral("app-danger"));
    _lengthLine->setObjectName(QStringLiteral("space-too-long"));
    _lengthLine->setWordWrap(true);
    _lengthLine->setAlignment(Qt::AlignTrailing);
    _lengthLine->setContentsMargins(12, 0, 12, 0);
    _lengthLine->hide();
    _column->addWidget(_lengthLine);
    _boxSlot = new QWidget;
    auto *slot = new QVBoxLayout(_boxSlot);
    slot->setContentsMargins(0, 0, 0, 0);
    _column->addWidget(_boxSlot);

    const QString name = _room ? _room->channel().name : QString();
    const QString hint = _thread ? QStringLiteral("Reply in thread") : QStringLiteral("Message ") + name;
    conversation::ComposerFieldSettings fs;
    fs.hint = hint;
    fs.submit = [this] { send(); };
    fs.enterSends = [this] { return _s.enterSendsNow(); };
    auto *field = new SpaceField(std::move(fs));
    _field = field;
    _field->setAccessibleName(hint);
    _field->installEventFilter(this);
    field->fit();
    connect(_field, &QPlainTextEdit::textChanged, this, &SpaceComposer::_edited);
    _makeShortcodes();
    _makePaste();
    // The selection before a change, for keeping the mentions in step.
    connect(_field, &QPlainTextEdit::cursorPositionChanged, this, [this] {
        const QTextCursor c = _field->textCursor();
        _lastStart = c.selectionStart();
        _lastEnd = c.selectionEnd();
        _findMentions();
    });

    QPointer<HangoutRoom> r = _room;
    _typing = std::make_unique<conversation::TypingOut>(
        [r](bool on) {
            if (r)
                r->sayTyping(on);
        },
        [this] { return _s.nowMs(); });

    _slowTick.setInterval(1000);
    connect(&_slowTick, &QTimer::timeout, this, [this] {
        _rebuild();
        if (!_room || spaceSlowLeft(_s, *_room) <= 0)
            _slowTick.stop();
    });
    if (_room)
        connect(_room, &HangoutRoom::changed, this, &SpaceComposer::_peopleChanged);
    // The circle's word (write, read-only, slow mode, out of a blend) and its
    // members are told by the circles.
    if (_room && _s.circles)
        connect(_s.circles, &Circles::changed, this, &SpaceComposer::_peopleChanged);
    _takeHandedOver();
    _rebuild();
}

// A text handed over for this space starts the field, focused after the
// first frame when the composer is still shown.
void SpaceComposer::_takeHandedOver() {
    if (_thread || !_room || !_s.handoff)
        return;
    const auto handed = _s.handoff->take(QStringLiteral("space:") + _room->channel().seed);
    if (!handed)
        return;
    _setField(*handed, int(handed->size()));
    QPointer<SpaceComposer> self(this);
    stelvane::Clock::instance().singleShot(0, this, [self] {
        if (self && self->isVisible() && self->_field)
            self->_field->setFocus(Qt::OtherFocusReason);
    });
}

void SpaceComposer::_makePaste() {
    // Ctrl+V with a picture on the clipboard picks it with the files, where
    // files may go; else the field pastes text (not in the phone build,
    // which has its own picker).
    if (_s.pictureFolder.isEmpty() || (_s.phone && _s.phone->can()))
        return;
    QPointer<SpaceComposer> self(this);
    conversation::PasteImagesDeps paste;
    paste.pasteImage = [desktop = kit::MacPlatform(_s.pictureFolder)]() { return desktop.pasteImage(); };
    paste.picture = [self](const QString &path) {
        if (!self || self->_picked.size() >= size_t(space_chat_files::mostPicked))
            return;
        self->_picked.push_back({false, path});
        self->_rebuild();
    };
    paste.enabled = [self] {
        return self && self->_room && !self->_editing && self->_picked.size() < size_t(space_chat_files::mostPicked) &&
               space_chat_files::spaceMayAttach(self->_s, *self->_room, self->_thread);
    };
    paste.open = [self] { return !self.isNull(); };
    new conversation::PasteImages(_field, std::move(paste), this);
}

void SpaceComposer::_makeShortcodes() {
    // Emoticons and ":code" suggestions while typing.
    if (!_s.emojiTable)
        return;
    const QPointer<AppState> settings = _s.settings;
    _suggester = new chat_chrome::EmojiShortcodeSuggester(chat_chrome::plainEditField(_field),
                                                          [settings] { return settings.data(); }, *_s.emojiTable, this);
    QPointer<chat_chrome::EmojiShortcodeSuggester> suggester = _suggester;
    connect(_field, &QPlainTextEdit::textChanged, this, [suggester] {
        if (suggester)
            suggester->changed();
    });
    connect(_field, &QPlainTextEdit::cursorPositionChanged, this, [suggester] {
        if (suggester)
            suggester->changed();
    });
    auto *shown = new chat_chrome::EmojiSuggestions(_suggester);
    shown->setObjectName(QStringLiteral("shortcode-suggestions"));
    _emojiSlot->layout()->addWidget(shown);
}

void SpaceComposer::_makeLines() {
    if (_room && _room->typing()) {
        QPointer<SpaceComposer> self(this);
        // A blend's "Writing as" shares the typing line, sliding aside while someone types.
        if (_writingAs)
            _column->removeWidget(_writingAs);
        _typingLine = new effects::TypingLine(
            effects::typingSourceOf(*_room->typing()), _room->typingChat(),
            [self](const QString &id) { return self ? self->_typistName(id) : QString(); }, _writingAs, _room->me());
        _typingLine->setObjectName(QStringLiteral("space-typing"));
        static_cast<QVBoxLayout *>(_bars->layout())->addWidget(_typingLine);
    }
    if (_s.scheduled && !_thread) {
        _scheduled = new chat_chrome::ScheduledStrip(_s.scheduled, std::nullopt);
        _column->addWidget(_scheduled);
    }
}

void SpaceComposer::_placeScheduled() {
    // Not while editing: the strip is the space's, not the message's.
    if (!_scheduled)
        return;
    std::optional<ScheduleTarget> target;
    if (!_editing)
        target = ScheduleTarget{QStringLiteral("space"), _room->channel().seed, _room->channel().name};
    _scheduled->setTarget(std::move(target));
}

QString SpaceComposer::_typistName(const QString &id) const {
    return _room ? _nameOf(PeopleSources{_s.voice, _s.circles}, *_room, id) : QString();
}

void SpaceComposer::_peopleChanged() {
    _mentionable.reset();
    // An "@" being typed takes in whoever came meanwhile, without waiting
    // for a key; with none, nobody is worked out.
    _findMentions();
    _rebuild();
}

const QList<MentionPerson> &SpaceComposer::_mentionablePeople() {
    // Worked out once per room change, not on every key.
    if (!_mentionable)
        _mentionable = mentionablePeople(_s, *_room);
    return *_mentionable;
}

SpaceComposer::~SpaceComposer() {
    _slowTick.stop();
    // A recording still running goes with the composer.
    if (_recordLimit)
        _cancelRecording(_s.phone);
    if (_typing)
        _typing->dispose();
}

bool SpaceComposer::_mayWrite() const {
    // The room's roles, and in a circle's space the circle's word.
    return _room && space_chat_files::spaceMayWrite(_s.circles, *_room, _thread);
}

SpaceComposer::Shut SpaceComposer::_shut() const {
    if (!_room || _mayWrite())
        return Shut::open;
    if (_s.circles && _s.circles->isReadOnly(_room->channel()))
        return Shut::readOnly;
    const bool circleWrite = !_s.circles || _s.circles->mayPostIn(_room->channel(), _room->me());
    if (!_thread && _room->mayComment() && circleWrite)
        return Shut::commentOnly;
    return Shut::role;
}

// Why nothing can be written here; a change of reason makes the foot anew.
void SpaceComposer::_placeShutFoot(Shut shut) {
    if (_foot && _footFor != shut) {
        delete _foot;
        _foot = nullptr;
    }
    if (!_foot) {
        if (shut == Shut::readOnly) {
            bool system = false;
            if (const Circle *c = _s.circles->circleOf(_room->channel()))
                system = CircleWelcome::systemSpace(c->manifest) == _room->channel().seed;
            _foot = iconLine(lucide::lock, 14, readOnlyWords(_room->channel().name, system), QStringLiteral("sm"),
                             QStringLiteral("app-ink-3"), QStringLiteral("read-only-foot"));
            // Centred across the chat, spacing step 2 above and below.
            auto *line = static_cast<QHBoxLayout *>(_foot->layout());
            line->setContentsMargins(12, 8, 12, 8);
            line->setStretch(1, 0);
            line->insertStretch(0, 1);
            line->addStretch(1);
            if (auto *words = _foot->findChild<SpaceText *>(QStringLiteral("words"))) {
                words->setWordWrap(false);
                words->setElided(true); // one line, cut where the chat is narrow
            }
        } else {
            auto *words = new SpaceText(shut == Shut::commentOnly ? tr("You can reply in threads here, not post.")
                                                                  : tr("Your role can't send messages here."),
                                        QStringLiteral("sm"), QStringLiteral("app-ink-3"));
            words->setObjectName(shut == Shut::commentOnly ? QStringLiteral("space-comment-only")
                                                           : QStringLiteral("space-role-cant-write"));
            words->setWordWrap(true);
            words->setAlignment(Qt::AlignHCenter);
            words->setContentsMargins(12, 6, 12, 8);
            _foot = words;
        }
        _footFor = shut;
        _column->addWidget(_foot);
    }
}

namespace {

// An icon in the theme's accent, read again on every theme change.
class AccentIcon : public brisomar::AppIcon {
public:
    AccentIcon(const stelvane::icons::LucideIcon &icon, double size) : brisomar::AppIcon(icon, size) {}

protected:
    bool event(QEvent *e) override {
        if (kit::isStyleEvent(e) || e->type() == QEvent::Polish || e->type() == QEvent::ParentChange)
            if (const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this))
                setColor(t->color(QStringLiteral("app-accent")));
        return brisomar::AppIcon::event(e);
    }
};

} // namespace

// A pen, "Editing message" over the text being edited, and a way out.
QWidget *SpaceComposer::_editingBar() {
    QPointer<SpaceComposer> self(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("space-editing"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 4, 4);
    line->setSpacing(8);
    line->addWidget(new AccentIcon(lucide::pencil, 14), 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(0);
    words->addWidget(new SpaceText(QStringLiteral("Editing message"), QStringLiteral("xs"),
                                   QStringLiteral("app-accent"), 600));
    if (!_editing->text.isEmpty()) {
        auto *was = new SpaceText(_editing->text, QStringLiteral("sm"), QStringLiteral("app-ink-3"));
        was->setElided(true);
        was->setObjectName(QStringLiteral("space-editing-text"));
        words->addWidget(was);
    }
    line->addLayout(words, 1);
    auto *stop = new brisomar::IconTap(lucide::x, QStringLiteral("Stop editing"));
    stop->setObjectName(QStringLiteral("space-editing-stop"));
    stop->setWash(false);
    connect(stop, &QAbstractButton::clicked, this, [self] {
        if (self)
            self->stopEditing();
    });
    line->addWidget(stop);
    return row;
}

// A reply arrow, "Replying to <name>" over the quoted words, and a way out.
QWidget *SpaceComposer::_replyBar() {
    QPointer<SpaceComposer> self(this);
    auto *row = new QWidget;
    row->setObjectName(QStringLiteral("space-replying"));
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(12, 2, 4, 4);
    line->setSpacing(8);
    line->addWidget(new AccentIcon(lucide::reply, 14), 0, Qt::AlignVCenter);
    auto *words = new QVBoxLayout;
    words->setSpacing(0);
    const QString name = HangoutRoom::samePerson(_reply->from, _room ? _room->me() : QString()) ? QStringLiteral("yourself")
                         : !_reply->name.isEmpty()                                          ? _reply->name
                         : _s.voice                                                         ? _s.voice->nameOf(_reply->from)
                                                                                            : QString();
    auto *to = new SpaceText(QStringLiteral("Replying to ") + name, QStringLiteral("xs"), QStringLiteral("app-accent"), 600);
    to->setObjectName(QStringLiteral("space-replying-to"));
    words->addWidget(to);
    if (!_reply->text.isEmpty()) {
        auto *quoted = new SpaceText(QString(_reply->text).replace(QLatin1Char('\n'), QLatin1Char(' ')), QStringLiteral("sm"),
                                     QStringLiteral("app-ink-3"));
        quoted->setElided(true);
        quoted->setObjectName(QStringLiteral("space-replying-text"));
        words->addWidget(quoted);
    }
    line->addLayout(words, 1);
    auto *stop = new brisomar::IconTap(lucide::x, QStringLiteral("Stop replying"));
    stop->setObjectName(QStringLiteral("space-replying-stop"));
    stop->setWash(false);
    connect(stop, &QAbstractButton::clicked, this, [self] {
        if (self) {
            self->_reply.reset();
            self->_rebuild();
        }
    });
    line->addWidget(stop);
    return row;
}

// The bars over the field: editing or replying, slow mode, read-only.
void SpaceComposer::_fillBars(int slow, qint64 left, bool readOnly) {
    QPointer<SpaceComposer> self(this);
    auto *bars = static_cast<QVBoxLayout *>(_bars->layout());
    // The old lines go after this event; their names go at once.
    while (QLayoutItem *item = bars->takeAt(0)) {
        if (QWidget *w = item->widget(); w && w != _typingLine) {
            w->hide();
            w->setObjectName(QString());
            for (QObject *c : w->findChildren<QObject *>())
                c->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    if (_editing) {
        bars->addWidget(_editingBar());
    } else if (_reply) {
        bars->addWidget(_replyBar());
    }
    if (_typingLine) {
        bars->addWidget(_typingLine);
        _typingLine->setVisible(!_editing);
    }
    if (slow > 0 && !_editing) {
        if (left > 0)
            bars->addWidget(iconLine(lucide::hourglass, 13,
                                     QStringLiteral("Slow mode: you can write again in ") + slowModeLeft(left),
                                     QStringLiteral("xs"), QStringLiteral("app-ink-2"), QStringLiteral("slow-mode-wait"),
                                     600));
        else
            bars->addWidget(iconLine(lucide::hourglass, 13,
                                     QStringLiteral("Slow mode: one message every ") + slowModeLabel(slow),
                                     QStringLiteral("xs"), QStringLiteral("app-ink-3"), QStringLiteral("slow-mode-on")));
    }
    if (readOnly && !_editing)
        bars->addWidget(iconLine(lucide::megaphone, 13,
                                 QStringLiteral("Read-only: only admins post here, everyone else reads"),
                                 QStringLiteral("xs"), QStringLiteral("app-ink-3"), QStringLiteral("read-only-admin")));
    _bars->setVisible(bars->count() > 0);
}

// Out of the blend: nothing written here would reach anyone.
void SpaceComposer::_showOutFoot() {
    _bars->hide();
    _boxSlot->hide();
    if (_foot)
        _foot->hide();
    if (!_outFoot) {
        _outFoot = _s.blendOutFoot(_room->channel());
        _column->addWidget(_outFoot);
    }
    _outFoot->show();
}

void SpaceComposer::_rebuild() {
    if (!_room)
        return;
    const Shut shut = _shut();
    const qint64 left = spaceSlowLeft(_s, *_room);
    const int slow = spaceSlowSeconds(_s, *_room);
    const bool filled = !_field->toPlainText().trimmed().isEmpty();
    const bool readOnly = _s.circles && _s.circles->isReadOnly(_room->channel());
    const bool out = _s.blendOutFoot && _room->outOfBlend();
    const bool tooLong = _tooLong();
    _sayLength(!out && shut == Shut::open && !_recordLimit);
    // Only a change of what shows builds the pieces anew.
    const QString state = QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9|%10|%11|%12")
                              .arg(out)
                              .arg(int(shut))
                              .arg(slow)
                              .arg(left > 0 ? slowModeLeft(left) : QString())
                              .arg(filled)
                              .arg(_editing ? _editing->id : QString())
                              .arg(_reply ? _reply->id : QString())
                              .arg(readOnly)
                              .arg(pickedKey(_picked))
                              .arg(_recordLimit ? *_recordLimit : -1)
                              .arg(tooLong)
                              .arg(space_chat_files::spaceMayAttachIn(_s.circles, *_room, _thread)); // plus and voice
    if (state == _shownState)
        return;
    _shownState = state;
    if (left > 0 && !_slowTick.isActive())
        _slowTick.start();

    if (_scheduled)
        _scheduled->setTarget(std::nullopt);
    if (_writingAs)
        _writingAs->setVisible(!out);
    if (out) {
        _showOutFoot();
        return;
    }
    if (_outFoot)
        _outFoot->hide();
    if (shut != Shut::open) {
        _bars->hide();
        _boxSlot->hide();
        _placeShutFoot(shut);
        _foot->show();
        return;
    }
    if (_foot)
        _foot->hide();
    // While a voice message records, the recorder stands for the column.
    _placeRecorder();
    if (_recordLimit) {
        _bars->hide();
        _list->hide();
        _stripSlot->hide();
        _boxSlot->hide();
        return;
    }
    _bars->show();
    _boxSlot->show();
    _placeStrip();
    _placeScheduled();

    _fillBars(slow, left, readOnly);
    QPointer<SpaceComposer> self(this);

    const bool waiting = left > 0;
    conversation::ComposerActions a = _extraActions(waiting);
    if (_editing) {
        auto *save = new brisomar::IconTap(lucide::check, QStringLiteral("Save edit"));
        save->setObjectName(QStringLiteral("composer-send"));
        save->setPrimary(true);
        save->setIconSize(16);
        save->setBox(36);
        save->setEnabled((filled || !_editing->files.empty()) && !tooLong);
        connect(save, &QAbstractButton::clicked, this, [self] {
            if (self)
                self->send();
        });
        a.sendButton = save;
    } else if ((filled || !_picked.empty()) && !waiting && !tooLong) {
        a.send = [self] {
            if (self)
                self->send();
        };
    }
    // Asked before the field leaves the old box: taken out, it has no focus.
    const QPointer<QWidget> hadFocus = kit::focusInside(_field);
    if (_box) {
        _field->setParent(nullptr);
        _box->hide();
        _box->deleteLater();
    }
    const bool sendable = filled || _editing || !_picked.empty();
    _box = new conversation::ComposerBox(_field, conversation::composerButtons(sendable, a), sendable);
    _boxSlot->layout()->addWidget(_box);
    _field->show();
    kit::focusBack(hadFocus);
}

int SpaceComposer::_mostText() const {
    const bool attached = _editing ? !_editing->files.empty() : !_picked.empty();
    return HangoutMessage::mostTextFor(attached);
}

bool SpaceComposer::_tooLong() const { return _field->toPlainText().trimmed().size() > _mostText(); }

// The count and the limit, kept up to date while the text is too long.
void SpaceComposer::_sayLength(bool writing) {
    const qsizetype length = _field->toPlainText().trimmed().size();
    const int most = _mostText();
    const bool over = writing && length > most;
    if (over) {
        const QString words = tooLongWords(length, most);
        if (_lengthLine->text() != words)
            _lengthLine->setText(words);
    }
    _lengthLine->setVisible(over);
}

void SpaceComposer::_setField(const QString &text, int caret) {
    _settingField = true;
    _field->setPlainText(text);
    QTextCursor c = _field->textCursor();
    c.setPosition(std::clamp(caret, 0, int(text.size())));
    _field->setTextCursor(c);
    _settingField = false;
    _lastText = text;
    _lastStart = _lastEnd = c.position();
}

void SpaceComposer::_edited() {
    if (!_settingField) {
        const QString text = _field->toPlainText();
        const int caret = _field->textCursor().position();
        const MentionEdit edit = MentionEdit::of(_mentions, text, caret, _lastText, _lastEnd, _lastStart);
        _mentions = edit.mentions;
        if (edit.text)
            _setField(*edit.text, edit.caret);
        else
            _lastText = text;
    }
    _tint();
    _typing->changed(_editing ? QString() : _field->toPlainText());
    _findMentions();
    _rebuild();
}

void SpaceComposer::_tint() {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor accent = t ? t->color(QStringLiteral("app-accent")) : QColor(0x0a6fe0);
    QColor ground = accent;
    ground.setAlphaF(0.16);
    QTextCharFormat look;
    look.setForeground(accent);
    look.setBackground(ground);
    look.setFontWeight(QFont::DemiBold);
    static_cast<SpaceField *>(_field)->markMentions(_mentions, look);
}

void SpaceComposer::_findMentions() {
    if (!_room)
        return;
    const QString text = _field->toPlainText();
    const QTextCursor c = _field->textCursor();
    std::optional<MentionQuery> query;
    if (!c.hasSelection()) {
        QList<TextSpan> placed;
        for (const Mention &m : _mentions)
            placed << TextSpan{m.start, m.start + m.length};
        query = MentionQuery::at(text, c.position(), placed);
    }
    if (query != _dismissed)
        _dismissed.reset();
    QList<MentionPerson> offered;
    if (query && query != _dismissed)
        offered = matchMentions(query->text, _mentionablePeople());
    auto ids = [](const QList<MentionPerson> &list) {
        QStringList out;
        for (const MentionPerson &p : list)
            out << p.id;
        return out;
    };
    if (query == _query && ids(offered) == ids(_offered))
        return;
    _query = offered.isEmpty() ? std::nullopt : query;
    _offered = offered;
    if (_highlight >= int(_offered.size()))
        _highlight = 0;
    _showOffered();
}

void SpaceComposer::_showOffered() {
    auto *column = static_cast<QVBoxLayout *>(_list->layout());
    while (QLayoutItem *item = column->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            w->setObjectName(QString());
            for (QObject *c : w->findChildren<QObject *>())
                c->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    _list->setVisible(!_offered.isEmpty());
    if (_offered.isEmpty() || !_room)
        return;
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const bool bevel = kit::dialup::isDialup(this);
    auto *box = new MentionBox(bevel);
    const int n = int(_offered.size());
    const QList<std::pair<QString, QString>> count{{QStringLiteral("n"), QString::number(n)}};
    box->setAccessibleName(n == 1 ? stelvane::words::t(QStringLiteral("{n} person to mention"), count)
                                  : stelvane::words::t(QStringLiteral("{n} people to mention"), count));
    auto *rows = new QVBoxLayout(box);
    const int step1 = t ? int(t->space(1)) : 4;
    rows->setContentsMargins(step1, step1, step1, step1);
    rows->setSpacing(0);
    // Claude's entry wears its own face, not a person's.
    std::optional<QString> claudeId;
    if (_s.claudeMention)
        if (auto claude = _s.claudeMention(_room->channel()))
            claudeId = claude->id;
    QPointer<SpaceComposer> self(this);
    for (int i = 0; i < n; ++i) {
        const MentionPerson p = _offered[i];
        QWidget *face = claudeId && p.id == *claudeId ? claudeFaceBox(26) : spaceFace(_s.pictures, _room, p.id, p.name, 26);
        std::optional<QColor> ink;
        if (t)
            ink = spaceNameInk(*t, PeopleSources{_s.voice, _s.circles}, *_room, p.id);
        rows->addWidget(mentionRow(p, i == _highlight, bevel, face, ink, [self, p] {
            if (self)
                self->_pick(p);
        }));
    }
    column->addWidget(box);
    box->show();
}

bool SpaceComposer::_mentionKey(QKeyEvent *key) {
    if (!_query || _offered.isEmpty())
        return false;
    const int n = int(_offered.size());
    return mention_field::mentionKey(
        key,
        [this](int i) {
            _highlight = i;
            _showOffered();
        },
        _highlight,
        [this] {
            _dismissed = _query;
            _query.reset();
            _offered.clear();
            _showOffered();
        },
        n, [this, n] { _pick(_offered[std::clamp(_highlight, 0, n - 1)]); });
}

void SpaceComposer::_pick(const MentionPerson &person) {
    if (!_query)
        return;
    const auto picked = pickMention(_field->toPlainText(), _mentions, *_query, person.id, person.name);
    if (!picked)
        return;
    _mentions.clear();
    _setField(picked->text, picked->caret);
    _mentions = picked->mentions;
    _tint();
    _field->setFocus();
    _findMentions();
    _rebuild();
}

void SpaceComposer::mention(const QString &id, const QString &name) {
    QTextCursor c = _field->textCursor();
    const QString text = _field->toPlainText();
    const int s = c.selectionStart(), e = c.selectionEnd();
    const QString before = text.left(s);
    const QString separator =
        !before.isEmpty() && !before.endsWith(QLatin1Char(' ')) && !before.endsWith(QLatin1Char('\n')) ? QStringLiteral(" ")
                                                                                                     : QString();
    std::vector<Mention> kept;
    const int shift = int(separator.size()) + 1 - (e - s);
    for (const Mention &m : _mentions) {
        if (m.start + m.length <= s)
            kept.push_back(m);
        else if (m.start >= e)
            kept.push_back(m.moved(shift));
    }
    const int at = s + int(separator.size());
    _setField(before + separator + QLatin1Char('@') + text.mid(e), at + 1);
    _mentions = kept;
    _query = MentionQuery{at, QString()};
    _pick(MentionPerson{id, name, std::nullopt, false, 0});
}

void SpaceComposer::startEdit(const HangoutMessage &message) {
    if (!_room || !_room->canEdit(message))
        return;
    _editing = message;
    _reply.reset();
    _mentions.clear();
    _setField(message.text, int(message.text.size()));
    _mentions = message.mentions;
    _edited();
    _field->setFocus();
    _rebuild();
}

void SpaceComposer::startReply(const HangoutMessage &message) {
    if (!_mayWrite())
        return;
    _reply = SpaceReply::of(message);
    _editing.reset();
    _field->setFocus();
    _rebuild();
}

void SpaceComposer::stopEditing() {
    if (!_editing)
        return;
    _editing.reset();
    _mentions.clear();
    _setField(QString(), 0);
    _edited();
}

void SpaceComposer::send() {
    if (!_room)
        return;
    // A typed emoticon at the very end becomes its emoji first.
    if (_suggester)
        _suggester->finishFaces();
    const QString text = _field->toPlainText();
    const QString trimmed = text.trimmed();
    // The room would cut it: nothing goes, the text stays to be shortened.
    if (trimmed.size() > _mostText()) {
        kit::common::toast(this, tooLongWords(trimmed.size(), _mostText()), std::nullopt,
                           brisomar::BrisomarToastTone::danger);
        return;
    }
    if (!trimmed.isEmpty())
        if (const auto verdict = _room->automodRefuses(trimmed)) {
            kit::common::toast(this, automod_screens::automodRefusalWords(*verdict), std::nullopt,
                       brisomar::BrisomarToastTone::danger);
            return;
        }
    if (_editing) {
        // Unchanged text, or nothing left of a message without files, ends
        // the edit (the room would refuse it); another refused edit keeps the text.
        if (text == _editing->text || (trimmed.isEmpty() && _editing->files.empty())) {
            stopEditing();
            return;
        }
        if (_room->edit(*_editing, text, _mentions)) {
            stopEditing();
            return;
        }
        kit::common::toast(this, QStringLiteral("Couldn't save the edit"), std::nullopt, brisomar::BrisomarToastTone::danger);
        return;
    }
    if (spaceSlowLeft(_s, *_room) > 0)
        return;
    const QString heldBefore = newestOwnHeld(*_room);
    const bool replying = _reply.has_value();
    if (!_picked.empty()) {
        // Picked before the role lost its files: they stay for later.
        if (!space_chat_files::spaceMayAttachIn(_s.circles, *_room, _thread)) {
            kit::common::toast(this, QStringLiteral("Your role here can't send files."), std::nullopt,
                               brisomar::BrisomarToastTone::danger);
            return;
        }
        if (!_sendPicked(text))
            return;
    } else if (trimmed.isEmpty() || !_room->send(text, _mentions, _reply, _thread)) {
        return;
    } else {
        if (newestOwnHeld(*_room) != heldBefore)
            _toast(brisomar::words::t(
                       QStringLiteral("Sent, and held for a moderator: others see it once they let it through.")),
                   false);
        if (_s.capture)
            _s.capture(QStringLiteral("message_sent"), _thread ? stelvane::Json{{"chat", "space_thread"}}
                                                               : stelvane::Json{{"chat", "space"}, {"reply", replying}});
    }
    _reply.reset();
    _mentions.clear();
    _setField(QString(), 0);
    _edited();
    _rebuild();
    Q_EMIT sent();
}

void SpaceComposer::applyTokens(const brisomar::Tokens &t) {
    // Padded as every composer at a screen's foot.
    _column->setContentsMargins(conversation::composerFootPadding(t, false));
}

bool SpaceComposer::eventFilter(QObject *watched, QEvent *event) {
    if (watched != _field)
        return QWidget::eventFilter(watched, event);
    if (event->type() == QEvent::InputMethod) {
        const auto *ime = static_cast<QInputMethodEvent *>(event);
        _composing = !ime->preeditString().isEmpty();
        return false;
    }
    if (event->type() != QEvent::KeyPress)
        return false;
    auto *key = static_cast<QKeyEvent *>(event);
    if (_mentionKey(key))
        return true;
    // The shortcode list, while open, takes its keys first (Escape closes
    // it, not the edit; Up moves in it).
    if (!_query && _suggester && _suggester->open())
        if (const std::optional<bool> handled = _suggester->key(key); handled && *handled)
            return true;
    if (_editing && key->key() == Qt::Key_Escape) {
        stopEditing();
        return true;
    }
    // Not with files picked: an edit would drop them.
    if (!_editing && !_query && _picked.empty() && key->key() == Qt::Key_Up &&
        conversation::upEditsLast(_field->toPlainText(), key->modifiers()) && _room) {
        const QString me = _room->me();
        const auto &messages = _room->messages();
        for (auto it = messages.rbegin(); it != messages.rend(); ++it)
            if (it->from == me && it->thread == _thread && _room->canEdit(*it)) {
                startEdit(*it);
                return true;
            }
        return false;
    }
    // Shift+Enter goes on to the field's line break.
    if ((key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) && !key->isAutoRepeat()) {
        if (key->modifiers() & Qt::ShiftModifier)
            return false;
        if (!_s.enterSendsNow())
            return false;
        if (_composing)
            return false;
        send();
        return true;
    }
    return false;
}

} // namespace hangout_screen
