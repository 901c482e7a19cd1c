#pragma once

// The soundboard's pages: the pads (the twelve built-ins, a circle's own with
// adding, naming and taking away, and this device's two settings), and the
// page that names a new or held circle sound and picks its face.

#include "quorvel_messaging/call_addons/soundboard.h"

#include <QCoro/QCoroTask>

#include <QPointer>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <optional>

class QVBoxLayout;

namespace brisomar {
class BrisomarInput;
class BrisomarPressable;
}
namespace quorvel::kit {
class SettingRow;
}

namespace quorvel {

class Voice;

struct SoundboardScreenServices {
    QPointer<Soundboard> board;
    QPointer<Voice> voice;
    // Picks files (their paths); none picked gives an empty list.
    std::function<QCoro::Task<QStringList>()> pickFiles;
};

// The grid of pads: columns of about 92 wide, three to eight, pads 84 to
// 120 high; flows from the start edge and wraps.
class SoundPads : public QWidget {
    Q_OBJECT
public:
    explicit SoundPads(QList<QWidget *> pads, QWidget *parent = nullptr);
    static int columnsFor(int width);
    static int padWidth(int width, int gap);
    static int padHeight(int width, int gap);
    // A pad's width in a row of that many columns, and its height at a width.
    static int padWidth(int width, int gap, int columns);
    static int heightOfPad(int padWidth);
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void resizeEvent(QResizeEvent *e) override;
    bool event(QEvent *e) override;

private:
    int gap() const;
    // padHeight, grown where the text size makes a face and two lines of
    // name taller than that.
    int rowHeight(int width) const;
    // columnsFor and padWidth at the text size in use: larger names take
    // fewer, wider pads.
    int columnsHere(int width) const;
    int padWidthHere(int width) const;
    void place();
    QList<QWidget *> _pads;
};

// One pad: the face over the name (or the add pad's plus), pressed state
// painted; a long press or right click opens the menu when one is given.
brisomar::BrisomarPressable *soundPad(const QString &key, const QString &face, const QString &name, bool adds,
                                      std::function<void()> onPress, std::function<void()> onMenu = {});

class SoundboardScreen : public QWidget {
    Q_OBJECT
public:
    SoundboardScreen(SoundboardScreenServices services, std::optional<VoiceChannel> space,
                     std::optional<Circle> circle, QWidget *parent = nullptr);

    // The given circle, else the space's, as the circles service holds it now.
    std::optional<Circle> circle() const;
    // Presses go to the call: made without a circle while a call is followed.
    bool live() const;

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void rebuild();
    QWidget *content();
    QWidget *deviceSection(); // hearing others, and how loud
    void pressed(const BoardSound &sound);
    void menu(const Circle &circle, const BoardSound &sound);
    QCoro::Task<void> add(Circle circle);
    QCoro::Task<void> takeAway(Circle circle, BoardSound sound);

    SoundboardScreenServices _s;
    std::optional<VoiceChannel> _space;
    std::optional<Circle> _given;
    QVBoxLayout *_holder = nullptr;
    QWidget *_content = nullptr;
    bool _rebuildQueued = false;
    double _builtAtScale = 0; // the text size the content was made at
};

class SoundNameScreen : public QWidget {
    Q_OBJECT
public:
    // Adding the picked clip (path), or naming a held sound again.
    SoundNameScreen(QPointer<Soundboard> board, Circle circle, std::optional<QString> path,
                    std::optional<BoardSound> sound, QWidget *parent = nullptr);

    // A pad's name from a file's path: "my_cool--sound.WAV" gives "My cool sound".
    static QString nameOf(const QString &path);
    static const QStringList &faces();

    QString face() const { return _face; }
    bool busy() const { return _busy; }

protected:
    bool event(QEvent *e) override;
    void showEvent(QShowEvent *e) override;

private:
    void build();
    QWidget *faceSection();
    QCoro::Task<void> save();
    void refresh();

    QPointer<Soundboard> _board;
    Circle _circle;
    std::optional<QString> _path;
    std::optional<BoardSound> _sound;
    QString _face;
    bool _busy = false;
    brisomar::BrisomarInput *_name = nullptr;
    QList<brisomar::BrisomarPressable *> _faceTiles;
    kit::SettingRow *_saveRow = nullptr;
    QWidget *_page = nullptr;
};

} // namespace quorvel
