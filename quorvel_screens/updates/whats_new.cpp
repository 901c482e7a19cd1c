/*
 * Builds the what's-new sheet: each note becomes a row with an icon badge and wrapped words, the
 * rows are grouped by release, and the result goes up on the root navigator. The icon comes from
 * matching the note's text against an ordered table of key phrases, so no release has to name one.
 * The words are painted from a text document that is laid out afresh for measuring and for
 * painting, with a short title before a colon set in bold. Colours, fonts and spacing are read
 * from the theme tokens of the widget tree, so the widgets react when those tokens change. The
 * icon lookup and the bold title share one limit on how far in the colon may stand.
 */
#include "quorvel_screens/updates/whats_new.h"

#include "quorvel_screens/updates/notice_drawer.h"
#include "quorvel_screens/circles/members_drawer.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/token_guard.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/navigator.h"
#include "stelvane_view/text_scale.h"

#include <QAbstractTextDocumentLayout>
#include <QEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace quorvel::updates {

namespace {

// One table row: several phrases may lead to the same icon. The pointers refer to string literals,
// which live as long as the program, so nothing here is owned or freed.
struct NoteIconRow {
    // Matched as plain substrings against lower-cased text, so a key with a capital letter would
    // never match. Short keys also match inside longer words.
    std::vector<const char16_t *> keys;
    // An icon name that noteIcon looks up later. A name the icon set does not know is not
    // reported; the badge then shows sparkles.
    const char16_t *icon;
};

// Rows first for the titles of past notes, then for general topics; the
// first row with a key inside the words wins.
const std::vector<NoteIconRow> &noteIconRows() {
    // Built once on the first call and handed out by reference afterwards. Order is part of the
    // data: a narrow phrase has to stand above a shorter key it contains. "blend messages
    // delivered" gives send only because its row comes before the one for "blend", which gives
    // group. In the same way "banner" stands above "ban", so a note on a new banner gets the image
    // icon and not user-minus. When adding a row, look for shorter keys above it that would take
    // its notes first.
    static const std::vector<NoteIconRow> rows = {
        {{u"a computer on its own"}, u"laptop"},
        {{u"go anywhere with one press"}, u"search"},
        {{u"you, at the foot of the list"}, u"circle-user"},
        {{u"an automod for circles and spaces"}, u"shield-check"},
        {{u"networks when you want them"}, u"download"},
        {{u"more networks on linux"}, u"network"},
        {{u"a security review, and its fixes"}, u"lock"},
        {{u"signing out means signed out"}, u"log-out"},
        {{u"my files beside a linked phone"}, u"folder-open"},
        {{u"lighter while it runs"}, u"gauge"},
        {{u"friend requests that land"}, u"user-check"},
        {{u"phone and computer on two relays"}, u"smartphone"},
        {{u"a username given up"}, u"at-sign"},
        {{u"keys for newcomers"}, u"key-round"},
        {{u"circle rules kept"}, u"shield-check"},
        {{u"history in someone's own words"}, u"message-square"},
        {{u"files in the browser"}, u"folder-open"},
        {{u"tor to the onion"}, u"globe"},
        {{u"verified on monad"}, u"badge-check"},
        {{u"leaders post, everyone comments"}, u"message-circle"},
        {{u"cards in messages"}, u"layout-grid"},
        {{u"discord without the voice bot"}, u"hash"},
        {{u"clearer usage reports"}, u"chart-column"},
        {{u"model and effort for claude"}, u"gauge"},
        {{u"stop in the thread"}, u"square"},
        {{u"tasks sorted for claude"}, u"archive"},
        {{u"questions only when asked"}, u"bot"},
        {{u"claude reconnects"}, u"refresh-cw"},
        {{u"members lists that stay right"}, u"users"},
        {{u"a resizable thread"}, u"message-square"},
        {{u"username on monad, unstuck"}, u"badge-check"},
        {{u"usernames on monad"}, u"badge-check"},
        {{u"a wallet on monad alone"}, u"wallet"},
        {{u"a cleaner wallet page"}, u"wallet"},
        {{u"open source under mit"}, u"scroll-text"},
        {{u"wallet page"}, u"wallet"},
        {{u"withdraw to any address"}, u"send"},
        {{u"held chats in the filter"}, u"list-filter"},
        {{u"top threads only"}, u"message-square"},
        {{u"a bigger window"}, u"maximize"},
        {{u"recovery words first"}, u"key-round"},
        {{u"pictures for claude"}, u"image"},
        {{u"claude browses the web"}, u"globe"},
        {{u"my files on the rail"}, u"folder"},
        {{u"quieter sign-up"}, u"user-plus"},
        {{u"quintar in icons"}, u"wallet"},
        {{u"message buttons in view"}, u"message-square"},
        {{u"home scrolls with the rail"}, u"stelvane"},
        {{u"settings list like your chats"}, u"settings"},
        {{u"claude on the right computer"}, u"laptop"},
        {{u"android status bar"}, u"smartphone"},
        {{u"profile panel"}, u"circle-user"},
        {{u"rail folders"}, u"folder"},
        {{u"choose your discord servers"}, u"list-checks"},
        {{u"discord mutes"}, u"bell-off"},
        {{u"typing quill"}, u"feather"},
        {{u"summarizing on tl;dr"}, u"wand-sparkles"},
        {{u"pin claude"}, u"pin"},
        {{u"friend requests:"}, u"user-plus"},
        {{u"quintar everywhere the same"}, u"wallet"},
        {{u"discord servers on the rail"}, u"layout-grid"},
        {{u"quintar in settings"}, u"wallet"},
        {{u"claude in its threads"}, u"bot"},
        {{u"stop or step in"}, u"circle-stop"},
        {{u"claude online"}, u"circle-dot"},
        {{u"quintar in your wallet"}, u"wallet"},
        {{u"quintar on monadscan"}, u"external-link"},
        {{u"a claude chat"}, u"bot"},
        {{u"why the vpn needs a wallet"}, u"qr-code"},
        {{u"withdraw quintar sooner"}, u"hourglass"},
        {{u"the guide, complete"}, u"book-open"},
        {{u"vpn in the title bar"}, u"globe"},
        {{u"stelvane wallet built in"}, u"wallet"},
        {{u"quintar to your wallet"}, u"arrow-down-to-line"},
        {{u"notes is one note"}, u"file-text"},
        {{u"paid circles"}, u"ticket"},
        {{u"members of telegram groups"}, u"users"},
        {{u"an invite code at sign-up"}, u"user-plus"},
        {{u"summaries and replies on your device"}, u"brain"},
        {{u"one person, one chat"}, u"link-2"},
        {{u"notes shows your note"}, u"file-text"},
        {{u"online in slack too"}, u"user-check"},
        {{u"alert cards from slack"}, u"triangle-alert"},
        {{u"slack chats in their workspace"}, u"layout-grid"},
        {{u"slack workspaces on the rail"}, u"layout-grid"},
        {{u"laid out like a circle"}, u"hash"},
        {{u"several slack workspaces"}, u"circle-plus"},
        {{u"edit your slack messages"}, u"pen-line"},
        {{u"earn quintar"}, u"wand-sparkles"},
        {{u"invite card"}, u"ticket"},
        {{u"wallet in settings"}, u"wallet"},
        {{u"vpn signs once"}, u"key-round"},
        {{u"invite friends"}, u"user-plus"},
        {{u"quintar waiting for you"}, u"lock"},
        {{u"tl;dr dashboard"}, u"layout-grid"},
        {{u"relay map you can move"}, u"zoom-in"},
        {{u"your relay on the map"}, u"map-pin"},
        {{u"home: the stelvane button"}, u"stelvane"},
        {{u"chat list in order"}, u"list-ordered"},
        {{u"chats that match on every device"}, u"refresh-cw"},
        {{u"your relays on the map"}, u"map-pin"},
        {{u"members on a folding phone"}, u"users"},
        {{u"privacy behind one shield"}, u"shield-check"},
        {{u"updates when they're needed"}, u"download"},
        {{u"notifications that say who wrote"}, u"bell"},
        {{u"every unread message"}, u"list-checks"},
        {{u"reply from a notification"}, u"reply"},
        {{u"notifications on a mac"}, u"laptop"},
        {{u"message sound for friends"}, u"volume-2"},
        {{u"business chats over rcs"}, u"store"},
        {{u"space messages that reached nobody"}, u"message-square"},
        {{u"dock count"}, u"bell"},
        {{u"new message in an archived chat"}, u"archive-restore"},
        {{u"start over with new keys"}, u"key-round"},
        {{u"big drives for circles"}, u"hard-drive"},
        {{u"grants kept up to date"}, u"refresh-cw"},
        {{u"every drive on a relay"}, u"hard-drive"},
        {{u"relay offers in the circle"}, u"megaphone"},
        {{u"circles for a relay on another device"}, u"circle-check"},
        {{u"pairing a relay on another device"}, u"link"},
        {{u"relay setup ends on save"}, u"settings"},
        {{u"circle relay storage"}, u"hard-drive"},
        {{u"relay offered to your circles"}, u"circle-check"},
        {{u"relay dashboard"}, u"layout-grid"},
        {{u"relay left waiting"}, u"play"},
        {{u"host a relay"}, u"hard-drive"},
        {{u"stelvane relay"}, u"menu"},
        {{u"relay on a server"}, u"database"},
        {{u"circles when relays are down"}, u"wifi-off"},
        {{u"relay for everyone"}, u"share-2"},
        {{u"blend messages delivered"}, u"send"},
        {{u"chats on another relay"}, u"message-square"},
        {{u"pictures to friends on other relays"}, u"image"},
        {{u"title bar on windows"}, u"panel-left"},
        {{u"fastest relay"}, u"gauge"},
        {{u"eleven more relays"}, u"network"},
        {{u"real map"}, u"map-pin"},
        {{u"relay map opens"}, u"map-pinned"},
        {{u"missed messages fetched"}, u"refresh-cw"},
        {{u"safety numbers"}, u"shield-check"},
        {{u"circle files sealed"}, u"folder"},
        {{u"decorations kept"}, u"wand-sparkles"},
        {{u"update older devices"}, u"calendar-x"},
        {{u"circles across relays"}, u"users"},
        {{u"one network"}, u"globe"},
        {{u"circle keys renewed"}, u"key-round"},
        {{u"a friend's new device"}, u"smartphone"},
        {{u"phone link keys"}, u"laptop"},
        {{u"hover delay"}, u"hourglass"},
        {{u"open space"}, u"compass"},
        {{u"blend"}, u"group"},
        {{u"vuravidaz"}, u"scroll-text"},
        {{u"textures", u"four looks", u"two looks"}, u"palette"},
        {{u"graphite"}, u"sun-moon"},
        {{u"sidebar rows"}, u"panel-left"},
        {{u"faster downloads"}, u"download"},
        {{u"other apps alone"}, u"audio-lines"},
        {{u"settings in nine"}, u"settings"},
        {{u"reactions"}, u"smile"},
        {{u"dates on"}, u"calendar-days"},
        {{u"connected again"}, u"refresh-cw"},
        {{u"quicker updates"}, u"download"},
        {{u"relay map"}, u"globe"},
        {{u"your own relays"}, u"map-pin"},
        {{u"reply quotes"}, u"text-quote"},
        {{u"relay status"}, u"network"},
        {{u"fresher conversation keys"}, u"key-round"},
        {{u"bigger status dots"}, u"circle-dot"},
        {{u"routes in settings"}, u"route"},
        {{u"weekly circle keys"}, u"key-round"},
        {{u"tor bubble"}, u"shield-check"},
        {{u"a month in spaces"}, u"rotate-ccw-clock"},
        {{u"quicker catch-up"}, u"gauge"},
        {{u"post-quantum"}, u"square-radical"},
        {{u"security in settings"}, u"shield-check"},
        {{u"faster nameplates"}, u"gauge"},
        {{u"nothing lost in spaces"}, u"refresh-cw"},
        {{u"longer catch-up"}, u"rotate-ccw-clock"},
        {{u"claude in threads"}, u"message-square-dashed"},
        {{u"messages in sync"}, u"refresh-cw"},
        {{u"hide from your relay"}, u"eye-off"},
        {{u"fewer leaks"}, u"lock"},
        {{u"stelvane.org"}, u"globe"},
        {{u"call views"}, u"layout-grid"},
        {{u"clearer mac calls"}, u"audio-lines"},
        {{u"plugins in settings"}, u"puzzle"},
        {{u"hover bar"}, u"smile"},
        {{u"smaller status dots"}, u"circle-dot"},
        {{u"mask my ip"}, u"shield-check"},
        {{u"private link previews"}, u"link"},
        {{u"new circle key"}, u"key-round"},
        {{u"rail icons"}, u"panel-left"},
        {{u"edit a message"}, u"pencil"},
        {{u"menus beside"}, u"panel-left"},
        {{u"pin a message"}, u"pin"},
        {{u"thread cards"}, u"message-square-dashed"},
        {{u"music activity"}, u"music"},
        {{u"emoticons"}, u"smile"},
        {{u"rail labels"}, u"panel-left"},
        {{u"network address"}, u"shield-check"},
        {{u"bluetooth"}, u"headphones"},
        {{u"ai model"}, u"wand-sparkles"},
        {{u"wallet", u"usdc"}, u"wallet"},
        {{u"language"}, u"languages"},
        {{u"fixes"}, u"list-checks"},
        {{u"replies on"}, u"reply"},
        {{u"share screen"}, u"screen-share"},
        {{u"splash"}, u"rocket"},
        {{u"keyboard shortcuts"}, u"keyboard"},
        {{u"relay server"}, u"hard-drive"},
        {{u"marketplace", u"make your own"}, u"store"},
        {{u"custom css"}, u"palette"},
        {{u"chat map"}, u"zoom-in"},
        {{u"developer mode"}, u"braces"},
        {{u"icons", u"app icon", u"phosphor"}, u"shapes"},
        {{u"sign up", u"sign-up", u"signing in"}, u"user-plus"},
        {{u"quintar", u"souls", u"flame"}, u"wand-sparkles"},
        {{u"badge"}, u"badge-check"},
        {{u"help and docs", u"stelvane.link/docs"}, u"book-open"},
        {{u"sign-in", u"signed in on one"}, u"link"},
        {{u"signed", u"publisher"}, u"shield-check"},
        {{u"verified"}, u"badge-check"},
        {{u"slow mode"}, u"hourglass"},
        {{u"poll"}, u"chart-column"},
        {{u"feedback", u"bug bount"}, u"message-square-warning"},
        {{u"top bar"}, u"laptop"},
        {{u"record"}, u"circle-dot"},
        {{u"scribe", u"written out", u"transcri"}, u"scroll-text"},
        {{u"caption"}, u"text-align-start"},
        {{u"soundboard"}, u"megaphone"},
        {{u"voice changer"}, u"audio-lines"},
        {{u"watch together", u"video", u"film"}, u"film"},
        {{u"sms", u"by text", u"texting"}, u"smartphone"},
        {{u"mention", u"@"}, u"at-sign"},
        {{u"what's new", u"changelog"}, u"sparkles"},
        {{u"plugin"}, u"puzzle"},
        {{u"profile", u"status"}, u"circle-user"},
        {{u"banner", u"picture", u"photo"}, u"image"},
        {{u"remove", u"ban"}, u"user-minus"},
        {{u"code"}, u"key-round"},
        {{u"contact", u"friend", u"add-me"}, u"contact-round"},
        {{u"name", u"username"}, u"user-round"},
        {{u"unread", u"notification"}, u"bell"},
        {{u"voice", u"call", u"sound"}, u"headphones"},
        {{u"circle", u"space"}, u"users"},
        {{u"message", u"chat"}, u"message-circle"},
        {{u"stelvane"}, u"tag"},
    };
    return rows;
}

// Expects words already in lower case, since the comparison is case-sensitive. The caller lowers
// them, and an empty result means no row matched, which lets the caller try a wider text.
std::optional<QString> iconOfWords(const QString &words) {
    // noteIconName passes an empty head for a note without a title; leaving here spares a walk
    // through the whole table.
    if (words.isEmpty())
        return std::nullopt;
    // The outer loop runs over rows, so the row's place in the table decides, not where a key
    // stands in the words. A general word at the start of a note still loses to a narrower phrase
    // further on if that phrase's row is higher.
    for (const NoteIconRow &row : noteIconRows())
        for (const char16_t *key : row.keys)
            if (words.contains(QString::fromUtf16(key)))
                return QString::fromUtf16(row.icon);
    return std::nullopt;
}

// The highest index at which a colon still ends a title, so at most 39 characters may stand before
// it. noteIconName and noteTitleLength both use it; changing it moves both the icon choice and the
// bold part.
constexpr int kMostTitleAt = 39;


// A fixed square of 28 px with a washed accent ground and the icon at 15 px in its middle. The
// icon is settled at construction, while the colours are looked up at each paint, so a repaint
// after a theme change needs no stored colour to be refreshed.
class NoteBadge : public QWidget {
public:
    NoteBadge(stelvane::icons::LucideIcon icon, QWidget *parent) : QWidget(parent), _icon(icon) {
        setFixedSize(28, 28);
        // The icon's name goes into the object name, so the choice made for a note can be read
        // from the widget tree without looking at pixels.
        setObjectName(QStringLiteral("note-icon-") + icon.nameText());
    }

protected:
    void paintEvent(QPaintEvent *) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        brisomar::tokenGuard([&] {
            // Without a theme above the widget the badge paints nothing, though it keeps its fixed
            // size and so its place in the row.
            const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
            if (!t)
                return;
            QColor accent = t->color(QStringLiteral("app-accent"));
            QColor wash = accent;
            // Scales the accent's own alpha instead of replacing it: an opaque accent gives 0.14,
            // one at half alpha gives 0.07.
            wash.setAlphaF(accent.alphaF() * 0.14);
            p.setPen(Qt::NoPen);
            p.setBrush(wash);
            p.drawRoundedRect(rect(), 8, 8);
            const auto plan = brisomar::planAppIcon(_icon, accent, 2, true, brisomar::pixelLookAt(this), false);
            // Centres the icon: (28 - 15) / 2 moves the origin by 6.5 px each way. The 15 here has
            // to agree with the size passed to paint below, or the icon sits off centre.
            p.translate((width() - 15) / 2.0, (height() - 15) / 2.0);
            plan.painter.paint(p, QSizeF(15, 15));
        });
    }

private:
    stelvane::icons::LucideIcon _icon;
};

// The badge belongs to parent through Qt's ownership, so the caller must not delete it as well.
QWidget *noteBadge(const QString &note, QWidget *parent) { return new NoteBadge(noteIcon(note), parent); }

} // namespace

// Looks in two passes, the title first and then the whole note, so that a passing word in the body
// cannot outrank the subject. For "Wallet: pin a message", the head "wallet" gives the wallet
// icon; searching the whole note at once would have given pin, whose row stands higher in the
// table.
QString noteIconName(const QString &note) {
    const qsizetype colon = note.indexOf(u':');
    // A colon at index 0 or beyond the limit leaves the head empty, and the first pass then finds
    // nothing. Any colon counts here, while noteTitleLength wants one followed by a space, so in
    // "Open at 9:30" the part before the colon is searched but nothing is set in bold.
    const QString head = colon >= 1 && colon <= kMostTitleAt ? note.left(colon) : QString();
    if (auto icon = iconOfWords(head.toLower()))
        return *icon;
    if (auto icon = iconOfWords(note.toLower()))
        return *icon;
    // Reached when neither pass matches, which includes an empty note.
    return QStringLiteral("sparkles");
}

// Resolves the name to a drawable icon. The fallback covers a table entry the icon set lacks, so a
// caller gets an icon in either case.
stelvane::icons::LucideIcon noteIcon(const QString &note) {
    return stelvane::icons::iconNamed(noteIconName(note)).value_or(stelvane::icons::lucide::sparkles);
}

// Counts the title with its colon but without the space after it: in "Wallet: send it" the colon
// is at 6 and the result is 7. Zero means no title. Only the first colon followed by a space is
// tried, so if that one stands past the limit, the whole note is set as plain text.
int noteTitleLength(const QString &note) {
    const qsizetype at = note.indexOf(QStringLiteral(": "));
    return at >= 1 && at <= kMostTitleAt ? int(at + 1) : 0;
}

// ---- The words of a note ----

namespace {

// The note laid out at a width, in the look of the tokens above w.
void layNote(QTextDocument &doc, const QWidget *w, const QString &note, double width) {
    // A text document has a margin of its own by default, which would inset the words and be
    // counted in the measured height.
    doc.setDocumentMargin(0);
    // The width at which lines break. Measuring and painting have to pass the same width for the
    // height to fit the words.
    doc.setTextWidth(width);
    brisomar::tokenGuard([&] {
        // The theme lookup takes a non-const widget, while heightForWidth is const, hence the
        // cast. Without tokens the function leaves early and the document stays without text.
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(const_cast<QWidget *>(w));
        if (!t)
            return;
        // The user's text scale is multiplied in here, so it reaches the measured height as well
        // as the drawn letters.
        const double size = t->fontSize(QStringLiteral("sm")) * stelvane::view::textScaleAt(w);
        brisomar::TextOptions regular;
        regular.height = 1.4;
        QFont plain = t->textAt(size, regular).font();
        brisomar::TextOptions bold = regular;
        bold.weight = QStringLiteral("semibold");
        QFont strong = t->textAt(size, bold).font();
        doc.setDefaultFont(plain);
        // The side follows the widget's layout direction, which is why NoteWords also listens for
        // a change of direction.
        doc.setDefaultTextOption(QTextOption(w->layoutDirection() == Qt::RightToLeft ? Qt::AlignRight : Qt::AlignLeft));
        QTextCursor c(&doc);
        QTextBlockFormat block;
        // A QFont carries no line height, so the 1.4 asked for in the text options has to be set
        // again on the block, as 140 per cent. Setting it before the text goes in lets the
        // inserted words take it on.
        block.setLineHeight(140, QTextBlockFormat::ProportionalHeight);
        c.setBlockFormat(block);
        const int title = noteTitleLength(note);
        QTextCharFormat head;
        head.setFont(strong);
        head.setForeground(t->color(QStringLiteral("app-ink")));
        QTextCharFormat rest;
        rest.setFont(plain);
        rest.setForeground(t->color(QStringLiteral("app-ink-2")));
        // With a title length of 7, "Wallet:" goes in bold and mid(7) continues with " send it",
        // so the space between them is kept and no character is lost or doubled. With length 0 the
        // bold part is skipped and mid(0) is the whole note.
        if (title > 0)
            c.insertText(note.left(title), head);
        c.insertText(note.mid(title), rest);
    });
}

} // namespace

// Height depends on width through line wrapping, so the size policy has to say so; otherwise a
// layout would go by the size hint, worked out for 320 px, and cut off or pad the words at other
// widths. The words are painted and not held in a label, so the accessible name is what gives them
// to screen readers.
NoteWords::NoteWords(QString note, QWidget *parent) : QWidget(parent), _note(std::move(note)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
    setAccessibleName(_note);
}

// Lays out the note just as paintEvent does, so that the height reserved matches what is drawn.
// The document's height is rounded up to keep the last line whole, then the top offset is added:
// 39.2 becomes 40, and the result is 44.
int NoteWords::heightForWidth(int width) const {
    QTextDocument doc;
    layNote(doc, this, _note, width);
    // Set 4 px below the badge's top.
    return int(std::ceil(doc.size().height())) + 4;
}

// The width is only a starting wish; a layout that honours height for width asks again with the
// real one.
QSize NoteWords::sizeHint() const { return QSize(320, heightForWidth(320)); }

// A new theme may bring other font sizes, so the height found earlier may no longer hold.
// updateGeometry makes the parent layout ask again; the event still goes on to QWidget.
bool NoteWords::event(QEvent *e) {
    if (e->type() == brisomar::TokensChangedEvent::eventType() || e->type() == QEvent::LayoutDirectionChange)
        updateGeometry();
    return QWidget::event(e);
}

void NoteWords::paintEvent(QPaintEvent *) {
    QPainter p(this);
    QTextDocument doc;
    // The document is rebuilt for each paint at the present width, so there is no stored layout to
    // go stale after a resize or a theme change.
    layNote(doc, this, _note, width());
    // The same 4 px that heightForWidth adds. Changing one without the other clips the last line
    // or leaves a gap below it.
    p.translate(0, 4);
    doc.drawContents(&p);
}

// ---- The list ----

WhatsNewList::WhatsNewList(QList<ReleaseNotes> releases, QWidget *parent)
    : QWidget(parent), _releases(std::move(releases)) {
    // The constructor only builds the rows and leaves token-based spacing to _restyle, which finds
    // the rows and gaps again by their object names. Renaming one of those here without changing
    // it there would silently leave that part unspaced.
    setObjectName(QStringLiteral("whats-new-list"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    // A single release gets no heading because whatsNewDrawer already puts its version in the
    // subtitle. With several releases the subtitle is general, so each group needs its own.
    const bool headings = _releases.size() > 1;
    for (const ReleaseNotes &r : _releases) {
        if (headings) {
            auto *heading = new DrawerHeading(r.version);
            heading->setObjectName(QStringLiteral("whats-new-heading"));
            column->addWidget(heading);
        }
        for (const QString &note : r.notes) {
            // Made without a parent; adding it to the column makes it a direct child of the list,
            // which the search in _restyle relies on.
            auto *row = new QWidget;
            row->setObjectName(QStringLiteral("whats-new-note"));
            auto *line = new QHBoxLayout(row);
            line->setContentsMargins(0, 0, 0, 0);
            // Pinned to the top so the badge stays beside the first line when the words wrap over
            // several. The words take the remaining width through their stretch of 1.
            line->addWidget(noteBadge(note, row), 0, Qt::AlignTop);
            line->addWidget(new NoteWords(note, row), 1);
            column->addWidget(row);
        }
        // An empty widget closes each release, the last one too. It is a widget and not layout
        // spacing so that its height can be set again when the tokens change.
        auto *gap = new QWidget;
        gap->setObjectName(QStringLiteral("whats-new-gap"));
        column->addWidget(gap);
    }
    // Takes up spare height, so that a short list stays at the top instead of spreading its rows
    // apart.
    column->addStretch();
}

// Drops the minimum height to 0 while keeping the width, so a long list does not force its
// container to be as tall as all the notes together.
QSize WhatsNewList::minimumSizeHint() const { return {QWidget::minimumSizeHint().width(), 0}; }

// The list is built before it is handed to the drawer, so its tokens are looked up later, at
// polish and at show, and once more whenever they change. The spacing is set before QWidget
// handles the event.
bool WhatsNewList::event(QEvent *e) {
    if (e->type() == QEvent::Show || e->type() == brisomar::TokensChangedEvent::eventType() ||
        e->type() == QEvent::Polish)
        _restyle();
    return QWidget::event(e);
}

// Sets values outright and adds to nothing, so running it repeatedly gives the same result.
// Without a theme it leaves the spacing as it was.
void WhatsNewList::_restyle() {
    brisomar::tokenGuard([&] {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        if (!t)
            return;
        const int inset = int(t->len(QStringLiteral("brisomar-space-4")));
        layout()->setContentsMargins(inset, 0, inset, 0);
        // Direct children only, which keeps the search out of the widgets inside each row.
        for (QWidget *row : findChildren<QWidget *>(QStringLiteral("whats-new-note"), Qt::FindDirectChildrenOnly)) {
            row->layout()->setSpacing(int(t->space(3)));
            // This is the margin of the row widget, apart from its layout's margins, which stay 0.
            // It puts the space below each note, so after a release's last note there is this
            // margin plus the height of the gap widget.
            row->setContentsMargins(0, 0, 0, int(t->space(3)));
        }
        for (QWidget *gap : findChildren<QWidget *>(QStringLiteral("whats-new-gap"), Qt::FindDirectChildrenOnly))
            gap->setFixedHeight(int(t->space(2)));
    });
}

// ---- The drawer ----

QWidget *whatsNewDrawer(const QList<ReleaseNotes> &releases) {
    // first() is reached only when there is exactly one release. An empty list takes the other
    // branch, as several releases do.
    const QString subtitle = releases.size() == 1 ? QStringLiteral("Stelvane ") + releases.first().version
                                                  : brisomar::words::t(QStringLiteral("Since you last looked"));
    auto *drawer = new NoticeDrawer(QStringLiteral("What's new"), subtitle, stelvane::icons::lucide::stelvaneMark,
                                    new WhatsNewList(releases));
    drawer->setObjectName(QStringLiteral("whats-new"));
    drawer->setUsagePage(QStringLiteral("whats-new"));
    return drawer;
}

// Notes passed in are shown as they are, even an empty list. With none passed, the first entry of
// the changelog stands in, and an empty changelog leaves the list empty.
QCoro::Task<void> showWhatsNew(QWidget *context, std::optional<QList<ReleaseNotes>> notes) {
    QList<ReleaseNotes> releases;
    if (notes)
        releases = *notes;
    else if (!changelog().isEmpty())
        releases = {changelog().first()};
    // The navigator is checked before the drawer is made, so returning early leaves no widget
    // without an owner. The context is not used after this, so it may go away while the sheet is
    // open.
    auto *nav = stelvane::view::Navigator::rootOf(context);
    if (!nav)
        co_return;
    // The drawer is handed to the navigator here. The task then finishes only when the pushed
    // route gives its result, so a caller awaiting it resumes after the sheet is done.
    auto shown = nav->pushForResult(whatsNewDrawer(releases), stelvane::view::Transition::sheet());
    co_await std::move(shown);
}

} // namespace quorvel::updates
