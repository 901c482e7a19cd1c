#pragma once

// The voice place: the user's spaces outside circles, or the running call,
// or the page of the space in view. Rebuilt from the spaces service each
// time it notifies.

#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/space_kit/space_faces.h"

#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quorvel {

class Voice;
class VoiceSession;

// What the voice page needs from the rest of the client. Pages of screens
// built elsewhere may be missing: their stand-ins say which.
struct VoiceScreenServices {
    QPointer<Voice> voice;
    // The page of one space, and an open floor's call area.
    std::function<QWidget *(const VoiceChannel &space)> spacePage;
    std::function<QWidget *(const VoiceChannel &space)> openFloor;
    // The call inside a space page on narrow windows; none where it has none.
    std::function<QWidget *(QWidget *context, VoiceSession *session)> inlineCall;
    // The options menu of a space.
    std::function<void(QWidget *context, const VoiceChannel &space)> spaceMenu;
    // The new space screen.
    std::function<QWidget *()> newSpace;
    // The call page of a group or friend call, given the session.
    std::function<QWidget *(VoiceSession *session)> callPage;
    // Whether the window shows its wide side-by-side layout; none: narrow.
    std::function<bool(const QWidget *context)> wide;
    // Where the call's faces find the people's pictures.
    hangout_screen::PictureSources pictures;
};

// One row of the "Spaces" list: what it says.
struct ChannelRowWords {
    QString title;
    QString subtitle;
    QString value;
    bool options = false; // an options button (not for group spaces)

    static ChannelRowWords of(const Voice &voice, const VoiceChannel &space);
};

class VoiceScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "voice";

    explicit VoiceScreen(VoiceScreenServices services, QWidget *parent = nullptr);
    ~VoiceScreen() override;

    // The key of the face shown: "spaces", "call-" + room, "hangout-" +
    // room, "stage-" + room or "inline-call-" + room.
    const QString &faceKey() const { return _faceKey; }
    QWidget *face() const { return _face; }
    // A row's press: a group space joins its call, any other opens its page.
    void pressRow(const VoiceChannel &space);

protected:
    // Crossing the shell's wide threshold changes the face of a running call.
    void resizeEvent(QResizeEvent *event) override;

private:
    void rebuildSoon();
    void rebuild();
    QWidget *spacesList();
    QWidget *channelRow(const VoiceChannel &space);
    QWidget *spacePageFor(const VoiceChannel &space, bool pushed);
    bool wide() const;

    VoiceScreenServices _s;
    QVBoxLayout *_column = nullptr;
    QPointer<QWidget> _face;
    QString _faceKey;
    bool _rebuildPosted = false;
    bool _wideShown = false;
};

} // namespace quorvel
