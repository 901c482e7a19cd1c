#pragma once

// The one save every gallery picture goes through. Before the picture is
// written it checks the widgets it shows and fails the test for each shot
// that breaks a rule, naming the widget by its object path:
//
//   cutAndSqueezed   a label's, button's or field's text doesn't fit its
//                    rectangle and the widget is squeezed below its minimum
//                    size hint (a label that elides on purpose fits its hint)
//   unseenEdge       a field's edge stands under 3:1 against its ground
//   standIn          a stand-in sentence ("… is not in this build.") shows
//   squeezedControl  an interactive widget is under 24 x 24 px and has no
//                    24 px circle of room around its centre
//   textSizeIgnored  a 150 % picture equals its 100 % one pixel for pixel
//                    (pictures pair by name: "x-light-150" with "x-light")
//   spill            a shown child's rectangle runs out of its parent's, or
//                    a scroll area's content is wider than its viewport
//                    while its horizontal bar is off, unless the area fades
//                    at each edge past which more lies (its "fadedEdges"
//                    property: "start", "end" or "both")
//   wrappedTextCut   text that wraps needs more height at its width than
//                    its box has, so its last lines are cut
//   subjectUnseen    the widget drawn is missing, hidden, outside the
//                    picture or faded out, or the picture is one flat colour
//   turnIgnored      an open window turned to another look or text size
//                    (turnLookAndTextSize) draws the same picture as before
//   turnedUnlikeFresh  an open window turned to a look and text size draws
//                    otherwise than a window opened in them: more than
//                    0.5 % of its pixels stand apart from the fresh picture
//                    of that look and size taken in the same test, paired
//                    by name ("x-light-2x-turned-dark" with "x-dark-2x",
//                    "x-light-turned-light-150" with "x-light-150", and the
//                    turns back to light at 100 % with the picture as
//                    opened); its findings' path is the turned picture's name
//
// The checks run on every shot; the picture is written to
// <STELVANE_GALLERY_OUT>/<name>.png only when that variable is set.
//
// A test that needs an exception makes one for its shots, with its reason
// and the number of shots it excuses:
//
//     const ShotException painted(ShotRule::squeezedControl, "the dots are painted pips", 7, "DotStrip");

#include <QImage>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <functional>
#include <vector>

class QWidget;

namespace stelvane::testing {

enum class ShotRule {
    cutAndSqueezed,
    unseenEdge,
    standIn,
    squeezedControl,
    textSizeIgnored,
    spill,
    wrappedTextCut,
    subjectUnseen,
    turnIgnored,
    turnedUnlikeFresh
};

const char *shotRuleName(ShotRule rule);

// One broken rule in one shot: the widget's object path and what is wrong.
struct ShotFinding {
    ShotRule rule;
    QString path;
    QString what;
};

// Excuses the rule in the shots taken while it lives, in widgets whose object
// path holds `where` (every widget when empty), in `shots` shots. More fails
// the test, so a new fault doesn't hide behind an old reason; fewer fails it
// when the exception goes, so one whose fault is mended doesn't linger. Each
// shot counts once for each exception that excuses any of its findings.
class ShotException {
public:
    ShotException(ShotRule rule, const char *reason, int shots, const char *where = "");
    ~ShotException();
    ShotException(const ShotException &) = delete;
    ShotException &operator=(const ShotException &) = delete;

    ShotRule rule;
    QString reason;
    int shots;
    QString where;
    int excused = 0;
};

// What the rules find in `picture`, the rendering of `drawn` with the
// drawn widget's top left at the picture's (0, 0) plus `at` (logical pixels).
std::vector<ShotFinding> checkShot(const QImage &picture, const QWidget *drawn, QPoint at = {});

// Checks the shot, failing the test for what is found and not excused, and
// writes the picture when the gallery folder is set. `name` is the file's name
// under that folder, without ".png" (a path relative to it may hold folders).
// The written path, or empty.
QString saveShot(const QImage &picture, const QString &name, const QWidget *drawn, QPoint at = {});

// Where pictures go, or empty when they aren't written.
QString galleryFolder();

// How a gallery turns its open window's look and text size, and draws the
// window as it then stands (settled).
struct LiveLook {
    std::function<void(const QString &theme)> setTheme; // "light" or "dark"
    std::function<void(int percent)> setTextPercent;
    std::function<QImage()> grab;
};

// With the window open in the light look at 100 %, turns it dark and back to
// light, then its text to 150 % and back to 100 %, saving the picture after
// each turn through saveShot as <name>-turned-dark, <name>-turned-light,
// <name>-turned-light-150 and <name>-turned-light-100. A turn the window
// doesn't follow (its picture equal to the one before) is a turnIgnored
// finding of that shot; a turned picture unlike the fresh one of its look
// and size, before or after it in the test, a turnedUnlikeFresh finding of
// whichever of the two comes later.
void turnLookAndTextSize(const QString &name, const QWidget *drawn, const LiveLook &live);

// Turned pictures, by name, known to stand apart from their fresh ones and
// not mended yet: their turnedUnlikeFresh finding is left out while they
// are listed, and one that comes out like its fresh one fails, so that the
// list only shrinks.
void leaveTurnedApart(const QStringList &turnedNames);

// While it lives, turned pictures are not set beside fresh ones: for screens
// that change between pictures of their own accord (a live recording grows
// on the real clock), with the reason.
class TurnedUnsteady {
public:
    explicit TurnedUnsteady(const char *reason);
    ~TurnedUnsteady();
    TurnedUnsteady(const TurnedUnsteady &) = delete;
    TurnedUnsteady &operator=(const TurnedUnsteady &) = delete;
    QString reason;
};

// turnLookAndTextSize the first time in the running test, nothing after:
// the gallery kits call it after each picture they take light at 100 %, so
// every gallery test turns one open window.
void turnOncePerTest(const QString &name, const QWidget *drawn, const LiveLook &live);

} // namespace stelvane::testing
