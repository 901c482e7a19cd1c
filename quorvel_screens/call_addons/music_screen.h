#pragma once

// The shared call music's views: a song's cover, the call's music line and
// the music panel with what plays, the queue and this device's hearing.

#include "quorvel_messaging/call_addons/spotify_music.h"
#include "stelvane_base/once_later.h"

#include <QCoro/QCoroTask>

#include <QImage>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;
class QLabel;

namespace brisomar {
class BrisomarInput;
}
namespace stelvane {
class Timer;
}

namespace quorvel {

// Turns a cover's address into its picture; none when it fails.
using CoverImages = std::function<QCoro::Task<std::optional<QImage>>(QString url)>;

struct MusicScreenServices {
    QPointer<SpotifyMusic> music;
    // None: fetched from their address.
    CoverImages covers;
};
MusicScreenServices withCovers(MusicScreenServices services);

// A position or length as minutes and two-digit seconds: 3:07, 61:05.
QString songClock(MusicMs at);

// A song's cover as a rounded square, or the placeholder without one.
class SongCover : public QWidget {
    Q_OBJECT
public:
    SongCover(std::optional<QString> url, int size, double corner, CoverImages images, QWidget *parent = nullptr);
    bool showsPicture() const { return !_picture.isNull(); }
    const QImage &picture() const { return _picture; }
    // While its own picture is on its way, the one shown before stays.
    void showMeanwhile(const QImage &previous);
    void setCorner(double corner);
    double corner() const { return _corner; }
    QSize sizeHint() const override { return {_size, _size}; }

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    QCoro::Task<void> load(QString url, CoverImages images);
    int _size;
    double _corner;
    QImage _picture;
    bool _loading = false;
};

// The music's line among the call's lines; hidden while nobody plays.
class MusicLine : public QWidget {
    Q_OBJECT
public:
    explicit MusicLine(MusicScreenServices services, QWidget *parent = nullptr);
    QString spoken() const { return _spoken; }
    bool shown() const { return _shown; }

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    MusicScreenServices _s;
    QWidget *_content = nullptr;
    QPointer<SongCover> _cover;
    QString _spoken;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
    bool _themed = false;
    bool _shown = false;
};

// The page of the shared call music.
class SpotifyScreen : public QWidget {
    Q_OBJECT
public:
    explicit SpotifyScreen(MusicScreenServices services, QWidget *parent = nullptr);
    bool adding() const { return _adding; }
    const std::optional<QString> &addProblem() const { return _addProblem; }

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    void later();
    void tick();
    QWidget *content();
    QWidget *quietView();
    QWidget *playingView();
    QWidget *nowCard();
    QWidget *songRow(const QueuedSong &entry, int place, int waiting);
    QWidget *deviceSection();
    QList<QWidget *> listenerRows();
    QList<QWidget *> djRows();
    QCoro::Task<void> addLink();

    MusicScreenServices _s;
    QVBoxLayout *_holder = nullptr;
    QWidget *_content = nullptr;
    QPointer<brisomar::BrisomarInput> _field;
    QPointer<SongCover> _nowCover;
    QString _link;
    bool _adding = false;
    std::optional<QString> _addProblem;
    QPointer<stelvane::Timer> _second;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
    bool _themed = false;
};

} // namespace quorvel
