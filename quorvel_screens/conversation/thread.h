#pragma once

// The conversation screen of one thread: a header with the thread's face,
// title and subtitle and its buttons, the timeline (or its loading
// placeholder), and the foot: the composer's place, or why nobody may write.
// The state lives in conversation::ThreadState; this view follows it.

#include "quorvel_screens/conversation/pieces/effect_cues.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_screens/conversation/timeline.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_messaging/plugins/shown_store.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QList>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QStackedLayout;
class QVBoxLayout;

namespace stelvane::view {
class View;
}

namespace quorvel {

class ConversationPlugins;
class ListPhone;
class PixelEmojiCache;
class Sms;
namespace kit {
class Avatar;
struct Choice;
}

namespace effects {
class EffectLayer;
}

namespace conversation {
namespace bubbles {
struct BubbleDeps;
}
struct ComposerServices;
class FriendOffers;
struct MessageMenuActions;
class SelectionToolbar;
class ThreadComposer;
class ThreadSender;
class ThreadTimeline;
class TypingOut;
}

class ThreadScreen : public QWidget {
    Q_OBJECT
public:
    // Only the phone link: no groups, friends or scroll memory.
    // openElsewhere: shown as "Open in Stelvane" when given.
    ThreadScreen(qint64 thread, QList<Person> people, Sms &phone, std::function<void()> openElsewhere = {},
                 QWidget *parent = nullptr);
    ThreadScreen(conversation::ThreadInputs inputs, conversation::ThreadServices services, QWidget *parent = nullptr);
    ~ThreadScreen() override;

    qint64 thread() const { return _state->thread(); }
    const QList<Person> &people() const { return _state->people(); }
    QString title() const { return _state->title(); }
    conversation::ThreadState &state() const { return *_state; }
    conversation::ThreadTimeline *timeline() const { return _timeline; }
    // The composer's place in the foot (object name "thread-composer-slot");
    // the composer is put in it by whoever makes the screen.
    QWidget *composerSlot() const { return _slot; }
    // What the foot writes with and sends through; none on a closed thread
    // that never opened.
    conversation::ThreadSender *sender() const { return _sender; }
    conversation::ThreadComposer *composer() const { return _composer; }
    // Brings a message into view, highlighted for 2 s; a toast when it is
    // not loaded or too far back to reach.
    void showMessage(const QString &key);

    // The header's press and its settings button: the chat's settings
    // page, after which the encryption state is read again. None: hidden.
    std::function<void()> openSettings;
    // Shows the voice page once a call went out (the shell's "voice").
    std::function<void()> openVoice;

Q_SIGNALS:
    // A call button was pressed; video when the video one.
    void callFriend(bool video);

protected:
    bool event(QEvent *e) override;

private:
    void build();
    QWidget *buildHeader();
    QList<QWidget *> headerButtons();
    QWidget *buildBody();
    void buildTopBars(QWidget *body);
    QWidget *buildFoot();
    void placeComposer();
    // The friend steps of the bars and the friend plus menu's entries.
    void placeOffers(conversation::ComposerServices &cs);

    conversation::ComposerServices composerServices() const;
    void joinSenderToState();
    void followField();
    void joinTimeline();
    void sync();
    // The sender's pending messages into the state's timeline.
    void syncPending();
    // The thread's shape and encryption into the sender and the composer,
    // each only when it changed.
    void followState();
    // The message menu with its quick reactions: over the message when its
    // box is given, else as a sheet.
    void openMessageMenu(const QString &rowKey, std::optional<QRect> box);
    struct Shown {
        QString key;
        ShownText shown;
        bool flipped = false;
    };
    std::optional<Shown> shownOf(const Message &m) const;
    bool _shownRedraw = false; // a redraw for changed shown words is on its way
    conversation::MessageMenuActions menuActions(const Message &m);
    void showMessageSheet(const Message &m, const QList<Reaction> &on, const QList<kit::Choice> &choices);
    void showMessagePopover(const Message &m, const QList<Reaction> &on, const QList<kit::Choice> &choices, QRect box,
                            bool effectsOn);
    // What the bubbles do: the menu over them, retry, who reacted, the
    // earlier wording, the text pills.
    conversation::bubbles::BubbleDeps bubbleDeps();
    // The small images of the words' pixel emoji, shared by the bubbles.
    std::shared_ptr<PixelEmojiCache> _pixelEmoji;
    std::optional<QString> rowKeyOf(const Message &m) const;
    // The "Reactions" sheet of a message's reactions.
    void showReactions(const Message &m);
    // The text first sent of an edited message.
    void showOriginal(const Message &m);
    // What the hover bar offers for a message row.
    std::optional<conversation::HoverBarSettings> hoverOf(const conversation::TimelineRow &row);
    // The thread's network group while the user is in it, with its voice space.
    std::optional<Group> liveGroup() const;
    // Joins a voice space, then shows the voice page once the call is there.
    void joinVoice(VoiceChannel space);
    // Rings the group's members and joins its voice space.
    void callGroup();
    // The group's voice buttons and the count in its space.
    void followVoice();
    // Who is typing, above the composer, for a chat that has typing signs.
    void placeTypingLine();
    // What plug-ins put above the composer of a phone thread.
    void placePluginStrip();
    // The plug-ins' views under a message; none without plug-ins.
    QWidget *pluginViewsUnder(const Message &m);
    // The header's menu: blocking the one person (phone build).
    void headerMenu();
    // The report sheet for someone else's message.
    void openReport(const Message &m);
    // A new message's or a fresh reaction's screen effect, once.
    void cueEffects();
    // A message's own screen effect, over the body.
    void playEffectOf(const Message &m);
    // Reacting to a message on the thread's road.
    void react(const Message &m, const QList<Reaction> &on, const QString &emoji);
    conversation::ThreadState *_state;
    QLabel *_titleLabel = nullptr;
    QPointer<QWidget> _titlePlate; // the title on its person's plate, while they wear one
    QLabel *_subtitle = nullptr;
    QLabel *_lock = nullptr;
    kit::Avatar *_face = nullptr;
    QWidget *_voiceCall = nullptr;
    QWidget *_videoCall = nullptr;
    QWidget *_dial = nullptr;
    QWidget *_joinVoice = nullptr;
    QWidget *_callGroup = nullptr;
    QWidget *_liveSlot = nullptr; // the group's live voice bar, while the user is in the group
    QPointer<QWidget> _typingLine;
    std::optional<QString> _handedOver;
    QStackedLayout *_body = nullptr;
    QWidget *_loading = nullptr;
    conversation::ThreadTimeline *_timeline = nullptr;
    QWidget *_lines = nullptr; // the timeline, framed under the retro look
    QWidget *_slot = nullptr;
    QLabel *_closed = nullptr;
    conversation::ThreadSender *_sender = nullptr;
    conversation::ThreadComposer *_composer = nullptr;
    conversation::FriendOffers *_offers = nullptr;
    bool _friendPlus = false;
    bool _walletShown = false;
    ConversationPlugins *_plugins = nullptr;
    std::unique_ptr<ListPhone> _pluginPhone; // the phone link, as the plug-ins ask of it
    QPointer<stelvane::view::View> _pluginStrip;
    bool _draftEmpty = true;
    std::unique_ptr<conversation::TypingOut> _typing;
    conversation::EffectCues _cues;
    effects::EffectLayer *_effects = nullptr;
    QPointer<conversation::SelectionToolbar> _toolbar;
    bool _settling = false;
    bool _fieldHadFocus = false; // when the app went to the background
    QString _shapeKey;
    QString _e2eKey;
    QString _mmsKey;
};

} // namespace quorvel
