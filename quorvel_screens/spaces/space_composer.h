#pragma once

// The writing area at the foot of a space's chat: the field, the bars for
// an edit or a reply, the slow-mode and read-only lines, and the buttons.
// Everything written leaves through the room, whose checks decide.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_messaging/message_text/mentions.h"
#include "quorvel_screens/spaces/space_services.h"
#include "quorvel_messaging/spaces/hangout_message.h"

#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QKeyEvent;
class QPlainTextEdit;
class QVBoxLayout;

namespace quorvel {

class HangoutRoom;

namespace conversation {
class TypingOut;
struct ComposerActions;
}
namespace chat_chrome {
class EmojiShortcodeSuggester;
class ScheduledStrip;
}
namespace effects {
class TypingLine;
}

namespace hangout_screen {

class SpaceText;

// The slow-mode delay of the room's space for the user (0: none).
int spaceSlowSeconds(const SpaceServices &s, const HangoutRoom &room);
// The user's wait in ms before writing again (0: none), from the user's
// last own message in the room.
qint64 spaceSlowLeft(const SpaceServices &s, const HangoutRoom &room);
// The line of the read-only foot for a space.
QString readOnlyWords(const QString &spaceName, bool inSystemSpace);
// What the composer says of a text of `length` characters over the `most` a
// message holds.
QString tooLongWords(qsizetype length, int most);

class SpaceComposer : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    SpaceComposer(SpaceServices services, HangoutRoom *room, std::optional<QString> thread, QWidget *parent = nullptr);
    ~SpaceComposer() override;

    void startEdit(const HangoutMessage &message);
    void startReply(const HangoutMessage &message);
    void stopEditing();
    const std::optional<HangoutMessage> &editing() const { return _editing; }
    const std::optional<SpaceReply> &reply() const { return _reply; }
    QPlainTextEdit *field() const { return _field; }
    const SpaceServices &services() const { return _s; }
    // Sends what the field holds (or saves the edit).
    void send();
    // The mentions standing in the field's text now.
    const std::vector<Mention> &mentions() const { return _mentions; }
    // The people offered for the mention being typed (none: no list).
    const QList<MentionPerson> &offered() const { return _offered; }
    int highlighted() const { return _highlight; }
    // Mentions person at the selection, as a person's menu asks.
    void mention(const QString &id, const QString &name);

    // Files picked for the next message, in the order picked (at most 10).
    const std::vector<PickedFile> &picked() const { return _picked; }
    void unpick(const PickedFile &file);
    // The plus button's action: a sheet with files and a poll, files at
    // once, or none.
    std::function<void()> plusAction();
    // Picks files from this computer into the strip.
    QCoro::Task<void> attach();
    // Voice messages: starts recording (the recorder takes the column's
    // place), sends or throws the recording away.
    QCoro::Task<void> record();
    QCoro::Task<void> sendVoice();
    void discardVoice();
    const std::optional<int> &recordingLimit() const { return _recordLimit; }
    QWidget *recorder() const { return _recorder; }
    // Picks a sticker and sends it; opens the emoji sheet.
    QCoro::Task<void> sticker();
    void emoji();
    // The send button's long press or secondary click.
    void sendMenu();

Q_SIGNALS:
    // The room took a message from this composer.
    void sent();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void applyTokens(const brisomar::Tokens &t) override;

private:
    // Emoticons and ":code" suggestions while typing; none without the table.
    QPointer<chat_chrome::EmojiShortcodeSuggester> _suggester;
    void _makeShortcodes();
    // Ctrl+V of a picture into the picked files.
    void _makePaste();
    // The field takes the focus back once a sheet opened from the composer
    // has closed (after the navigator put it back where it was).
    void focusFieldSoon();
    void _rebuild();
    void _edited();
    void _findMentions();
    void _showOffered();
    bool _mentionKey(QKeyEvent *key);
    void _pick(const MentionPerson &person);
    void _takeHandedOver();
    void _setField(const QString &text, int caret);
    void _tint();
    bool _mayWrite() const;
    // Why the user may not write here, if they may not.
    enum class Shut : quint8 { open, readOnly, commentOnly, role };
    Shut _shut() const;
    bool _waiting() const;
    // The most characters the message being written keeps (with files
    // picked, or the edited message's, fewer), and whether the field's
    // trimmed text goes over it.
    int _mostText() const;
    bool _tooLong() const;
    // Shows the line while the box stands (`writing`) and the text is over.
    void _sayLength(bool writing);
    void _placeRecorder();
    const QList<MentionPerson> &_mentionablePeople();
    void _peopleChanged();
    QCoro::Task<void> _sendRecording(QString path);
    void _placeStrip();
    void _makeLines();
    void _placeScheduled();
    QString _typistName(const QString &id) const;
    void _placeShutFoot(Shut shut);
    QWidget *_editingBar();
    QWidget *_replyBar();
    void _fillBars(int slow, qint64 left, bool readOnly);
    void _showOutFoot();
    bool _sendPicked(const QString &text);
    conversation::ComposerActions _extraActions(bool waiting);
    static QString pickedKey(const std::vector<PickedFile> &picked);
    void _toast(const QString &text, bool danger);
    // Stops the phone link's recording, errors only logged.
    static void _cancelRecording(QPointer<Sms> phone);

    SpaceServices _s;
    QPointer<HangoutRoom> _room;
    std::optional<QString> _thread;
    QVBoxLayout *_column = nullptr;
    QWidget *_bars = nullptr;
    QWidget *_boxSlot = nullptr;
    SpaceText *_lengthLine = nullptr; // over the box while the text is too long
    QWidget *_box = nullptr;
    QWidget *_foot = nullptr;
    Shut _footFor = Shut::open;
    QWidget *_writingAs = nullptr; // a blend's "Writing as" line, when given
    QWidget *_outFoot = nullptr;   // in place of the rest once out of the blend
    QPlainTextEdit *_field = nullptr;
    std::optional<HangoutMessage> _editing;
    std::optional<SpaceReply> _reply;
    std::unique_ptr<conversation::TypingOut> _typing;
    QTimer _slowTick;
    bool _composing = false;
    std::vector<Mention> _mentions;
    QString _lastText;
    int _lastStart = 0, _lastEnd = 0;
    bool _settingField = false;
    std::optional<MentionQuery> _query, _dismissed;
    QList<MentionPerson> _offered;
    int _highlight = 0;
    QWidget *_list = nullptr;
    QWidget *_emojiSlot = nullptr;
    bool _filled = false;
    QString _shownState;
    std::optional<QList<MentionPerson>> _mentionable;
    std::vector<PickedFile> _picked;
    QWidget *_stripSlot = nullptr;
    // Who else is typing, under the editing and reply bars; the scheduled
    // messages of the space, over the box (top level only).
    QPointer<effects::TypingLine> _typingLine;
    chat_chrome::ScheduledStrip *_scheduled = nullptr;
    std::optional<int> _recordLimit;
    QPointer<QWidget> _recorder;
};

} // namespace hangout_screen
} // namespace quorvel
