#pragma once

// A phone-link conversation exported to Downloads: the whole chat read back
// to its start page by page, the format asked on a sheet, the file written
// by the chat-export writers and copied to Downloads, the outcome toasted.

#include "quorvel_messaging/chat_helpers/export_chat.h"
#include "quorvel_messaging/standalone/sms_records.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>

#include <optional>
#include <vector>

class QWidget;

namespace quorvel {
class FilesStore;
class HangoutRoom;
class Sms;
class Voice;
}

namespace quorvel::chat_settings {

struct TextsExport {
    QString name;
    // The kind of place the export's heading names ("a space"); none for a conversation.
    std::optional<QString> where;
    QList<export_chat::ExportMessage> lines;
    std::vector<export_chat::ExportFile> files;
};

// Every message of the thread, oldest first: pages of `page` messages are
// asked until one comes back short, so no chat is cut at a fixed count.
QCoro::Task<QList<Message>> readWholeChat(QPointer<Sms> phone, qint64 thread, int page = 20000);

// "attachment <id>.<ext>" for a part without a name ("text/plain; charset=utf-8" gives "plain").
QString attachmentName(const Attachment &part);

// Notices dropped; senders named by the people's labels.
TextsExport textsExport(const QString &name, const QList<Message> &messages, const QList<Person> &people,
                        QPointer<Sms> phone);

struct ExportChoice {
    QString label;
    QString detail;
    bool json = false;
    bool files = false;
};
// The sheet's choices for a chat with n pictures and files.
QList<ExportChoice> exportChoices(qsizetype n);

// Writes and copies to Downloads; the toast's words. Throws on failure.
QCoro::Task<QString> saveExport(TextsExport chat, bool json, bool withFiles);

// Asks for the format on a choice sheet, then saves and toasts; "There's
// nothing to export yet" without lines.
void chooseExport(QPointer<QWidget> context, TextsExport chat);

// The flow from the chat settings page: reads, asks, saves, toasts.
QCoro::Task<void> exportTexts(QPointer<QWidget> context, QPointer<Sms> phone, qint64 thread, QString name,
                              QList<Person> people);

// A space's chat, authors named by the spaces service, and its files, each
// fetched from the space's files store when packed.
TextsExport spaceExport(const HangoutRoom &room, QPointer<Voice> voice, QPointer<FilesStore> files);
// The format sheet for a space's chat, then the export into Downloads.
void exportSpace(QPointer<QWidget> context, HangoutRoom *room, QPointer<Voice> voice, QPointer<FilesStore> files);

} // namespace quorvel::chat_settings
