#pragma once

// The app's own settings sections ("shortcuts", "appearance", "security",
// "about") and the pieces of their pages: the text size slider, the
// security shield with its protections, the encryption method's marks and
// the safety number box.

#include "quorvel_screens/kit/findable.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/settings/settings_tree.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace quorvel {
class AppLock;
class Net;
class Tunnel;
} // namespace quorvel

namespace quorvel::settings_screens {

namespace settings_panes {
// The app's own settings tree, each call a fresh list.
QList<SettingsSection> ownSections();
} // namespace settings_panes

// The sheet with the QR code of a relay's local-network address.
void showRelayCode(QWidget *context, const QString &address);

namespace own_words {
// The English titles of a section's rows that the settings search finds.
QStringList of(const QString &sectionId);
} // namespace own_words

// The text size between 80 % and 150 % in steps of 5: a track with a mark at
// 100 %, moved by tap, drag, arrow keys or the accessibility actions.
class TextSizeSlider : public QWidget {
    Q_OBJECT
public:
    TextSizeSlider(int percent, std::function<void(int)> onChanged, QWidget *parent = nullptr);
    ~TextSizeSlider() override;
    int percent() const { return _percent; }
    void setPercent(int percent);
    // The percentage a tap at x of a width gives.
    static int percentAt(double x, double width);
    // The thumb's start offset and the 100 % mark's, for a width.
    static double thumbStart(int percent, double width);
    static double markStart(double width);
    QSize sizeHint() const override { return {240, 32}; }
    QSize minimumSizeHint() const override { return {44, 32}; }
    // Assistive technology's step up and step down.
    void stepBy(int delta);
    // The focus ring shows for focus the keyboard brought.
    bool ringShown() const { return _ring; }

protected:
    void paintEvent(QPaintEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    bool event(QEvent *e) override;

private:
    void report(int percent);
    int _percent;
    std::function<void(int)> _onChanged;
    bool _ring = false;
    // Each change builds the pane again, this slider with it: a drag still
    // held when it goes is taken on by the slider built in its place.
    bool _dragging = false;
};

enum class ProtectionState { on, off, coming };
QString toString(ProtectionState state);

struct Protection {
    stelvane::icons::LucideIcon icon;
    QString label;
    ProtectionState state;
};

namespace security_page {
// What the protections are read from.
struct Facts {
    bool postQuantum = false;
    bool helpersOnly = false;
    bool tunnelOff = true;
    bool tunnelReady = false;
    bool tunnelTrouble = false;
    bool lockSet = false;
};
Facts factsOf(const Net *net, const Tunnel *tunnel, const AppLock *lock);
// "Post-quantum", "IP masked", "Hidden from relay" and "App lock", in order.
QList<Protection> protections(const Facts &facts);
} // namespace security_page

// The shield that sums up the protections, with a pill for each.
class SecurityShield : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    using Read = std::function<QList<Protection>()>;
    // changed: objects whose changed() makes it read the protections again.
    SecurityShield(Read read, QList<QObject *> changed, QWidget *parent = nullptr);
    bool allOn() const { return _allOn; }
    QString countLine() const;

public Q_SLOTS:
    void rebuild();

protected:
    void applyTokens(const brisomar::Tokens &t) override;
    bool event(QEvent *e) override;

private:
    Read _read;
    bool _allOn = false;
    int _on = 0, _total = 0;
    QWidget *_circle = nullptr;
    QWidget *_pills = nullptr;
    class QLabel *_title = nullptr, *_count = nullptr;
};

// A settings part's heading: its title large and semibold in ink, a
// heading to assistive technology, and found by the settings search.
class SettingsPartHeading : public kit::SettingsFindableMark {
    Q_OBJECT
public:
    explicit SettingsPartHeading(const QString &title, QWidget *parent = nullptr);
};

namespace post_quantum {
// The "Method" section: "Standard" and "Post-quantum", each with its mark,
// and the footnote.
QWidget *encryptionMethodPage(Net *net);
QString footnoteOf(bool postQuantum, bool elsewhere);
} // namespace post_quantum

namespace encryption {
// The safety number's two lines: the first three groups, then the rest,
// each joined by two spaces; empty lines left out.
QStringList safetyLines(const QString &number);
QString safetySpoken(const QString &number);
QWidget *safetyNumberBox(const QString &number);
// "Safety number with <name>" over the box, and the choice to mark the
// contact verified or not.
void showSafetyNumber(QWidget *context, const QString &name, const QString &number, bool verified,
                      std::function<void(bool verified)> onChoice);
} // namespace encryption

} // namespace quorvel::settings_screens
