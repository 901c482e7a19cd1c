#pragma once

// The pieces the marketplace pages share: their plain row, the block that
// stands in for a page or form the user can't use (a failed read, a missing
// identity, a blocked account), and the identity block itself.

#include "stelvane_icons/src/icon_data.h"

#include <QColor>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QScrollArea;
class QVBoxLayout;

namespace quorvel::kit {
class SettingRow;
}

namespace quorvel::plugins_screens {

// A settings row with an icon; key names it for finding, onPress makes it a
// button, off greys it out.
kit::SettingRow *marketRow(const QString &key, const stelvane::icons::LucideIcon &icon, const QString &title,
                           const QString &subtitle = {}, std::function<void()> onPress = {}, bool off = false,
                           std::optional<QColor> titleInk = std::nullopt);

// Why a page or form isn't shown, with at most one way out.
struct MarketBlock {
    QString message;
    stelvane::icons::LucideIcon icon;
    std::optional<QString> actionLabel;
    QString actionKey;
    std::function<void()> action;
    QString key;

    // A section of one row (icon and message) and, with an action label, a
    // second row with a person-check icon that runs the action.
    QWidget *build() const;
    // A failed read: its message under the alert icon.
    static MarketBlock failed(QString message, QString key);
};

// The block for a marketplace that can't be reached: the sentence, and
// "Try again" (under againKey) running again.
QWidget *marketUnreachable(const QString &againKey, std::function<void()> again);

// Where "Open Settings › Me" leads: the shell's "me" section, seeking a line.
using OpenMe = std::function<void(QWidget *from, std::optional<QString> seek)>;

// The missing-identity block: "Submitting needs your Stelvane identity on
// this computer…" with "Open Settings › Me", which seeks the line that makes
// this device the phone's same self.
MarketBlock marketWhoBlock(QWidget *context, OpenMe openMe, bool desktop, QString key, QString actionKey);

// A developer page's frame: a scrolling column on the page ground, built
// the first time it is under a theme, rebuilt a turn after each change,
// and left on Escape.
class MarketScrollPage : public QWidget {
public:
    explicit MarketScrollPage(QWidget *parent = nullptr);

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    virtual void rebuild() = 0;
    void scheduleRebuild();
    QScrollArea *scroll() const { return _scroll; }
    QVBoxLayout *column() const { return _column; }

private:
    bool _built = false;
    bool _pending = false;
    QScrollArea *_scroll = nullptr;
    QVBoxLayout *_column = nullptr;
};

} // namespace quorvel::plugins_screens
