/*
 * Loads and holds the state behind the review pages and the developer's own submission pages. Each
 * state object asks the marketplace through its own MarketApi, stores the answer in its fields and
 * emits changed() for the page to redraw. The page may close while a request waits, so the
 * coroutines keep a QPointer to their object and look at it after waiting, before touching a
 * field. For a submission under review, read() comes first: it fills the pack and the digests that
 * approve() signs, and decide() then sends the decision.
 */
#include "quorvel_messaging/market/review_loads.h"

#include "quorvel_messaging/market/market_png.h"
#include "quorvel_messaging/market/market_rules.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/review_rules.h"
#include "stelvane_crypto/net_signer.h"
#include "stelvane_plugin_kit/review.h"
#include "stelvane_base/dev_log.h"
#include "stelvane_base/worker.h"
#include "stelvane_crypto/net_crypto.h"

#include <QPointer>

namespace quorvel::market {

using stelvane::crypto::NetCrypto;

namespace {

QString hexOf(const QByteArray &bytes) { return NetCrypto::hex(NetCrypto::sha256(bytes)); }

// None stays none, so a text that couldn't be laid out is not taken for an empty one, which gives
// one empty line.
std::optional<QStringList> linesOf(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    return text->split(u'\n');
}

} // namespace

// For errors that aren't a MarketError: the technical reason goes to the log, and the page gets a
// general sentence under the code "broken".
MarketError brokenRead(const char *where, const std::exception &e)
{
    stelvane::devLog(u"market", QString::fromLatin1(where) + QStringLiteral(" failed: ") + QString::fromUtf8(e.what()));
    return MarketError(QStringLiteral("broken"),
                       QStringLiteral("Something went wrong while reading it. Try again in a moment."));
}

// --- one submission under review ---

ReviewItemState::ReviewItemState(MarketApi api, QString sid, QString appVersion, QObject *parent)
    : QObject(parent), _api(std::move(api)), _sid(std::move(sid)), _appVersion(std::move(appVersion))
{
}

ReviewItemState::~ReviewItemState() = default;

// Null before the first read and when the package didn't parse, so callers must test it.
std::shared_ptr<const PluginPack> ReviewItemState::pack() const
{
    return parse && parse->pack ? *parse->pack : nullptr;
}

// Compares the digest of the bytes received with the one in the submission's record. Bytes that
// decoded to nothing never count.
bool ReviewItemState::packageIsListed() const
{
    return item && !packageBytes.isEmpty() && packageDigest == item->submission.view.sha256;
}

// Stays off without a verified earlier digest, since there would be nothing to revoke. changed()
// goes out even then, so the page can show the value really kept.
void ReviewItemState::setWithdrawPreviousToo(bool on)
{
    withdrawPreviousToo = on && previousDigest.has_value();
    Q_EMIT changed();
}

namespace {

// What a review item's answer holds, read as the page shows it.
struct ItemRead {
    ReviewItem item;
    QByteArray bytes;
    // How the submitted package parsed; its pack is missing when it broke a rule, and the fields
    // that need a pack then stay empty.
    PackParse parsed;
    std::shared_ptr<const PluginPack> previous;
    // Set only when the earlier package matches its stated digest and is the same plug-in.
    std::optional<QString> prevDigest;
    std::optional<QString> pretty;
    QString digest;
    QStringList fileLines;
    QStringList risky;
    // None means there was no earlier pack to compare with, which differs from an empty list:
    // compared, nothing new.
    std::optional<QStringList> riskySince;
    std::optional<PackGrowth> grew;
};

// Runs on a worker, so it works only on its arguments and returns everything in one value. A
// package that doesn't parse isn't an error here: the reviewer still gets its digest and its
// lines.
ItemRead readItem(const stelvane::Json &answer, const QString &appVersion)
{
    ItemRead r;
    r.item = ReviewItem::fromJson(answer);
    r.bytes = ReviewPretty::decode(r.item.package);
    PackParseOptions asSubmission;
    // The pack under review is parsed by the rules for submissions; the earlier one below goes
    // without them and without the minimum app check.
    asSubmission.submission = true;
    asSubmission.appVersion = appVersion;
    r.parsed = Manifest::parsePack(r.bytes, asSubmission);
    if (r.item.previous) {
        const QByteArray prevBytes = ReviewPretty::decode(r.item.previous->package);
        PackParseOptions lax;
        lax.minimumAppCheck = false;
        lax.appVersion = appVersion;
        const PackParse prevParse = Manifest::parsePack(prevBytes, lax);
        if (prevParse.pack)
            r.previous = *prevParse.pack;
        // This digest may later be signed into a revocation, so it must belong to bytes really
        // received and to the same plug-in id. If either fails, the earlier pack still serves for
        // comparison, but withdrawing it isn't offered.
        if (!prevBytes.isEmpty() && r.previous && r.parsed.pack && hexOf(prevBytes) == r.item.previous->sha256 &&
            r.previous->id == (*r.parsed.pack)->id)
            r.prevDigest = r.item.previous->sha256;
    }
    r.digest = hexOf(r.bytes);
    r.pretty = ReviewPretty::prettyOf(r.bytes);
    // Falls back to the raw bytes as UTF-8, so a package that can't be laid out can still be read
    // line by line.
    r.fileLines = r.pretty.value_or(QString::fromUtf8(r.bytes)).split(u'\n');
    if (r.parsed.pack) {
        const PluginPack &pack = **r.parsed.pack;
        r.risky = ReviewRules::lookClosely(pack);
        if (r.previous) {
            r.riskySince = ReviewRules::lookChanges(r.risky, ReviewRules::lookClosely(*r.previous));
            r.grew = PackConsent::grew(pack, r.previous.get());
        }
    }
    return r;
}

} // namespace

// Fetches the item, reads it on a worker, then sets the fields in one go, so a page never sees
// half of an answer. A failure sets only `error`, and what an earlier read found stays.
QCoro::Task<void> ReviewItemState::read()
{
    // Turns null when the object is destroyed; `this` may be used after a wait only once this was
    // tested.
    QPointer<ReviewItemState> self = this;
    stelvane::Json answer;
    try {
        auto asking = _api.reviewItem(_sid);
        answer = co_await std::move(asking);
    } catch (const MarketError &e) {
        if (self) {
            self->error = e;
            Q_EMIT self->changed();
        }
        co_return;
    } catch (const std::exception &e) {
        // Anything else is shown as the page's message, not passed on.
        if (self) {
            self->error = brokenRead("review item", e);
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    // Reading the three packs of a large item takes longer than a frame: on a worker.
    const QString appVersion = _appVersion;
    // The job owns the answer and the version, so the worker needs nothing from this object, which
    // may be gone before it ends.
    auto job = [answer = std::move(answer), appVersion] { return readItem(answer, appVersion); };
    std::optional<ItemRead> done;
    try {
        auto reading = stelvane::runAside(std::move(job));
        done = co_await std::move(reading);
    } catch (const std::exception &e) {
        if (self) {
            self->error = brokenRead("review item", e);
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    ReviewItem read = std::move(done->item);
    const QByteArray bytes = std::move(done->bytes);
    const PackParse parsed = std::move(done->parsed);
    const std::shared_ptr<const PluginPack> previous = done->previous;
    const std::optional<QString> prevDigest = done->prevDigest;

    // Only a complete read clears the last error.
    error.reset();
    item = read;
    ++reads;
    packageBytes = bytes;
    packageDigest = done->digest;
    // True when the package was sent exactly in the canonical form the parser gives for it, byte
    // for byte.
    sentCanonical = parsed.canonical && *parsed.canonical == bytes;
    parse = parsed;
    previousPack = previous;
    previousDigest = prevDigest;
    // Keeps the rule of setWithdrawPreviousToo() when a new read no longer has an earlier digest:
    // a switch left on would promise a revocation that can't be signed.
    if (!previousDigest)
        withdrawPreviousToo = false;
    pretty = done->pretty;
    fileLines = std::move(done->fileLines);
    risky = std::move(done->risky);
    riskySince = std::move(done->riskySince);
    grew = std::move(done->grew);
    // Sent before the slower parts start, so the page can show the text while comparisons and
    // pictures are still on their way.
    Q_EMIT changed();

    // The three tasks from here on start when called and aren't awaited: read() ends without them,
    // and each emits changed() when it has something to show.
    auto diffing = _diffs();
    // The record's picture digests serve only when the package doesn't parse; a parsed pack names
    // its own.
    QStringList digests = read.submission.view.shots;
    std::optional<QByteArray> icon;
    if (const auto p = pack()) {
        digests = p->shots;
        icon = p->iconPng;
    }
    auto fetching = _pictures(digests);
    if (!self)
        co_return;
    auto decoding = _iconOf(icon);
    Q_UNUSED(diffing);
    Q_UNUSED(fetching);
    Q_UNUSED(decoding);
}

// Does nothing for an icon already taken up, so reading the same item again doesn't decode it
// twice.
QCoro::Task<void> ReviewItemState::_iconOf(std::optional<QByteArray> bytes)
{
    if (!bytes || (iconBytes && *iconBytes == *bytes))
        co_return;
    // Set before the wait: it marks which icon is wanted now, and the test after decoding drops a
    // result that a newer icon has overtaken.
    iconBytes = bytes;
    QPointer<ReviewItemState> self = this;
    auto decoding = MarketPng::decode(*bytes, kIconSide);
    std::optional<QImage> image = co_await std::move(decoding);
    if (!self || self->iconBytes != bytes)
        co_return; // the picture goes with this frame
    self->icon = std::move(image);
    Q_EMIT self->changed();
}

// Fetches the pictures one after another and shows each as it arrives. An index in picturesAsked
// is skipped, so a second read() neither repeats a running request nor fetches a good picture
// again.
QCoro::Task<void> ReviewItemState::_pictures(QStringList digests)
{
    QPointer<ReviewItemState> self = this;
    // The frame has its own copies, so a request under way doesn't depend on the object.
    const QString sid = _sid;
    MarketApi api = _api;
    for (int i = 0; i < digests.size(); ++i) {
        if (!self)
            co_return;
        if (self->picturesAsked.contains(i))
            continue;
        // Must be marked before the first wait, or an overlapping read would ask for the same
        // picture.
        self->picturesAsked.insert(i);
        std::optional<QImage> picture;
        std::optional<QString> note;
        bool failed = false;
        try {
            auto fetching = api.submissionShot(sid, i, MarketApi::reviewing());
            const QByteArray bytes = co_await std::move(fetching);
            // The digest is checked before decoding, so a picture other than the one the pack
            // names is never shown under its place.
            if (hexOf(bytes) != digests[i]) {
                note = QStringLiteral("Not the picture its file names");
            } else {
                // One that doesn't decode is fetched but can't be shown here.
                auto decoding = MarketPng::decode(bytes);
                picture = co_await std::move(decoding);
            }
        } catch (const std::exception &) {
            failed = true;
        }
        if (!self)
            co_return;
        // Each outcome also removes the traces of an earlier try, so a picture that now loads
        // loses its old note and failure mark.
        if (picture)
            self->pictures.insert(i, *picture);
        else
            self->pictures.remove(i);
        if (note)
            self->pictureNotes.insert(i, *note);
        else
            self->pictureNotes.remove(i);
        if (failed)
            self->picturesFailed.insert(i);
        else
            self->picturesFailed.remove(i);
        // A wrong or failed picture may be asked for again by the next read. Of three pictures
        // with the second wrong, 0 and 2 stay marked and only 1 is fetched again. One that merely
        // doesn't decode stays marked, since the same bytes would come back.
        if (note || failed)
            self->picturesAsked.remove(i);
        // Done means the try has ended, however it went, so the page can stop showing it as
        // loading.
        self->picturesDone.insert(i);
        Q_EMIT self->changed();
    }
}

// Compares both earlier texts with the current one in a single worker job. A side that wasn't
// given stays none, and so does one for which lineDiff gives no result.
QCoro::Task<std::pair<std::optional<QStringList>, std::optional<QStringList>>>
ReviewItemState::diffBoth(std::optional<QStringList> previous, std::optional<QStringList> asked, QStringList current)
{
    auto job = [previous, asked, current] {
        std::pair<std::optional<QStringList>, std::optional<QStringList>> out;
        if (previous)
            out.first = ReviewDiff::lineDiff(*previous, current);
        if (asked)
            out.second = ReviewDiff::lineDiff(*asked, current);
        return out;
    };
    auto running = stelvane::runAside(job);
    auto result = co_await std::move(running);
    co_return result;
}

// Compares the submitted text with the previous package and the asked one, where the item has
// them. It needs `pretty` and `item`, so read() calls it only after setting them.
QCoro::Task<void> ReviewItemState::_diffs()
{
    if (!pretty || !item)
        co_return;
    const std::optional<QString> previousPackage = item->previous ? std::optional(item->previous->package) : std::nullopt;
    const std::optional<QString> askedPackage = item->asked ? std::optional(item->asked->package) : std::nullopt;
    // Leaves before `comparing` is set, so the page doesn't show work that won't happen.
    if (!previousPackage && !askedPackage)
        co_return;
    comparing = true;
    Q_EMIT changed();
    QPointer<ReviewItemState> self = this;
    try {
        // The earlier versions are read and compared on a worker.
        struct Compared {
            bool previous = false, asked = false;
            std::pair<std::optional<QStringList>, std::optional<QStringList>> both;
            std::pair<std::optional<QStringList>, std::optional<QStringList>> shown;
        };
        auto job = [previousPackage, askedPackage, current = *pretty] {
            Compared c;
            const auto previousLines =
                previousPackage ? linesOf(ReviewPretty::prettyOf(ReviewPretty::decode(*previousPackage))) : std::nullopt;
            const auto askedLines =
                askedPackage ? linesOf(ReviewPretty::prettyOf(ReviewPretty::decode(*askedPackage))) : std::nullopt;
            c.previous = previousLines.has_value();
            c.asked = askedLines.has_value();
            const QStringList now = current.split(u'\n');
            if (previousLines)
                c.both.first = ReviewDiff::lineDiff(*previousLines, now);
            if (askedLines)
                c.both.second = ReviewDiff::lineDiff(*askedLines, now);
            // The shortened form for display is worked out on the worker as well, next to the full
            // comparison it is made from.
            if (c.both.first)
                c.shown.first = ReviewRules::diffShown(*c.both.first);
            if (c.both.second)
                c.shown.second = ReviewRules::diffShown(*c.both.second);
            return c;
        };
        auto diffing = stelvane::runAside(std::move(job));
        const Compared compared = co_await std::move(diffing);
        const bool previous = compared.previous;
        const bool asked = compared.asked;
        const auto &both = compared.both;
        if (self) {
            self->sincePrevious = both.first;
            self->sinceAsked = both.second;
            self->sincePreviousShown = compared.shown.first;
            self->sinceAskedShown = compared.shown.second;
            // Lines that were readable but gave no comparison mean the texts are too far apart.
            // Without this flag that would look the same as having no earlier version, where both
            // fields are none and the flag is false.
            self->previousTooDifferent = previous && !both.first;
            self->askedTooDifferent = asked && !both.second;
        }
    } catch (const std::exception &e) {
        // A failed comparison is only logged: the review can go on without it, and the fields keep
        // what they had.
        stelvane::devLog(u"market", QStringLiteral("diff failed: ") + QString::fromUtf8(e.what()));
    }
    // Reached after success and failure alike, so `comparing` can't stay on.
    if (self) {
        self->comparing = false;
        Q_EMIT self->changed();
    }
}

// Optional parts are left out when empty: asking for changes with the note "Add a name" gives just
// "decision" and "note".
stelvane::Json ReviewItemState::decisionJson(const QString &kind, const QString &note,
                                             const std::optional<stelvane::plugin_kit::PackApproval> &approval,
                                             const QList<stelvane::plugin_kit::PackRevocation> &revokes)
{
    stelvane::Json out = stelvane::Json::object();
    out["decision"] = stelvane::toStd(kind);
    if (!note.isEmpty())
        out["note"] = stelvane::toStd(note);
    if (approval)
        out["approval"] = MarketApproval::toJson(*approval);
    if (!revokes.isEmpty()) {
        stelvane::Json list = stelvane::Json::array();
        for (const auto &r : revokes)
            list.push_back(MarketRevocation::toJson(r));
        out["revokes"] = std::move(list);
    }
    return out;
}

// Sends one decision and tells the page how it ended. `done` marks success, and `danger` marks
// words that report a failure. An outcome with neither words nor `done` means nothing was settled:
// another decision was running, the page closed, or the decision is held.
QCoro::Task<ReviewItemState::Outcome> ReviewItemState::decide(stelvane::Json decision)
{
    Outcome out;
    if (deciding)
        co_return out;
    const QString kind = MarketRead::text(decision, "decision");
    // Also the lock that lets one decision run at a time; it is set before the first wait and
    // released at the end.
    deciding = kind;
    unreachable = false;
    heldForSignIn = false;
    Q_EMIT changed();
    QPointer<ReviewItemState> self = this;
    try {
        auto sending = _api.decide(_sid, decision);
        const stelvane::Json row = co_await std::move(sending);
        if (!self)
            co_return out;
        // A decision that went through replaces one held from an earlier try, so the old one can't
        // be sent again by mistake.
        self->held.reset();
        const SubmissionView answered = SubmissionView::fromJson(row);
        if (kind == u"start")
            out.words = QStringLiteral("Review started");
        else if (kind == u"approve")
            out.words = answered.listing == u"listed"
                            ? QStringLiteral("Approved and listed")
                            : QStringLiteral("Approved: it stays off the Marketplace until its developer lists it");
        else if (kind == u"changes")
            out.words = QStringLiteral("Changes asked for");
        else
            out.words = QStringLiteral("Rejected");
        out.done = true;
    } catch (const MarketError &e) {
        if (!self)
            co_return out;
        // The decision itself is fine here, only the sign-in is missing, so it is held whole with
        // its signatures and can be sent again. The same goes for an unreachable service below;
        // other refusals are told in words and not held.
        if (e.code() == u"not_admin") {
            self->held = decision;
            self->heldForSignIn = true;
        } else if (e.code() == u"unreachable") {
            self->held = decision;
            self->unreachable = true;
        } else {
            out.words = e.message();
            out.danger = true;
        }
    } catch (const std::exception &e) {
        if (!self)
            co_return out;
        out.words = brokenRead("decision", e).message();
        out.danger = true;
    }
    if (self) {
        self->deciding.reset();
        Q_EMIT self->changed();
    }
    co_return out;
}

// Signs the approval and, if asked for, the revocation of the previous version, then sends both as
// one decision. Nothing is sent unless every signature needed was made.
QCoro::Task<ReviewItemState::Outcome> ReviewItemState::approve(QString note, std::function<qint64()> nowMs)
{
    Outcome out;
    const auto p = pack();
    // Kept in this frame because the signing calls get only a bare pointer from it.
    const auto signer = _api.signer();
    if (!p || !signer || deciding)
        co_return out;
    QPointer<ReviewItemState> self = this;
    // Copied before the first wait, so a read() that ends while the signer is at work can't change
    // what the second signature or the decision refers to.
    const QString id = p->id;
    const QString version = p->version;
    const QString sha = packageDigest;
    // Takes the digest checked in readItem(), not the one the item merely states.
    const std::optional<QString> previous = withdrawPreviousToo && item && item->previous ? previousDigest : std::nullopt;
    std::optional<stelvane::plugin_kit::PackApproval> approval;
    QList<stelvane::plugin_kit::PackRevocation> revokes;
    try {
        auto signing = stelvane::plugin_kit::Review::signApproval(signer.get(), id, sha, version, nowMs);
        approval = co_await std::move(signing);
        if (previous) {
            auto revoking = stelvane::plugin_kit::Review::signRevocation(
                signer.get(), id, *previous,
                QStringLiteral("Replaced by ") + version + QStringLiteral(": update it from its page."), nowMs);
            revokes << co_await std::move(revoking);
        }
    } catch (const std::exception &e) {
        out.words = QString::fromUtf8(e.what());
        out.danger = true;
        co_return out;
    }
    if (!self)
        co_return out;
    // decide() looks at `deciding` again, so if another decision began during signing, this one
    // ends with an empty outcome.
    auto sending = self->decide(decisionJson(QStringLiteral("approve"), note, approval, revokes));
    out = co_await std::move(sending);
    co_return out;
}

// --- the review queue ---

ReviewQueueState::ReviewQueueState(MarketApi api, QPointer<MarketState> market, QObject *parent)
    : QObject(parent), _api(std::move(api)), _market(std::move(market))
{
}

// Gives the error back as well as storing it, so a caller can react without watching the fields.
QCoro::Task<std::optional<MarketError>> ReviewQueueState::read()
{
    QPointer<ReviewQueueState> self = this;
    loading = true;
    Q_EMIT changed();
    std::optional<ReviewQueue> fresh;
    std::optional<MarketError> met;
    try {
        auto asking = _api.reviewQueue();
        const stelvane::Json answer = co_await std::move(asking);
        fresh = ReviewQueue::fromJson(answer);
        // The market state may be gone before this object, hence the second test. It gets the
        // number waiting, which other pages can show.
        if (self && self->_market)
            self->_market->reviewQueueRead(int(fresh->waiting()));
    } catch (const MarketError &e) {
        met = e;
    } catch (const std::exception &) {
        met = MarketError::unreachable();
    }
    if (self) {
        self->loading = false;
        // Success clears the old error, as `met` is then none. After a failure the queue already
        // in hand stays beside the error.
        self->error = met;
        if (fresh)
            self->queue = fresh;
        Q_EMIT self->changed();
    }
    co_return met;
}

// --- plug-in reports ---

ReportsState::ReportsState(MarketApi api, QObject *parent) : QObject(parent), _api(std::move(api)) {}

// A failed read leaves the reports already shown in place and adds the error.
QCoro::Task<void> ReportsState::read()
{
    QPointer<ReportsState> self = this;
    try {
        auto asking = _api.reports();
        QList<ReportView> got = co_await std::move(asking);
        if (!self)
            co_return;
        self->reports = std::move(got);
        self->error.reset();
    } catch (const MarketError &e) {
        if (!self)
            co_return;
        self->error = e;
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->error = brokenRead("plugin reports", e);
    }
    Q_EMIT self->changed();
}

// Changes the list in hand without asking the service again; before the first successful read
// there is nothing to change.
void ReportsState::markedDone(const QString &rid, qint64 atMs)
{
    if (!reports)
        return;
    for (ReportView &r : *reports) {
        if (r.rid == rid) {
            r.done = true;
            r.doneAt = atMs;
        }
    }
    Q_EMIT changed();
}

// --- people reports ---

PeopleReportsState::PeopleReportsState(MarketApi api, Keys keys, QObject *parent)
    : QObject(parent), _api(std::move(api)), _keys(std::move(keys))
{
}

// Opens the reports in turn and keeps their order. A report that can't be opened stays in the list
// with its row and no content: three rows always give three entries. The arguments are taken by
// value, since they must last through the waits.
QCoro::Task<QList<PeopleReport>> PeopleReportsState::openAll(QList<SealedReportRow> rows,
                                                             std::shared_ptr<SealOpener> keys)
{
    QList<PeopleReport> out;
    for (const SealedReportRow &row : rows) {
        auto opening = abuse_report::openReport(row.sealed, keys);
        std::optional<OpenedReport> opened = co_await std::move(opening);
        out << PeopleReport{row, std::move(opened)};
    }
    co_return out;
}

// Fetches the sealed rows, then the device's key, then opens the rows. The key is asked for only
// once rows have arrived, so a failed request never touches it.
QCoro::Task<void> PeopleReportsState::read()
{
    QPointer<PeopleReportsState> self = this;
    QList<SealedReportRow> rows;
    try {
        auto asking = _api.sealedReports();
        rows = co_await std::move(asking);
    } catch (const MarketError &e) {
        if (self) {
            self->error = e;
            Q_EMIT self->changed();
        }
        co_return;
    } catch (const std::exception &e) {
        if (self) {
            self->error = brokenRead("people reports", e);
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    std::shared_ptr<SealOpener> keys;
    try {
        // A missing function and a null key end in the same catch as a failed key read, so the
        // page has one message for all three.
        if (!_keys)
            throw std::runtime_error("no key holder on this device");
        const Keys keysCall = _keys; // kept in this frame while it runs
        auto reading = keysCall();
        keys = co_await std::move(reading);
        if (!keys)
            throw std::runtime_error("no key holder on this device");
    } catch (const std::exception &e) {
        if (self) {
            // Kept apart from `error`, because the service did answer: the trouble is on this
            // device, and trying the network again wouldn't help.
            self->keyProblem =
                QStringLiteral("This device's key couldn't be read, so no report can be opened here: ") +
                QString::fromUtf8(e.what());
            Q_EMIT self->changed();
        }
        co_return;
    }
    if (!self)
        co_return;
    auto opening = openAll(rows, keys);
    QList<PeopleReport> opened = co_await std::move(opening);
    if (!self)
        co_return;
    // The list is replaced only when every row has been tried, and both kinds of trouble are
    // cleared with it.
    self->reports = std::move(opened);
    self->error.reset();
    self->keyProblem.reset();
    Q_EMIT self->changed();
}

void PeopleReportsState::markedDone(const QString &rid)
{
    if (!reports)
        return;
    for (PeopleReport &r : *reports) {
        if (r.row.rid == rid)
            r.row.done = true;
    }
    Q_EMIT changed();
}

// --- the developer's submissions ---

MySubmissionsState::MySubmissionsState(MarketApi api, QPointer<MarketState> market, QObject *parent)
    : QObject(parent), _api(std::move(api)), _market(std::move(market))
{
}

// Ends in one of three ways: a new list, `unreachable`, or words in `problem`. The last two are
// never set together, so the page can treat a lost connection on its own.
QCoro::Task<void> MySubmissionsState::read()
{
    QPointer<MySubmissionsState> self = this;
    loading = true;
    unreachable = false;
    problem.reset();
    Q_EMIT changed();
    try {
        auto asking = _api.mine();
        MyMarket got = co_await std::move(asking);
        if (!self)
            co_return;
        // Must come before the move below, which empties `got`.
        if (self->_market)
            self->_market->mine().seenMine(got);
        self->mine = std::move(got);
        self->loading = false;
    } catch (const MarketError &e) {
        if (!self)
            co_return;
        self->loading = false;
        self->unreachable = e.code() == u"unreachable";
        if (!self->unreachable)
            self->problem = e.message();
    } catch (const std::exception &e) {
        if (!self)
            co_return;
        self->loading = false;
        self->problem = brokenRead("own submissions", e).message();
    }
    Q_EMIT self->changed();
}

MySubmissionState::MySubmissionState(MarketApi api, SubmissionView s, QObject *parent)
    : QObject(parent), submission(std::move(s)), _api(std::move(api))
{
}

// Refreshes the record, then the package, then the pictures. Each step tolerates its own failure,
// so a page opened from a list still shows the copy it was given.
QCoro::Task<void> MySubmissionState::load()
{
    QPointer<MySubmissionState> self = this;
    const QString sid = submission.sid;
    try {
        auto asking = _api.submission(sid);
        const stelvane::Json fresh = co_await std::move(asking);
        const SubmissionView view = SubmissionView::fromJson(fresh);
        // An answer for another submission, or one without a readable id, must not replace the
        // copy in hand.
        if (self && view.sid == self->submission.sid) {
            self->submission = view;
            Q_EMIT self->changed();
        }
    } catch (const std::exception &) {
        // the given copy stays
    }
    if (!self)
        co_return;
    try {
        auto fetching = _api.submissionPackage(sid);
        const QByteArray bytes = co_await std::move(fetching);
        PackParseOptions lax;
        // The developer should see their own package even when it asks for a newer app than this
        // one.
        lax.minimumAppCheck = false;
        const PackParse parsed = Manifest::parsePack(bytes, lax);
        if (self) {
            self->packageBytes = bytes;
            self->pack = parsed.pack ? *parsed.pack : nullptr;
            // Set both ways, so a package that now parses clears the mark of an earlier failure.
            self->packageUnreadable = !parsed.pack;
            Q_EMIT self->changed();
        }
    } catch (const std::exception &) {
        // To the page, a package that couldn't be fetched is the same as one that couldn't be
        // parsed.
        if (self) {
            self->packageUnreadable = true;
            Q_EMIT self->changed();
        }
    }
    if (!self)
        co_return;
    // Read only now, so that the digests come from the refreshed record if the first step
    // succeeded.
    const QStringList digests = submission.shots;
    MarketApi api = _api;
    for (int i = 0; i < digests.size(); ++i) {
        QByteArray bytes;
        try {
            auto fetching = api.submissionShot(sid, i, MarketApi::submitting());
            bytes = co_await std::move(fetching);
        } catch (const std::exception &) {
            if (!self)
                co_return;
            // One failed picture doesn't keep the others from loading; its index just gets no
            // entry.
            continue;
        }
        if (!self)
            co_return;
        // Bytes that don't match the digest are dropped without a word, so `shots` holds only
        // pictures the record names.
        if (hexOf(bytes) == digests[i]) {
            self->shots.insert(i, bytes);
            Q_EMIT self->changed();
        }
    }
}

} // namespace quorvel::market
