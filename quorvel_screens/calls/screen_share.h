#pragma once

// Starting and stopping a screen share: the sheet that lists the screens
// and windows with their pictures, the sound choice, and the outcome told
// in a toast.

#include "brisomar/src/components/switch.h"
#include "stelvane_icons/src/lucide_icon.h"
#include "stelvane_voice/rtc/screen_sources.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <optional>

class QLabel;
class QTimer;
class QVBoxLayout;


namespace quorvel {

class VoiceSession;

// A truth value that tells of its changes: the sheet's sound switch.
class ShareSound : public QObject {
    Q_OBJECT
public:
    explicit ShareSound(bool on, QObject *parent = nullptr) : QObject(parent), _on(on) {}
    bool on() const { return _on; }
    void set(bool on)
    {
        if (on == _on)
            return;
        _on = on;
        Q_EMIT changed(on);
    }

Q_SIGNALS:
    void changed(bool on);

private:
    bool _on;
};

// Whether the media can send a screen's sound, once it has said.
class SoundReadiness : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    const std::optional<bool> &value() const { return _value; }
    void settle(bool ready)
    {
        _value = ready;
        Q_EMIT settled(ready);
    }
    QCoro::Task<bool> wait();

Q_SIGNALS:
    void settled(bool ready);

private:
    std::optional<bool> _value;
};

struct ScreenListing {
    std::function<QCoro::Task<stelvane::voice::ScreenSources>()> list;
    // The sources the media holds now, and the counter that tells of changes.
    std::function<stelvane::voice::ScreenSources()> held;
    QPointer<stelvane::voice::ScreenList> changes;
};

// One source: its picture (the kind's icon without one) and its name.
class SourceTile : public QWidget {
    Q_OBJECT
public:
    SourceTile(stelvane::voice::ScreenSource source, std::function<void(const QString &id)> onPress, QWidget *parent = nullptr);
    const stelvane::voice::ScreenSource &source() const { return _source; }
    bool hasPicture() const { return !_picture.isNull(); }
    // The icon drawn when there is no picture to show.
    const stelvane::icons::LucideIcon &standIn() const;
    QWidget *pressable() const { return _press; }
    void setSource(stelvane::voice::ScreenSource source);
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    stelvane::voice::ScreenSource _source;
    QImage _picture;
    QWidget *_press;
};

// Screens, then windows, each under its heading in two columns.
class ScreenPicker : public QWidget {
    Q_OBJECT
public:
    ScreenPicker(stelvane::voice::ScreenSources sources, std::function<void(const QString &id)> onPick, QWidget *parent = nullptr);
    QList<SourceTile *> tiles() const { return _tiles; }
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    QSize sizeHint() const override;

protected:
    bool event(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    int place(int width, bool move) const;
    QList<SourceTile *> _tiles;
    QList<QLabel *> _headings;
    std::vector<std::pair<QLabel *, QList<SourceTile *>>> _groups;
};

// The sheet's header: looking, nothing found with "Try again", or the
// sources with the sound row once sound can be sent.
class ScreenChoices : public QWidget {
    Q_OBJECT
public:
    static constexpr int kSettledEveryMs = 2000;
    static constexpr int kUnsettledEveryMs = 500;
    static constexpr int kLooksToSettle = 4;

    ScreenChoices(ScreenListing listing, QPointer<ShareSound> sound, QPointer<SoundReadiness> ready,
                  std::function<void(const QString &id)> onPick, QWidget *parent = nullptr);
    ~ScreenChoices() override;

    const std::optional<stelvane::voice::ScreenSources> &shown() const { return _shown; }
    int looks() const { return _looks; }
    bool soundPossible() const { return _soundPossible; }
    ScreenPicker *picker() const { return _picker; }
    brisomar::BrisomarSwitch *soundSwitch() const { return _switch; }
    QSize sizeHint() const override;
    int heightForWidth(int width) const override;
    bool hasHeightForWidth() const override { return true; }
    void retry();

protected:
    void showEvent(QShowEvent *event) override;

private:
    QCoro::Task<void> look();
    void changed();
    void rebuild();
    void rebuildSound();

    ScreenListing _listing;
    QPointer<ShareSound> _sound;
    QPointer<SoundReadiness> _ready;
    std::function<void(const QString &)> _onPick;
    std::optional<stelvane::voice::ScreenSources> _shown;
    int _looks = 0;
    bool _looking = false;
    bool _soundPossible = false;
    bool _started = false;
    QTimer *_timer;
    QVBoxLayout *_column;
    QWidget *_body = nullptr;
    QWidget *_soundRow = nullptr;
    QPointer<ScreenPicker> _picker;
    QPointer<brisomar::BrisomarSwitch> _switch;
};

// Opens the sheet; the id picked, none when it was closed without one.
QCoro::Task<std::optional<QString>> pickScreen(QWidget *context, ScreenListing listing, QPointer<SoundReadiness> ready,
                                               QPointer<ShareSound> sound);

// Stops the share, or asks for a source and starts one.
QCoro::Task<void> toggleScreenShare(QWidget *context, QPointer<VoiceSession> session);

} // namespace quorvel
