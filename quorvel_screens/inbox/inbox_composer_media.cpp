// The inbox composer's emoji, ":code" suggestions, stickers and voice
// messages. Stickers and voice messages go through the network's files.
#include "quorvel_screens/inbox/inbox_composer.h"

#include "quorvel_screens/app_scope.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_screens/chat_chrome/emoji_sheet.h"
#include "quorvel_screens/chat_chrome/shortcode_suggester.h"
#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/recordings/voice_message.h"

#include "brisomar/src/haptics/haptics.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/user_error.h"
#include "stelvane_view/navigator.h"

#include <QDir>
#include <QFile>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

namespace quorvel::inbox_screens {

namespace {

// Owner bits only, so no group or other user gets access on systems with Unix permissions. Execute
// is needed as well, because a folder without it can't be entered.
constexpr QFileDevice::Permissions kOwnerFolder =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

// Shared by stickerCopy, which names its folders with it, and prepareStickerFolder, which deletes
// by it. The two must keep the same prefix or old copies are left behind.
const QString kStickerPrefix = QStringLiteral("quorvel-sticker");

QString stickerBase(const QString &folder) { return folder.isEmpty() ? QDir::tempPath() : folder; }

// Stops a recording on the phone link; a failure is only noted.
QCoro::Task<void> cancelRecording(QPointer<Sms> phone) {
    // The pointer is taken by value and so lives in the coroutine's frame. Callers may drop the
    // task or be destroyed while the cancel is still under way.
    if (!phone)
        co_return;
    // Callers drop the returned task, so an exception leaving here would reach nobody.
    try {
        auto t = phone->cancelVoice();
        co_await std::move(t);
    } catch (const std::exception &e) {
        stelvane::devLog(u"inbox", QStringLiteral("cancelling a voice message: %1").arg(QString::fromUtf8(e.what())));
    }
}

} // namespace

void prepareStickerFolder(const QString &folder) {
    QDir dir(folder);
    // mkpath(".") makes the folder itself with any missing parents, and also succeeds when it
    // already exists.
    if (!dir.mkpath(QStringLiteral(".")) || !QFile::setPermissions(folder, kOwnerFolder))
        throw stelvane::UserError(QStringLiteral("The sticker folder can't be made."));
    for (const QFileInfo &left : dir.entryInfoList({kStickerPrefix + QLatin1Char('*')}, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)) {
        // A link goes to the else branch even when it points to a folder: the link itself is
        // removed and its target's contents are not walked into.
        if (left.isDir() && !left.isSymLink())
            QDir(left.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(left.absoluteFilePath());
    }
}

QString stickerCopy(const QString &folder, const QString &asset) {
    // A shipped sticker first, never a file of that name where the app runs.
    const QString shipped = QStringLiteral(":/") + asset;
    // For "stickers/cat.webp" the resource ":/stickers/cat.webp" is tried first, and the plain
    // path is used only when no such resource exists.
    const QString source = QFile::exists(shipped) ? shipped : asset;
    QFile in(source);
    if (!in.open(QIODevice::ReadOnly))
        throw stelvane::UserError(QStringLiteral("The sticker can't be read."));
    const QByteArray bytes = in.readAll();
    const QString base = stickerBase(folder);
    if (!QDir(base).mkpath(QStringLiteral(".")))
        throw stelvane::UserError(QStringLiteral("The sticker folder can't be made."));
    // The X's are replaced with random characters, so each call gets a new folder and sending the
    // same sticker twice never meets an existing file.
    QTemporaryDir made(base + QLatin1Char('/') + kStickerPrefix + QStringLiteral("-XXXXXX"));
    if (!made.isValid())
        throw stelvane::UserError(QStringLiteral("The sticker folder can't be made."));
    // Otherwise the folder would vanish when this function returns, before the network has read
    // the file.
    made.setAutoRemove(false);
    QFile::setPermissions(made.path(), kOwnerFolder);
    // "stickers/cat.webp" gives "cat.webp". An asset ending in a slash gives an empty name, which
    // is refused below along with the two dot names, since none of them can name a file in the new
    // folder.
    const QString name = asset.section(QLatin1Char('/'), -1);
    if (name.isEmpty() || name == QLatin1String("..") || name == QLatin1String("."))
        throw stelvane::UserError(QStringLiteral("The sticker has no name."));
    QFile out(made.filePath(name));
    // NewOnly refuses a file that already exists, and a short write counts as a failure just as a
    // failed open does.
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(bytes) != bytes.size())
        throw stelvane::UserError(QStringLiteral("The sticker can't be written."));
    // Closing flushes the buffered bytes before the path is handed on.
    out.close();
    return out.fileName();
}

void InboxComposer::watchShortcodes() {
    if (!extras() || !_s.emoji)
        return;
    chat_chrome::SuggesterField sf = chat_chrome::plainEditField(_field);
    // The settings while the composer is shown, else none.
    QPointer<InboxComposer> self(this);
    // Looked up at each call rather than once, because a state found through the widget tree
    // depends on where the composer sits at that moment. A state given in the services wins.
    const auto stateOf = [self]() -> AppState * {
        if (!self)
            return nullptr;
        return self->_s.state ? self->_s.state.data() : maybeAppStateOf(self);
    };
    _suggester = new chat_chrome::EmojiShortcodeSuggester(sf, stateOf, *_s.emoji, this);
    QPointer<chat_chrome::EmojiShortcodeSuggester> suggester = _suggester;
    const auto changed = [suggester] {
        if (suggester)
            suggester->changed();
    };
    connect(_field, &QPlainTextEdit::textChanged, this, changed);
    // Moving the cursor can enter or leave a code without changing the text, so both signals are
    // needed.
    connect(_field, &QPlainTextEdit::cursorPositionChanged, this, changed);
    // Inserting at the box slot's index puts the suggestions directly above the message box.
    _column->insertWidget(_column->indexOf(_boxSlot), new chat_chrome::EmojiSuggestions(_suggester));
}

void InboxComposer::openEmoji() {
    AppState *state = _s.state ? _s.state.data() : maybeAppStateOf(this);
    if (!_s.emoji || !state)
        return;
    QPointer<QPlainTextEdit> field = _field;
    // The sheet's callbacks hold the field weakly, so a pick made after the field is gone does
    // nothing. insertText replaces the selection if there is one.
    stelvane::view::Route *route = chat_chrome::showEmojiPicker(this, *_s.emoji, *state, [field](const QString &emoji) {
        if (field)
            field->textCursor().insertText(emoji);
    });
    if (route)
        connect(route, &stelvane::view::Route::popped, this, [field] {
            if (field)
                field->setFocus(Qt::OtherFocusReason);
        });
}

// Brings the recorder in line with _voiceLimit: unset removes it, set builds one unless it is
// already there, so repeated calls change nothing.
void InboxComposer::placeRecorder() {
    if (!_voiceLimit) {
        if (_recorder) {
            _recorder->hide();
            // Deletion waits for the event loop, so a recorder whose own callback led here is not
            // destroyed while that callback still runs.
            _recorder->deleteLater();
            _recorder = nullptr;
        }
        return;
    }
    if (_recorder)
        return;
    QPointer<InboxComposer> self(this);
    recordings::VoiceRecorderSettings settings;
    settings.maxSeconds = *_voiceLimit;
    // Read once, when the recorder is built; a later change to the voice changer does not alter
    // these settings.
    settings.note = _s.voiceChanger ? _s.voiceChanger->note() : std::nullopt;
    settings.onDiscard = [self] {
        if (self)
            self->discardVoice();
    };
    settings.onSend = [self] {
        if (!self)
            return;
        auto t = self->sendVoice();
        // A QCoro task starts at once and runs on after its Task object is dropped; sendVoice
        // reports its own failures.
        Q_UNUSED(t);
    };
    _recorder = new recordings::VoiceRecorder(_s.phone, std::move(settings));
    _recorder->setObjectName(QStringLiteral("inbox-recorder"));
    _boxSlot->layout()->addWidget(_recorder);
}

QCoro::Task<void> InboxComposer::record() {
    QPointer<Sms> phone = _s.phone;
    if (!phone || _voiceLimit || !canRecord())
        co_return;
    QPointer<InboxComposer> self(this);
    std::optional<qint64> limit;
    QString problem;
    try {
        auto t = phone->startVoice(true);
        limit = co_await std::move(t);
    } catch (const std::exception &e) {
        problem = recordings::voiceProblem(e);
    }
    // The destructor could not cancel this one, because _voiceLimit is set only at the end of this
    // method.
    if (!self) {
        // Gone meanwhile: a recording that started stops here.
        if (limit) {
            auto t = cancelRecording(phone);
            co_await std::move(t);
        }
        co_return;
    }
    if (!problem.isEmpty()) {
        say(problem, true);
        co_return;
    }
    // No exception and no limit means that recording did not start for want of microphone access.
    if (!limit) {
        say(QStringLiteral("Turn on microphone access for desktop apps in Windows Settings › Privacy & security › "
                           "Microphone to record a voice message."),
            true);
        co_return;
    }
    brisomar::haptic(brisomar::HapticKind::light);
    // From here until sendVoice or discardVoice resets it, a set limit is the mark of a running
    // recording, which the destructor relies on.
    _voiceLimit = int(*limit);
    rebuild();
}

QCoro::Task<void> InboxComposer::sendVoice() {
    if (!_voiceLimit)
        co_return;
    // Reset before the first wait, so a second press returns at the check above and the destructor
    // does not cancel a recording that is being finished.
    _voiceLimit.reset();
    rebuild();
    QPointer<InboxComposer> self(this);
    QPointer<Sms> phone = _s.phone;
    QString path;
    try {
        // Checked inside the try so that a vanished phone or network is reported through the same
        // message as a failed finish.
        if (!phone || !_network)
            throw stelvane::UserError(QStringLiteral("The chat is gone."));
        auto finished = phone->finishVoice();
        path = co_await std::move(finished);
    } catch (const std::exception &e) {
        if (self)
            self->say(QStringLiteral("Couldn't send the voice message: ") + recordings::voiceProblem(e), true);
        co_return;
    }
    if (!self)
        co_return;
    auto sending = sendRecording(path);
    co_await std::move(sending);
}

QCoro::Task<void> InboxComposer::sendRecording(QString path) {
    // Everything needed after a wait is copied here, since the composer may be destroyed
    // meanwhile. The sending itself goes on without it; only the reporting needs self.
    QPointer<InboxComposer> self(this);
    QPointer<VoiceChanger> changer = _s.voiceChanger;
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _in.chatId;
    if (changer && changer->active())
        say(QStringLiteral("Changing your voice…"), false);
    QString problem;
    bool kept = false;
    try {
        QString file = path;
        if (changer) {
            auto changed = changer->forSending(path);
            file = co_await std::move(changed);
        }
        if (!network)
            throw stelvane::UserError(QStringLiteral("The chat is gone."));
        // The last two flags tell the kinds apart: false, true for a voice message here, and true,
        // false in sendSticker.
        auto sent = network->sendFiles(chatId, {file}, QString(), false, true);
        co_await std::move(sent);
    } catch (const VoiceChangerProblem &e) {
        // The recording is still there, in the user's own voice.
        problem = recordings::voiceProblem(e);
        // Only a voice changer failure can leave a recording to offer again; a failed send leaves
        // kept false and ends in plain words.
        kept = QFile::exists(path);
    } catch (const std::exception &e) {
        problem = recordings::voiceProblem(e);
    }
    if (!self) {
        // With the composer gone nobody can be offered the kept recording, so its file is deleted.
        if (kept)
            QFile::remove(path);
        co_return;
    }
    if (problem.isEmpty())
        co_return;
    const QString words = QStringLiteral("Couldn't send the voice message: ") + problem;
    // When kept is false the offer is skipped. A retry comes back through sendRecording, so the
    // voice change is tried again too.
    const bool asked = kept && recordings::offerKeptVoice(this, path, words, [this](QString again) {
        auto t = sendRecording(again);
        Q_UNUSED(t);
    });
    if (!asked)
        say(words, true);
}

// The box returns at once, without waiting for the phone to confirm the cancel.
void InboxComposer::discardVoice() {
    auto t = cancelRecording(_s.phone);
    Q_UNUSED(t);
    _voiceLimit.reset();
    rebuild();
}

InboxComposer::~InboxComposer() {
    // A recording still running stops with the composer.
    if (_voiceLimit) {
        auto t = cancelRecording(_s.phone);
        Q_UNUSED(t);
    }
}

QCoro::Task<void> InboxComposer::sendSticker() {
    if (!_s.pickSticker || _sending || !_network)
        co_return;
    QPointer<InboxComposer> self(this);
    QPointer<InboxNetwork> network = _network;
    const QString chatId = _in.chatId;
    const QString folder = _s.stickerFolder;
    try {
        auto picking = _s.pickSticker(this);
        const std::optional<QString> asset = co_await std::move(picking);
        // A closed sheet gives no asset and ends silently. If the composer went while the sheet
        // was open, nothing is copied or sent.
        if (!self || !asset)
            co_return;
        brisomar::haptic(brisomar::HapticKind::light);
        const QString path = stickerCopy(folder, *asset);
        // Checked again because the network may have gone while the sheet was open.
        if (!network)
            co_return;
        auto sent = network->sendFiles(chatId, {path}, QString(), true, false);
        co_await std::move(sent);
    } catch (const std::exception &e) {
        if (self)
            self->say(QStringLiteral("Couldn't send the sticker: ") + stelvane::errorText(e), true);
    }
}

} // namespace quorvel::inbox_screens
