#pragma once

// Plug-in notes on space messages: the card a plug-in draws for its note,
// the recording lines a plug-in posts as text, and the short texts that
// show them.

#include "quorvel_messaging/plugins/quorvel_plugin.h"
#include "quorvel_screens/spaces/space_text.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QColor>
#include <QWidget>

#include <memory>
#include <optional>

namespace quorvel {

class PluginRegistry;

namespace plugin_note_card {

struct FoundCard {
    PluginChatCard card;
    std::shared_ptr<QuorvelPlugin> plugin;
};

// The plug-in of the message's note (the registry's first of that id, else
// the first built-in one, switched on or not) and its card for the note.
// A plug-in that throws gives no card. author: the message's author as the
// room names them.
std::optional<FoundCard> pluginCardOf(PluginRegistry *registry, const HangoutMessage &message, bool mine,
                                      const QString &author);

struct RecordingWords {
    stelvane::icons::LucideIcon icon;
    bool started = false;
    QString words;
};
// A text that is wholly a recording line: "🔴" or "⏹", an optional U+FE0F,
// an optional space, then words saying who started or stopped recording.
std::optional<RecordingWords> recordingWordsOf(const QString &text);

} // namespace plugin_note_card

namespace hangout_screen {

// Text on at most a number of lines, the last cut with an ellipsis, with
// an optional icon before its first line.
class ClampedText : public SpaceText {
    Q_OBJECT
public:
    ClampedText(const QString &text, QString size, QString ink, int weight, int maxLines, QWidget *parent = nullptr);
    // The icon before the words at 1.05 times the text's size, then 5 px;
    // danger: in the danger colour, else in the text's.
    void setLeadingIcon(std::optional<stelvane::icons::LucideIcon> icon, bool danger);
    const std::optional<stelvane::icons::LucideIcon> &leadingIcon() const { return _icon; }
    // A fixed ink instead of the token's (a look's own ink).
    void setInk(std::optional<QColor> ink);
    int maxLines() const { return _maxLines; }
    // Each line in a box of this many times the font's size, its words in
    // the middle; 0: the font's own line spacing.
    void setLineHeight(double times);
    // The height of one line's box.
    double lineBox() const;
    // The lines drawn at a width, with the cut one last.
    QStringList linesAt(int width) const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent *e) override;
    QColor inkNow() const override;

private:
    double iconRoom() const;
    int _maxLines;
    std::optional<stelvane::icons::LucideIcon> _icon;
    bool _danger = false;
    std::optional<QColor> _fixed;
    double _lineHeight = 0;
};

// A text on at most maxLines lines; a recording line shows its icon in
// front of its words instead of its marker.
ClampedText *noteWords(const QString &text, const QString &size, const QString &ink, int maxLines);

// The small muted explanation line of plug-in sections.
class PluginNote : public ClampedText {
    Q_OBJECT
public:
    explicit PluginNote(const QString &text, QWidget *parent = nullptr);
};

// A plug-in's card in a space chat. It takes no presses of its own: the
// message around it answers them.
class PluginChatCardView : public QWidget {
    Q_OBJECT
public:
    PluginChatCardView(PluginChatCard card, std::shared_ptr<QuorvelPlugin> plugin, double width,
                       std::optional<QColor> ground = std::nullopt, std::optional<QColor> ink = std::nullopt,
                       QWidget *parent = nullptr);
    const PluginChatCard &card() const { return _card; }
    // The disc's colour and the icon's, read from the theme.
    QColor discColor() const;
    QColor glyphColor() const;
    QColor mutedInk() const;
    // As tall as its words need at the width it is given.
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    // Asks its parent for the height its words need at the width it got.
    void resizeEvent(QResizeEvent *e) override;

private:
    void restyle();
    // The height its words need at its width, as its least.
    void fitHeight();
    PluginChatCard _card;
    std::shared_ptr<QuorvelPlugin> _plugin;
    std::optional<QColor> _ground, _ink;
    QWidget *_disc = nullptr;
    QList<QWidget *> _muted;
    QList<QWidget *> _factIcons;
};

} // namespace hangout_screen
} // namespace quorvel
