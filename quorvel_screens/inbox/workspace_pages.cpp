/*
 * Builds the pages and rows for browsing a workspace: pinned messages, people, one person's
 * profile and channels, with the helpers that open, join or write to a chat. A page draws itself
 * at once from what it has, starts a coroutine that asks the AccountHelper, stores the answer in
 * its own fields and calls rebuild(), which chooses between error, spinner, empty note and rows.
 * Coroutines and stored callbacks outlive the call that made them, so they hold QPointers and test
 * them before touching a widget. The list pages share a frame whose body is swapped through
 * setBody(), while its title bar and search field stay. A tap leads to openWorkspaceChat(), to
 * writeToMember() or to another page handed to the shell or the navigator.
 */
#include "quorvel_screens/inbox/workspace_pages.h"

#include "quorvel_screens/inbox/inbox_chat_screen.h"
#include "quorvel_screens/inbox/inbox_message.h"
#include "quorvel_screens/inbox/workspace_words.h"
#include "quorvel_screens/kit/avatar.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/kit/picture_decode.h"
#include "quorvel_screens/kit/spinner.h"
#include "quorvel_screens/kit/token_icon.h"
#include "quorvel_screens/shell/app_shell.h"
#include "quorvel_screens/circles/circle_pickers.h"
#include "quorvel_screens/wallet/wallet_words.h"

#include "brisomar/src/components/page_frame.h"
#include "brisomar/src/components/pressable.h"
#include "brisomar/src/components/text_field.h"
#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "brisomar/src/tokens/tokens.h"
#include "stelvane_base/clock.h"
#include "stelvane_base/user_error.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"
#include "stelvane_view/lazy_list.h"
#include "stelvane_view/navigator.h"

#include <QEvent>
#include <QFileInfo>
#include <QHash>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QScrollArea>
#include <QSet>
#include <QTextBoundaryFinder>
#include <QVBoxLayout>

#include <algorithm>
#include <utility>
#include <cmath>

namespace quorvel::inbox_screens {

namespace lucide = stelvane::icons::lucide;

namespace {

void dangerToastOf(const QWidget *context, const QString &text) {
    kit::common::toast(context, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// A scrolling column of rows, transparent over the page.
QScrollArea *workspaceScroll(QWidget *rows) {
    auto *scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    scroll->setWidget(rows);
    // This must come after setWidget(), because QScrollArea switches autoFillBackground on for the
    // widget it receives. Cleared earlier, it would be set again and the rows would paint a ground
    // over the page.
    rows->setAutoFillBackground(false);
    return scroll;
}

// The ground of a pressable row: app-paper-2 while pressed or hovered, and
// the focus ring.
void rowGroundOf(QWidget *at, QPainter &p, const QRectF &r, const brisomar::PressState &s, bool reacts) {
    const brisomar::TokensPtr t = at ? brisomar::BrisomarTheme::maybeOf(at) : nullptr;
    if (!t)
        return;
    p.setRenderHint(QPainter::Antialiasing);
    if (reacts && (s.pressed || s.hovered)) {
        p.setPen(Qt::NoPen);
        p.setBrush(t->color(QStringLiteral("app-paper-2")));
        p.drawRoundedRect(r, 8, 8);
    }
    if (s.focused) {
        p.setPen(QPen(t->color(QStringLiteral("app-ink")), 2));
        p.setBrush(Qt::NoBrush);
        // A pen 2 wide reaches 1 to each side of its path, so the path is drawn in by 1 to keep
        // the ring inside the row. The radius falls from 8 to 7 so that the corners stay parallel
        // to the ground's.
        p.drawRoundedRect(r.adjusted(1, 1, -1, -1), 7, 7);
    }
}

// Makes an empty pressable with the shared row look; callers add their own layout and texts.
// Whether the row reacts to hover and press is fixed here by whether a tap is given, and a later
// setOnTap() does not change it. WorkspacePersonRow::build() depends on this.
brisomar::BrisomarPressable *pressableRow(std::function<void()> onTap, const QString &semantic) {
    auto *row = new brisomar::BrisomarPressable;
    row->setHaptic(brisomar::HapticKind::light);
    row->setFocusable(true);
    row->setSemanticLabel(semantic);
    // Read before the move below, which leaves onTap in an unspecified state.
    const bool reacts = bool(onTap);
    if (onTap)
        row->setOnTap(std::move(onTap));
    // The painter is stored in the row it draws, so it holds a weak pointer to that row instead of
    // a raw one.
    QPointer<brisomar::BrisomarPressable> at(row);
    row->setPainter([at, reacts](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        rowGroundOf(at, p, r, s, reacts);
    });
    return row;
}

// A channel known to the helper wins and gets a hash sign, so "general" gives "#general".
// Otherwise the title of the chat with this id is used as it stands, and an unknown id gives an
// empty string, which callers leave out of their texts.
QString channelTitleOf(const AccountHelper &helper, const QString &chatId) {
    if (const auto c = helper.channelOf(chatId))
        return QStringLiteral("#") + c->name;
    for (const InboxChat &chat : helper.chats())
        if (chat.id == chatId)
            return chat.title;
    return QString();
}

// The face of a member: the avatar of a "slack-person:" address, with the
// presence dot outside the square's end corner.
class WorkspacePersonFace : public QWidget {
public:
    WorkspacePersonFace(const WorkspaceMember &m, double size, bool active) : _size(size), _active(active) {
        auto *face = new kit::Avatar({kit::FacePerson{QStringLiteral("slack-person:") + m.id, m.name,
                                                      m.avatar.value_or(QString())}},
                                     size, this);
        face->setAttribute(Qt::WA_TransparentForMouseEvents);
        _face = face;
        setAttribute(Qt::WA_TransparentForMouseEvents);
        // The avatar keeps room around its square for marks; the dot stands in it.
        setFixedSize(face->sizeHint());
    }

    // Another member (a reused row).
    void set(const WorkspaceMember &m, bool active) {
        // The face is given its people anew on each call, while this widget itself repaints only
        // when the active flag changes. The size is fixed at construction, so a reused row can
        // change the member but not the scale.
        _face->setPeople({kit::FacePerson{QStringLiteral("slack-person:") + m.id, m.name, m.avatar.value_or(QString())}});
        if (active != _active) {
            _active = active;
            update();
        }
    }

protected:
    void resizeEvent(QResizeEvent *) override { _face->setGeometry(rect()); }
    void paintEvent(QPaintEvent *) override {
        if (!_active)
            return;
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        const double d = 0.3 * _size;
        const QRectF square = _face->faceRect();
        const bool rtl = layoutDirection() == Qt::RightToLeft;
        const double x = rtl ? square.left() - 1 : square.right() + 1 - d;
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(t ? t->color(QStringLiteral("brisomar-bg")) : QColor(Qt::white), 2));
        p.setBrush(t ? t->color(QStringLiteral("app-online")) : QColor(0x22, 0xC5, 0x5E));
        p.drawEllipse(QRectF(x, square.bottom() + 1 - d, d, d));
    }

private:
    kit::Avatar *_face = nullptr;
    double _size;
    bool _active;
};

// Only this exact word counts as active; an empty or any other word reads as not active.
bool activeWord(const QString &presence) { return presence == u"active"; }

// A role tag: the text one step under the smallest size, on the third paper.
class WorkspaceTag : public QWidget {
public:
    explicit WorkspaceTag(const QString &text) {
        setObjectName(QStringLiteral("workspace-tag"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        auto *row = new QHBoxLayout(this);
        row->setContentsMargins(5, 1, 5, 1);
        // The words are translated here and not in WorkspacePersonRow::tags(), so the tag lists
        // that present() compares hold the plain English words.
        _text = new InboxText(stelvane::words::t(text), QStringLiteral("xs"), QStringLiteral("app-ink-2"), 600);
        row->addWidget(_text);
        setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

protected:
    void paintEvent(QPaintEvent *) override {
        const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(t ? t->color(QStringLiteral("app-paper-3")) : QColor(0xEC, 0xEC, 0xEF));
        p.drawRoundedRect(QRectF(rect()), 4, 4);
    }

private:
    InboxText *_text = nullptr;
};

} // namespace

// --- the face

QColor workspaceInk(const brisomar::Tokens &tokens, const QString &service) {
    // Discord gets indigo and any other service purple, so a new service needs its own case here
    // to be told apart.
    return new_circle::circleHueInk(tokens, service == u"discord" ? QStringLiteral("indigo") : QStringLiteral("purple"));
}

WorkspaceFace::WorkspaceFace(InboxWorkspace workspace, double size, QWidget *parent)
    : QWidget(parent), _w(std::move(workspace)), _size(size) {
    setObjectName(QStringLiteral("workspace-face"));
    // The widget is rounded up to whole pixels while painting keeps the exact size: a face of 38.5
    // takes a 39 by 39 widget and draws a square of 38.5 in it.
    setFixedSize(int(std::ceil(size)), int(std::ceil(size)));
    setAccessibleName(_w.name);
}

QSize WorkspaceFace::sizeHint() const { return QSize(int(std::ceil(_size)), int(std::ceil(_size))); }

// Takes the first letter of the first two words, in capitals: "acme design team" gives "AD" and
// "acme" gives "A". A name that is empty or only white space gives "?".
QString WorkspaceFace::initials(const QString &name) {
    // Split at runs of any white space (an ideographic or no-break space too).
    QStringList words;
    QString word;
    for (const QChar c : name) {
        if (c.isSpace()) {
            if (!word.isEmpty())
                words << std::exchange(word, QString());
        } else {
            word += c;
        }
    }
    if (!word.isEmpty())
        words << word;
    if (words.isEmpty())
        return QStringLiteral("?");
    auto firstOf = [](const QString &word) {
        // Cuts at a grapheme boundary, not after one QChar, because an emoji or a letter with a
        // combining mark can take several QChars and would otherwise be split into a broken
        // character.
        QTextBoundaryFinder f(QTextBoundaryFinder::Grapheme, word);
        const qsizetype end = f.toNextBoundary();
        return word.left(end > 0 ? end : 1).toUpper();
    };
    QString out = firstOf(words[0]);
    if (words.size() > 1)
        out += firstOf(words[1]);
    return out;
}

// Draws the workspace's picture if its file exists and can be decoded, otherwise a gradient with
// the initials. Both are cut to the same rounded square by the clip path, and _drewPicture records
// which of the two the last paint used.
void WorkspaceFace::paintEvent(QPaintEvent *) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF square(0, 0, _size, _size);
    QPainterPath clip;
    clip.addRoundedRect(square, 0.26 * _size, 0.26 * _size);
    p.setClipPath(clip);
    _drewPicture = false;
    // The file is looked for on every paint; its decoded form is kept.
    if (_w.icon && !_w.icon->isEmpty() && QFileInfo::exists(*_w.icon)) {
        // The picture is decoded at three times the logical size, so a face of 40 keeps one of 120
        // by 120. That leaves enough pixels for a screen with a scale of up to three.
        const int side = int(std::lround(3 * _size));
        // Decoding is done only while no picture is held or the wanted side has changed. A failed
        // decode leaves _picture null, so it is tried again at the next paint, and this paint goes
        // on to the initials.
        if (_picture.isNull() || _pictureSide != side) {
            const auto bytes = kit::picture_decode::fileBytes(*_w.icon);
            const QImage img = bytes ? kit::picture_decode::decodeCapped(*bytes, side) : QImage();
            _picture = img.isNull() ? QImage() : kit::picture_decode::coverSquare(img, side);
            _pictureSide = side;
        }
        if (!_picture.isNull()) {
            p.drawImage(square, _picture);
            _drewPicture = true;
            return;
        }
    }
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    const QColor ink = t ? workspaceInk(*t, _w.network) : QColor(0x7C, 0x3A, 0xED);
    // The lower corner of the gradient is the same ink with each channel at three quarters: a red
    // of 0.8 becomes 0.6.
    const QColor dark = QColor::fromRgbF(ink.redF() * 0.75, ink.greenF() * 0.75, ink.blueF() * 0.75);
    QLinearGradient g(square.topLeft(), square.bottomRight());
    g.setColorAt(0, ink);
    g.setColorAt(1, dark);
    p.fillRect(square, g);
    QFont f = font();
    // QFont needs a pixel size above zero, so a tiny face is held at 1. A face of 40 gives 15.2,
    // rounded to 15.
    f.setPixelSize(std::max(1, int(std::lround(0.38 * _size))));
    f.setBold(true);
    p.setFont(f);
    p.setPen(Qt::white);
    p.drawText(square, Qt::AlignCenter, initials(_w.name));
}

// --- opening a chat

InboxChat workspacePlaceholderChat(InboxNetwork *network, const QString &chatId, const QString &title) {
    InboxChat c;
    c.network = network ? network->id() : QString();
    c.id = chatId;
    c.title = title;
    c.at = QDateTime::fromMSecsSinceEpoch(0);
    // Stays a group unless the helper says that the id is a direct message; without a helper there
    // is nothing to ask.
    c.group = true;
    if (AccountHelper *h = workspacesOf(network))
        c.group = h->kindOf(chatId) != WorkspaceChatKind::dm;
    return c;
}

void openWorkspaceChat(QWidget *context, const WorkspaceDeps &deps, const QString &chatId, const QString &title) {
    if (!deps.network)
        return;
    // The listed chat is preferred because it carries the network's own data. The placeholder is
    // built only when no chat has this id, and then the given title is what it shows.
    for (const InboxChat &c : deps.network->chats())
        if (c.id == chatId) {
            openInboxChat(context, deps.network, c, deps.services);
            return;
        }
    openInboxChat(context, deps.network, workspacePlaceholderChat(deps.network, chatId, title), deps.services);
}

// --- shared pieces

QString plainFailure(const std::exception &e) {
    // A UserError already holds a sentence meant for people and is returned untouched; the prefix
    // is cut only from other exceptions.
    if (const auto *u = dynamic_cast<const stelvane::UserError *>(&e))
        return u->sentence();
    QString text = QString::fromUtf8(e.what());
    // "SomethingError: the sentence" gives the sentence.
    static const QRegularExpression kind(QStringLiteral("^[A-Za-z]*(Error|Exception)\\s*:\\s*"));
    // The pattern is anchored at the start, so at most one prefix goes: "NetworkError: offline"
    // becomes "offline", and "Error: Timeout Error: late" becomes "Timeout Error: late". A prefix
    // with a digit or a space in it is not matched and stays.
    text.remove(kind);
    return text;
}

brisomar::BrisomarPressable *workspaceButton(const QString &label, std::function<void()> onTap, bool filled,
                                             bool small, const stelvane::icons::LucideIcon *icon) {
    auto *b = new brisomar::BrisomarPressable;
    b->setHaptic(brisomar::HapticKind::light);
    b->setButton(true);
    b->setFocusable(true);
    const QString words = stelvane::words::t(label);
    b->setSemanticLabel(words);
    const bool live = bool(onTap);
    if (onTap)
        b->setOnTap(std::move(onTap));
    b->setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Fixed);
    auto *row = new QHBoxLayout(b);
    row->setContentsMargins(small ? 12 : 16, small ? 5 : 8, small ? 12 : 16, small ? 5 : 8);
    row->setSpacing(8);
    QPointer<brisomar::BrisomarPressable> at(b);
    brisomar::AppIcon *glyph = nullptr;
    if (icon) {
        glyph = new brisomar::AppIcon(*icon, small ? 14 : 16);
        glyph->setWash(false);
        // The icon and the words let mouse events through, so that a press anywhere on them
        // reaches the button. The rows on these pages do the same with their labels.
        glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
        row->addWidget(glyph);
    }
    auto *text = new InboxText(words, small ? QStringLiteral("xs") : QStringLiteral("sm"),
                               filled ? QStringLiteral("app-paper") : live ? QStringLiteral("app-ink")
                                                                           : QStringLiteral("app-ink-3"),
                               600);
    text->setAttribute(Qt::WA_TransparentForMouseEvents);
    row->addWidget(text);
    QPointer<brisomar::AppIcon> g(glyph);
    b->setPainter([at, filled, live, g](QPainter &p, const QRectF &r, const brisomar::PressState &s) {
        const brisomar::TokensPtr t = at ? brisomar::BrisomarTheme::maybeOf(at) : nullptr;
        if (!t)
            return;
        p.setRenderHint(QPainter::Antialiasing);
        // Half the height as the radius gives fully round ends: a button 30 high has corners of
        // 15.
        const double radius = r.height() / 2;
        if (filled) {
            QColor ground = t->color(QStringLiteral("app-ink"));
            ground.setAlphaF(!live ? 0.4 : s.pressed ? 0.85 : 1.0);
            p.setPen(Qt::NoPen);
            p.setBrush(ground);
        } else {
            p.setPen(QPen(t->color(QStringLiteral("app-ink-3")), 1));
            p.setBrush(s.pressed || s.hovered ? t->color(QStringLiteral("app-paper-3")) : QColor(Qt::transparent));
        }
        p.drawRoundedRect(r.adjusted(0.5, 0.5, -0.5, -0.5), radius, radius);
        // The icon takes its colour while the button paints, because the tokens are looked up here
        // and may differ from one paint to the next when the theme changes. The weak pointer is
        // null for a button without an icon.
        if (g)
            g->setColor(t->color(filled ? QStringLiteral("app-paper") : QStringLiteral("app-ink")));
        if (s.focused) {
            p.setPen(QPen(t->color(QStringLiteral("brisomar-focus-ring")), 2));
            p.setBrush(Qt::NoBrush);
            p.drawRoundedRect(r.adjusted(-1, -1, 1, 1), radius + 1, radius + 1);
        }
    });
    return b;
}

// The centred note that stands in for a list, for an empty result as well as for a failure. The
// text is passed through the word table here, so callers hand over the English sentence.
QWidget *workspaceSaid(const QString &text, bool error) {
    auto *said = new InboxText(stelvane::words::t(text), QStringLiteral("sm"), QStringLiteral("app-ink-3"));
    said->setObjectName(QStringLiteral("workspace-said"));
    if (error)
        said->setInk(QColor(0xD6, 0x45, 0x45));
    said->label()->setAlignment(Qt::AlignCenter);
    said->label()->setWordWrap(true);
    said->layout()->setContentsMargins(24, 24, 24, 24);
    return said;
}

// Takes over the page: it goes to the shell if there is one, otherwise to the navigator, and is
// deleted if the navigator refuses it. The object name set here replaces the one from the page's
// constructor, so "profile:U1" becomes "workspace:profile:U1". The usagePage property keeps the
// page's own path.
void openWorkspacePage(QWidget *context, QWidget *page, const QString &id) {
    page->setObjectName(QStringLiteral("workspace:") + id);
    if (auto *shell = shell::AppShell::maybeOf(context)) {
        shell->show(page, {.section = std::nullopt, .showing = QStringLiteral("workspace:") + id, .thread = std::nullopt});
        return;
    }
    if (!kit::common::push(context, page))
        page->deleteLater();
}

// Unlike openWorkspacePage(), this goes straight to the navigator even inside a shell, and it
// leaves the page's object name alone. The page is taken over here too and deleted if it cannot be
// pushed.
void openWorkspaceAside(QWidget *context, QWidget *page) {
    if (!kit::common::push(context, page))
        page->deleteLater();
}

namespace {

// The arguments are taken by value because the coroutine goes on after its caller has returned;
// references would dangle after the first suspension. The weak pointers tell it whether the screen
// and the helper still exist.
QCoro::Task<void> joinChannelTask(QPointer<QWidget> context, QPointer<AccountHelper> helper, QString chatId) {
    if (!helper)
        co_return;
    // The task is made outside the try block, yet its failure is still caught: a QCoro task keeps
    // an exception from its body and throws it again at the co_await.
    auto t = helper->join(chatId);
    try {
        co_await std::move(t);
    } catch (const std::exception &e) {
        // Told only while the screen that asked is in view.
        if (context && context->isVisible())
            dangerToastOf(context, QStringLiteral("Couldn't join: ") + plainFailure(e));
    }
}

} // namespace

void joinWorkspaceChannel(QWidget *context, AccountHelper *helper, const QString &chatId) {
    // A QCoro task starts running at the call and goes on after its Task object is dropped.
    // Letting t go therefore does not cancel the join; it only means that nobody waits for it. The
    // pages start their own requests in the same way.
    auto t = joinChannelTask(context, helper, chatId);
    Q_UNUSED(t);
}

// Collects the texts of a message row. The head joins the parts that are known, such as "Ana ·
// #general" followed by the time, and leaves out the missing ones without stray dots. The body is
// the text, or a note when there is only media, or empty, in which case the pins page adds no body
// label.
FoundRowParts foundRowParts(const AccountHelper &helper, const QString &chatId, const InboxMessage &m,
                            const QDateTime &now) {
    const QString chatTitle = channelTitleOf(helper, chatId);
    QStringList head;
    if (!m.sender.isEmpty())
        head << m.sender;
    else if (m.mine)
        head << stelvane::words::t(QStringLiteral("You"));
    if (!chatTitle.isEmpty())
        head << chatTitle;
    // A time at the epoch or before counts as unknown, which is the value a placeholder chat
    // carries too; only from 1 ms on is it shown.
    if (m.at.isValid() && m.at.toMSecsSinceEpoch() >= 1)
        head << shortWhen(m.at, now);
    FoundRowParts out;
    out.head = head.join(QStringLiteral(" · "));
    out.body = !m.text.isEmpty()    ? m.text
               : !m.media.isEmpty() ? stelvane::words::t(QStringLiteral("A picture or file"))
                                    : QString();
    out.semantic = m.sender + QStringLiteral(", ") + chatTitle + QStringLiteral(", ") + m.text;
    return out;
}

// --- the page frame

WorkspacePage::WorkspacePage(QString title, QWidget *search, QWidget *parent)
    : QWidget(parent), _title(std::move(title)), _search(search) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // The holder carries the search field and the body through the page's whole life. The frame
    // around it shows the title, and setBody() swaps only what lies under the field, so the typed
    // text and the cursor survive a rebuild.
    _holder = new QWidget;
    _holderLayout = new QVBoxLayout(_holder);
    _holderLayout->setContentsMargins(0, 0, 0, 0);
    _holderLayout->setSpacing(0);
    if (_search) {
        auto *pad = new QWidget;
        auto *pl = new QVBoxLayout(pad);
        pl->setContentsMargins(16, 8, 16, 8);
        pl->addWidget(_search);
        _holderLayout->addWidget(pad);
    }
    build();
}

// Puts a new frame around the same holder. If a frame was there before, it is hidden at once and
// loses its object name, so that a lookup by name finds the new one while the old waits for
// deletion.
void WorkspacePage::build() {
    QWidget *old = _page;
    brisomar::QuorvelPageOptions o;
    o.heading = _title;
    o.subtitle = _subtitle;
    o.body = _holder;
    auto *page = new brisomar::QuorvelPage(std::move(o));
    page->setObjectName(QStringLiteral("workspace-page"));
    layout()->addWidget(page);
    _page = page;
    if (old) {
        old->hide();
        old->setObjectName(QString());
        old->deleteLater();
    }
}

void WorkspacePage::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Escape && e->modifiers() == Qt::NoModifier) {
        // Escape is accepted only if the navigator really went back. Otherwise the key goes on to
        // QWidget, which ignores it and so lets a parent handle it.
        if (auto *nav = stelvane::view::Navigator::of(this); nav && nav->maybePop()) {
            e->accept();
            return;
        }
    }
    QWidget::keyPressEvent(e);
}

void WorkspacePage::setSubtitle(const std::optional<QString> &subtitle) {
    // Rebuilds call this each time, often with the same text, so an unchanged subtitle leaves the
    // bar alone.
    if (subtitle == _subtitle)
        return;
    _subtitle = subtitle;
    // Only the frame's bar is made again: the body and the field stay (typing goes on).
    if (auto *page = qobject_cast<brisomar::QuorvelPage *>(_page))
        page->setSubtitle(subtitle);
}

// Takes over the new body and gets rid of the one before it. Passing the current body again would
// schedule it for deletion while it is shown, so a widget that is to be kept must not go through
// here a second time.
void WorkspacePage::setBody(QWidget *body) {
    if (_body) {
        _holderLayout->removeWidget(_body);
        _body->hide();
        _body->setObjectName(QString());
        // Deletion waits for the event loop, since the call can come from a handler of a widget
        // inside the old body. Until then the widget still exists, which is why it is hidden and
        // its name cleared first.
        _body->deleteLater();
    }
    _body = body;
    // The stretch gives the body all the height that the search field leaves.
    _holderLayout->addWidget(body, 1);
    body->show();
}

// --- the pins page

WorkspacePinsPage::WorkspacePinsPage(WorkspaceDeps deps, QString chatId, QWidget *parent)
    : WorkspacePage(QStringLiteral("Pinned"), nullptr, parent), _d(std::move(deps)), _chatId(std::move(chatId)) {
    setProperty("usagePage", QStringLiteral("workspace/pins"));
    if (AccountHelper *h = _d.helper())
        if (const auto c = h->channelOf(_chatId))
            setSubtitle(QStringLiteral("#") + c->name);
    // The first rebuild comes before the request, so the spinner stands there while the answer is
    // on its way; list() then rebuilds with the result.
    rebuild();
    auto t = list();
    Q_UNUSED(t);
}

// Asks for the pins and shows them. Past the co_await the page may be gone, so everything goes
// through self and not through this. A failure fills _error but leaves _pins as they were, so a
// failed reload keeps the rows already on screen.
QCoro::Task<void> WorkspacePinsPage::list() {
    QPointer<WorkspacePinsPage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    auto t = helper->pins(_chatId);
    try {
        QList<InboxMessage> got = co_await std::move(t);
        if (!self)
            co_return;
        self->_pins = std::move(got);
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->_error = plainFailure(e);
    }
    self->rebuild();
}

// The menu's actions capture copies of the text and the id, because a reload can replace _pins
// while the menu is open. Copy is offered only for a message with text; a pinned picture gets just
// Unpin.
QList<kit::Choice> WorkspacePinsPage::menuOf(const InboxMessage &m) {
    QList<kit::Choice> out;
    QPointer<WorkspacePinsPage> self(this);
    if (!m.text.isEmpty()) {
        const QString text = m.text;
        out << kit::Choice{QStringLiteral("Copy"), lucide::copy, [self, text] {
                               if (self)
                                   wallet_screens::walletCopy(self, text, QStringLiteral("Copied"));
                           }};
    }
    const QString id = m.id;
    out << kit::Choice{QStringLiteral("Unpin"), lucide::pin,
                       [self, id] {
                           if (!self)
                               return;
                           auto t = self->unpin(id);
                           Q_UNUSED(t);
                       },
                       true};
    return out;
}

// Nothing is removed from the shown list directly. After success the pins are asked for again, and
// that answer decides what is shown; after a failure the rows stay and a toast says why.
QCoro::Task<void> WorkspacePinsPage::unpin(QString messageId) {
    QPointer<WorkspacePinsPage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    auto t = helper->pinMessage(_chatId, messageId, true);
    try {
        co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            dangerToastOf(self, plainFailure(e));
        co_return;
    }
    if (self) {
        auto again = self->list();
        Q_UNUSED(again);
    }
}

void WorkspacePinsPage::rebuild() {
    AccountHelper *helper = _d.helper();
    // An unset _pins means that no answer has come yet, an empty one that nothing is pinned. The
    // error is shown only in the first case, so it cannot push away a list that was once loaded.
    if (!_pins || _pins->isEmpty()) {
        if (_error && !_pins)
            setBody(workspaceSaid(*_error, true));
        else if (!_pins) {
            auto *box = new QWidget;
            auto *col = new QVBoxLayout(box);
            col->addStretch(1);
            auto *spin = new kit::QuorvelSpinner(22, QStringLiteral("Loading"));
            spin->setObjectName(QStringLiteral("workspace-loading"));
            col->addWidget(spin, 0, Qt::AlignCenter);
            col->addStretch(1);
            setBody(box);
        } else
            setBody(workspaceSaid(QStringLiteral("Nothing is pinned here. Pin a message from its menu."), false));
        return;
    }
    auto *rows = new QWidget;
    auto *col = new QVBoxLayout(rows);
    col->setContentsMargins(8, 4, 8, 16);
    col->setSpacing(2);
    QPointer<WorkspacePinsPage> self(this);
    for (const InboxMessage &m : *_pins) {
        const FoundRowParts parts = helper ? foundRowParts(*helper, _chatId, m) : FoundRowParts{};
        const QString title = helper ? channelTitleOf(*helper, _chatId) : QString();
        // The callbacks run long after this loop, so they take copies; m refers into _pins, which
        // the next answer replaces.
        const QString chatId = _chatId;
        auto *row = pressableRow(
            [self, chatId, title] {
                if (self)
                    openWorkspaceChat(self, self->_d, chatId, title);
            },
            parts.semantic);
        row->setObjectName(QStringLiteral("pin-") + m.id);
        const InboxMessage message = m;
        row->setOnMenu([self, message] {
            if (self)
                kit::common::showChoices(self, self->menuOf(message));
        });
        auto *rc = new QVBoxLayout(row);
        rc->setContentsMargins(10, 8, 10, 8);
        rc->setSpacing(2);
        auto *head = new InboxText(parts.head, QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
        head->setLines(1);
        head->setAttribute(Qt::WA_TransparentForMouseEvents);
        rc->addWidget(head);
        if (!parts.body.isEmpty()) {
            auto *body = new InboxText(parts.body, QStringLiteral("sm"), QStringLiteral("app-ink"));
            body->setLines(4);
            body->setAttribute(Qt::WA_TransparentForMouseEvents);
            rc->addWidget(body);
        }
        col->addWidget(row);
    }
    // Takes up the spare height, so that a few rows stay at the top instead of spreading over the
    // page.
    col->addStretch(1);
    setBody(workspaceScroll(rows));
}

// --- people

QString workspaceStatus(const WorkspaceMember &m) {
    QStringList parts;
    if (!m.statusEmoji.isEmpty())
        parts << slackEmoji(m.statusEmoji);
    if (!m.statusText.isEmpty())
        parts << m.statusText;
    return parts.join(QLatin1Char(' '));
}

// Joins handle, title and status, leaving out the empty ones: handle "ana" and title "Designer"
// give "@ana · Designer". If all are empty the result is empty and present() hides the line.
QString WorkspacePersonRow::secondLine(const WorkspaceMember &m) {
    QStringList parts;
    if (!m.handle.isEmpty())
        parts << QStringLiteral("@") + m.handle;
    if (!m.title.isEmpty())
        parts << m.title;
    if (const QString status = workspaceStatus(m); !status.isEmpty())
        parts << status;
    return parts.join(QStringLiteral(" · "));
}

// Owner hides Admin, so a member who is both gets one tag, while App is independent of these: a
// bot that is an owner gets App and Owner. The order here is the order on screen.
QStringList WorkspacePersonRow::tags(const WorkspaceMember &m) {
    QStringList out;
    if (m.bot)
        out << QStringLiteral("App");
    if (m.owner)
        out << QStringLiteral("Owner");
    else if (m.admin)
        out << QStringLiteral("Admin");
    return out;
}

WorkspacePersonRow::WorkspacePersonRow(QWidget *parent) : QWidget(parent) {
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
}

WorkspacePersonRow::WorkspacePersonRow(WorkspaceMember member, QString presence, std::function<void()> onTap,
                                       QWidget *parent)
    : WorkspacePersonRow(parent) {
    present(member, presence, std::move(onTap));
}

// Fills the row for a member, building its parts at the first call and reusing them afterwards, so
// a list can hand the same row to another person. The given presence goes before the one in the
// member's record, which is used only if the given one is empty.
void WorkspacePersonRow::present(const WorkspaceMember &member, const QString &presence, std::function<void()> onTap) {
    const QString word = presence.isEmpty() ? member.presence : presence;
    const bool active = activeWord(word);
    const QString second = secondLine(member);
    QStringList sem{member.name};
    if (active)
        sem << QStringLiteral("active");
    if (!second.isEmpty())
        sem << second;
    // Must be set before build(), which passes it to the new pressable as its label.
    _semantic = sem.join(QStringLiteral(", "));
    if (!_press)
        build(member, active, bool(onTap));
    _press->setSemanticLabel(_semantic);
    if (onTap)
        _press->setOnTap(std::move(onTap));
    // The cast holds because build() makes _face as a WorkspacePersonFace and nothing else here
    // assigns it.
    static_cast<WorkspacePersonFace *>(_face)->set(member, active);
    _name->setText(member.name);
    _sub->setText(second);
    _sub->setVisible(!second.isEmpty());
    const QStringList tagged = tags(member);
    // Tag widgets are made again only when the words differ; most members have none, and reusing a
    // row between them then costs nothing here.
    if (tagged != _tagged) {
        _tagged = tagged;
        for (QWidget *old : _tagWidgets) {
            old->hide();
            old->deleteLater();
        }
        _tagWidgets.clear();
        for (int k = 0; k < tagged.size(); ++k) {
            auto *tag = new WorkspaceTag(tagged[k]);
            // The name is item 0 of the line and the stretch comes last, so tags go in from 1: App
            // at 1, Owner at 2, and the stretch is pushed to 3. Appending them would put them
            // behind the stretch, at the far end of the row.
            _top->insertWidget(1 + k, tag, 0, Qt::AlignVCenter);
            _tagWidgets << tag;
        }
    }
}

// The row's parts, made once; present() fills them for each member.
void WorkspacePersonRow::build(const WorkspaceMember &member, bool active, bool reacts) {
    // The empty function is there only to make the row react to hover and press, which
    // pressableRow() decides from having a tap. present() puts the real tap in its place right
    // after.
    auto *row = pressableRow(reacts ? std::function<void()>([] {}) : std::function<void()>(), _semantic);
    _press = row;
    row->setObjectName(QStringLiteral("people-press"));
    layout()->addWidget(row);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(10, 6, 10, 6);
    line->setSpacing(10);
    _face = new WorkspacePersonFace(member, 36, active);
    line->addWidget(_face, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    _top = new QHBoxLayout;
    _top->setSpacing(6);
    _name = new InboxText(member.name, QStringLiteral("md"), QStringLiteral("app-ink"), 600);
    _name->setLines(1);
    _name->setAttribute(Qt::WA_TransparentForMouseEvents);
    _top->addWidget(_name, 0);
    _top->addStretch(1);
    texts->addLayout(_top);
    _sub = new InboxText(QString(), QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    _sub->setLines(1);
    _sub->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(_sub);
    line->addLayout(texts, 1);
}

// --- the members page

WorkspaceMembersPage::WorkspaceMembersPage(WorkspaceDeps deps, QString team, std::optional<QString> channel,
                                           bool newMessage, QWidget *parent)
    : WorkspacePage(
          [&] {
              // This runs before the page's own fields exist, so it must read the constructor's
              // arguments and not _d or _channel. They are still whole here, as they are moved
              // only after the base is built. A channel the helper does not know gives the plain
              // title "People".
              if (newMessage)
                  return QStringLiteral("New message");
              AccountHelper *h = workspacesOf(deps.network);
              const auto c = h && channel ? h->channelOf(*channel) : std::nullopt;
              return c ? QStringLiteral("Members of #") + c->name : QStringLiteral("People");
          }(),
          [] {
              auto *field = new brisomar::BrisomarInput;
              field->setObjectName(QStringLiteral("people-search"));
              field->setPlaceholder(stelvane::words::t(QStringLiteral("Find someone")));
              field->setAccessibleName(stelvane::words::t(QStringLiteral("Find someone")));
              return field;
          }(),
          parent),
      _d(std::move(deps)), _team(std::move(team)), _channel(std::move(channel)), _newMessage(newMessage) {
    setObjectName(_channel ? QStringLiteral("workspace/channel/members") : QStringLiteral("workspace/people"));
    setProperty("usagePage", objectName());
    // The field was made inside the base class call, where no member could be set, so it is looked
    // up by its name. This works only once the base has put the field into the widget tree, and
    // only while both names agree.
    _search = findChild<brisomar::BrisomarInput *>(QStringLiteral("people-search"))->lineEdit();
    connect(_search, &QLineEdit::textChanged, this, &WorkspaceMembersPage::typed);
    // Any change of the network redraws the rows, which read each member's presence from the
    // helper again.
    if (_d.network)
        connect(_d.network, &stelvane::Notifier::changed, this, &WorkspaceMembersPage::rebuild);
    rebuild();
    auto t = find();
    Q_UNUSED(t);
}

WorkspaceMembersPage::~WorkspaceMembersPage() = default;

// The one place that sets _people, because _folded must match it index by index. It keeps name and
// handle in lower case, so that filtering need not fold each member again at every keystroke.
void WorkspaceMembersPage::takePeople(QList<WorkspaceMember> people) {
    _folded.clear();
    _folded.reserve(people.size());
    for (const WorkspaceMember &m : people)
        _folded.push_back({m.name.toLower(), m.handle.toLower()});
    _people = std::move(people);
}

// For a whole workspace the search is done by the helper, so the people are returned as they came.
// For a channel the loaded members are filtered here by name or handle: " AN " is trimmed and
// folded to "an" and finds both "Dana" and "Joan".
QList<WorkspaceMember> WorkspaceMembersPage::shown() const {
    if (!_people)
        return {};
    const QString q = _search->text().trimmed().toLower();
    if (!_channel || q.isEmpty())
        return *_people;
    QList<WorkspaceMember> out;
    for (qsizetype i = 0; i < _people->size(); ++i)
        if (_folded[i].first.contains(q) || _folded[i].second.contains(q))
            out << (*_people)[i];
    return out;
}

void WorkspaceMembersPage::typed() {
    rebuild();
    if (_list) // a new search reads from its top
        _list->setOffset(0);
    // A channel's members are filtered locally by the rebuild above, so nothing has to be asked.
    // For a workspace the old rows stay until the answer to the new search comes.
    if (_channel)
        return;
    if (!_debounce) {
        _debounce = stelvane::Clock::instance().createTimer(this);
        _debounce->setSingleShot(true);
        connect(_debounce, &stelvane::Timer::timeout, this, [this] {
            auto t = find();
            Q_UNUSED(t);
        });
    }
    // Each keystroke starts the pause again, so only a rest of kSearchPauseMs sends a request:
    // typing "ana" quickly asks once, not three times.
    _debounce->stop();
    _debounce->start(kSearchPauseMs);
}

// Loads people and then asks for the presence still missing. Without a channel it sends the search
// text and replaces the list; with one it loads the first page or, if more is set, adds the page
// that _next points to.
QCoro::Task<void> WorkspaceMembersPage::find(bool more) {
    QPointer<WorkspaceMembersPage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    // Numbers the requests so that only the latest may write. If search 2 for "an" is answered
    // after search 3 for "ana" was sent, _asked is 3, mine is 2, and the late answer is dropped. A
    // late failure is dropped in the same way.
    const int mine = ++_asked;
    QList<WorkspaceMember> got;
    try {
        if (!_channel) {
            auto t = helper->members(_team, _search->text().trimmed());
            got = co_await std::move(t);
            if (!self || self->_asked != mine)
                co_return;
            self->takePeople(got);
        } else {
            auto t = helper->channelMembers(*_channel, more ? _next : QString());
            auto [members, next] = co_await std::move(t);
            if (!self || self->_asked != mine)
                co_return;
            QList<WorkspaceMember> all = more && self->_people ? *self->_people : QList<WorkspaceMember>();
            all += members;
            // The joined list goes through takePeople() as a whole, so the folded names of earlier
            // pages are made again with the new ones. _next is stored after it and tells whether
            // the list goes on; empty means it ends here.
            self->takePeople(all);
            self->_next = next;
            got = members;
        }
    } catch (const std::exception &e) {
        if (self && self->_asked == mine) {
            self->_error = plainFailure(e);
            self->rebuild();
        }
        co_return;
    }
    self->rebuild();
    QStringList ids;
    // _people is set here, since both branches have just called takePeople(). Bots and members
    // whose record already has a presence are left out, and with no ids remaining no request is
    // made.
    for (const WorkspaceMember &m : *self->_people)
        if (m.presence.isEmpty() && !m.bot)
            ids << m.id;
    if (!ids.isEmpty()) {
        auto t = self->askPresence(ids);
        Q_UNUSED(t);
    }
}

QCoro::Task<void> WorkspaceMembersPage::askPresence(QStringList ids) {
    QPointer<WorkspaceMembersPage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    // The answer itself is not used here. The rebuild reads presence from the helper, through
    // memberPresence() in showPeople().
    auto t = helper->presence(_team, ids);
    try {
        co_await std::move(t);
    } catch (const std::exception &) {
        co_return; // presence is a nicety: the rows stay as they are
    }
    if (self)
        self->rebuild();
}

// The same list serves two purposes: as "New message" a tap opens a direct chat with the member,
// otherwise it opens the profile.
void WorkspaceMembersPage::press(const WorkspaceMember &m) {
    if (_newMessage) {
        auto t = writeToMember(this, _d, _team, m);
        Q_UNUSED(t);
        return;
    }
    openWorkspacePage(this, new WorkspaceProfilePage(_d, _team, m), QStringLiteral("profile:") + m.id);
}

void WorkspaceMembersPage::rebuild() {
    const QList<WorkspaceMember> people = shown();
    // Counts the people shown, so filtering a channel lowers the number. The second argument says
    // that more pages exist; before the first answer there is no subtitle.
    setSubtitle(_people ? std::optional<QString>(peopleCount(int(people.size()), !_next.isEmpty())) : std::nullopt);
    if (_error && !_people) {
        // setBody() is about to delete the list if it is the current body. _list must be cleared
        // in each case that shows something else, or showPeople() would go on using a widget that
        // is due for deletion.
        _list = nullptr;
        setBody(workspaceSaid(*_error, true));
        return;
    }
    if (!_people) {
        auto *box = new QWidget;
        auto *col = new QVBoxLayout(box);
        col->addStretch(1);
        auto *spin = new kit::QuorvelSpinner(22, QStringLiteral("Loading"));
        spin->setObjectName(QStringLiteral("workspace-loading"));
        col->addWidget(spin, 0, Qt::AlignCenter);
        col->addStretch(1);
        _list = nullptr;
        setBody(box);
        return;
    }
    if (people.isEmpty()) {
        _list = nullptr;
        setBody(workspaceSaid(QStringLiteral("Nobody found"), false));
        return;
    }
    showPeople(people);
}

namespace {

// What one member's row shows; equal props leave a built row as it is.
struct PersonRowProps {
    // Compares the fields that the row draws, plus the id its names and tap are made from. A field
    // newly shown by WorkspacePersonRow must be added to the comparison, or a change to it alone
    // would leave the old row standing.
    WorkspaceMember member;
    QString presence;
    bool operator==(const PersonRowProps &o) const {
        const WorkspaceMember &a = member, &b = o.member;
        return presence == o.presence && a.id == b.id && a.name == b.name && a.handle == b.handle &&
               a.avatar == b.avatar && a.title == b.title && a.statusText == b.statusText &&
               a.statusEmoji == b.statusEmoji && a.presence == b.presence && a.bot == b.bot && a.admin == b.admin &&
               a.owner == b.owner;
    }
};

// The centred "Show more" under the members.
class ShowMoreRow : public QWidget {
public:
    ShowMoreRow() {
        auto *col = new QVBoxLayout(this);
        col->setContentsMargins(0, 8, 0, 0);
        auto *more = workspaceButton(
            QStringLiteral("Show more"),
            [this] {
                if (onPress)
                    onPress();
            },
            false, true);
        more->setObjectName(QStringLiteral("people-more"));
        col->addWidget(more, 0, Qt::AlignHCenter);
    }
    std::function<void()> onPress;
};

} // namespace

// Only the rows in view are built, so a keystroke over thousands of members
// costs what the screen shows.
void WorkspaceMembersPage::showPeople(const QList<WorkspaceMember> &people) {
    // The list is kept from one rebuild to the next and only gets new options, so typing and
    // presence changes do not throw it away. It goes through setBody() just once, when it is made,
    // since a second time would delete it.
    if (!_list) {
        _list = new stelvane::view::LazyList;
        _list->setObjectName(QStringLiteral("people-list"));
        _list->setFrameShape(QFrame::NoFrame);
        _list->viewport()->setAutoFillBackground(false);
        setBody(_list);
    }
    AccountHelper *helper = _d.helper();
    QPointer<WorkspaceMembersPage> self(this);
    const bool more = !_next.isEmpty();
    const int count = int(people.size());
    stelvane::view::LazyListOptions o;
    // One extra item stands for "Show more" while pages remain: 50 people make 51 items, and index
    // 50 is the button. After the last page the count is 50 again.
    o.count = count + (more ? 1 : 0);
    // Keys come from member ids and not from positions, so a person keeps the same key when a
    // search moves them up or down. The list is captured by value because the function is called
    // after this method has returned; copying a QList only shares its data.
    o.keyOf = [people, count](int i) {
        return i < count ? QStringLiteral("people-row-") + people[i].id : QStringLiteral("people-more-row");
    };
    o.item = [people, count, self, helper = QPointer<AccountHelper>(helper)](int i) -> stelvane::view::Element {
        if (i >= count)
            return stelvane::view::widget<ShowMoreRow>(QStringLiteral("people-more-row"), [self](ShowMoreRow &row) {
                row.onPress = [self] {
                    if (!self)
                        return;
                    auto t = self->find(true);
                    Q_UNUSED(t);
                };
            });
        const WorkspaceMember &m = people[i];
        // The helper's word may be empty; present() then falls back to the presence in the
        // member's record.
        PersonRowProps props{m, helper ? helper->memberPresence(m.id) : QString()};
        return stelvane::view::widgetWith<WorkspacePersonRow>(
            QStringLiteral("people-row-") + m.id, props, [self](WorkspacePersonRow &row, const PersonRowProps &p) {
                row.setObjectName(QStringLiteral("people-row-") + p.member.id);
                row.present(p.member, p.presence, [self, m = p.member] {
                    if (self)
                        self->press(m);
                });
            });
    };
    o.padding = stelvane::view::Insets{8, 0, 8, 16};
    o.estimatedExtent = 52;
    _list->setOptions(std::move(o));
}

// --- writing to a member

QCoro::Task<void> writeToMember(QWidget *context, WorkspaceDeps deps, QString team, WorkspaceMember member) {
    QPointer<QWidget> at(context);
    QPointer<AccountHelper> helper = deps.helper();
    if (!helper)
        co_return;
    auto t = helper->directWith(team, member.id);
    std::optional<QString> chat;
    try {
        chat = co_await std::move(t);
    } catch (const std::exception &e) {
        if (at && at->isVisible())
            dangerToastOf(at, plainFailure(e));
        co_return;
    }
    // The screen that asked is gone or covered: nothing more happens.
    if (!at || !at->isVisible())
        co_return;
    // An answer without a chat id is treated as a failure with its own message, since there is
    // nothing to open.
    if (!chat || chat->isEmpty()) {
        dangerToastOf(at, QStringLiteral("Couldn't open a message with ") + member.name);
        co_return;
    }
    openWorkspaceChat(at, deps, *chat, member.name);
}

// --- the profile page

WorkspaceProfilePage::WorkspaceProfilePage(WorkspaceDeps deps, QString team, WorkspaceMember member, QWidget *parent)
    : QWidget(parent), _d(std::move(deps)), _team(std::move(team)), _p(std::move(member)) {
    setObjectName(QStringLiteral("workspace/profile"));
    setProperty("usagePage", QStringLiteral("workspace/profile"));
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    // Shows the member as the caller had it first, then fuller() asks for the whole profile and
    // draws the page again, so the page is not empty while it waits.
    rebuild();
    auto t = fuller();
    Q_UNUSED(t);
}

// An improvement only: on a failure or an empty answer the page keeps the member it was opened
// with and says nothing.
QCoro::Task<void> WorkspaceProfilePage::fuller() {
    QPointer<WorkspaceProfilePage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    auto t = helper->profile(_team, _p.id);
    std::optional<WorkspaceMember> got;
    try {
        got = co_await std::move(t);
    } catch (const std::exception &) {
        co_return; // the member as given stays
    }
    if (!self || !got)
        co_return;
    self->_p = *got;
    self->rebuild();
}

// The labels are English keys as well as words: profileFactRow() compares them to choose icon and
// action and translates them only for display. Changing one here means changing it there too.
// Facts without a value are left out.
QList<std::pair<QString, QString>> WorkspaceProfilePage::facts() const {
    QList<std::pair<QString, QString>> out;
    if (const QString s = workspaceStatus(_p); !s.isEmpty())
        out.append({QStringLiteral("Status"), s});
    if (const auto local = localTimeIn(_p.tz))
        out.append({QStringLiteral("Local time"), *local});
    if (!_p.email.isEmpty())
        out.append({QStringLiteral("Email"), _p.email});
    if (!_p.phone.isEmpty())
        out.append({QStringLiteral("Phone"), _p.phone});
    return out;
}

namespace {

// One fact of a profile: icon, label over value; e-mail and phone copy on a tap.
QWidget *profileFactRow(QPointer<QWidget> self, const QString &label, const QString &value) {
    std::function<void()> tap;
    // The smile is what remains for Status, the one label that is not tested below.
    const stelvane::icons::LucideIcon *icon = &lucide::smile;
    if (label == u"Local time")
        icon = &lucide::clock;
    if (label == u"Email" || label == u"Phone") {
        icon = label == u"Email" ? &lucide::mail : &lucide::phone;
        const QString copied = label == u"Email" ? QStringLiteral("Email copied") : QStringLiteral("Number copied");
        tap = [self, value, copied] {
            if (self)
                wallet_screens::walletCopy(self, value, copied);
        };
    }
    const QString shown = stelvane::words::t(label);
    auto *row = pressableRow(std::move(tap), shown + QStringLiteral(", ") + value);
    // Built from the untranslated label, so the name is the same in any language: "Local time"
    // gives "profile-fact-local-time".
    row->setObjectName(QStringLiteral("profile-fact-") + label.toLower().replace(QLatin1Char(' '), QLatin1Char('-')));
    auto *rl = new QHBoxLayout(row);
    rl->setContentsMargins(10, 8, 10, 8);
    rl->setSpacing(12);
    auto *glyph = new kit::TokenIcon(*icon, 18, QStringLiteral("app-ink-3"));
    glyph->setAttribute(Qt::WA_TransparentForMouseEvents);
    rl->addWidget(glyph, 0, Qt::AlignVCenter);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(0);
    auto *l = new InboxText(shown, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
    l->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(l);
    auto *v = new InboxText(value, QStringLiteral("md"), QStringLiteral("app-ink"));
    v->setLines(1);
    v->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(v);
    rl->addLayout(texts, 1);
    return row;
}

} // namespace

// Makes the whole page anew, frame included, because the heading is the member's name and may
// change with the fuller profile. The new page is added before the old one is hidden and left for
// deletion.
void WorkspaceProfilePage::rebuild() {
    QWidget *old = _holder;
    AccountHelper *helper = _d.helper();
    QString word = helper ? helper->memberPresence(_p.id) : QString();
    // The helper's word comes first and the one in the record fills in, the same order as in the
    // people list.
    if (word.isEmpty())
        word = _p.presence;
    const bool active = activeWord(word);
    auto *rows = new QWidget;
    auto *col = new QVBoxLayout(rows);
    col->setContentsMargins(16, 16, 16, 24);
    col->setSpacing(6);
    auto *face = new WorkspacePersonFace(_p, 96, active);
    face->setObjectName(QStringLiteral("profile-face"));
    col->addWidget(face, 0, Qt::AlignHCenter);
    auto *name = new InboxText(_p.name, QStringLiteral("xl"), QStringLiteral("app-ink"), 700);
    name->label()->setAlignment(Qt::AlignCenter);
    name->label()->setWordWrap(true);
    col->addWidget(name);
    if (!_p.title.isEmpty()) {
        auto *title = new InboxText(_p.title, QStringLiteral("sm"), QStringLiteral("app-ink-2"));
        title->label()->setAlignment(Qt::AlignCenter);
        title->label()->setWordWrap(true);
        col->addWidget(title);
    }
    QStringList line;
    if (!_p.handle.isEmpty())
        line << QStringLiteral("@") + _p.handle;
    line << stelvane::words::t(active ? QStringLiteral("Active") : QStringLiteral("Away"));
    auto *presence = new InboxText(line.join(QStringLiteral(" · ")), QStringLiteral("xs"),
                                   active ? QStringLiteral("app-online") : QStringLiteral("app-ink-3"));
    presence->setObjectName(QStringLiteral("profile-presence"));
    presence->label()->setAlignment(Qt::AlignCenter);
    col->addWidget(presence);
    QPointer<WorkspaceProfilePage> self(this);
    // A bot gets no Message button. For others the tap reads _p when it happens, so it writes to
    // the member as last loaded.
    if (!_p.bot) {
        auto *message = workspaceButton(
            QStringLiteral("Message"),
            [self] {
                if (!self)
                    return;
                auto t = writeToMember(self, self->_d, self->_team, self->_p);
                Q_UNUSED(t);
            },
            true, false, &lucide::messageSquare);
        message->setObjectName(QStringLiteral("profile-message"));
        col->addSpacing(6);
        col->addWidget(message, 0, Qt::AlignHCenter);
        col->addSpacing(6);
    }
    for (const auto &[label, value] : facts())
        col->addWidget(profileFactRow(this, label, value));
    col->addStretch(1);
    brisomar::QuorvelPageOptions o;
    o.heading = _p.name;
    o.body = workspaceScroll(rows);
    auto *page = new brisomar::QuorvelPage(std::move(o));
    _holder = page;
    layout()->addWidget(page);
    if (old) {
        old->hide();
        old->deleteLater();
    }
}


// --- the channels page

QList<ChannelListLine> channelListLines(const QList<WorkspaceChannel> &channels) {
    QSet<QString> ids;
    for (const WorkspaceChannel &c : channels)
        ids.insert(c.id);
    // Places are compared first and names only at equal places, without regard to case, so
    // services that give no places end up in alphabetical order.
    const auto byPlace = [](const WorkspaceChannel &a, const WorkspaceChannel &b) {
        if (a.position != b.position)
            return a.position < b.position;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    };
    // A thread whose channel is not listed stands as a channel of its own.
    QList<WorkspaceChannel> tops;
    QHash<QString, QList<WorkspaceChannel>> threads;
    for (const WorkspaceChannel &c : channels) {
        // A thread is filed under its parent only if that parent is in the list. One that names
        // itself as parent counts as a top channel; filed under its own id, it would wait for
        // itself and not be shown.
        if (!c.parent.isEmpty() && c.parent != c.id && ids.contains(c.parent))
            threads[c.parent] << c;
        else
            tops << c;
    }
    struct Category {
        QString key, name;
        int position = -1;
        QList<WorkspaceChannel> channels;
    };
    QList<Category> categories;
    for (const WorkspaceChannel &c : tops) {
        // Grouping is by category id, so two categories with the same name stay apart; the name
        // serves as key only where no id is given. An empty key gathers the channels without a
        // category.
        const QString key = !c.categoryId.isEmpty() ? c.categoryId : c.category;
        auto it = std::find_if(categories.begin(), categories.end(), [&](const Category &k) { return k.key == key; });
        if (it == categories.end()) {
            // A category takes its name and position from the first of its channels met here;
            // later ones are only added to it.
            categories.append(Category{key, c.category, key.isEmpty() ? -1 : c.categoryPosition, {}});
            // append() may move the list's storage, so the iterator is taken again before it is
            // used.
            it = categories.end() - 1;
        }
        it->channels << c;
    }
    std::stable_sort(categories.begin(), categories.end(), [](const Category &a, const Category &b) {
        // Channels without a category come first whatever the positions are, and the loop below
        // gives them no heading, so they would otherwise seem to belong to the category above
        // them.
        if (a.key.isEmpty() != b.key.isEmpty())
            return a.key.isEmpty();
        if (a.position != b.position)
            return a.position < b.position;
        return a.name.compare(b.name, Qt::CaseInsensitive) < 0;
    });
    QList<ChannelListLine> out;
    for (Category &k : categories) {
        // A category that has an id but no name shows the id as its heading.
        if (!k.key.isEmpty())
            out.append(ChannelListLine{k.name.isEmpty() ? k.key : k.name, std::nullopt, false});
        std::stable_sort(k.channels.begin(), k.channels.end(), byPlace);
        for (const WorkspaceChannel &c : k.channels) {
            out.append(ChannelListLine{QString(), c, false});
            QList<WorkspaceChannel> under = threads.value(c.id);
            std::stable_sort(under.begin(), under.end(), byPlace);
            for (const WorkspaceChannel &t : under)
                out.append(ChannelListLine{QString(), t, true});
        }
    }
    return out;
}

WorkspaceChannelsPage::WorkspaceChannelsPage(WorkspaceDeps deps, QString team, QWidget *parent)
    : WorkspacePage(QStringLiteral("Channels"), nullptr, parent), _d(std::move(deps)), _team(std::move(team)) {
    setProperty("usagePage", QStringLiteral("workspace/channels"));
    if (AccountHelper *h = _d.helper())
        for (const InboxWorkspace &w : h->everyWorkspace())
            if (w.id == _team)
                setSubtitle(w.name);
    rebuild();
    auto t = list();
    Q_UNUSED(t);
}

QCoro::Task<void> WorkspaceChannelsPage::list() {
    QPointer<WorkspaceChannelsPage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    // A reload after a join can overtake an earlier request. Only the answer that carries the
    // latest number is used, so an older list cannot bring back the Join button.
    const int mine = ++_asked;
    // Where the user may join channels, the ones not joined are offered too.
    auto t = helper->channels(_team, helper->offers(WorkspaceFeature::browse));
    try {
        QList<WorkspaceChannel> got = co_await std::move(t);
        if (!self || self->_asked != mine)
            co_return;
        self->_channels = std::move(got);
    } catch (const std::exception &e) {
        if (!self || self->_asked != mine)
            co_return;
        self->_error = plainFailure(e);
    }
    self->rebuild();
}

QCoro::Task<void> WorkspaceChannelsPage::join(QString chatId) {
    QPointer<WorkspaceChannelsPage> self(this);
    QPointer<AccountHelper> helper = _d.helper();
    if (!helper)
        co_return;
    auto t = helper->join(chatId);
    try {
        co_await std::move(t);
    } catch (const std::exception &e) {
        if (self)
            dangerToastOf(self, QStringLiteral("Couldn't join: ") + plainFailure(e));
        co_return;
    }
    // The row is not changed directly; the channels are asked for again, and the new membership in
    // the answer takes the Join button away.
    if (self) {
        auto again = self->list();
        Q_UNUSED(again);
    }
}

// Makes one channel's row, set in by 30 instead of 10 when it is a thread under its channel. Paler
// ink marks a channel not joined and heavier type one with unread messages. The second line is the
// topic, or the purpose if there is no topic.
QWidget *WorkspaceChannelsPage::channelRow(const WorkspaceChannel &c, bool nested) {
    QPointer<WorkspaceChannelsPage> self(this);
    const QString id = c.id, title = (c.thread ? QString() : QStringLiteral("#")) + c.name;
    const QString about = !c.topic.isEmpty() ? c.topic : c.purpose;
    auto *row = pressableRow(
        [self, id, title] {
            if (self)
                openWorkspaceChat(self, self->_d, id, title);
        },
        about.isEmpty() ? title : title + QStringLiteral(", ") + about);
    row->setObjectName(QStringLiteral("channel-") + c.id);
    auto *line = new QHBoxLayout(row);
    line->setContentsMargins(nested ? 30 : 10, 6, 10, 6);
    line->setSpacing(10);
    auto *texts = new QVBoxLayout;
    texts->setSpacing(1);
    auto *name = new InboxText(title, QStringLiteral("md"), c.member ? QStringLiteral("app-ink") : QStringLiteral("app-ink-2"),
                               c.unread > 0 ? 700 : 500);
    name->setLines(1);
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    texts->addWidget(name);
    if (!about.isEmpty()) {
        auto *sub = new InboxText(about, QStringLiteral("xs"), QStringLiteral("app-ink-3"));
        sub->setLines(1);
        sub->setAttribute(Qt::WA_TransparentForMouseEvents);
        texts->addWidget(sub);
    }
    line->addLayout(texts, 1);
    AccountHelper *helper = _d.helper();
    // Join is offered only where list() also asks for channels not joined, and not for an archived
    // one. Unlike the labels, the button keeps its mouse events, so it can be pressed on its own
    // inside the row.
    if (!c.member && !c.archived && helper && helper->offers(WorkspaceFeature::browse)) {
        auto *joining = workspaceButton(
            QStringLiteral("Join"),
            [self, id] {
                if (!self)
                    return;
                auto t = self->join(id);
                Q_UNUSED(t);
            },
            false, true);
        joining->setObjectName(QStringLiteral("channel-join-") + c.id);
        line->addWidget(joining, 0, Qt::AlignVCenter);
    }
    return row;
}

void WorkspaceChannelsPage::rebuild() {
    // The cases follow the pins page: an error is shown only while no list has ever arrived, the
    // spinner while nothing is known, and the note for a list that came back empty.
    if (!_channels || _channels->isEmpty()) {
        if (_error && !_channels) {
            setBody(workspaceSaid(*_error, true));
        } else if (!_channels) {
            auto *box = new QWidget;
            auto *col = new QVBoxLayout(box);
            col->addStretch(1);
            auto *spin = new kit::QuorvelSpinner(22, QStringLiteral("Loading"));
            spin->setObjectName(QStringLiteral("workspace-loading"));
            col->addWidget(spin, 0, Qt::AlignCenter);
            col->addStretch(1);
            setBody(box);
        } else {
            setBody(workspaceSaid(QStringLiteral("No channels here yet"), false));
        }
        return;
    }
    auto *rows = new QWidget;
    auto *col = new QVBoxLayout(rows);
    col->setContentsMargins(8, 4, 8, 16);
    col->setSpacing(2);
    for (const ChannelListLine &l : channelListLines(*_channels)) {
        if (l.channel) {
            col->addWidget(channelRow(*l.channel, l.nested));
            continue;
        }
        auto *heading = new InboxText(l.heading.toUpper(), QStringLiteral("xs"), QStringLiteral("app-ink-3"), 600);
        heading->setObjectName(QStringLiteral("channel-category"));
        // The first line of the page gets a top margin of 4, a later heading 12 to set it off from
        // the channels above it; col->count() is 0 only before anything has been added.
        heading->layout()->setContentsMargins(10, col->count() ? 12 : 4, 10, 2);
        heading->setLines(1);
        col->addWidget(heading);
    }
    col->addStretch(1);
    setBody(workspaceScroll(rows));
}

} // namespace quorvel::inbox_screens
