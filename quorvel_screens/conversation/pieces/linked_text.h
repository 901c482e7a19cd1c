#pragma once

// A message's text with its links, mentions and spoilers tappable, its
// light markup shown as styles (the markup characters themselves hidden).

#include "quorvel_messaging/message_text/message_format.h"
#include "quorvel_messaging/spaces/hangout_message.h"
#include "stelvane_view/chat_selection.h"

#include <QColor>
#include <QPointer>
#include <QSet>
#include <QPainter>
#include <QTextLayout>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace quorvel {
class PixelEmojiCache;
}

namespace quorvel::conversation {

// What a reading of a text finds.
struct LinkedReading {
    std::vector<Mention> mentions; // the checked ones
    QList<MessageLink> links;      // those that overlap no mention
    MessageFormat format;

    static LinkedReading of(const QString &text, const std::vector<Mention> &mentions);
};

struct LinkOpenDeps {
    // A blend invitation link taken by its own flow; none: no such flow.
    std::function<QCoro::Task<bool>(QString url)> blendInvite = {};
    // The platform's opener (Sms::openLink).
    std::function<QCoro::Task<bool>(QString url)> open;
    // "Couldn't open that link", while the text is on screen.
    std::function<void(const QString &words)> failed = {};
    // Where emoji drawn as pixel art keep their small images, when the look
    // asks for them; none: emoji as the font draws them.
    std::shared_ptr<PixelEmojiCache> pixelEmoji = {};
};

namespace linked_text {
QCoro::Task<void> openLink(LinkOpenDeps deps, QString url, QPointer<QObject> alive);
} // namespace linked_text

// One stretch of a text's shown words: where it stands in them, its markup
// styles, and the link, mention and spoiler it is part of (-1: none).
struct ShownPiece {
    int start = 0; // in the shown text
    int end = 0;
    int style = 0;
    int link = -1;
    int mention = -1;
    int spoiler = -1;
    bool bar = false;  // a quoted line's "▍ "
    bool item = false; // a list item's mark
    bool masked = false; // a markup link's label
};

// A text as its readers see it: what a reading finds, the words shown (the
// markup characters left out, a quote's bar and a list's marks put in) and
// their pieces. Every readable message text is drawn from one.
struct ShownReading {
    LinkedReading reading;
    QString shown;
    std::vector<ShownPiece> pieces;

    static ShownReading of(const QString &text, const std::vector<Mention> &mentions);
    static void nameBlendLinks(ShownReading &out, const QString &text);
    const ShownPiece *pieceAt(int shownOffset) const;
    // The words as assistive technology reads them: a covered spoiler as
    // "Spoiler, tap to reveal", a mention as "Mention: " and the name, a link
    // as "Link: " and its words.
    QString spoken(const QSet<int> &revealed) const;
    // The pieces' looks over the shown text, in ink, mentions in accent; a
    // spoiler not in revealed covered.
    QList<QTextLayout::FormatRange> formats(const QSet<int> &revealed, const QColor &ink, const QColor &accent) const;
};

class LinkedText : public QWidget, public stelvane::view::SelectableWords {
    Q_OBJECT
public:
    using MentionAction = std::function<void(const Mention &)>;

    LinkedText(LinkOpenDeps deps, QWidget *parent = nullptr);

    // Reads the text again only when the text, the mentions or the presence
    // of the mention action changed; otherwise the revealed spoilers stay.
    void setText(const QString &text, std::vector<Mention> mentions = {}, MentionAction onMention = {});
    const LinkedReading &reading() const { return _read.reading; }
    const QSet<int> &revealed() const { return _revealed; }
    int readings() const { return _readings; }
    // The shown text (markup characters left out).
    QString shownText() const { return _read.shown; }
    // The words as assistive technology reads them: a covered spoiler as
    // "Spoiler, tap to reveal", a mention as "Mention: " and the name, a link
    // as "Link: " and its words.
    QString spokenText() const;
    // A share of the theme's text size (a bubble's text is 0.88 of it).
    void setTextScale(double scale);
    // The colour of mentions; none: the theme's accent. Links keep the
    // words' ink, underlined.
    void setAccent(std::optional<QColor> accent);
    // The drawn format of the shown text at an offset (its ranges merged).
    QTextCharFormat formatAt(int shownOffset) const;
    // The widest line the text takes when wrapped at most pixels.
    int idealWidth(int most) const;
    // The runs of emoji in the shown text drawn as pixel art now (from, to);
    // none unless the look asks for pixel emoji.
    std::vector<std::pair<int, int>> pixelRuns() const;

    // What a tap at a point of the shown text does.
    enum class Target { none, link, mention, spoiler };
    Target targetAt(QPointF at) const;
    // A tap at a shown offset, as the pointer does it.
    void tapAt(int shownOffset);

    // The chat list's selection over these words (the shown text).
    QString selectableText() const override { return _read.shown; }
    int selectableOffsetAt(QPointF at) const override;
    void showSelection(int from, int to, const QColor &colour) override;
    std::pair<int, int> shownSelection() const { return {_selFrom, _selTo}; }
    // The wash of selected words where the list's colour would not show (on
    // the own bubble's accent ground); none: the list's colour.
    void setSelectionWash(std::optional<QColor> wash);
    QColor selectionWash() const { return _wash.value_or(_selColour); }
    // Lines stand at the widget's start edge (the app's side) whatever the
    // words' own direction; by default at the words' own start.
    void setAtWidgetStart(bool on);
    // Each line's height as a share of the font's size (1.4: 140 %), the
    // words centred in it; none: the font's own line height.
    void setLineHeight(std::optional<double> share);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

    // How many times the words were shaped into lines: a width already laid
    // out is kept, until the words, their font, colours or a spoiler change.
    int layouts() const { return _layouts; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void mouseMoveEvent(QMouseEvent *e) override;
    void changeEvent(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    bool _atWidgetStart = false;
    std::optional<double> _lineHeight;
    using Piece = ShownPiece;
    // The words laid out at one width.
    struct Laid {
        int width = 0;
        int height = 0;
        std::unique_ptr<QTextLayout> layout;
    };
    void read();
    const Laid &layOut(int width) const;
    // Forgets every width laid out (the words or their look changed).
    void relayOut();
    QList<QTextLayout::FormatRange> formats() const;
    int offsetAt(QPointF at) const;
    const Piece *pieceAt(int offset) const;
    bool pixelOn() const;
    void paintPixelEmoji(QPainter &p, const QTextLayout &laid) const;

    LinkOpenDeps _deps;
    QString _text;
    std::vector<Mention> _mentionsIn;
    MentionAction _onMention;
    ShownReading _read;
    QSet<int> _revealed;
    int _readings = 0;
    std::vector<std::pair<int, int>> _emojiRuns; // in the shown text
    // The few widths asked for lately (the widest room, the bubble's own).
    mutable std::vector<Laid> _laid;
    mutable int _layouts = 0;
    double _scale = 1;
    std::optional<QColor> _accent;
    int _selFrom = 0;
    int _selTo = 0;
    QColor _selColour;
    std::optional<QColor> _wash;
};

} // namespace quorvel::conversation
