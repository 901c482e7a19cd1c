#pragma once

// The bubble look of a conversation's rows: a message as a bubble cornered
// by its place in its run, with the sender's name and face in groups, its
// pictures and stickers, the quote of a reply, its words (tappable links,
// mentions and spoilers) or big emoji, the reactions, the "Edited" line and
// the foot line with the time and delivery mark; notices as centred lines.

#include "quorvel_screens/conversation/bubbles/bubble_look.h"
#include "quorvel_screens/conversation/bubbles/picture_shapes.h"
#include "quorvel_screens/conversation/pieces/hover_bar.h"
#include "quorvel_screens/conversation/pieces/linked_text.h"
#include "quorvel_screens/conversation/pieces/text_attachment.h"
#include "quorvel_screens/conversation/thread_timeline.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>

#include <QCoro/QCoroTask>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace brisomar {
class Tokens;
}

namespace quorvel::kit {
class Avatar;
}

namespace quorvel::conversation {

class BlendLinkCard;
class LinkedText;

namespace bubbles {

using PartFetch = std::function<QCoro::Task<std::optional<QByteArray>>(qint64 part)>;

// What the bubbles do with what they are given; every handler may be none.
// A message that stands as a card of its own instead of a bubble: what
// changes when the card would, and what makes it.
struct RowCard {
    QString signature;
    std::function<QWidget *()> make;
};

// How a voice or video part is drawn in its bubble: the bubble's colours
// and corners, and who sent it.
struct MediaLook {
    QColor ground;
    QColor ink;
    QColor rim = Qt::transparent;
    double rimWidth = 0;
    double radius = 16;
    double maxWidth = 352;
    bool outgoing = false;
    std::optional<QString> from; // "You" for the user's own
};

struct BubbleDeps {
    // How tapped links open (the platform's opener).
    LinkOpenDeps links = {};
    // A part's bytes; none: the thread's phone link (Sms::part).
    PartFetch part = {};
    // The shapes pictures were drawn in; none: the painter's own.
    std::shared_ptr<PictureShapes> shapes = {};
    // The message menu at the bubble's box in its window.
    std::function<void(const Message &, QRect)> onMenu = {};
    // A group sender's name on the plate they wear (the name plates'
    // NameTag); none, or nothing made for the plate: the name painted plain.
    std::function<QWidget *(const QString &name, const QString &plate, const QFont &font, const QColor &ink)> nameTag = {};
    // Sends a failed message again; none: no retry.
    std::function<void(const Message &)> onRetry = {};
    std::function<void(const Message &)> onReactions = {};
    std::function<void(const Message &)> onEdited = {};
    LinkedText::MentionAction onMention = {};
    // Whether a message's bubble effect plays now (it came in just now).
    std::function<bool(const QString &key)> playsNow = {};
    // Parts that are neither pictures nor stickers become the text pill with
    // these; none: a plain pill with the part's name.
    std::optional<TextPillDeps> pills = {};
    // The player of a voice or video part, made for its row; none, or
    // nothing made: the part's pill.
    std::function<QWidget *(const Attachment &part, const MediaLook &look)> media = {};
    // What plug-ins put under a message (chips, link previews), made for its
    // row; none, or nothing made: nothing under it.
    std::function<QWidget *(const Message &)> under = {};
    // A message's own card in place of its bubble; none: bubbles only.
    std::function<std::optional<RowCard>(const Message &, const ThreadState &)> rowCard = {};
    // The words a plug-in shows in place of a message's own (a translation);
    // none, or none given: the words as written.
    std::function<std::optional<QString>(const Message &)> shownWords = {};
    // The card over such a bubble naming the other wording, at most `room`
    // wide; none, or nothing made: no card.
    std::function<QWidget *(const QWidget *context, const Message &, double room, bool mine)> shownCard = {};
    // What a press on a notice line does (a device or move line opens the
    // safety number); none, or none given: the line does not press.
    std::function<std::function<void()>(const Message &)> noticePress = {};
    // The own bubble's ground and ink under a look, as the user chose them
    // for every chat or this one; none: the look's own.
    std::function<std::pair<QColor, QColor>(const brisomar::Tokens &)> mine = {};
};

// The row of a message shown as its card: the card at the row's end for
// the user's own, at its start for others'; made again when it changes.
class CardRow : public QWidget {
    Q_OBJECT
public:
    explicit CardRow(QWidget *parent = nullptr);
    void setCard(const RowCard &card, bool mine);
    // The day's heading above the card when the day starts with it, on a
    // plate over a busy background.
    void setDayHeading(std::optional<QDateTime> day, bool busyBackground);
    QWidget *card() const { return _card; }
    QString dayWords() const;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

protected:
    void paintEvent(QPaintEvent *) override;
    bool event(QEvent *e) override;

private:
    void placeHeading();
    QRectF headingLine() const;
    QPointer<QWidget> _card;
    QString _signature;
    bool _mine = false;
    std::optional<QDateTime> _day;
    bool _busy = false;
};

// One bubble's inputs, as the thread screen decides them.
struct BubbleInput {
    Message message;
    std::optional<QString> translated; // the shown words of a translation
    bool startsRun = true;
    bool endsRun = true;
    bool inGroup = false;
    std::optional<QString> senderName;
    QString senderPlate; // the name plate the sender wears; empty for none
    std::optional<Person> sender;
    bool showFace = false;
    std::optional<QString> footText;
    QList<Reaction> reactions;
    std::function<std::optional<QString>(const QString &from)> reactorName = {};
    std::optional<QString> editedText;
    bool chosen = false;
    bool inkHidden = false;
    bool onBackdrop = false;
    // The chat wears a picture or one colour: the row's small words (its
    // day heading, notice, sender's name) stand on a plate of the page's ground.
    bool busyBackground = false;
    bool bigEmoji = true; // the "big_emoji" setting
    bool puffing = false;
    std::optional<QDateTime> dayHeading;
    bool newMessagesAbove = false;
    // Row kinds other than messages: a centred notice line with these words.
    std::optional<QString> noticeWords;
    // Its icon, 12 px before the words: a new device's smartphone, new
    // keys' key, contested keys' warning; none: the words alone.
    std::optional<stelvane::icons::LucideIcon> noticeIcon;
    // A notice line that presses (pointer, Enter and Space).
    std::function<void()> noticeTap = {};
    bool canRetry = false;
    bool canDownload = false;
};

// A picture or sticker of a bubble: waits in a box of its last shape while
// its bytes load and decode on a worker at the drawn width, then draws
// covering its box, cut to its corners.
class BubblePicture : public QWidget {
    Q_OBJECT
public:
    BubblePicture(std::shared_ptr<PictureShapes> shapes, QWidget *parent = nullptr);
    // sticker: a square, fitted, never cut; else the picture's own shape.
    void setPart(qint64 part, double radius, bool sticker, PartFetch fetch);
    // The drawn width: the bytes are asked for once, then decoded at it.
    void setWidth(double width);
    qint64 part() const { return _part; }
    bool waiting() const { return _image.isNull() && !_failed; }
    bool failed() const { return _failed; }
    // The size drawn at a width: the decoded picture's shape, else the
    // last shape kept, else a square of 0.7 × width; none once failed.
    QSizeF sizeAt(double width) const;
    QSizeF drawnSize() const { return sizeAt(_width); }
    // The decoded image's width in pixels (0 until decoded).
    int decodedWidth() const { return _image.width(); }
    QSize sizeHint() const override { return drawnSize().toSize(); }

Q_SIGNALS:
    // The drawn size changed (the picture decoded, or it failed).
    void reshaped();
    void tapped();

protected:
    void paintEvent(QPaintEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;

private:
    static QCoro::Task<void> load(QPointer<BubblePicture> self, qint64 part, int pixels, PartFetch fetch, int ask,
                                  std::optional<QByteArray> bytes);

    std::shared_ptr<PictureShapes> _shapes;
    qint64 _part = 0;
    double _width = 0;
    double _radius = 0;
    bool _sticker = false;
    PartFetch _fetch;
    std::optional<QByteArray> _bytes;
    QImage _image;
    bool _failed = false;
    int _ask = 0;
};

// One row of the bubble look.
class BubbleRow : public QWidget {
    Q_OBJECT
public:
    BubbleRow(BubbleDeps deps, QWidget *parent = nullptr);
    ~BubbleRow() override;

    void setInput(BubbleInput input);
    const BubbleInput &input() const { return _in; }
    // Handlers for this row's message (the painter's, bound to the state).
    std::function<void()> onReveal;
    std::function<void()> onDownload;

    // What the row drew, for tests and assistive technology.
    const BubbleWords &words() const { return _words; }
    double bigEmojiPx() const;     // 0: the words are in a box
    bool boxed() const;            // the words or the missing pill sit in a box
    QStringList pillWords() const; // the words of its painted pills, in order
    Corners corners() const;       // in pixels
    QRect bubbleRect() const;      // the column's box, in the row
    QString reactionsText() const; // "" without reactions
    // The icons of the foot line as last painted, in order.
    const QList<const stelvane::icons::LucideIcon *> &footIcons() const { return _footIcons; }
    LinkedText *text() const { return _text; }
    // The locked words of a message that could not be read, selectable as
    // words are; none for a message that was read.
    LinkedText *lockedWords() const { return _locked; }
    QList<BubblePicture *> pictures() const;
    // Where its pictures keep the shapes they were drawn in.
    const std::shared_ptr<PictureShapes> &shapes() const { return _deps.shapes; }
    // The players of the voice and video parts, in order.
    QList<QWidget *> media() const;
    QWidget *face() const;
    // The sender's name on their plate; none while the name is plain.
    QWidget *namePlate() const;
    BlendLinkCard *blendCard() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return {360, heightForWidth(360)}; }

    // How many times the row was laid out: a width already laid out is
    // kept until the message, the look or one of its pieces changes.
    int layouts() const { return _layouts; }

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;
    void mousePressEvent(QMouseEvent *e) override;
    void mouseReleaseEvent(QMouseEvent *e) override;
    void contextMenuEvent(QContextMenuEvent *e) override;
    void keyPressEvent(QKeyEvent *e) override;
    void focusInEvent(QFocusEvent *e) override;
    void focusOutEvent(QFocusEvent *e) override;

private:
    struct Layout;
    struct Metrics;
    struct ColumnPlan;
    struct Painting;
    void paintDayAndNew(Painting &g) const;
    void paintPlate(QPainter &p, const QRectF &words, const Metrics &m) const;
    void groundOf(Painting &g) const;
    // The bubble's ground and ink before a failure's: the own one as chosen,
    // the others' as the look gives it over the chat's background.
    std::pair<QColor, QColor> groundPair() const;
    // Where the download notice's pieces stand: its first row, the hint and
    // the "Try again" button (none while downloading or without a way to ask).
    struct UndeliveredPlan {
        QRectF row, hint;
        std::optional<QRectF> button;
    };
    UndeliveredPlan undeliveredPlan(const Layout &l, const Metrics &m) const;
    void paintUndelivered(Painting &g) const;
    void paintQuoteAndEmoji(Painting &g) const;
    const QImage &bigEmoji(const Layout &l, const Metrics &m, const QColor &ink) const;
    void paintWords(Painting &g) const;
    void paintHiddenInk(Painting &g, const QPainterPath &path) const;
    void paintFoot(Painting &g) const;
    Metrics metrics() const;
    Layout layoutFor(int width) const;
    Layout layoutFor(int width, const Metrics &m) const;
    Layout laidOutAt(int width, const Metrics &m) const;
    // Forgets the widths laid out (the message or a piece changed).
    void relayOut() const;
    double layoutHeadings(Layout &l, const Metrics &m, double W, double y) const;
    void planParts(ColumnPlan &c, Layout &l, const Metrics &m) const;
    void planUndelivered(ColumnPlan &c, Layout &l, const Metrics &m) const;
    void planQuoteAndWords(ColumnPlan &c, Layout &l, const Metrics &m) const;
    void planUnder(ColumnPlan &c, Layout &l, const Metrics &m) const;
    double placeColumn(const ColumnPlan &c, Layout &l, const Metrics &m, double y) const;
    double layoutFoot(Layout &l, const Metrics &m, double W, double faceCol, double y) const;
    void rebuild();
    void syncBlendCard(bool linked);
    void syncPictures(bool message, const Metrics &m);
    void syncShownCard(bool message);
    void syncTextFont();
    void syncTextFont(const Metrics &m);
    void syncNamePlate(const Metrics &m);
    void syncLocked(bool message);
    void syncLockedLook();
    void syncLockedLook(const Metrics &m);
    void syncUnder(bool message);
    void syncStickers(bool message);
    void syncMedia(bool message);
    MediaLook mediaLook() const;
    void place();
    // Whether this row opens the message menu (not a friend's device or
    // move line), and opening it.
    bool menuOpens() const;
    void openMenu();
    void reshapedPicture();
    QRect mirrored(QRectF r) const;

    BubbleDeps _deps;
    BubbleInput _in;
    BubbleWords _words;
    mutable QList<const stelvane::icons::LucideIcon *> _footIcons;
    QList<ReactionFold> _folds;
    QPointer<LinkedText> _text;
    QPointer<LinkedText> _locked;
    QPointer<kit::Avatar> _face;
    QPointer<QWidget> _namePlate;
    QString _namePlateKey;
    QPointer<BlendLinkCard> _blend;
    QPointer<QWidget> _under;
    QPointer<QWidget> _shownCard;
    QString _shownCardFor; // the message and shown words the card was made for
    QString _underFor; // the message and words the plug-ins' views were made for
    std::vector<QPointer<BubblePicture>> _pictures;
    std::vector<QPointer<QWidget>> _pills; // text pills, by part
    std::vector<QPointer<QWidget>> _stickers; // the reactions' stickers, in order
    std::vector<QPointer<QWidget>> _media; // voice and video players, by part
    QString _mediaFor; // the parts and look they were made for
    QString _stickersFor; // the message and reactions they were made for
    QString _faceKey;
    bool _ring = false; // focus came by Tab
    QPointer<QWidget> _spinner; // a picture downloading
    bool _tryPressed = false;   // "Try again" held down
    // The widths laid out lately, and the sizes of the look they were laid
    // out with (kept while the theme and the text size stay).
    mutable std::vector<std::pair<int, std::shared_ptr<const Layout>>> _laidOut;
    mutable std::shared_ptr<const Metrics> _metrics;
    mutable std::shared_ptr<const void> _metricsTokens;
    mutable double _metricsScale = 0;
    mutable int _layouts = 0;
    mutable QImage _emojiImage; // the big emoji as last drawn
    mutable QString _emojiKey;
};

// The row painter of the bubble look.
class BubblePainter : public RowPainter {
public:
    explicit BubblePainter(BubbleDeps deps = {});
    stelvane::view::Element row(const TimelineRow &row, const ThreadState &state) override;
    // The inputs of a row, from the thread's state.
    static BubbleInput inputOf(const TimelineRow &row, const ThreadState &state);
    const std::shared_ptr<PictureShapes> &shapes() const { return _deps.shapes; }

private:
    BubbleDeps _deps;
};

// The rows of the retro look: each message a line of a chat log (names,
// colons and notes), notices as centred lines.
class LinePainter : public RowPainter {
public:
    explicit LinePainter(BubbleDeps deps = {});
    stelvane::view::Element row(const TimelineRow &row, const ThreadState &state) override;

private:
    BubbleDeps _deps;
};

// How links in a thread's words open: through the thread's phone link unless
// given another way; a link that does not open says so through the state's
// toast.
LinkOpenDeps threadLinks(ThreadState &state, LinkOpenDeps links = {});

// The painter of a thread screen, its links opening as threadLinks has it.
std::unique_ptr<RowPainter> threadPainter(ThreadState &state, BubbleDeps deps = {});

} // namespace bubbles
} // namespace quorvel::conversation
