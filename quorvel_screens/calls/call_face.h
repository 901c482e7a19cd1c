#pragma once

// Small views every call view shares: a person's talking face with the
// right picture, the round tools over a video tile, a role's tag, and the
// headset line above a call's people.

#include "quorvel_screens/space_kit/space_faces.h"
#include "quorvel_messaging/spaces/spaces.h"

#include "stelvane_icons/src/lucide_icon.h"

#include <QImage>
#include <QList>
#include <QPointer>
#include <QVariantAnimation>
#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {

class Role;

namespace faces {
class RippleAvatar;
}

// Where a call face finds its picture; any may be missing.
struct CallFaceSources {
    QPointer<Voice> voice;
    hangout_screen::PictureSources pictures;
};

struct CallFaceOptions {
    double level = 0;
    bool muted = false;
    std::optional<QString> username;
};

// Which of the four sources gives the picture.
enum class CallFaceFrom { room, profile, none, friendList };

// A talking face whose picture is found again whenever its source changes.
class CallFace : public QWidget {
    Q_OBJECT
public:
    CallFace(CallFaceSources sources, VoiceChannel space, QString id, QString name, double size, CallFaceOptions options,
             QWidget *parent = nullptr);

    CallFaceFrom from() const { return _from; }
    faces::RippleAvatar *avatar() const { return _avatar; }
    // The picture text in use; empty when none.
    const QString &picture() const { return _picture; }
    void setLevel(double level, bool muted);
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    void _look();
    void _show(const QString &picture);

    CallFaceSources _sources;
    VoiceChannel _space;
    QString _id;
    QString _name;
    double _size;
    CallFaceOptions _options;
    CallFaceFrom _from = CallFaceFrom::none;
    QString _picture;
    QPointer<HangoutRoom> _room;
    faces::RippleAvatar *_avatar = nullptr;
};

CallFace *callFace(const CallFaceSources &sources, const VoiceChannel &space, const QString &id, const QString &name,
                   double size, CallFaceOptions options = {}, QWidget *parent = nullptr);

// One round tool over a video tile.
struct TileTool {
    stelvane::icons::LucideIcon icon;
    QString label;
    std::function<void()> onPressed;
};

// The child, with its tools in a row at the top end corner while the
// pointer is over it (always where no mouse is connected).
class TileTools : public QWidget {
    Q_OBJECT
public:
    static constexpr double kSide = 30;
    static constexpr double kApart = 6;
    static constexpr double kInset = 8;

    TileTools(QList<TileTool> tools, QWidget *child, QWidget *parent = nullptr);

    QWidget *child() const { return _child; }
    // The tool buttons, in order; empty with no tools.
    QList<QWidget *> buttons() const { return _buttons; }
    bool toolsShown() const;
    // Whether a mouse is connected; the process's answer unless a test says.
    static std::function<bool()> &mouseHere();
    QSize sizeHint() const override;

protected:
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void _place();

    QWidget *_child;
    QList<QWidget *> _buttons;
    bool _over = false;
};

// The tools of the user's own camera tile.
QList<TileTool> ownVideoTools(std::function<void()> change, std::function<void()> flip);

// One round tool button, 30 across, as the tools over a tile draw it.
QWidget *tileToolButton(const TileTool &tool, QWidget *parent);

// A role's name, small and semibold, in the role's colour.
class RoleTag : public QWidget {
    Q_OBJECT
public:
    explicit RoleTag(const Role &role, QWidget *parent = nullptr);
    QString text() const { return _text; }
    QColor ink() const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QString _text;
    std::optional<QString> _color;
};

// A slot above a call's people for a note about the headset in use. Nothing
// to say on this system: it takes no height. The views place it by hand,
// outside any spaced layout, and lay their people out below its height.
class HeadsetLine : public QWidget {
    Q_OBJECT
public:
    static constexpr int motionMs = 180;

    explicit HeadsetLine(QPointer<Voice> voice, QWidget *parent = nullptr);
    int looks() const { return _looks; }
    // The note shown; empty is the line's empty form.
    QString note() const { return {}; }
    // How long a change of height takes here: none under reduced motion.
    int sizeMotionMs();
    QSize sizeHint() const override { return QSize(0, _height); }
    QSize minimumSizeHint() const override { return QSize(0, _height); }

Q_SIGNALS:
    // The height the views give the line changed, or is changing.
    void heightChanged();

private:
    void _look();
    void _settle(int height);

    QPointer<Voice> _voice;
    bool _busy = false;
    bool _again = false;
    int _looks = 0;
    int _height = 0;
    QVariantAnimation *_size = nullptr;
};

} // namespace quorvel
