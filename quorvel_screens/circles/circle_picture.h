#pragma once

// A circle's picture and banner: picked, cropped, made into the small inline
// text the manifest carries and the full-size copy uploaded to the circle's
// files channel, then published; every outcome ends in a toast.

#include "quorvel_messaging/circles/circles.h"
#include "quorvel_messaging/files/outgoing_file.h"
#include "quorvel_messaging/me/pictures.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class QWidget;

namespace quorvel {

class FilesStore;
class Sms;

struct CirclePick {
    QString picture; // base64, within the kind's limit
    QString smaller; // within a third of it, for a manifest short of room
    std::optional<CutPicture> cut;
};

namespace circle_picture {

// The fixed values of a circle picture and of a circle banner.
struct PickKind {
    int limit;
    int smallerLimit;
    int largestSide;
    double shape; // width to height
    std::vector<int> widths;
    bool round;
    QString base; // the uploaded file's name before its extension
};
const PickKind &pictureKind();
const PickKind &bannerKind();

// What the flow stands on; of() gives the phone link, the files store and
// the circles service; tests hand in their own.
struct PictureOps {
    std::function<QCoro::Task<QStringList>()> pickImages;
    std::function<QCoro::Task<QString>(QString uri)> cacheCopy;
    // The crop dialog; none when cancelled.
    std::function<QCoro::Task<std::optional<PictureCrop>>(QWidget *context, QByteArray bytes, double shape)> crop;
    // Uploads into the circle's files channel; throws on failure, keeping
    // the file's wait note current.
    std::function<QCoro::Task<SpaceFile>(Circle circle, std::shared_ptr<OutgoingFile> file)> upload;
    std::function<void(const OutgoingFile &file)> drop;
    std::function<QCoro::Task<bool>(Circle circle, Circles::Edit edit)> edit;
    std::function<bool(const Circle &circle)> mayChange; // holds the circle permission
    static PictureOps of(QPointer<Sms> phone, QPointer<FilesStore> files, QPointer<Circles> circles);
};

// How long an upload may take.
inline constexpr qint64 kUploadMs = 120'000;

QCoro::Task<std::optional<QString>> circlePictureOf(QByteArray bytes, PictureCrop crop, int limit);
QCoro::Task<std::optional<QString>> circleBannerOf(QByteArray bytes, PictureCrop crop, int limit);

QCoro::Task<std::optional<CirclePick>> pickCirclePicture(QWidget *context, PictureOps ops);
QCoro::Task<std::optional<CirclePick>> pickCircleBanner(QWidget *context, PictureOps ops);
QCoro::Task<bool> chooseCirclePicture(QWidget *context, PictureOps ops, Circle circle);
QCoro::Task<bool> chooseCircleBanner(QWidget *context, PictureOps ops, Circle circle);
// Uploads the full-size copy and publishes; says what happened unless quiet
// (and only while context is still there).
QCoro::Task<bool> sendCirclePicture(QWidget *context, PictureOps ops, Circle circle, CirclePick pick,
                                    bool quiet = false);
QCoro::Task<bool> sendCircleBanner(QWidget *context, PictureOps ops, Circle circle, CirclePick pick,
                                   bool quiet = false);

// The user's own profile banner (base64) and picture.
QCoro::Task<std::optional<QString>> pickBannerPicture(QWidget *context, PictureOps ops);
QCoro::Task<std::optional<ProfilePicture>> pickProfilePicture(QWidget *context, PictureOps ops);

// The reason of an error as a toast fills it in.
QString whyOf(std::exception_ptr error);
QString whyOfText(QString text);
// The part of a path after its last slash or backslash.
QString nameOf(const QString &path);

} // namespace circle_picture
} // namespace quorvel
