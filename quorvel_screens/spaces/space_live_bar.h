#pragma once

// Who is in a group's voice space right now, as a pill across the top of
// its conversation: a dot, the first faces, "Ann in voice" or "3 in voice",
// and "Join". Nothing while the space is empty, or while the user's own
// call is already in its room.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/space_kit/space_faces.h"

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <functional>

class QAbstractButton;
class QSpacerItem;

namespace quorvel {

class Voice;

namespace hangout_screen {

// What the bar reads of the spaces service.
struct LiveBarSource {
    std::function<QStringList(const VoiceChannel &space)> inChannel;
    std::function<QString(const QString &person)> nameOf;
    // The room of the user's own running call; empty when none.
    std::function<QString()> liveRoom;
    // Calls back, while context lives, whenever the service changes.
    std::function<void(QObject *context, std::function<void()> changed)> listen;
    // Where the faces find their pictures; may be none.
    QPointer<Voice> voice;
    PictureSources pictures;
};
// The source over the spaces service; empty answers once it is gone.
LiveBarSource liveBarSourceOf(Voice &voice, PictureSources pictures = {});

class SpaceLiveBar : public QWidget {
    Q_OBJECT
public:
    SpaceLiveBar(LiveBarSource source, VoiceChannel space, std::function<void(VoiceChannel)> onJoin,
                 QWidget *parent = nullptr);

    // "{name} in voice" for one, "{n} in voice" for more.
    static QString wordsFor(const QStringList &in, const std::function<QString(const QString &)> &nameOf);
    // The words shown now; empty while the bar shows nothing.
    const QString &words() const { return _words; }
    // Where the faces look for pictures.
    const PictureSources &pictures() const { return _source.pictures; }
    QAbstractButton *joinButton() const { return _join; }

    // The gaps in the pill, in logical pixels, start to end.
    QList<int> gaps() const;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void rebuild();
    void fitLabel();
    // Sets the pill's gaps from the look's spacing steps.
    void applySteps();

    LiveBarSource _source;
    VoiceChannel _space;
    std::function<void(VoiceChannel)> _onJoin;
    QString _key;
    QString _words;
    QWidget *_pill = nullptr;
    QAbstractButton *_join = nullptr;
    QPointer<QWidget> _label;
    // The pill's gaps and the spacing step each one takes.
    QList<std::pair<QSpacerItem *, int>> _gaps;
};

// The bar over the spaces service, for a conversation's top.
SpaceLiveBar *liveBarOf(Voice &voice, VoiceChannel space, std::function<void(VoiceChannel)> onJoin);
// The same, its faces finding pictures where the space's pages do.
SpaceLiveBar *liveBarWith(Voice &voice, PictureSources pictures, VoiceChannel space,
                        std::function<void(VoiceChannel)> onJoin);

} // namespace hangout_screen
} // namespace quorvel
