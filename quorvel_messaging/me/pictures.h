/*
 * Declares the cutting of picked pictures to small sizes and a keyed store of pictures received
 * from others. The functions in picture_make are asynchronous and hand back an empty optional in
 * place of a result, while ProfilePictures is plain synchronous state that announces its changes
 * by a signal.
 */
#pragma once

// Pictures as text: small JPEG (or PNG) pictures in base64 within fixed
// budgets, cut from what the user picked, and the store of other people's
// pictures heard on the network.

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QRectF>
#include <QSizeF>
#include <QString>

#include <QCoro/QCoroTask>

#include <optional>
#include <vector>

class QImage;

namespace quorvel {

// The four edges default to the unit square, 0 to 1 each way, so a default-built crop has the full
// span on both axes.
struct PictureCrop {
    double left = 0, top = 0, right = 1, bottom = 1;
};

struct ProfilePicture {
    QString sharp;
    QString small;
    QString full;
};

struct CutPicture {
    QByteArray bytes;
    QString ext; // "jpg" or "png"
};

namespace picture_make {

// Bytes and crop go in by value because a coroutine can outlive the call that started it; a
// reference parameter could dangle after the first suspension.
QCoro::Task<std::optional<CutPicture>> cutPictureOf(QByteArray bytes, PictureCrop crop, int maxEdge, double aspect);
QCoro::Task<std::optional<QString>> pictureStandIn(QByteArray bytes, PictureCrop crop, int cap,
                                                   std::vector<int> ladder, double aspect, bool round = false);
QCoro::Task<std::optional<QString>> bannerPictureOf(QByteArray bytes, PictureCrop crop);
QCoro::Task<std::optional<ProfilePicture>> profilePictureOf(QByteArray bytes,
                                                            std::optional<PictureCrop> crop = std::nullopt);
QCoro::Task<std::optional<QSizeF>> pictureSizeOf(QByteArray bytes);

QRectF kept(const PictureCrop &crop, double width, double height, double aspect);
bool seeThrough(const QByteArray &rgba, int width = 0, int height = 0, bool round = false);

} // namespace picture_make

class ProfilePictures : public QObject {
    Q_OBJECT
public:
    static constexpr int kMostPicture = 48000;

    using QObject::QObject;

    std::optional<QString> of(const QString &id, const QString &hash = {}) const;
    void keep(const QString &id, const QString &picture, const QString &markOf = {});
    static QString hashOf(const QString &text);
    static bool goodBanner(const QString &text);

Q_SIGNALS:
    // Carries no id, so a listener has to look up again with of() whatever it shows.
    void changed();

private:
    struct Entry {
        QString hash;
        QString picture;
    };
    QHash<QString, Entry> _pictures;
};

} // namespace quorvel
