#pragma once

// The call's band while its people watch a files space's video together:
// who watches what, "Watch" to open it here, "Stop" to end it for everyone.
// Takes no room while nothing is watched.

#include "quorvel_messaging/files/file_platform.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "stelvane_view/element.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QFont;
class QLabel;
class QHBoxLayout;

namespace quorvel {

class FilesStore;
class WatchTogether;

struct WatchingLineServices {
    QPointer<WatchTogether> watch;
    // A call member's shown name by call id.
    std::function<QString(QString)> nameOf = {};
    // The files space of a seed; none when the user is not in it.
    std::function<std::optional<VoiceChannel>(QString seed)> spaceOf = {};
    // Opens the video page for what the call watches.
    std::function<void(QWidget *context)> watchNow = {};
};

namespace watching_line {
// "You are watching film.mp4 together" (who is none: the user), "Noor is
// watching film.mp4 from a Files space you aren't in".
QString words(const std::optional<QString> &who, const QString &fileName, bool spaceFound);
// The text on at most two lines of width, the second cut with an ellipsis.
QString twoLines(const QString &text, const QFont &font, int width);
// Opens the video page over the watched file's stream, linked to the call's
// watching; nothing without a watched file or its files space.
void watchNow(QWidget *context, QPointer<WatchTogether> watch, QPointer<FilesStore> store,
              const std::function<std::optional<VoiceChannel>(QString seed)> &spaceOf, FilePlatformHost platform);
// The band as the element the watch-together plug-in puts over a call; its
// services are asked for when it is made.
stelvane::view::Element band(std::function<WatchingLineServices()> services);
} // namespace watching_line

class WatchingLine : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb band = 0x5B3FD6;
    explicit WatchingLine(WatchingLineServices services, QWidget *parent = nullptr);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *e) override;
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void rebuild();
    void fit();
    QString _full;

    WatchingLineServices _s;
    QWidget *_box = nullptr;
    QLabel *_text = nullptr;
    QHBoxLayout *_row = nullptr;
    QList<QWidget *> _buttons;
    bool _building = false;
};

} // namespace quorvel
