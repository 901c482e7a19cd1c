/*
 * Takes a message part from its declared type and name to a local file that can be opened or
 * saved. The type gives a kind and the part's name a cleaned file name, both worked out once when
 * the pill is built. A press puts up a sheet of choices, and a choice goes through with(), which
 * asks the cache for a path and then runs the chosen action on it. The cache fetches the bytes on
 * every call, even when a copy is on disk, because it compares the copy with them. The waits are
 * coroutines and the pill may be destroyed during one, so code after a wait reaches it through a
 * QPointer.
 */
#include "quorvel_screens/conversation/pieces/text_attachment.h"

#include "quorvel_screens/conversation/pieces/pieces_look.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"

#include "brisomar/src/tokens/app_icon.h"
#include "brisomar/src/tokens/theme_scope.h"
#include "stelvane_base/durable_file.h"
#include "stelvane_icons/src/icon_data.h"

#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

#include <cmath>

namespace quorvel::conversation {

namespace text_attachment {

// Matches on the bare type: lower case, with parameters cut off and spaces trimmed. "Text/X-vCard;
// charset=utf-8" becomes "text/x-vcard" and gives vcf, "Contact card". An empty or unlisted type
// falls through to bin, "File".
TextFileKind textFileKind(const QString &type) {
    QString t = type.toLower();
    if (const qsizetype semi = t.indexOf(QLatin1Char(';')); semi >= 0)
        t = t.left(semi);
    t = t.trimmed();
    struct Row {
        const char *types[2];
        const char *extension;
        const char *label;
    };
    // A row holds one or two spellings of a type; an unused second slot is null, and the loop
    // below must test for that before it compares.
    static const Row rows[] = {
        {{"text/x-vcard", "text/vcard"}, "vcf", "Contact card"},
        {{"text/directory", nullptr}, "vcf", "Contact card"},
        {{"text/calendar", "text/x-vcalendar"}, "ics", "Calendar invitation"},
        {{"application/pdf", nullptr}, "pdf", "PDF"},
        {{"text/plain", nullptr}, "txt", "Text file"},
        {{"application/zip", nullptr}, "zip", "Zip file"},
        {{"image/heic", "image/heif"}, "heic", "Picture"},
        {{"image/svg+xml", nullptr}, "svg", "Picture"},
        {{"application/msword", nullptr}, "doc", "Word document"},
        {{"application/vnd.openxmlformats-officedocument.wordprocessingml.document", nullptr}, "docx", "Word document"},
        {{"application/vnd.ms-excel", nullptr}, "xls", "Spreadsheet"},
        {{"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet", nullptr}, "xlsx", "Spreadsheet"},
    };
    for (const Row &r : rows)
        for (const char *name : r.types)
            if (name && t == QLatin1String(name))
                return {QString::fromLatin1(r.extension), QString::fromLatin1(r.label)};
    // secondLine() compares with this exact label to leave it out, so the two must change
    // together.
    return {QStringLiteral("bin"), QStringLiteral("File")};
}

// Reduces the sender's name to its last path component, drops characters that file systems
// reserve, and adds the kind's extension when no dot is left. "docs\a:b.pdf" becomes "ab.pdf", and
// "report" of type application/pdf becomes "report.pdf". A name that already has a dot keeps its
// own ending, whatever the type says.
QString textFileName(const Attachment &part) {
    const TextFileKind kind = textFileKind(part.type);
    QString name = part.name.value_or(QString());
    // Both separators count, whichever comes last. When neither is found both searches give -1,
    // and the name stays whole.
    const qsizetype cut = std::max(name.lastIndexOf(QLatin1Char('/')), name.lastIndexOf(QLatin1Char('\\')));
    if (cut >= 0)
        name = name.mid(cut + 1);
    QString kept;
    for (QChar c : name) {
        if (c.unicode() <= 0x1F || QStringLiteral(":*?\"<>|").contains(c))
            continue;
        kept.append(c);
    }
    kept = kept.trimmed();
    // "." and ".." would name a folder, not a file. They and an empty name give way to the kind,
    // such as "PDF.pdf".
    if (!kept.isEmpty() && kept != u"." && kept != u"..")
        return kept.contains(QLatin1Char('.')) ? kept : kept + QLatin1Char('.') + kind.extension;
    return kind.label + QLatin1Char('.') + kind.extension;
}

} // namespace text_attachment

TextFileCache::TextFileCache(QString folder, Fetch fetch) : _folder(std::move(folder)), _fetch(std::move(fetch)) {}

// Gives none for a missing fetch, an empty folder, a failed or empty fetch, a disk failure or a
// standard exception, so the caller has one failure case to handle. The part is taken by value,
// which keeps it in the coroutine's frame across the wait.
QCoro::Task<std::optional<QString>> TextFileCache::file(Attachment part) const {
    // Copied before the first wait: the code after it uses these locals and no member, so it does
    // not depend on the cache object still being there.
    const QString folder = _folder;
    const Fetch fetch = _fetch;
    try {
        if (!fetch || folder.isEmpty())
            co_return std::nullopt;
        auto asking = fetch(part.id);
        const std::optional<QByteArray> bytes = co_await std::move(asking);
        if (!bytes || bytes->isEmpty())
            co_return std::nullopt;
        // Part 17 with 2048 bytes goes into "17-2048" under the folder. The file keeps its
        // readable name, and two parts with the same name do not meet.
        const QString dir = folder + QLatin1Char('/') + QString::number(part.id) + QLatin1Char('-') +
                            QString::number(bytes->size());
        // The outer folder comes first, since the part's own folder lies inside it.
        if (!stelvane::durable::ensureOwnerOnlyDir(folder) || !stelvane::durable::ensureOwnerOnlyDir(dir))
            co_return std::nullopt;
        const QString path = dir + QLatin1Char('/') + text_attachment::textFileName(part);
        const QFileInfo found(path);
        // Only a plain file of our own that holds exactly these bytes is used again.
        if (found.isFile() && !found.isSymLink() && found.size() == bytes->size()) {
            // The size test above spares reading a file that cannot match. If the read, the
            // comparison or the change of access fails, control falls through and the file is
            // written anew.
            if (const auto held = stelvane::durable::readAll(path); held && *held == *bytes &&
                                                                   stelvane::durable::makeOwnerOnly(path))
                co_return path;
        }
        if (!stelvane::durable::writeAtomic(path, *bytes, stelvane::durable::Access::OwnerOnly))
            co_return std::nullopt;
        co_return path;
    } catch (const std::exception &) {
        co_return std::nullopt; // no phone link or no folder: the pill says it could not read the file
    }
}

// The initialisers read _part, not the parameter, which has been moved from by then. This relies
// on _part being declared before _kind, _name and _given.
TextAttachmentPill::TextAttachmentPill(Attachment part, TextPillDeps deps, QWidget *parent)
    : kit::KeyRinged<QWidget>(parent), _part(std::move(part)), _deps(std::move(deps)),
      _kind(text_attachment::textFileKind(_part.type)), _name(text_attachment::textFileName(_part)),
      _given(_part.name.value_or(QString()).trimmed()) {
    setObjectName(QStringLiteral("text-file-") + QString::number(_part.id));
    setFocusPolicy(Qt::StrongFocus);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(firstLine() + QStringLiteral(". Open, save or share"));
}

QString TextAttachmentPill::firstLine() const { return _given.isEmpty() ? _kind.label : _given; }

// The kind is left out when the first line already shows it, or when it is the plain "File", which
// tells the reader nothing. A named PDF gets "PDF · Tap to open or save".
QString TextAttachmentPill::secondLine() const {
    if (!_given.isEmpty() && _kind.label != QLatin1String("File"))
        return _kind.label + QStringLiteral(" · Tap to open or save");
    return QStringLiteral("Tap to open or save");
}

// The font depends on the look around the pill, so it is set when the pill is polished or shown.
// sizeHint() measures with that font, hence updateGeometry() after it.
bool TextAttachmentPill::event(QEvent *e) {
    if (e->type() == QEvent::Polish || e->type() == QEvent::Show) {
        setFont(pieces_look::textFont(this, QStringLiteral("sm")));
        updateGeometry();
    }
    return QWidget::event(e);
}

// Judged by the cleaned file name, whose ending may come from the sender, and not by the declared
// type.
bool TextAttachmentPill::opens() const { return !FilePlatform::runsCode(_name); }

void TextAttachmentPill::tell(const QString &text, bool danger) {
    if (_deps.toast)
        _deps.toast(text, danger);
    else
        kit::common::toast(this, text, std::nullopt,
                           danger ? brisomar::BrisomarToastTone::danger : brisomar::BrisomarToastTone::neutral);
}

// Builds the sheet anew on each press. The sheet's actions hold a QPointer, because the pill may
// be gone by the time a choice is made.
void TextAttachmentPill::press() {
    QList<kit::Choice> choices;
    QPointer<TextAttachmentPill> self(this);
    if (opens()) {
        kit::Choice open{tr("Open"), stelvane::icons::lucide::externalLink};
        open.detail = tr("In the app that reads it");
        open.action = [self] {
            if (!self)
                return;
            // Copied out of the pill so that the action does not need it once the file has
            // arrived.
            const FilePlatformHost host = self->_deps.host;
            self->with([host](QString path, QString name) -> QCoro::Task<void> {
                return FilePlatform::open(host, std::move(path), std::move(name));
            });
        };
        choices.append(open);
    }
    kit::Choice save{tr("Save"), stelvane::icons::lucide::download};
    save.action = [self] {
        if (!self)
            return;
        // Runs without a wait. An exception's text takes the place of the words save() would
        // return, and empty words show no toast.
        self->with([self](QString path, QString name) -> QCoro::Task<void> {
            QString words;
            try {
                words = FilePlatform::save(path, name);
            } catch (const std::exception &e) {
                words = QString::fromUtf8(e.what());
            }
            if (self && !words.isEmpty())
                self->tell(words, false);
            co_return;
        });
    };
    choices.append(save);
    kit::ChoicesOptions options;
    options.title = _name;
    kit::common::showChoices(this, choices, options);
}

// Does nothing without a cache or while a fetch is running. _busy covers the fetch alone: it is
// cleared before the action starts, so a new press is accepted while the action still runs.
void TextAttachmentPill::with(std::function<QCoro::Task<void>(QString, QString)> action) {
    if (_busy || !_deps.cache)
        return;
    // Set before the coroutine starts, since that may run to its end at once; setting it
    // afterwards would leave the pill busy for good.
    _busy = true;
    update();
    // The lambda captures nothing and takes what it needs as parameters. Parameters are kept in
    // the coroutine's frame, while captures would die with the lambda object when with() returns.
    // The shared pointer keeps the cache alive during the fetch, and the stored action keeps its
    // own captures alive while its task runs.
    auto run = [](QPointer<TextAttachmentPill> self, std::shared_ptr<TextFileCache> cache, Attachment part,
                  QString name, std::function<QCoro::Task<void>(QString, QString)> action) -> QCoro::Task<void> {
        auto fetching = cache->file(part);
        const std::optional<QString> path = co_await std::move(fetching);
        // With the pill gone the action is dropped, even if the file was fetched.
        if (!self)
            co_return;
        self->_busy = false;
        self->update();
        if (!path) {
            self->tell(TextAttachmentPill::tr("That file could not be read from the phone."), true);
            Q_EMIT self->acted();
            co_return;
        }
        try {
            auto acting = action(*path, name);
            co_await std::move(acting);
        } catch (const std::exception &e) {
            // The action may have waited too, so the pill is checked again here and before the
            // signal.
            if (self)
                self->tell(QString::fromUtf8(e.what()), true);
        }
        if (self)
            Q_EMIT self->acted();
    };
    // The coroutine has already started, and dropping a QCoro task does not cancel it; it goes on
    // by itself.
    auto t = run(QPointer<TextAttachmentPill>(this), _deps.cache, _part, _name, std::move(action));
    Q_UNUSED(t);
}

// Adds up the measures paintEvent() uses: 12 before the icon, 20 for it, 10 between, 16 after the
// text, and 6 to spare. Text 100 wide gives 164, which leaves 106 for it when painted. Above 320
// the lines are elided instead, and the height is at least 44.
QSize TextAttachmentPill::sizeHint() const {
    const QFontMetrics fm(font());
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const QFontMetrics small(pieces_look::textFont(this, QStringLiteral("xs")));
    const int text = std::max(QFontMetrics(bold).horizontalAdvance(firstLine()), small.horizontalAdvance(secondLine()));
    return {std::min(12 + 20 + 10 + text + 16 + 6, 320), std::max(44, fm.height() * 2 + 14)};
}

void TextAttachmentPill::paintEvent(QPaintEvent *) {
    const brisomar::TokensPtr t = brisomar::BrisomarTheme::maybeOf(this);
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor paper = t ? t->color(QStringLiteral("app-paper-2")) : palette().color(QPalette::AlternateBase);
    const QColor ink = t ? t->color(QStringLiteral("app-ink")) : palette().color(QPalette::WindowText);
    // Half a pixel in on each side, so the antialiased edge stays inside the widget. The radius of
    // half the height makes the ends round.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(box, box.height() / 2, box.height() / 2);
    p.fillPath(shape, paper);
    if (ringShown()) {
        QPen ring(t ? t->color(QStringLiteral("app-accent")) : palette().color(QPalette::Highlight), 2);
        p.setPen(ring);
        p.drawPath(shape);
    }
    const bool rtl = layoutDirection() == Qt::RightToLeft;
    const double iconX = rtl ? width() - 12 - 20 : 12;
    // Busy comes before the kind, so a contact card shows the loader too while it is fetched.
    const brisomar::AppIconPlan plan =
        brisomar::planAppIcon(_busy                                  ? stelvane::icons::lucide::loaderCircle
                              : _kind.extension == QLatin1String("vcf") ? stelvane::icons::lucide::contactRound
                                                                       : stelvane::icons::lucide::fileText,
                              ink, 2, true, false, false);
    p.save();
    p.translate(iconX, (height() - 20) / 2.0);
    plan.painter.paint(p, QSizeF(20, 20));
    p.restore();
    // Mirrors the icon's side: at width 200 the text runs from 42 to 184 left to right, and from
    // 16 to 158 right to left.
    const int textLeft = rtl ? 16 : 12 + 20 + 10;
    const int textRight = rtl ? width() - 12 - 20 - 10 : width() - 16;
    const QRect textBox(textLeft, 6, std::max(0, textRight - textLeft), height() - 12);
    QFont bold = font();
    bold.setWeight(QFont::DemiBold);
    const Qt::Alignment side = (rtl ? Qt::AlignRight : Qt::AlignLeft);
    p.setFont(bold);
    p.setPen(ink);
    // The two lines meet at the middle of the box. At height 44 the upper half is 6 to 22 with its
    // text at the bottom, the lower 22 to 38 with its text at the top.
    p.drawText(textBox.adjusted(0, 0, 0, -textBox.height() / 2), side | Qt::AlignBottom,
               QFontMetrics(bold).elidedText(firstLine(), Qt::ElideRight, textBox.width()));
    const QFont small = pieces_look::textFont(this, QStringLiteral("xs"));
    p.setFont(small);
    QColor faded = ink;
    faded.setAlphaF(0.7);
    p.setPen(faded);
    p.drawText(textBox.adjusted(0, textBox.height() / 2, 0, 0), side | Qt::AlignTop,
               QFontMetrics(small).elidedText(secondLine(), Qt::ElideRight, textBox.width()));
}

// Acts on the release, inside the pill, so a press can be dragged off it to call it off.
void TextAttachmentPill::mouseReleaseEvent(QMouseEvent *e) {
    if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint()))
        press();
}

void TextAttachmentPill::keyPressEvent(QKeyEvent *e) {
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter || e->key() == Qt::Key_Space) {
        press();
        return;
    }
    QWidget::keyPressEvent(e);
}

} // namespace quorvel::conversation
