#pragma once

// The voice changer's settings rows, its key and voices pages, and the
// banner a running call shows while the live changer is on.

#include "quorvel_messaging/call_addons/voice_changer.h"
#include "stelvane_base/once_later.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
}
namespace quorvel::kit {
class SettingRow;
}

namespace quorvel {

class LiveChanger;

enum class VoiceChangerRowKind { live, callWay, effect, key, voice, on, clean, forget };

// One settings row, made again on every change of the voice changer.
class VoiceChangerRow : public QWidget {
    Q_OBJECT
public:
    VoiceChangerRow(VoiceChangerRowKind kind, QPointer<VoiceChanger> changer, QWidget *parent = nullptr);
    VoiceChangerRowKind kind() const { return _kind; }
    // The row as shown now.
    kit::SettingRow *row() const { return _row; }

protected:
    bool event(QEvent *e) override;

private:
    void build();
    kit::SettingRow *make(VoiceChanger &vc);

    VoiceChangerRowKind _kind;
    QPointer<VoiceChanger> _changer;
    QVBoxLayout *_holder = nullptr;
    kit::SettingRow *_row = nullptr;
};

// The eight rows in their order.
QList<QWidget *> voiceChangerRows(QPointer<VoiceChanger> changer);

// The ElevenLabs address the key's texts point at.
QString elevenLabsSite();

class VoiceChangerKeyScreen : public QWidget {
    Q_OBJECT
public:
    explicit VoiceChangerKeyScreen(QPointer<VoiceChanger> changer, QWidget *parent = nullptr);
    bool busy() const { return _busy; }
    const std::optional<QString> &problem() const { return _problem; }
    QCoro::Task<void> _save();

protected:
    bool event(QEvent *e) override;

private:
    void build();
    void refresh();

    QPointer<VoiceChanger> _changer;
    bool _busy = false;
    std::optional<QString> _problem;
    brisomar::BrisomarInput *_field = nullptr;
    QWidget *_saveBox = nullptr;
    kit::SettingRow *_saveRow = nullptr;
    // What the save row shows, so that a key typed in makes it again only when that changes.
    QString _saveShown;
    QWidget *_problemLine = nullptr;
};

class VoiceChangerVoicesScreen : public QWidget {
    Q_OBJECT
public:
    // playSample plays a sample's web address once; empty plays nothing.
    VoiceChangerVoicesScreen(QPointer<VoiceChanger> changer, std::function<void(QString)> playSample = {},
                             QWidget *parent = nullptr);
    QCoro::Task<void> refresh();

protected:
    bool event(QEvent *e) override;

private:
    void rebuild();
    QWidget *content();

    QPointer<VoiceChanger> _changer;
    std::function<void(QString)> _play;
    QVBoxLayout *_holder = nullptr;
    QWidget *_content = nullptr;
    stelvane::OnceLater _rebuildLater{this, [this] { rebuild(); }};
};

// The call banner; shows nothing while the live changer is off.
class LiveChangerLine : public QWidget {
    Q_OBJECT
public:
    LiveChangerLine(QPointer<LiveChanger> live, QPointer<VoiceChanger> changer, QWidget *parent = nullptr);

    // What the strip says; empty while the live changer is off.
    QString text() const;
    bool warning() const;
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

    static QColor indigo() { return QColor(0x4B, 0x3F, 0xB0); }
    static QColor red() { return QColor(0xB3, 0x26, 0x1E); }

protected:
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    void update2();
    void placeOwn();
    QRectF textBox() const;

    QPointer<LiveChanger> _live;
    QPointer<VoiceChanger> _changer;
    QWidget *_own = nullptr;
    QString _shown;
    bool _wasWarning = false;
};

} // namespace quorvel
