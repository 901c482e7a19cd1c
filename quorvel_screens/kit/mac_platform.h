#pragma once

// What the app asks of the desktop it runs on. On the Mac the desktop host's
// system channel answers; on Linux the app does the same work itself through
// Qt (the clipboard, the picture codecs).

#include <QString>

#include <QCoro/QCoroTask>

#include <functional>
#include <optional>

namespace quorvel::kit {

// The desktop host's system channel: one method by name, answered with a
// text or none; throws when the host fails.
using SystemChannel = std::function<QCoro::Task<std::optional<QString>>(QString method)>;

class MacPlatform {
public:
    // pictureFolder: where a pasted picture is written (owner-only);
    // channel: the Mac host's side, none elsewhere.
    explicit MacPlatform(QString pictureFolder, SystemChannel channel = {});

    // A picture pasted from the clipboard, as the path of a picture file:
    // on the Mac the host's answer to "pasteImage", a ".bmp" (any case)
    // written again as ".png" beside it; on Linux the clipboard's picture
    // saved as a PNG in the picture folder. None when no picture comes, or
    // on any failure.
    QCoro::Task<std::optional<QString>> pasteImage() const;

    // A ".bmp" path decoded and written again as a ".png" of the same name;
    // other paths as they are; none when the bitmap cannot be read or written.
    static std::optional<QString> asPng(const QString &path);
    // The clipboard's picture written owner-only as a PNG in folder; none
    // when the clipboard holds no picture.
    static std::optional<QString> clipboardPicture(const QString &folder);

private:
    QString _folder;
    SystemChannel _channel;
};

} // namespace quorvel::kit
