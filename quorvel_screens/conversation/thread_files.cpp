/*
 * Turns a message that carries a file card into something the chat can draw, for the bubble rows
 * and for the line look. cardOf decides whether a message is a card; rowCards and rowLines wrap
 * that decision in functions called per message, which give back a signature and a maker that
 * builds a FileCardView later. The view leaves the drawing to a SpaceChatFiles child, which it
 * places and colours and whose size it reports as its own. The makers hold copies of what they
 * need, since they run after the function that made them has returned.
 */
#include "quorvel_screens/conversation/thread_files.h"

#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/conversation/thread_state.h"
#include "quorvel_messaging/files/files_store.h"
#include "quorvel_messaging/friends/voice_channel.h"
#include "quorvel_screens/kit/backgrounds.h"
#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/files/chat_files.h"
#include "quorvel_messaging/spaces/space_files.h"

#include "brisomar/src/components/retro_palette.h"

#include <QContextMenuEvent>
#include <QEvent>

#include <cmath>
#include <vector>

namespace quorvel::thread_files {

namespace {

// One card: its files as a space's chat draws them, in the colours of the
// sender's bubble; a secondary click opens the message's menu.
using CardColours = std::function<ColorPair(const brisomar::Tokens &)>;

class FileCardView : public kit::Restyled<QWidget> {
public:
    // colours, when given, are the ground and ink the card takes from the
    // look instead of the bubbles'.
    FileCardView(const FileCard &card, const Message &m, ChatFilesServices files, double most,
                 QPointer<AppState> settings, qint64 thread, std::function<bool()> onBackground,
                 std::function<void()> menu, CardColours colours = {})
        : _mine(m.outgoing), _settings(std::move(settings)), _thread(thread), _onBackground(std::move(onBackground)),
          _menu(std::move(menu)), _colours(std::move(colours)) {
        setObjectName(QStringLiteral("file-card-") + m.key());
        std::vector<SpaceFile> shown(card.files.begin(), card.files.end());
        // A child of this widget, so Qt deletes it along with the card. The colours handed over
        // here are unset ones; applyTokens gives the real ones.
        _files = new SpaceChatFiles(std::move(files), std::move(shown), false, _mine, most, QColor(), QColor(),
                                    QColor(), this);
        // No layout of its own: the row asks this card its height, and the
        // files' size, once their look is known, comes up through here.
        _files->installEventFilter(this);
        place();
    }

    // As tall as its files stand, at any width the row gives.
    bool hasHeightForWidth() const override { return true; }
    // The width plays no part, because place gives the files their hinted size whatever the row's
    // width is.
    int heightForWidth(int) const override { return _files->sizeHint().height(); }
    QSize sizeHint() const override { return _files->sizeHint(); }
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject *watched, QEvent *e) override {
        if (watched == _files && e->type() == QEvent::LayoutRequest) {
            // updateGeometry makes the row ask for the height again; place then resizes the files,
            // which nothing else does in a widget without a layout.
            updateGeometry();
            place();
        }
        return kit::Restyled<QWidget>::eventFilter(watched, e);
    }
    void resizeEvent(QResizeEvent *) override { place(); }
    bool event(QEvent *e) override {
        // The base class handles the event first. A change of direction moves the files to the
        // other side without a resize, so place has to be called from here as well.
        const bool handled = kit::Restyled<QWidget>::event(e);
        if (e->type() == QEvent::LayoutDirectionChange)
            place();
        return handled;
    }
    void applyTokens(const brisomar::Tokens &t) override {
        // The first match wins: colours given to the constructor, then the user's own bubble for
        // this thread, then the other side's bubble, which depends on whether a chat background
        // lies behind it at this moment.
        if (_colours) {
            const ColorPair own = _colours(t);
            _files->setColours(own.first, own.second, QColor());
            return;
        }
        if (_mine) {
            const ColorPair own = backgrounds::myBubble(t, _settings.data(), _thread);
            _files->setColours(own.first, own.second, QColor());
            return;
        }
        const bool background = _onBackground && _onBackground();
        _files->setColours(backgrounds::theirBubble(t, background), t.color(QStringLiteral("app-ink")), QColor());
    }
    // Without a menu of its own the click goes on to the row's.
    void contextMenuEvent(QContextMenuEvent *e) override {
        if (!_menu) {
            // An ignored context menu event is passed by Qt to the parent widget, which is how the
            // row gets it.
            e->ignore();
            return;
        }
        e->accept();
        _menu();
    }

private:
    // The files at the row's end for the user's own, else at its start.
    void place() {
        const QSize hint = _files->sizeHint();
        // The two tests cancel out when both hold: the user's own card stands right in a
        // left-to-right layout and left in a right-to-left one. With a width of 400 and a hint of
        // 280, the right side starts at 120; a hint wider than the card starts at 0 instead of at
        // a negative place.
        const bool atRight = _mine != (layoutDirection() == Qt::RightToLeft);
        _files->setGeometry(atRight ? std::max(0, width() - hint.width()) : 0, 0, hint.width(), hint.height());
    }

    bool _mine;
    QPointer<AppState> _settings;
    qint64 _thread;
    std::function<bool()> _onBackground;
    std::function<void()> _menu;
    CardColours _colours;
    SpaceChatFiles *_files = nullptr;
};

// Two cards get the same text when message key, rounded width, seed and the files' ids and names
// agree. Widths of 279.6 and 280.2 both give 280, so a fraction of a pixel changes nothing. The
// unit separator keeps neighbouring parts apart, so "ab", "c" and "a", "bc" differ.
QString signatureOf(const FileCard &card, const Message &m, double most) {
    QStringList parts{m.key(), QString::number(int(std::lround(most))), card.seed};
    for (const SpaceFile &f : card.files)
        parts << f.id << f.name;
    return parts.join(QChar(0x1f));
}

ChatFilesServices cardFilesOf(const FileCard &card, const conversation::ThreadServices &s) {
    ChatFilesServices files;
    // The store stays null when the thread has no cardFiles service; both callers test for that
    // service before they build a card from this.
    files.store = s.cardFiles ? s.cardFiles() : nullptr;
    files.space = filesChannelOf(FileCard::channelOf(card.seed));
    files.open = s.openCardFile;
    return files;
}

} // namespace

std::optional<FileCard> cardOf(const Message &m, const conversation::ThreadState &state) {
    // The cheap tests on the chat and the message come before the body is parsed. An outgoing
    // message is read under the sender "me", since its address is not the user's.
    if (!state.byName() || m.notice || !m.parts.isEmpty())
        return std::nullopt;
    return FileCard::of(m.body, m.date.toMSecsSinceEpoch(), m.outgoing ? QStringLiteral("me") : m.address);
}

double widthShare(bool wide) { return wide ? 0.45 : 0.72; }

std::function<std::optional<conversation::bubbles::RowCard>(const Message &, const conversation::ThreadState &)>
rowCards(std::function<double()> maxWidth, std::function<bool()> onBackground,
         std::function<void(const Message &)> menu) {
    return [maxWidth, onBackground, menu](const Message &m,
                            const conversation::ThreadState &state) -> std::optional<conversation::bubbles::RowCard> {
        const conversation::ThreadServices &s = state.services();
        // Without the file service the message is left to be drawn as usual, even when its words
        // read as a card.
        const std::optional<FileCard> card = s.cardFiles ? cardOf(m, state) : std::nullopt;
        if (!card || card->files.isEmpty())
            return std::nullopt;
        // A width function that answers 60 still gives a card 120 wide; without a function the
        // limit is 280.
        const double most = std::max(120.0, maxWidth ? maxWidth() : 280.0);
        const ChatFilesServices files = cardFilesOf(*card, s);
        conversation::bubbles::RowCard row;
        row.signature = signatureOf(*card, m, most);
        // The card, the message and the services are captured by value, because the references to
        // them end with this call while make runs later.
        row.make = [card = *card, m, files, most, settings = s.state, thread = state.thread(), onBackground,
                    menu]() -> QWidget * {
            return new FileCardView(card, m, files, most, settings, thread, onBackground, [menu, m] {
                if (menu)
                    menu(m);
            });
        };
        return row;
    };
}

conversation::LineCard rowLines(conversation::LineCard others) {
    return [others](const Message &m, const conversation::ThreadState &state) -> std::optional<conversation::RowLine> {
        const std::optional<FileCard> card = cardOf(m, state);
        // A message that is no card goes to the other look, which may itself be empty.
        if (!card)
            return others ? others(m, state) : std::nullopt;
        conversation::RowLine line;
        const QString words = card->line();
        line.text = [words] { return words; };
        const conversation::ThreadServices &s = state.services();
        // No files can be drawn here, so the line keeps the card's words alone, and the signature
        // holds those words instead of the files.
        if (!s.cardFiles || card->files.isEmpty()) {
            line.signature = QStringLiteral("file-card|") + words;
            return line;
        }
        // The card under the name, in the chrome's colours; its secondary
        // click is the row's.
        const double most = 280;
        // The prefix is the one used for the words-only line, but the rest differs, so a line that
        // gains its files also changes its signature.
        line.signature = QStringLiteral("file-card|") + signatureOf(*card, m, most);
        line.card = [card = *card, m, files = cardFilesOf(*card, s), most, settings = s.state,
                     thread = state.thread()]() -> QWidget * {
            // The empty menu makes the card ignore the click and so hand it to the row; the last
            // argument overrides the bubbles' colours.
            return new FileCardView(card, m, files, most, settings, thread, {}, {}, [](const brisomar::Tokens &t) {
                const brisomar::DialupColors palette = brisomar::DialupColors::of(t);
                return ColorPair{palette.chrome, palette.onChrome};
            });
        };
        return line;
    };
}

} // namespace quorvel::thread_files
