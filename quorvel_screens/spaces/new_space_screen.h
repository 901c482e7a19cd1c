#pragma once

// Making an own space: its name, its kind, the friends it is shared with,
// then the call or the space's page.

#include "quorvel_messaging/friends/voice_channel.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>

class QVBoxLayout;

namespace quorvel {

class Buddies;
class Voice;

struct NewSpaceServices {
    QPointer<Voice> voice;
    QPointer<Buddies> buddies;
    // Inside the app shell: moves it to the voice place; false without one.
    std::function<bool(QWidget *context)> goVoice;
    // Without a shell: the page that takes this screen's place.
    std::function<QWidget *()> voicePage;
    std::function<QWidget *(const VoiceChannel &space)> spacePage;
};

class NewChannelScreen : public QWidget {
    Q_OBJECT
public:
    static constexpr const char *usage = "new/space";

    explicit NewChannelScreen(NewSpaceServices services, QWidget *parent = nullptr);

    void setName(const QString &name) { _name = name; }
    void setKind(SpaceKind kind);
    void choose(const QString &friendId, bool on);
    // Makes, shares, reports and leads on.
    QCoro::Task<void> make();

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    void leadOn(QWidget *next);
    void applySteps(); // the list's insets and the room between blocks

    NewSpaceServices _s;
    QString _name;
    SpaceKind _kind = SpaceKind::Voice;
    QSet<QString> _chosen;
    QVBoxLayout *_list = nullptr;
    QWidget *_body = nullptr;
};

} // namespace quorvel
