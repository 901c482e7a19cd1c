/*
 * Takes a picture from the device's picker to a circle's published picture or banner. Picking
 * reads the file, checks that it decodes, lets the user crop it, and makes two small texts of
 * different limits plus a larger cut file; sending uploads the cut file and then publishes one
 * edit holding a text and the upload's record. All contact with the phone, the crop page, the
 * files store and the circles goes through the PictureOps callbacks. A second, shorter path makes
 * pictures that aren't tied to a circle and hands them back unpublished. The steps are coroutines,
 * so the widget they report to may be gone after any wait and is held by QPointer.
 */
#include "quorvel_screens/circles/circle_picture.h"

#include "brisomar/src/components/page_frame.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/files/space_file.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_messaging/standalone/sms.h"
#include "quorvel_screens/circles/picture_crop.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QWidget>

#include <filesystem>

namespace quorvel::circle_picture {

namespace {

using Tone = brisomar::BrisomarToastTone;
using Encode = std::function<QCoro::Task<std::optional<QString>>(QByteArray, PictureCrop, int)>;

// Does nothing once the widget is gone, so callers needn't test it first. Messages are shown as
// errors unless wrong is false.
void say(const QPointer<QWidget> &context, const QString &text, bool wrong = true) {
    if (context)
        kit::common::toast(context, text, std::nullopt, wrong ? Tone::danger : Tone::neutral);
}

QString circleName(const Circle &circle) {
    return circle.manifest.name;
}

// An edit answers with a bare bool, so the reason is worked out afterwards from the user's
// permission: with it, the circle must be out of room; without it, the role is named. A missing
// mayChange counts as not permitted.
QString whyNot(const PictureOps &ops, const Circle &circle) {
    const bool may = ops.mayChange && ops.mayChange(circle);
    return brisomar::words::t(may ? QStringLiteral("{circle} has no room left for it")
                                  : QStringLiteral("your role in {circle} can't change it"),
                              {{QStringLiteral("circle"), circleName(circle)}});
}

// Reads the picked file, deleting the local copy when it is one.
struct Picked {
    // The path as picked, not that of the local copy, so that messages name the file the user
    // chose.
    QString path;
    QByteArray bytes;
};

// Returns nullopt when the user picks nothing. With sayFailures a failure is shown here and also
// gives nullopt; without it the exception goes on to the caller, which words it. Only the first of
// several picked files is used.
QCoro::Task<std::optional<Picked>> readPicked(QPointer<QWidget> context, PictureOps ops, bool sayFailures) {
    QStringList paths;
    try {
        auto picking = ops.pickImages();
        paths = co_await std::move(picking);
    } catch (...) {
        if (sayFailures)
            say(context, brisomar::words::t(QStringLiteral("The pictures couldn't be opened: {why}"),
                                           {{QStringLiteral("why"), whyOf(std::current_exception())}}));
        else
            throw;
        co_return std::nullopt;
    }
    if (paths.isEmpty() || paths.first().isEmpty())
        co_return std::nullopt;
    const QString picked = paths.first();
    // Stays equal to the picked path until cacheCopy answers, which is how the removal below tells
    // a temporary copy from the user's own file.
    QString copy = picked;
    // The failure is kept and not handled in the catch, so the copy is also removed when reading
    // it went wrong.
    std::exception_ptr failed;
    QByteArray bytes;
    try {
        auto copying = ops.cacheCopy(picked);
        copy = co_await std::move(copying);
        // Lives inside the try, so the file is closed before the copy is removed; some platforms
        // refuse to delete an open file.
        QFile f(copy);
        if (!f.open(QIODevice::ReadOnly))
            throw stelvane::UserError(f.errorString());
        bytes = f.readAll();
    } catch (...) {
        failed = std::current_exception();
    }
    if (sayFailures && copy != picked && !copy.isEmpty())
        QFile::remove(copy); // a temporary copy; errors ignored
    if (failed) {
        if (!sayFailures)
            std::rethrow_exception(failed);
        say(context, brisomar::words::t(QStringLiteral("That picture couldn't be opened: {why}"),
                                       {{QStringLiteral("why"), whyOf(failed)}}));
        co_return std::nullopt;
    }
    co_return Picked{picked, bytes};
}

// The kind is held by reference across every wait, so it must outlive the coroutine; the callers
// pass the static ones from pictureKind and bannerKind. Returns nullopt when the user backs out or
// a needed step fails, and in the second case the user has been told.
QCoro::Task<std::optional<CirclePick>> pick(QPointer<QWidget> context, PictureOps ops, const PickKind &kind,
                                            Encode encode) {
    auto reading = readPicked(context, ops, true);
    std::optional<Picked> picked = co_await std::move(reading);
    if (!picked)
        co_return std::nullopt;
    auto sizing = picture_make::pictureSizeOf(picked->bytes);
    const std::optional<QSizeF> size = co_await std::move(sizing);
    // Checked before the crop page opens, so that an unreadable file gets a message with its name.
    if (!size || size->isEmpty()) {
        say(context, brisomar::words::t(QStringLiteral("{name} isn't a picture this device can read. Try a JPEG or a PNG."),
                                       {{QStringLiteral("name"), nameOf(picked->path)}}));
        co_return std::nullopt;
    }
    // The crop page needs a living widget to open on, and this one may have closed while the size
    // was read.
    if (!context)
        co_return std::nullopt;
    auto cropping = ops.crop(context, picked->bytes, kind.shape);
    const std::optional<PictureCrop> crop = co_await std::move(cropping);
    if (!crop)
        co_return std::nullopt;
    auto encoding = encode(picked->bytes, *crop, kind.limit);
    std::optional<QString> text = co_await std::move(encoding);
    if (!text) {
        say(context, brisomar::words::t(QStringLiteral("That picture couldn't be made ready. Try another one.")));
        co_return std::nullopt;
    }
    // A fallback at a third of the limit, 24000 / 3 = 8000 for a picture, which send tries when
    // the circle refuses the first. If it can't be made, the field is left empty and send skips
    // that second try.
    auto smalling = encode(picked->bytes, *crop, kind.limit / 3);
    std::optional<QString> smaller = co_await std::move(smalling);
    std::optional<CutPicture> cut;
    // A failed cut doesn't end the pick: the small text can still be published, and sendCut
    // reports the missing cut later.
    try {
        auto cutting = picture_make::cutPictureOf(picked->bytes, *crop, kind.largestSide, kind.shape);
        cut = co_await std::move(cutting);
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("picture not cut: %1").arg(QString::fromUtf8(e.what())));
    }
    co_return CirclePick{*text, smaller.value_or(QString()), std::move(cut)};
}

// Uploads the cut picture from a temporary folder that is gone afterwards.
QCoro::Task<std::optional<stelvane::Json>> sendCut(PictureOps ops, Circle circle, CirclePick pick, QString base,
                                                   std::shared_ptr<QString> why) {
    // From here on nullopt always comes with a reason in why, which send puts in its message.
    if (!pick.cut) {
        *why = brisomar::words::t(QStringLiteral("it couldn't be cut out of the picture"));
        co_return std::nullopt;
    }
    // The upload reads the file by its path, so the folder has to stay until the wait below is
    // over.
    auto dir = std::make_shared<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("circle-picture-XXXXXX")));
    std::optional<stelvane::Json> record;
    try {
        if (!dir->isValid())
            throw stelvane::UserError(dir->errorString());
        const QString name = base + QLatin1Char('.') + pick.cut->ext;
        const QString path = dir->filePath(name);
        QFile f(path);
        // A full disk can show up as a short write or only at the flush, so both are checked
        // before the file is offered for upload.
        if (!f.open(QIODevice::WriteOnly) || f.write(pick.cut->bytes) != pick.cut->bytes.size() || !f.flush())
            throw stelvane::UserError(f.errorString());
        f.close();
        // Shared with the upload, so a note it leaves in waitNote can be read here after the time
        // has run out.
        auto out = std::make_shared<OutgoingFile>();
        out->path = path;
        out->name = name;
        out->size = QFileInfo(path).size();
        out->mime = FileKind::mimeOf(name);
        // Gives nullopt when the upload isn't done within kUploadMs, while an upload that fails
        // throws.
        auto uploading = stelvane::within<SpaceFile>(kUploadMs, ops.upload(circle, out));
        std::optional<SpaceFile> stored = co_await std::move(uploading);
        // The store is told to drop the file before its folder is removed. A note left on the file
        // explains the delay better than the general sentence, so it goes first.
        if (!stored) {
            if (ops.drop)
                ops.drop(*out);
            const QString note = out->waitNote.value_or(QString());
            throw stelvane::UserError(note.isEmpty()
                                          ? brisomar::words::t(QStringLiteral("the relay didn't answer in time"))
                                          : note);
        }
        record = stored->withoutThumb().toJson();
    } catch (...) {
        *why = whyOf(std::current_exception());
        stelvane::devLog(u"circles", QStringLiteral("picture not uploaded: %1").arg(*why));
    }
    // Reached after success and failure alike, since the catch above takes everything.
    dir->remove();
    co_return record;
}

// The wording for one kind of picture. The base is also the uploaded file's name without its
// ending, and the word used in the log.
struct SendWords {
    QString base;
    QString refused;
    QString partial;
    QString done;
};

// Answers whether the edit was accepted, not whether the upload worked: a picture whose full-size
// copy failed still counts as set. With quiet nothing is shown and the caller has only the bool.
QCoro::Task<bool> send(QPointer<QWidget> context, PictureOps ops, Circle circle, CirclePick pick, bool quiet,
                       bool banner) {
    const SendWords w = banner ? SendWords{QStringLiteral("banner"), QStringLiteral("The banner couldn't be set: {why}."),
                                           QStringLiteral("The banner is set, but its full-size copy didn't go up: "
                                                          "{why}. Choose it again to try once more."),
                                           QStringLiteral("Banner set")}
                               : SendWords{QStringLiteral("picture"), QStringLiteral("The picture couldn't be set: {why}."),
                                           QStringLiteral("The picture is set, but its full-size copy didn't go up: "
                                                          "{why}. Choose it again to try once more."),
                                           QStringLiteral("Picture set")};
    auto why = std::make_shared<QString>();
    // The upload comes first because its record travels in the same edit as the text.
    auto uploading = sendCut(ops, circle, pick, w.base, why);
    const std::optional<stelvane::Json> record = co_await std::move(uploading);
    // Builds the edit anew for each try, so the smaller text goes out with the same file record.
    auto editOf = [&](const QString &text) {
        Circles::Edit e;
        if (banner) {
            e.banner = text;
            e.bannerFile = record;
        } else {
            e.picture = text;
            e.pictureFile = record;
        }
        return e;
    };
    bool set = false;
    try {
        auto editing = ops.edit(circle, editOf(pick.picture));
        set = co_await std::move(editing);
        // Only a refusal leads to the smaller text. An exception skips it and goes to the catch,
        // which counts as not set.
        if (!set && !pick.smaller.isEmpty()) {
            auto again = ops.edit(circle, editOf(pick.smaller));
            set = co_await std::move(again);
        }
    } catch (const std::exception &e) {
        stelvane::devLog(u"circles", QStringLiteral("%1 not published: %2").arg(w.base, QString::fromUtf8(e.what())));
        set = false;
    }
    if (quiet || !context)
        co_return set;
    // Three outcomes: refused, set without the full-size copy, and fully set. Only the last is
    // shown in the neutral tone.
    if (!set)
        say(context, brisomar::words::t(w.refused, {{QStringLiteral("why"), whyNot(ops, circle)}}));
    else if (!record)
        say(context, brisomar::words::t(w.partial, {{QStringLiteral("why"), *why}}));
    else
        say(context, brisomar::words::t(w.done), false);
    co_return set;
}

// The path for pictures that belong to no circle: make turns the cropped bytes into the result,
// which is returned and not published. Cancelling gives nullopt without a message.
template <typename T, typename Make>
QCoro::Task<std::optional<T>> pickOwn(QPointer<QWidget> context, PictureOps ops, double shape, Make make) {
    try {
        // Reading failures are thrown here and not shown, so the catches below word them like
        // every other failure and the user sees one message.
        auto reading = readPicked(context, ops, false);
        std::optional<Picked> picked = co_await std::move(reading);
        if (!picked || !context)
            co_return std::nullopt;
        // The crop page gives up quietly on what it can't decode: said here.
        auto sizing = picture_make::pictureSizeOf(picked->bytes);
        const std::optional<QSizeF> size = co_await std::move(sizing);
        // Tested again after the wait, since the crop page opens on this widget.
        if (!context)
            co_return std::nullopt;
        if (!size || size->isEmpty()) {
            say(context, brisomar::words::t(QStringLiteral("Couldn't use that picture.")));
            co_return std::nullopt;
        }
        auto cropping = ops.crop(context, picked->bytes, shape);
        const std::optional<PictureCrop> crop = co_await std::move(cropping);
        if (!crop)
            co_return std::nullopt;
        auto making = make(picked->bytes, *crop);
        std::optional<T> out = co_await std::move(making);
        if (!out)
            say(context, brisomar::words::t(QStringLiteral("Couldn't use that picture.")));
        co_return out;
    } catch (const std::exception &e) {
        say(context, brisomar::words::t(QStringLiteral("Couldn't use that picture: ")) + QString::fromUtf8(e.what()));
    } catch (...) {
        say(context, brisomar::words::t(QStringLiteral("Couldn't use that picture: ")) + whyOf(std::current_exception()));
    }
    co_return std::nullopt;
}

} // namespace

// Static, so the reference pick holds stays valid through its waits. The shape 1.0 is a square
// crop.
const PickKind &pictureKind() {
    static const PickKind k{24000, 8000, 2048, 1.0, {256, 224, 192, 160, 128, 96, 72, 56, 40}, true,
                            QStringLiteral("picture")};
    return k;
}

// Same layout as pictureKind, with the shape 3.0 that pickBannerPicture also uses, and not round.
const PickKind &bannerKind() {
    static const PickKind k{26000, 8666, 3840, 3.0, {480, 420, 360, 300, 240, 192, 150, 120}, false,
                            QStringLiteral("banner")};
    return k;
}

// Binds the callbacks to the running services through QPointer, so each one has an answer for a
// service that has gone. The coroutine lambdas keep their captures in the lambda object and not in
// the coroutine's own frame; each reads its capture before the first co_await, and new code should
// do the same unless the ops are sure to outlive the task.
PictureOps PictureOps::of(QPointer<Sms> phone, QPointer<FilesStore> files, QPointer<Circles> circles) {
    PictureOps o;
    o.pickImages = [phone]() -> QCoro::Task<QStringList> {
        if (!phone)
            throw stelvane::UserError(QStringLiteral("the phone link is gone"));
        auto t = phone->pickImages();
        QStringList out = co_await std::move(t);
        co_return out;
    };
    // Without the phone link the uri comes back unchanged. readPicked then opens the picked path
    // itself and, seeing no separate copy, deletes nothing.
    o.cacheCopy = [phone](QString uri) -> QCoro::Task<QString> {
        if (!phone)
            co_return uri;
        auto t = phone->cacheCopy(uri);
        QString out = co_await std::move(t);
        co_return out;
    };
    o.crop = [](QWidget *context, QByteArray bytes, double shape) {
        return picture_crop::showPictureCrop(context, std::move(bytes), shape);
    };
    // Pictures and banners both go up through the circle's banner channel. The exception for a
    // missing store is caught in sendCut, so the small text is still published.
    o.upload = [files](Circle circle, std::shared_ptr<OutgoingFile> file) -> QCoro::Task<SpaceFile> {
        if (!files)
            throw stelvane::UserError(QStringLiteral("there is no files store"));
        auto t = files->uploadForChat(circle.bannerChannel(), file, circle.manifest.name, [] {}, 0);
        SpaceFile out = co_await std::move(t);
        co_return out;
    };
    o.drop = [files](const OutgoingFile &file) {
        if (files)
            files->drop(file);
    };
    // A missing service answers like a refusal, so send needs no case of its own for it.
    o.edit = [circles](Circle circle, Circles::Edit edit) -> QCoro::Task<bool> {
        if (!circles)
            co_return false;
        auto t = circles->edit(std::move(circle), std::move(edit));
        const bool out = co_await std::move(t);
        co_return out;
    };
    o.mayChange = [circles](const Circle &circle) { return circles && circles->can(circle, CirclePerm::circle); };
    return o;
}

// Has the signature pick expects of its encoder. The limit comes from the caller, not from the
// kind, because pick asks twice with different limits.
QCoro::Task<std::optional<QString>> circlePictureOf(QByteArray bytes, PictureCrop crop, int limit) {
    const PickKind &k = pictureKind();
    return picture_make::pictureStandIn(std::move(bytes), crop, limit, k.widths, k.shape, k.round);
}

QCoro::Task<std::optional<QString>> circleBannerOf(QByteArray bytes, PictureCrop crop, int limit) {
    const PickKind &k = bannerKind();
    return picture_make::pictureStandIn(std::move(bytes), crop, limit, k.widths, k.shape, k.round);
}

// The raw pointer becomes a QPointer in this call, before anything waits, so the widget may close
// at any time afterwards.
QCoro::Task<std::optional<CirclePick>> pickCirclePicture(QWidget *context, PictureOps ops) {
    return pick(context, std::move(ops), pictureKind(), circlePictureOf);
}

QCoro::Task<std::optional<CirclePick>> pickCircleBanner(QWidget *context, PictureOps ops) {
    return pick(context, std::move(ops), bannerKind(), circleBannerOf);
}

QCoro::Task<bool> sendCirclePicture(QWidget *context, PictureOps ops, Circle circle, CirclePick pick, bool quiet) {
    return send(context, std::move(ops), std::move(circle), std::move(pick), quiet, false);
}

QCoro::Task<bool> sendCircleBanner(QWidget *context, PictureOps ops, Circle circle, CirclePick pick, bool quiet) {
    return send(context, std::move(ops), std::move(circle), std::move(pick), quiet, true);
}

// Picks, then sends, with messages on. False covers a cancelled pick, a closed widget and a
// refused edit alike.
QCoro::Task<bool> chooseCirclePicture(QWidget *context, PictureOps ops, Circle circle) {
    // The raw pointer can't be tested after a wait, so it is guarded before the first one.
    QPointer<QWidget> at(context);
    // The ops are copied here because send needs them again below.
    auto picking = pickCirclePicture(context, ops);
    std::optional<CirclePick> p = co_await std::move(picking);
    // If the widget closed while the user was picking, the finished pick is discarded and nothing
    // is uploaded.
    if (!p || !at)
        co_return false;
    say(at, brisomar::words::t(QStringLiteral("Uploading the picture…")), false);
    auto sending = send(at, std::move(ops), std::move(circle), std::move(*p), false, false);
    const bool out = co_await std::move(sending);
    co_return out;
}

QCoro::Task<bool> chooseCircleBanner(QWidget *context, PictureOps ops, Circle circle) {
    QPointer<QWidget> at(context);
    auto picking = pickCircleBanner(context, ops);
    std::optional<CirclePick> p = co_await std::move(picking);
    if (!p || !at)
        co_return false;
    say(at, brisomar::words::t(QStringLiteral("Uploading the banner…")), false);
    auto sending = send(at, std::move(ops), std::move(circle), std::move(*p), false, true);
    const bool out = co_await std::move(sending);
    co_return out;
}

// Makes a banner text from a picked picture without touching a circle; the caller decides what to
// do with it.
QCoro::Task<std::optional<QString>> pickBannerPicture(QWidget *context, PictureOps ops) {
    return pickOwn<QString>(context, std::move(ops), 3.0, [](QByteArray bytes, PictureCrop crop) {
        return picture_make::bannerPictureOf(std::move(bytes), crop);
    });
}

QCoro::Task<std::optional<ProfilePicture>> pickProfilePicture(QWidget *context, PictureOps ops) {
    return pickOwn<ProfilePicture>(context, std::move(ops), 1.0, [](QByteArray bytes, PictureCrop crop) {
        return picture_make::profilePictureOf(std::move(bytes), crop);
    });
}

// Fits an error text into a longer sentence. One leading type word is cut, and so are trailing
// dots and spaces, since the messages add their own full stop: "FilesError: disk full." becomes
// "disk full". A text with nothing left, such as "...", becomes "no reason given".
QString whyOfText(QString text) {
    static const QRegularExpression lead(QStringLiteral("^(Exception|Bad state|StateError|FilesError): "));
    static const QRegularExpression trail(QStringLiteral("[.\\s]+$"));
    text.remove(lead);
    text.remove(trail);
    return text.isEmpty() ? brisomar::words::t(QStringLiteral("no reason given")) : text;
}

// Rethrows the stored exception to find its type. The order of the catches matters:
// filesystem_error is a std::exception and would be taken by that branch if it came first. A null
// pointer and a thrown value of an unknown type both give "no reason given".
QString whyOf(std::exception_ptr error) {
    try {
        if (error)
            std::rethrow_exception(error);
    } catch (const std::filesystem::filesystem_error &e) {
        // The system's own message is preferred, because what() usually adds the call and the
        // paths to it.
        const QString os = QString::fromStdString(e.code().message());
        return whyOfText(os.isEmpty() ? QString::fromUtf8(e.what()) : os);
    } catch (const stelvane::UserError &e) {
        return whyOfText(e.sentence());
    } catch (const std::exception &e) {
        return whyOfText(QString::fromUtf8(e.what()));
    } catch (...) {
        return whyOfText(QString());
    }
    return whyOfText(QString());
}

// Cuts at the last slash of either kind, so "a/b\c.png" gives "c.png". Without a slash the
// position is -1 and the whole text is returned; a path ending in a slash gives an empty name.
QString nameOf(const QString &path) {
    const int at = std::max(path.lastIndexOf(QLatin1Char('/')), path.lastIndexOf(QLatin1Char('\\')));
    return path.mid(at + 1);
}

} // namespace quorvel::circle_picture
