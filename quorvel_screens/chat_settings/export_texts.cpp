/*
 * Turns a conversation, either a phone-link thread or a space's room, into one TextsExport and
 * saves it as Markdown or JSON, alone or zipped with its files. A thread is read in full and then
 * mapped to lines, while a room is mapped from the messages it holds; both paths meet in the
 * format chooser, whose picked row starts the save and reports it in a toast. Gathering reads no
 * file contents: each file carries a read call for later and the indexes of its line and of its
 * place in that line, so lines must not be reordered or dropped afterwards. Widgets and services
 * are held in QPointers and tested again after waits, since they can be destroyed meanwhile.
 */
#include "quorvel_screens/chat_settings/export_texts.h"

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_messaging/spaces/hangout_room.h"
#include "quorvel_messaging/spaces/spaces.h"
#include "quorvel_messaging/spaces/space_files.h"
#include "quorvel_messaging/files/files_store.h"

#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QHash>
#include <QWidget>

#include <algorithm>

namespace quorvel::chat_settings {

namespace lucide = stelvane::icons::lucide;

// Asks for the newest `limit` messages again with a growing limit until fewer come back than were
// asked for. With a page of 100 and 250 messages the limits are 100, 200 and 300, and the third
// read returns 250 and ends it. A chat of exactly 200 also takes three reads, as a full answer
// can't prove that nothing older is left.
QCoro::Task<QList<Message>> readWholeChat(QPointer<Sms> phone, qint64 thread, int page) {
    // At least 1: with a step of 0 the limit would stay 0, no answer could be smaller than it, and
    // the loop would never end.
    const int step = std::max(1, page);
    qint64 limit = step;
    while (true) {
        // Tested on every round, because the link can go away during the wait of the round before.
        if (!phone)
            throw stelvane::UserError(QStringLiteral("The phone link is gone."));
        auto t = phone->messages(thread, limit);
        QList<Message> got = co_await std::move(t);
        if (got.size() < limit) {
            // Newest first from the link; the export runs oldest first.
            std::reverse(got.begin(), got.end());
            co_return got;
        }
        limit += step;
    }
}

QString attachmentName(const Attachment &part) {
    if (part.name && !part.name->isEmpty())
        return *part.name;
    // Without a name, the extension is the MIME subtype with its parameters cut off: part 7 of
    // type "text/x-vcard; charset=utf-8" becomes "attachment 7.x-vcard". A type with no slash is
    // used whole, since lastIndexOf gives -1 and the cut then starts at 0.
    QString ext = part.type.mid(part.type.lastIndexOf(QLatin1Char('/')) + 1);
    ext = ext.left(ext.indexOf(QLatin1Char(';')) < 0 ? ext.size() : ext.indexOf(QLatin1Char(';'))).trimmed();
    return QStringLiteral("attachment ") + QString::number(part.id) + QLatin1Char('.') + ext;
}

TextsExport textsExport(const QString &name, const QList<Message> &messages, const QList<Person> &people,
                        QPointer<Sms> phone) {
    TextsExport out;
    out.name = name;
    QHash<QString, QString> labels;
    for (const Person &p : people)
        labels.insert(p.address, p.label());
    for (const Message &m : messages) {
        // Skipped notices get no line, so a message's index in `messages` can differ from its
        // index in `out.lines`.
        if (m.notice)
            continue;
        export_chat::ExportMessage line;
        line.at = m.date.toLocalTime();
        line.edited = m.edited;
        // The line lists an unnamed part by its type, whereas its ExportFile below gets a made-up
        // file name.
        for (const Attachment &a : m.parts)
            line.files << (a.name && !a.name->isEmpty() ? *a.name : a.type);
        line.text = m.body;
        // The order matters: own messages first, then a known address. In a chat with one other
        // person, an address that matches no entry still gets that person's label; with more
        // people the sender is ambiguous, so the bare address stays.
        if (m.outgoing)
            line.who = QStringLiteral("You");
        else if (labels.contains(m.address))
            line.who = labels.value(m.address);
        else if (people.size() == 1)
            line.who = people.first().label();
        else
            line.who = m.address;
        // Taken before the append at the end of the loop, so it is the index this line is about to
        // get.
        const int lineIndex = int(out.lines.size());
        for (int i = 0; i < m.parts.size(); ++i) {
            const Attachment a = m.parts[i];
            export_chat::ExportFile f;
            f.line = lineIndex;
            f.file = i;
            f.name = attachmentName(a);
            // The captures live in this closure and not in the coroutine's frame, so the
            // ExportFile has to outlive a running read.
            f.read = [phone, a]() -> QCoro::Task<export_chat::ReadFile> {
                if (!phone)
                    throw stelvane::UserError(QStringLiteral("The phone link is gone."));
                auto t = phone->part(a.id);
                const std::optional<QByteArray> bytes = co_await std::move(t);
                if (!bytes)
                    throw stelvane::UserError(QStringLiteral("The file is not on the phone."));
                co_return export_chat::ReadFile(*bytes);
            };
            out.files.push_back(std::move(f));
        }
        out.lines.append(std::move(line));
    }
    return out;
}

// The two choices with files appear only when there are files, so n = 0 gives two rows and any
// larger n gives four. The trailing flags are json, then files.
QList<ExportChoice> exportChoices(qsizetype n) {
    const QString files = n == 1 ? QStringLiteral("1 picture or file") : QStringLiteral("%1 pictures and files").arg(n);
    QList<ExportChoice> out;
    out.append({QStringLiteral("Markdown"), QStringLiteral("One file of plain text any app opens."), false, false});
    if (n > 0)
        out.append({QStringLiteral("Markdown, with pictures and files"),
                    QStringLiteral("A zip: the Markdown, and ") + files + QStringLiteral(" beside it."), false, true});
    out.append({QStringLiteral("JSON"), QStringLiteral("One file for another program to read."), true, false});
    if (n > 0)
        out.append({QStringLiteral("JSON, with pictures and files"),
                    QStringLiteral("A zip: the JSON, and ") + files + QStringLiteral(" beside it."), true, true});
    return out;
}

QCoro::Task<QString> saveExport(TextsExport chat, bool json, bool withFiles) {
    const QString ext = json ? QStringLiteral("json") : QStringLiteral("md");
    const QString count =
        chat.lines.size() == 1 ? QStringLiteral("1 message") : QStringLiteral("%1 messages").arg(chat.lines.size());
    const QString title = chat.name;
    const QList<export_chat::ExportMessage> lines = chat.lines;
    const std::optional<QString> where = chat.where;
    // The text alone gets an empty link, as no files are saved beside it.
    if (!withFiles) {
        const QString fileName = export_chat::exportName(title, ext);
        const QString text = json ? export_chat::chatJson(title, lines, {}, where)
                                  : export_chat::chatMarkdown(title, lines, {}, where);
        auto t = export_chat::writeExport(text, fileName);
        const QString path = co_await std::move(t);
        const QString place = FilePlatform::save(path, fileName);
        co_return place + QStringLiteral(": ") + count;
    }
    const QString zipName = export_chat::exportName(title, QStringLiteral("zip"));
    const QString textName = export_chat::exportName(title, ext);
    // Passed as a callback because the text needs the link that the zip writer hands in. It holds
    // its own copies of title, lines and place, so moving the files out of `chat` doesn't touch
    // it.
    auto build = [title, lines, json, where](const export_chat::Link &link) {
        return json ? export_chat::chatJson(title, lines, link, where)
                    : export_chat::chatMarkdown(title, lines, link, where);
    };
    auto t = export_chat::writeExportZip(zipName, textName, std::move(chat.files), build);
    const export_chat::ZipResult zip = co_await std::move(t);
    const QString place = FilePlatform::save(zip.path, zipName);
    // Reads, for example, "<place>: 12 messages, 3 files. 1 couldn't be read and is only named".
    QString said = place + QStringLiteral(": ") + count + QStringLiteral(", ") +
                   (zip.packed == 1 ? QStringLiteral("1 file") : QStringLiteral("%1 files").arg(zip.packed));
    if (zip.named == 1)
        said += QStringLiteral(". 1 couldn't be read and is only named");
    else if (zip.named > 1)
        said += QStringLiteral(". %1 couldn't be read and are only named").arg(zip.named);
    co_return said;
}

namespace {

// The chooser drops this task, so nobody would receive an exception from it; failures have to end
// here as a toast. The context serves only the toasts, and the save goes on if the widget is gone.
QCoro::Task<void> saveAndTell(QPointer<QWidget> context, TextsExport chat, bool json, bool withFiles) {
    using kit::common::toast;
    if (withFiles && context) {
        // Counted before `chat` is moved into the save.
        const qsizetype n = qsizetype(chat.files.size());
        toast(context, QStringLiteral("Getting ") +
                           (n == 1 ? QStringLiteral("its picture or file") : QStringLiteral("its %1 pictures and files").arg(n)) +
                           QChar(0x2026));
    }
    try {
        auto t = saveExport(std::move(chat), json, withFiles);
        const QString said = co_await std::move(t);
        if (context)
            toast(context, said);
    } catch (const std::exception &e) {
        if (context)
            toast(context, stelvane::words::t(QStringLiteral("Couldn't export: ")) + stelvane::errorText(e), std::nullopt,
                  brisomar::BrisomarToastTone::danger);
    }
}

} // namespace

// Name and people are taken by value so that they live in the coroutine's frame across the read. A
// failed read is told in a toast and no chooser opens.
QCoro::Task<void> exportTexts(QPointer<QWidget> context, QPointer<Sms> phone, qint64 thread, QString name,
                              QList<Person> people) {
    QList<Message> messages;
    try {
        auto t = readWholeChat(phone, thread);
        messages = co_await std::move(t);
    } catch (const std::exception &e) {
        if (context)
            kit::common::toast(context, QStringLiteral("The messages couldn't be read: ") + stelvane::errorText(e),
                               std::nullopt, brisomar::BrisomarToastTone::danger);
        co_return;
    }
    // The page may have been closed during the read, and then there is nowhere to show the
    // choices.
    if (!context)
        co_return;
    chooseExport(context, textsExport(name, messages, people, phone));
}

void chooseExport(QPointer<QWidget> context, TextsExport chat) {
    if (!context)
        return;
    if (chat.lines.isEmpty()) {
        kit::common::toast(context, QStringLiteral("There's nothing to export yet"));
        return;
    }
    // Shared by all the row actions; a picked row copies it into its save, so the original stays
    // whole.
    auto shared = std::make_shared<TextsExport>(std::move(chat));
    QList<kit::Choice> choices;
    for (const ExportChoice &c : exportChoices(qsizetype(shared->files.size()))) {
        // Copied out because the actions run after the loop, when `c` no longer exists.
        const bool json = c.json, files = c.files;
        choices.append({c.label, files ? lucide::folder : c.json ? lucide::braces : lucide::fileText,
                        [context, shared, json, files] {
                            // A QCoro task starts at once and runs on after its Task object is
                            // destroyed, so the result can be dropped.
                            auto t = saveAndTell(context, *shared, json, files);
                            Q_UNUSED(t);
                        },
                        false, {}, c.detail});
    }
    kit::ChoicesOptions options;
    options.title = QStringLiteral("Export ") + shared->name;
    kit::common::showChoices(context, choices, options);
}

TextsExport spaceExport(const HangoutRoom &room, QPointer<Voice> voice, QPointer<FilesStore> files) {
    TextsExport chat;
    chat.name = room.channel().name;
    chat.where = QStringLiteral("a space");
    chat.lines = export_chat::spaceLines(room, [voice](const QString &id) {
        return voice ? voice->nameOf(id) : QStringLiteral("Someone");
    });
    // One line per room message, so a message's place is its line's.
    const FilesChannel space = filesChannelOf(room.channel());
    const std::vector<HangoutMessage> &messages = room.messages();
    for (int line = 0; line < int(messages.size()); ++line) {
        const std::vector<SpaceFile> &held = messages[size_t(line)].files;
        for (int i = 0; i < int(held.size()); ++i) {
            // A copy, so the later fetch doesn't depend on the room still holding this message.
            const SpaceFile file = held[size_t(i)];
            export_chat::ExportFile f;
            f.line = line;
            f.file = i;
            f.name = file.name;
            f.size = file.size;
            f.read = [files, space, file]() -> QCoro::Task<export_chat::ReadFile> {
                if (!files)
                    throw stelvane::UserError(QStringLiteral("The space's files are closed."));
                auto fetching = files->fetch(space, file);
                const QString path = co_await std::move(fetching);
                // Hands over the path of the fetched file, where a phone part hands over its
                // bytes.
                co_return export_chat::ReadFile(path);
            };
            chat.files.push_back(std::move(f));
        }
    }
    return chat;
}

// Does nothing without a room. The room is read before the chooser opens, and the pointer isn't
// kept for the row actions.
void exportSpace(QPointer<QWidget> context, HangoutRoom *room, QPointer<Voice> voice, QPointer<FilesStore> files) {
    if (!room)
        return;
    chooseExport(context, spaceExport(*room, std::move(voice), std::move(files)));
}

} // namespace quorvel::chat_settings
