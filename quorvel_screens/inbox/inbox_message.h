#pragma once

// One message of an outside-network chat on screen: the flat line of group
// chats, the bubble of chats with one person, and the pieces both use (the
// sender's face, the words, the quote, media items and the quick reactions
// row). Outside texts are always drawn as plain text.

#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_messaging/inbox/inbox_model.h"
#include "quorvel_messaging/plugins/shown_store.h"

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QSet>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QPainter;
class QVBoxLayout;

namespace brisomar {
class Tokens;
}

namespace quorvel {
class AppState;
class Inbox;
class InboxNetwork;
class Me;
} // namespace quorvel

namespace quorvel::kit {
class Bone;
class Skeleton;
}

namespace quorvel::inbox_screens {

// What a message row may do; each left empty does nothing.
// What plug-ins are told of an incoming message; none for the user's own,
// one still sending or failed, or one without words.
std::optional<MessageFacts> inboxFacts(const QString &networkId, const QString &chatId, const InboxMessage &message);

// Words a plug-in shows in place of a message's (a translation), as the
// reader last chose to see them.
struct InboxShown {
    QString key;
    ShownText shown;
    bool flipped = false;
    // The received words once flipped (when they are kept and the rewrite is done).
    bool swapped() const { return flipped && !shown.original.isEmpty() && !shown.busy; }
    QString words() const { return swapped() ? shown.original : shown.text; }
    // What tells two states apart on screen.
    QString mark() const;
};

struct MessageActions {
    std::function<void()> onMenu;
    std::function<void(const QString &emoji)> onReact;
    std::function<void()> onEdited;
    // Opens a media item (the picture overlay, the player or the system).
    std::function<void(const InboxMedia &)> onOpenMedia;
    conversation::LinkOpenDeps links;
    // The assistant's own card actions; only its own chat runs them.
    std::function<void(const QString &url)> assistantAct;
    // A plug-in's words in place of the message's, and the card that names
    // them (given the room and whether it is the user's); unset: none.
    std::optional<InboxShown> shown;
    std::function<QWidget *(double room, bool mine)> shownCard;
    // The link previews under the words (linkCardsOf); unset: none.
    std::function<QList<QWidget *>(QWidget *context, const QString &words)> linkCards;
    // A tap on a mention (its "n:"/"u:" id and the words it covers), and on
    // the sender's face or name; unset: plain.
    std::function<void(const QString &id, const QString &words)> onMention;
    std::function<void()> onPerson;
};

// The profile card of someone on an outside network: their face, name,
// the network and their address.
void showInboxProfile(QWidget *context, InboxNetwork *network, const QString &address, const QString &name);
// Whose card a mention opens: "n:" + the network's id or "u:" + a user name.
void showMentionProfile(QWidget *context, InboxNetwork *network, const QString &mentionId, const QString &words);

// A widget that restyles itself from the theme above it.
class InboxPiece : public QWidget {
    Q_OBJECT
public:
    using QWidget::QWidget;

protected:
    bool event(QEvent *e) override;
    virtual void restyle(const brisomar::Tokens &t) = 0;
    void restyleNow();
};

// A plain-text label in a theme size and ink, restyled with the theme.
class InboxText : public InboxPiece {
    Q_OBJECT
public:
    // ink: a token's name, or "danger" for the app's danger colour.
    InboxText(QString text, QString size, QString ink, int weight = 400, QWidget *parent = nullptr);
    QLabel *label() const { return _label; }
    void setText(const QString &text);
    void setInk(std::optional<QColor> ink) { _override = ink; restyleNow(); }
    void setLines(int most); // 1 cuts with an ellipsis; 0 wraps freely

    bool hasHeightForWidth() const override;
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void restyle(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void elide();
    QLabel *_label;
    QString _text, _size, _ink;
    int _weight;
    int _lines = 0;
    double _opacity = 1;
    std::optional<QColor> _override;

public:
    void setOpacity(double o) { _opacity = o; restyleNow(); }
};

// A sender's face on a network: the network's photo, else initials. The
// user's own, given their profile, is named and pictured by it and follows
// it.
QWidget *inboxFace(InboxNetwork *network, const QString &id, const QString &name, bool mine, double size,
                   QPointer<Me> me = {});

// The quote inside a bubble: the name over two lines of the quoted text on
// a tinted ground with a bar.
QWidget *inboxQuote(const std::optional<QString> &name, const std::optional<QString> &text, QColor colour);

// The quick reactions on top of the message menu.
class InboxReactionRow : public InboxPiece {
    Q_OBJECT
public:
    InboxReactionRow(QStringList choices, QSet<QString> chosen, std::function<void(const QString &)> onPick,
                     QWidget *parent = nullptr);
    // The circles wrap into centred rows as the width asks.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(width, false); }
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void restyle(const brisomar::Tokens &t) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    int arrange(int width, bool apply) const;
    QList<QWidget *> _circles;
    int _side = 12, _below = 4, _gap = 4; // spacing steps 3 and 1
};

// One media item: a picture, sticker or video box, or a file row (framed in
// a small bubble in flat lines).
class InboxMediaView : public InboxPiece {
    Q_OBJECT
public:
    InboxMediaView(InboxNetwork *network, InboxMedia media, bool framed, QColor colour,
                   std::function<void(const InboxMedia &)> onOpen, QWidget *parent = nullptr);
    ~InboxMediaView() override;
    // The ink taken again from each look the view stands in (a file row's
    // words), rather than the one it was made with.
    void followInk(std::function<QColor(const brisomar::Tokens &)> ink);
    // The ink its words and marks are drawn in.
    QColor ink() const { return _colour; }
    const InboxMedia &media() const { return _media; }
    // The picture as kept: a photo's or a video's still as it covers the box
    // (decoded at twice the box's width, then drawn to it), a sticker as
    // decoded; null while loading or when it does not decode.
    const QImage &picture() const { return _picture; }
    bool loading() const;
    // The small bubble of a framed sound or file row, under the current look.
    QColor frameFill() const { return _frameFill; }
    QColor frameRim() const { return _frameRim; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    void restyle(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;

private:
    bool boxed() const; // a picture, sticker or video
    void decode();
    void placeSkeleton();
    void paintVideoMarks(QPainter &p, const QRectF &r) const;
    QPointer<InboxNetwork> _network;
    InboxMedia _media;
    bool _framed;
    QColor _colour;
    std::function<QColor(const brisomar::Tokens &)> _inkOf;
    std::function<void(const InboxMedia &)> _onOpen;
    QImage _picture;
    int _decodedAt = 0;
    QSize _decodedFor; // the box a photo or still was drawn for
    double _rem = 16;
    QSizeF _box;
    QColor _frameFill, _frameRim, _bone;
    double _frameRimWidth = 0, _frameCorner = 16;
    double _corner = 8, _stickerCorner = 12, _step2 = 8, _step3 = 12; // the look's md and lg radii, spacing steps
    bool _pixelIcons = false;
    QFont _nameFont, _detailFont;
    // While the picture is on its way: the look's loading placeholder.
    kit::Skeleton *_skeleton = nullptr;
    kit::Bone *_skeletonBone = nullptr;
    QWidget *_marks = nullptr;
};

// The words of a message with its links and mentions, in the given ink.
class InboxWords : public conversation::LinkedText {
    Q_OBJECT
public:
    InboxWords(const InboxMessage &message, const QString &words, QColor ink, QString size, double lineHeight,
               conversation::LinkOpenDeps links, QWidget *parent = nullptr,
               std::function<void(const QString &id, const QString &words)> onMention = {});
    void setInk(QColor ink);
    // Reads the ink from this token on every look change instead.
    void followInk(QString token);

protected:
    bool event(QEvent *e) override;

private:
    QColor _ink;
    QString _size;
    QString _inkToken;
};

struct LineInputs {
    InboxNetwork *network = nullptr;
    QString chatId;
    InboxMessage message;
    bool first = false;
    QString myId;
    std::optional<QString> title;
    bool inThread = false;
    QPointer<Me> me = {}; // the user's profile, for the user's own face
};

// The flat line of a group chat, keyed by the message id.
QWidget *inboxLine(const LineInputs &in, MessageActions actions);

struct BubbleInputs {
    InboxNetwork *network = nullptr;
    QString chatId;
    InboxMessage message;
    bool top = true;
    bool bottom = true;
    std::optional<QColor> myBubble = {}; // none: the look's own bubble (the settings' choice)
    std::optional<QColor> myInk = {};
    QPointer<AppState> state = {}; // whose bubble choice the look's own bubble follows
    QPointer<Inbox> inbox = {};     // names the network a linked chat's message came by
};

// The bubble of a chat with one other person.
class InboxBubble : public InboxPiece {
    Q_OBJECT
public:
    InboxBubble(BubbleInputs in, MessageActions actions, QWidget *parent = nullptr);
    const InboxMessage &message() const { return _in.message; }
    // The bubble's box in this widget (the hover bar sits beside it).
    QRect bubbleRect() const;
    QString statusText() const;
    // The bubble's colours under the current look.
    QColor fill() const { return _fill; }
    QColor ink() const { return _ink; }
    QColor rim() const { return _rim; }
    double rimWidth() const { return _rimWidth; }
    // The corners on the speaker's side: at a run's ends, and inside it.
    double largeCorner() const { return _large; }
    double smallCorner() const { return _small; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override;
    QSize sizeHint() const override;

protected:
    void restyle(const brisomar::Tokens &t) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    bool event(QEvent *e) override;

private:
    bool eventFilter(QObject *watched, QEvent *e) override;

private:
    void build();
    void buildContent(QColor ink);
    int place(int width, bool apply);
    void placeStickers(const QRectF &area);
    QColor _builtInk;
    bool _relayoutQueued = false;
    BubbleInputs _in;
    MessageActions _actions;
    bool _alone = false; // a sticker without a bubble
    QWidget *_content = nullptr; // quote, media, words
    QVBoxLayout *_contentCol = nullptr;
    InboxWords *_words = nullptr;
    QList<QWidget *> _inks; // restyled in the bubble's ink
    // The reactions as stickers over the bubble and the room under it.
    QList<QWidget *> _stickers;
    double _rem = 16;
    QList<QWidget *> _cards;
    QWidget *_shownCard = nullptr; // the card naming a plug-in's words, over the bubble
    InboxText *_edited = nullptr;
    InboxText *_status = nullptr;
    QWidget *_via = nullptr; // the mark of the way a linked chat's message came
    QColor _fill, _rim, _ink;
    double _large = 18, _small = 6, _pad = 12, _padY = 8, _gapTop = 8, _rimWidth = 1;
    QRect _bubble;
};

} // namespace quorvel::inbox_screens
