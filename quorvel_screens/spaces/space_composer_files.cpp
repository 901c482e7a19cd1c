// The space composer's other ways of sending: files through the plus
// button, voice messages, stickers, emoji and the send menu.

#include "quorvel_screens/spaces/space_composer.h"

#include "brisomar/src/components/toast.h"
#include "brisomar/src/haptics/haptics.h"
#include "quorvel_messaging/call_addons/voice_changer.h"
#include "quorvel_screens/conversation/composer/composer_box.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/message_text/stickers.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/recordings/voice_message.h"
#include "quorvel_screens/spaces/space_chat_files.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_base/user_error.h"

#include <QFile>
#include <QPlainTextEdit>
#include <QVBoxLayout>

namespace quorvel::hangout_screen {

namespace lucide = stelvane::icons::lucide;

namespace {
// Shown by record() when startVoice comes back with neither a time limit nor an error.
const QString kMicWords = QStringLiteral(
    "Turn on microphone access for desktop apps in Windows Settings › Privacy & security › Microphone to record a "
    "voice message.");
} // namespace

// The separator is a null character, which no file path can hold, so the paths "a" and "bc" give
// another joined text than "ab" and "c". Order counts too: the same files picked in another order
// make another key.
QString SpaceComposer::pickedKey(const std::vector<PickedFile> &picked) {
    QStringList paths;
    for (const PickedFile &f : picked)
        paths << f.path;
    return QString::number(qHash(paths.join(QChar(0))));
}

void SpaceComposer::_toast(const QString &text, bool danger) {
    kit::common::toast(this, text, std::nullopt,
                       danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// Also false once the room is gone, so callers that need the room still check _room themselves.
bool SpaceComposer::_waiting() const { return _room && spaceSlowLeft(_s, *_room) > 0; }

void SpaceComposer::unpick(const PickedFile &file) {
    // Path and ownership must both match. If the same file was picked twice, only the first entry
    // goes; a file no longer in the list changes nothing and causes no rebuild.
    const auto it = std::find_if(_picked.begin(), _picked.end(),
                                 [&](const PickedFile &f) { return f.path == file.path && f.owned == file.owned; });
    if (it == _picked.end())
        return;
    _picked.erase(it);
    _rebuild();
}

void SpaceComposer::_placeStrip() {
    auto *slot = _stripSlot->layout();
    // takeAt gives up only the layout item. The widget stays a child of the slot, so it is hidden
    // at once and deleted later, which lets a strip whose own callback is still running finish
    // first.
    while (QLayoutItem *item = slot->takeAt(0)) {
        if (QWidget *w = item->widget()) {
            w->hide();
            // Until the event loop deletes it, the old strip could still be found by its object
            // name; clearing the name prevents that.
            w->setObjectName(QString());
            w->deleteLater();
        }
        delete item;
    }
    _stripSlot->setVisible(!_picked.empty());
    if (_picked.empty())
        return;
    QPointer<SpaceComposer> self(this);
    slot->addWidget(new SpacePickedStrip(_picked, [self](const PickedFile &f) {
        if (self)
            self->unpick(f);
    }));
}

// Builds the box's optional buttons from the state at this moment. The closures hold a QPointer
// because they may be called after the composer is gone.
conversation::ComposerActions SpaceComposer::_extraActions(bool waiting) {
    conversation::ComposerActions a;
    QPointer<SpaceComposer> self(this);
    const bool filled = !_field->toPlainText().trimmed().isEmpty();
    a.plus = plusAction();
    // A voice message goes as a file: it needs the right to add files.
    a.voice = _s.phone && !waiting && !_editing && !filled && _picked.empty() && _room &&
              space_chat_files::spaceMayAttachIn(_s.circles, *_room, _thread);
    if (a.voice)
        a.microphone = [self] {
            if (self) {
                // Dropping the task doesn't stop the coroutine; it runs on by itself, and record()
                // reports its own errors.
                auto t = self->record();
                Q_UNUSED(t);
            }
        };
    // During a slow-mode wait the button stays shown but gets no action, so the row doesn't change
    // shape while the wait runs.
    a.stickersShown = bool(_s.pickSticker) && !_editing && _mayWrite();
    if (a.stickersShown && !waiting)
        a.stickers = [self] {
            if (self) {
                auto t = self->sticker();
                Q_UNUSED(t);
            }
        };
    a.emojiShown = bool(_s.emojiSheet);
    if (a.emojiShown)
        a.emoji = [self] {
            if (self)
                self->emoji();
        };
    if (!_thread && !_editing)
        a.sendMenu = [self] {
            if (self)
                self->sendMenu();
        };
    return a;
}

// An empty function means no plus action. A poll needs an empty strip, so after the first picked
// file the button goes straight to the file picker; in a thread it does so from the start.
std::function<void()> SpaceComposer::plusAction() {
    if (!_room || _editing)
        return {};
    const bool files = space_chat_files::spaceMayAttach(_s, *_room, _thread) &&
                       int(_picked.size()) < space_chat_files::mostPicked;
    const bool poll = _s.newPoll && !_waiting() && !_thread && _room->mayWrite() && _picked.empty();
    QPointer<SpaceComposer> self(this);
    if (poll)
        return [self, files] {
            // `files` was worked out when the action was made, not when the button is pressed, so
            // the action has to be made anew after the picks or rights change.
            if (!self)
                return;
            QList<kit::Choice> choices;
            if (files)
                choices << kit::Choice{QStringLiteral("Photos and files"), lucide::image, [self] {
                                           if (self) {
                                               auto t = self->attach();
                                               Q_UNUSED(t);
                                           }
                                       }};
            choices << kit::Choice{QStringLiteral("Poll"), lucide::chartColumn, [self] {
                                       if (self && self->_room)
                                           self->_s.newPoll(self, self->_room);
                                   }};
            stelvane::view::Route *route = kit::common::showChoices(self, choices);
            if (route)
                QObject::connect(route, &stelvane::view::Route::popped, self, [self] {
                    if (self)
                        self->focusFieldSoon();
                });
        };
    if (files)
        return [self] {
            if (self) {
                auto t = self->attach();
                Q_UNUSED(t);
            }
        };
    return {};
}

// Nothing of the composer may be touched between the await and the check of `self`: it can be
// destroyed while the picker is open. The error text is therefore kept in a local and shown only
// after that check.
QCoro::Task<void> SpaceComposer::attach() {
    if (!_s.pickFiles)
        co_return;
    QPointer<SpaceComposer> self(this);
    std::vector<PickedFile> got;
    QString failed;
    try {
        got = co_await _s.pickFiles();
    } catch (const std::exception &e) {
        failed = QString::fromUtf8(e.what());
    }
    if (!self)
        co_return;
    if (!failed.isEmpty()) {
        _toast(QStringLiteral("Couldn't add that: ") + failed, true);
        co_return;
    }
    if (got.empty())
        co_return;
    // The room left is counted against the strip as it is now, after the await. The first files of
    // the new pick are kept, in their order, behind those already there.
    const auto take = space_chat_files::pickTake(int(got.size()), int(_picked.size()));
    _picked.insert(_picked.end(), got.begin(), got.begin() + take.take);
    _rebuild();
    if (take.over)
        _toast(QStringLiteral("Up to 10 files go with one message."), false);
}

// The caller must have made sure that _room is alive. On false the picked files stay, so the user
// can try again; on true only the picks are cleared, and the text, mentions and reply are left to
// the caller.
bool SpaceComposer::_sendPicked(const QString &text) {
    const std::shared_ptr<FilesStore> store = _s.files ? _s.files() : nullptr;
    if (!store)
        return false;
    std::vector<HangoutRoom::FileToSend> paths;
    for (const PickedFile &f : _picked)
        paths.push_back({f.owned, f.path});
    HangoutRoom::FilesPost post;
    post.text = text;
    post.mentions = _mentions;
    post.reply = _reply;
    post.thread = _thread;
    if (!_room->sendFiles(paths, store, post))
        return false;
    _picked.clear();
    return true;
}

// Brings the recorder widget in line with _recordLimit: no limit means no recorder, and a recorder
// that already stands is kept, so a repeated call doesn't disturb a running recording.
void SpaceComposer::_placeRecorder() {
    if (!_recordLimit) {
        if (_recorder) {
            _recorder->hide();
            // The recorder's own send and discard callbacks reset the limit, so it may still be on
            // the call stack here and can't be deleted directly.
            _recorder->deleteLater();
            // A QPointer clears itself only when the widget is really deleted. Without this line,
            // a recording started before then would find the old recorder and make no new one.
            _recorder = nullptr;
        }
        return;
    }
    if (_recorder)
        return;
    QPointer<SpaceComposer> self(this);
    recordings::VoiceRecorderSettings settings;
    settings.maxSeconds = *_recordLimit;
    settings.note = _s.voiceChanger && _s.voiceChanger() ? _s.voiceChanger()->note() : std::nullopt;
    settings.onDiscard = [self] {
        if (self)
            self->discardVoice();
    };
    settings.onSend = [self] {
        if (self) {
            auto t = self->sendVoice();
            Q_UNUSED(t);
        }
    };
    _recorder = new recordings::VoiceRecorder(_s.phone, std::move(settings));
    _recorder->setObjectName(QStringLiteral("space-recorder"));
    _column->addWidget(_recorder);
}

QCoro::Task<void> SpaceComposer::record() {
    QPointer<Sms> phone = _s.phone;
    // A set _recordLimit means a recording is already running, so a second press does nothing.
    if (!phone || _recordLimit)
        co_return;
    QPointer<SpaceComposer> self(this);
    std::optional<qint64> limit;
    QString problem;
    try {
        limit = co_await phone->startVoice(true);
    } catch (const std::exception &e) {
        problem = recordings::voiceProblem(e);
    }
    // With the composer gone there is no recorder left to stop the recording, so it would go on
    // unseen.
    if (!self) {
        // Gone meanwhile: a recording that started stops here.
        if (limit && phone)
            try {
                co_await phone->cancelVoice();
            } catch (const std::exception &e) {
                stelvane::devLog(u"space", QStringLiteral("cancelling a voice message: %1").arg(QString::fromUtf8(e.what())));
            }
        co_return;
    }
    if (!problem.isEmpty()) {
        _toast(problem, true);
        co_return;
    }
    if (!limit) {
        _toast(kMicWords, true);
        co_return;
    }
    brisomar::haptic(brisomar::HapticKind::light);
    // From here on the composer counts as recording. The value is in seconds: a limit of 300
    // becomes the recorder's maxSeconds of 300.
    _recordLimit = int(*limit);
    _rebuild();
}

QCoro::Task<void> SpaceComposer::sendVoice() {
    if (!_recordLimit)
        co_return;
    // Reset before the first await, so a second press returns at the check above instead of
    // finishing the same recording twice, and the writing area needn't wait for the phone link.
    _recordLimit.reset();
    _rebuild();
    QPointer<SpaceComposer> self(this);
    QPointer<Sms> phone = _s.phone;
    QString path;
    try {
        // Thrown inside the try so that a lost phone link is reported through the same toast as a
        // failed finish.
        if (!phone)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        path = co_await phone->finishVoice();
    } catch (const std::exception &e) {
        if (self)
            _toast(QStringLiteral("Couldn't send the voice message: ") + recordings::voiceProblem(e), true);
        co_return;
    }
    if (!self)
        co_return;
    auto sending = _sendRecording(path);
    co_await std::move(sending);
}

// `path` is taken by value because the coroutine's frame must own it across the await. Room, store
// and thread are copied for the same reason: the message still goes out if the composer closes
// while the voice is being changed.
QCoro::Task<void> SpaceComposer::_sendRecording(QString path) {
    QPointer<SpaceComposer> self(this);
    QPointer<VoiceChanger> changer = _s.voiceChanger ? _s.voiceChanger() : nullptr;
    QPointer<HangoutRoom> room = _room;
    const std::shared_ptr<FilesStore> store = _s.files ? _s.files() : nullptr;
    const std::optional<QString> thread = _thread;
    if (changer && changer->active())
        _toast(QStringLiteral("Changing your voice…"), false);
    std::shared_ptr<OutgoingMessage> sent;
    QString problem;
    bool kept = false;
    try {
        QString file = path;
        if (changer)
            file = co_await changer->forSending(path);
        // If the room is gone or there is no store, `sent` stays null with no problem text, and
        // the plain failure words are shown at the end.
        if (room && store) {
            HangoutRoom::FilesPost post;
            post.thread = thread;
            post.voice = true;
            sent = room->sendFiles({{true, file}}, store, post);
        }
    } catch (const VoiceChangerProblem &e) {
        // The recording is still there, in the user's own voice.
        problem = recordings::voiceProblem(e);
        // Only a failed voice change can leave a recording worth offering again; other errors just
        // give the toast.
        kept = QFile::exists(path);
    } catch (const std::exception &e) {
        problem = recordings::voiceProblem(e);
    }
    if (!self) {
        // Nobody is left to be asked about the kept recording, so it is removed rather than left
        // on disk.
        if (kept)
            QFile::remove(path);
        co_return;
    }
    const QString words = problem.isEmpty() ? QStringLiteral("Couldn't send the voice message.")
                                            : QStringLiteral("Couldn't send the voice message: ") + problem;
    const bool asked = kept && recordings::offerKeptVoice(this, path, words, [this](QString again) {
        auto t = _sendRecording(again);
        Q_UNUSED(t);
    });
    // The toast is the fallback for when no offer was made, so the same words don't appear twice.
    if (!asked && (!problem.isEmpty() || !sent))
        _toast(words, true);
}

void SpaceComposer::_cancelRecording(QPointer<Sms> phone) {
    if (!phone)
        return;
    // The phone is passed as a parameter, not captured: parameters are copied into the coroutine's
    // frame, while captures would die with this lambda when the function returns, before the await
    // is done.
    auto cancel = [](QPointer<Sms> phone) -> QCoro::Task<void> {
        try {
            co_await phone->cancelVoice();
        } catch (const std::exception &e) {
            stelvane::devLog(u"space", QStringLiteral("cancelling a voice message: %1").arg(QString::fromUtf8(e.what())));
        }
    };
    auto t = cancel(phone);
    Q_UNUSED(t);
}

// Doesn't wait for the phone link: the recording's state is dropped at once, and a failed cancel
// is only logged.
void SpaceComposer::discardVoice() {
    _cancelRecording(_s.phone);
    _recordLimit.reset();
    _rebuild();
}

QCoro::Task<void> SpaceComposer::sticker() {
    if (!_s.pickSticker || _waiting())
        co_return;
    QPointer<SpaceComposer> self(this);
    const std::optional<QString> path = co_await _s.pickSticker(this);
    // The focus returns whether or not a sticker was chosen.
    if (self)
        self->focusFieldSoon();
    // The room may have gone while the picker was open, so it is checked only now.
    if (!self || !path || !_room)
        co_return;
    brisomar::haptic(brisomar::HapticKind::light);
    HangoutRoom::Post post;
    post.sticker = stickerName(*path);
    post.thread = _thread;
    if (!_room->sendWith(post))
        _toast(QStringLiteral("Couldn't send the sticker."), true);
}

void SpaceComposer::emoji() {
    if (!_s.emojiSheet)
        return;
    QPointer<SpaceComposer> self(this);
    _s.emojiSheet(
        this,
        [self](const QString &emoji) {
            if (!self)
                return;
            // textCursor() gives a copy, so it is set back to leave the caret behind the emoji.
            // Inserting replaces any selected text.
            QTextCursor c = self->_field->textCursor();
            c.insertText(emoji);
            self->_field->setTextCursor(c);
        },
        [self] {
            if (self)
                self->focusFieldSoon();
        });
}

// Queued, so it runs after the current event handler has ended. The call is dropped if the
// composer is destroyed first, and a hidden field is left alone.
void SpaceComposer::focusFieldSoon() {
    QPointer<SpaceComposer> self(this);
    QMetaObject::invokeMethod(
        this,
        [self] {
            if (self && self->_field->isVisible())
                self->_field->setFocus(Qt::OtherFocusReason);
        },
        Qt::QueuedConnection);
}

void SpaceComposer::sendMenu() {
    if (_thread || _editing || !_room)
        return;
    // The menu is given only the field's text, so picked files would be left out of a scheduled
    // message.
    if (!_picked.empty()) {
        _toast(QStringLiteral("Files can't be scheduled yet. Send them now, or schedule the words alone."), false);
        return;
    }
    if (!_s.sendMenu)
        return;
    // Stays empty when the user may not write here; the menu still opens, but without a place to
    // send to later.
    std::optional<SpaceServices::SendLater> target;
    if (_room->mayWrite())
        target = SpaceServices::SendLater{_room->channel().seed, _room->channel().name};
    QPointer<SpaceComposer> self(this);
    _s.sendMenu(this, _field->toPlainText(), target, [self] {
        if (!self)
            return;
        // Runs only when the menu calls back. The mentions go together with the text they stood
        // in, then _edited() runs on the empty field.
        self->_mentions.clear();
        self->_setField(QString(), 0);
        self->_edited();
    });
}

} // namespace hangout_screen
