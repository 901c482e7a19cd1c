#pragma once

// The message box under an outside-network chat or one of its threads:
// texts, quote replies, thread replies and edits, attached files (picked
// through the desktop's picker, at most 10), emoji, stickers, voice
// messages, and "Send later" for texts. Everything network-specific is
// asked of the network.

#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/conversation/composer/composer_field.h"
#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_screens/inbox/inbox_services.h"

#include <QPointF>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <optional>

class QPlainTextEdit;
class QVBoxLayout;

namespace quorvel {
class InboxNetwork;
namespace chat_chrome {
class EmojiShortcodeSuggester;
}
} // namespace quorvel

namespace quorvel::inbox_screens {

// The folder stickers are copied into before they go: made owner-only, and
// emptied of the copies an earlier run left. Throws when it cannot be made.
void prepareStickerFolder(const QString &folder);
// A copy of a sticker's asset (a resource path, or a file) in a new
// owner-only folder "quorvel-sticker…" under folder, named as the asset's
// last segment; throws with the reason.
QString stickerCopy(const QString &folder, const QString &asset);

struct ComposerInputs {
    InboxNetwork *network = nullptr;
    QString chatId;
    QString title; // the chat's name, for reply bars and scheduled messages
    std::optional<QString> threadId;
    bool autofocus = false;
};

class InboxComposer : public QWidget {
    Q_OBJECT
public:
    InboxComposer(ComposerInputs in, InboxScreenServices services, QWidget *parent = nullptr);
    ~InboxComposer() override;

    // Starts changing one of the user's own messages (drops a reply).
    void edit(const InboxMessage &message);
    // Answers a message with the next text (ends an edit, emptying the field).
    void startReply(const InboxMessage &message);
    // Sends what the field and the files hold, as the send button does.
    QCoro::Task<void> send();
    // Picks files through the desktop's picker and attaches up to 10 in all.
    QCoro::Task<void> attach();
    void removeFile(const QString &path);
    // Voice messages: the recorder takes the box's place while one records.
    QCoro::Task<void> record();
    QCoro::Task<void> sendVoice();
    // Changes (when on) and sends a finished recording.
    QCoro::Task<void> sendRecording(QString path);
    void discardVoice();
    // The sticker sheet, then the chosen sticker through the network's files.
    QCoro::Task<void> sendSticker();
    // The emoji sheet; each pick goes in at the field's selection.
    void openEmoji();

    QPlainTextEdit *field() const { return _field; }
    const QStringList &files() const { return _files; }
    std::optional<InboxMessage> replying() const { return _reply; }
    std::optional<InboxMessage> editing() const { return _editing; }
    bool sending() const { return _sending; }
    bool canSend() const;
    bool filesAllowed() const;
    bool extras() const;
    bool canRecord() const;
    // The longest message the recorder allows, while one records.
    std::optional<int> voiceLimit() const { return _voiceLimit; }
    QWidget *recorder() const { return _recorder; }
    QString hint() const;

protected:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void rebuild();
    QCoro::Task<void> sendAttached(QPointer<InboxNetwork> network, QString text);
    conversation::ComposerActions actions();
    void placeRecorder();
    void watchShortcodes();
    void watchPictures();
    void openSendLater();
    void say(const QString &words, bool danger);
    QWidget *replyBar();
    QWidget *filesStrip();

    ComposerInputs _in;
    InboxScreenServices _s;
    QPointer<InboxNetwork> _network;
    conversation::ComposerField *_field = nullptr;
    QVBoxLayout *_column = nullptr;
    QWidget *_above = nullptr;
    QWidget *_boxSlot = nullptr;
    QPointer<QWidget> _box;
    QStringList _files;
    std::optional<InboxMessage> _reply;
    std::optional<InboxMessage> _editing;
    bool _sending = false;
    bool _hadText = false;
    std::optional<int> _voiceLimit;
    std::optional<QPointF> _downAt; // where the last press on the box went down
    QPointer<QWidget> _recorder;
    QPointer<chat_chrome::EmojiShortcodeSuggester> _suggester;
    std::shared_ptr<int> _alive = std::make_shared<int>(0);
};

} // namespace quorvel::inbox_screens
