#pragma once

// The foot of a conversation: the friend and encryption bars, the picture
// notices, the attached items, the reply or edit strip, the framed field
// with its buttons and the count of text parts. It draws what its sender
// holds and hands every action to it.

#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/composer/composer_field.h"
#include "quorvel_screens/conversation/composer/composer_rules.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/message_text/emoji_data.h"

#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QVBoxLayout;
class QLabel;

namespace quorvel {
class AppState;
class MarkdownEdit;
class Scheduled;
} // namespace quorvel

namespace quorvel::chat_chrome {
class EmojiShortcodeSuggester;
class ScheduledStrip;
} // namespace quorvel::chat_chrome

namespace quorvel::conversation {

class ComposerBox;
class FriendOffers;
class ThreadSender;
struct PlusChoice;

// What the voice recorder bar is made from while a voice note records.
struct VoiceBarAsk {
    qint64 maxSeconds = 60;
    std::optional<QString> note;
    // The limit is the phone carrier's.
    bool byCarrier = false;
    std::function<void()> onDiscard;
    std::function<void()> onSend;
};

struct ComposerServices {
    QPointer<ThreadSender> sender;
    // Settings ("enter_sends", dismissed bars) and the emoji sheet; optional.
    AppState *state = nullptr;
    QPointer<Scheduled> scheduled;
    std::optional<EmojiTableLoader> emoji;
    // Whether the field shows markup live: only where the other side reads
    // it. None: always.
    std::function<bool()> showsMarkup;
    bool standalone = true;
    bool phoneBuild = false;
    bool paired = false;
    // The timeline the Up key edits in, newest first.
    std::function<QList<Message>()> timeline;
    // The bars' actions and the friend plus menu; none: the bars only show.
    QPointer<FriendOffers> offers;
    // Whether the chat has a souls friend (or is the notes with its own
    // network), asked at every redraw; none: no.
    std::function<bool()> friendPlus;
    // Files from this computer for the plus menu's "Files"; none: no entry.
    std::function<QCoro::Task<QStringList>()> pickFiles;
    std::function<void()> sendSouls;
    // The sticker picker (phone build): an asset path, or none.
    std::function<QCoro::Task<std::optional<QString>>(bool encrypted)> pickSticker;
    std::function<QList<PlusChoice>()> walletChoices;
    // Whether the chat's wallet panel is on offer, asked at every redraw, and
    // opening it: the "Wallet" button before the others; none: no button.
    std::function<bool()> walletShown;
    std::function<void()> openWallet;
    // The phone link's "seen" mark for plain texts, then the state again.
    std::function<void()> e2eChanged;
    // The recorder bar, made by the screen above; none: a plain row stands in.
    std::function<QWidget *(VoiceBarAsk)> voiceBar;
    // Wraps the box in the app's feedback and update tabs; none: the box alone.
    std::function<QWidget *(QWidget *box)> tabs;
};

class ThreadComposer : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    explicit ThreadComposer(ComposerServices services, QWidget *parent = nullptr);
    ~ThreadComposer() override;

    void setE2e(const E2eState &e2e);
    void setMms(std::optional<MmsStatus> mms);
    void setOffersFriend(bool on);
    // Draws the foot again for what its services say now.
    void redraw() { rebuild(); }
    bool encrypted() const;

    ComposerField *field() const { return _field; }
    QString hint() const;
    // The count line's text, empty when none is shown.
    QString countShown() const;
    // Sends, or saves the edit (Enter and the send button).
    void submit();
    // A bar's button (pressed) or its "Not now".
    void barAction(const QString &bar, bool pressed);
    // Files chosen on this computer, up to the limit.
    QCoro::Task<void> attachFiles();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    void rebuild();
    void rebuildAbove();
    ComposerActions actions();
    std::function<void()> plusAction();
    void placeRecorder();
    QWidget *recorderRow();
    void refreshLight();
    void fieldEdited();
    void askCorrection();
    void openSendLater();
    void showToast(const QString &text, bool danger);
    QWidget *barView(const ComposerBar &bar);
    QWidget *stripView(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                       const QString &line, const QString &stopLabel, std::function<void()> stop);
    QWidget *attachedStrip();
    QString signature() const;

    ComposerServices _s;
    E2eState _e2e;
    std::optional<MmsStatus> _mms;
    bool _offersFriend = false;
    ComposerField *_field = nullptr;
    QVBoxLayout *_column = nullptr;
    chat_chrome::ScheduledStrip *_strip = nullptr;
    QWidget *_above = nullptr;
    QPointer<ComposerBox> _box;
    // The box, or the tabs around it.
    QPointer<QWidget> _boxFrame;
    QWidget *_boxSlot = nullptr;
    QPointer<QWidget> _recorder;
    QString _recorderKey; // what the factory's bar was made from
    QPointer<chat_chrome::EmojiShortcodeSuggester> _suggester;
    QLabel *_count = nullptr;
    QString _built;
    bool _writing = false;
};

} // namespace quorvel::conversation
