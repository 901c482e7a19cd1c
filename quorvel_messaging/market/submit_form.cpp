/*
 * Holds the submit screen's values and keeps them in step with the pack, the saved draft and the
 * Marketplace. apply fills the fields from pack and draft; edits then run through edited, which
 * rebuilds the JSON with merged, parses it in reparse, saves the draft and starts a background
 * check. errors, problems and ready are computed from that latest parse, so a changed field needs
 * a reparse before they are read. send parses once more and uploads the canonical bytes.
 * Coroutines that wait on the network hold a QPointer and stop if the form has gone.
 */
#include "quorvel_messaging/market/submit_form.h"

#include "quorvel_messaging/market/market_text.h"

#include "quorvel_messaging/market/market_rules.h"
#include "quorvel_messaging/market/market_state.h"
#include "quorvel_messaging/market/submit_request.h"
#include "quorvel_messaging/net/name_keys.h"
#include "stelvane_base/words.h"
#include "stelvane_crypto/net_crypto.h"
#include "stelvane_plugin_kit/kit_ids.h"

#include <QRegularExpression>

#include <exception>

using stelvane::Json;

namespace quorvel::market {

namespace {

QString sha256Hex(const QByteArray &bytes)
{
    return stelvane::crypto::NetCrypto::hex(stelvane::crypto::NetCrypto::sha256(bytes));
}

QString jsonText(const Json &obj, const char *key, const QString &fallback = {})
{
    return MarketRead::text(obj, key, fallback);
}

// Fields that setText passes on to edited. notes is absent because merged doesn't write it into
// the pack, so it needs no new parse.
const QSet<QString> &typedFields()
{
    static const QSet<QString> all{"name", "tagline", "description", "version", "whatsNew", "support"};
    return all;
}

} // namespace

SubmitForm::SubmitForm(SubmitInputs inputs, QObject *parent) : QObject(parent), _in(std::move(inputs))
{
    // The callbacks hold a QPointer instead of this, so a call made after the form is gone gets a
    // fallback client, false or no signal.
    QPointer<SubmitForm> self(this);
    _check = std::make_unique<SubmitCheck>(
        [self] { return self ? self->api() : MarketApi(QString(), nullptr); },
        [self] { return self && self->hubIsOther(); });
    _check->onChange = [self] {
        if (self)
            Q_EMIT self->changed();
    };
}

SubmitForm::~SubmitForm() = default;

MarketApi SubmitForm::api() const
{
    if (_in.api)
        return _in.api();
    if (_in.market)
        return _in.market->api();
    return MarketApi(QString(), nullptr);
}

bool SubmitForm::canSign() const { return api().signer() != nullptr; }

bool SubmitForm::hubIsOther() const { return _in.hubIsOther && _in.hubIsOther(); }

// A name that is empty after tidying counts as no name: ready then refuses, and merged leaves the
// manifest's developer entry as it was.
std::optional<QString> SubmitForm::tidyUsername() const
{
    const std::optional<QString> raw = _in.username ? _in.username() : std::nullopt;
    if (!raw)
        return std::nullopt;
    const QString tidy = quorvel::me::tidyHandle(*raw);
    if (tidy.isEmpty())
        return std::nullopt;
    return tidy;
}

bool SubmitForm::blocked() const
{
    return _in.market && _in.market->mine().view() && _in.market->mine().view()->blocked;
}

// None also covers the time before the listed version is known; formProblems then skips its
// version and what's new rules, and changedLater applies once it is.
std::optional<QString> SubmitForm::current() const
{
    if (!loaded || !_in.market)
        return std::nullopt;
    return _in.market->mine().currentVersionOf(loaded->pack->id);
}

bool SubmitForm::takenOff() const
{
    if (!loaded || !_in.market || !_in.market->mine().view())
        return false;
    for (const PluginState &p : _in.market->mine().view()->plugins) {
        if (p.id == loaded->pack->id)
            return p.listing == u"unlisted" && p.by == QStringLiteral("owner");
    }
    return false;
}

QList<SubmissionView> SubmitForm::ownSubmissions() const
{
    QList<SubmissionView> out;
    if (_in.market && _in.market->mine().view()) {
        for (const Json &s : _in.market->mine().view()->submissions)
            out << SubmissionView::fromJson(s);
    }
    return out;
}

// --- loading ---

std::optional<SubmittingPack> SubmitForm::read(const QByteArray &bytes)
{
    // Submission rules are off while loading, so a pack that isn't fit to submit yet can still be
    // opened and put right in the form. reparse turns them on.
    const PackParse p = Manifest::parsePack(bytes, PackParseOptions{.submission = false, .minimumAppCheck = false});
    std::optional<Json> manifest = p.canonical ? stelvane::parseJson(*p.canonical) : std::nullopt;
    if (p.pack && manifest && manifest->is_object())
        return SubmittingPack{*p.pack, std::move(*manifest)};
    const QList<PackIssue> errs = p.errors();
    // On failure the list always ends up with something to show: the errors if there are some,
    // otherwise every issue, otherwise the general line below.
    loadIssues = errs.isEmpty() ? p.issues : errs;
    if (loadIssues.isEmpty())
        loadIssues << PackIssue{QStringLiteral("unreadable"), QString(), QStringLiteral("It isn't a plugin file.")};
    // A failed read also unloads the earlier pack. loaded and parse go together, since parse
    // describes the loaded pack merged with the form.
    loaded.reset();
    parse.reset();
    Q_EMIT changed();
    return std::nullopt;
}

bool SubmitForm::asksBefore(const SubmittingPack &pack) const
{
    return loaded && loaded->pack->id != pack.pack->id;
}

// Must run before apply, which replaces loaded and reads the stored draft. A different pack id
// asks for a save to disk; the same id passes false.
void SubmitForm::keepBefore(const SubmittingPack &next)
{
    if (loaded)
        keep(loaded->pack->id != next.pack->id);
}

void SubmitForm::apply(SubmittingPack pack, std::optional<QString> startVersion)
{
    const PluginPack &p = *pack.pack;
    // The draft is fetched before the fields are filled, because keep at the end of this method
    // saves a new draft under the same pack id.
    const std::optional<SubmitDraft> d = _in.market ? _in.market->drafts().draftOf(p.id) : std::nullopt;
    loaded = pack;
    if (_in.market)
        _in.market->drafts().setSubmitting(pack);
    loadIssues.clear();
    changedFields = d ? d->changed : QSet<QString>();
    // A draft value wins only if its field was marked as changed. If the draft marks just tagline,
    // the tagline comes from the draft and the name from the pack, so a newer pack file still
    // updates what the developer left alone.
    const auto kept = [&](const char *field) { return d && d->changed.contains(QString::fromLatin1(field)); };
    const Json &m = pack.manifest;

    name = kept("name") ? d->name : p.name;
    tagline = kept("tagline") ? d->tagline : p.tagline;
    description = kept("description") ? d->description : p.description;
    hue = kept("hue") && !d->hue.isEmpty() ? d->hue : jsonText(m, "hue", QStringLiteral("slate"));
    shelf = kept("shelf") && !d->shelf.isEmpty() ? d->shelf : jsonText(m, "shelf", QStringLiteral("tools"));
    if (kept("icon"))
        icon = d->icon;
    else if (const auto it = m.find("icon"); it != m.end() && it->is_string())
        icon = QString::fromStdString(it->get<std::string>());
    else
        icon.reset();
    labels = kept("labels") ? d->labels : p.labels;
    whatsNew = kept("whatsNew") ? d->whatsNew : p.whatsNew;
    support = kept("support") ? d->support : p.support.value_or(QString());
    // These three have no mark in changedFields, as their setters don't add one, so they come from
    // the draft whenever there is one.
    notes = d ? d->notes : QString();
    listOnApproval = d ? d->list : true;
    agreed = d ? d->agree : false;

    // The order of choice is the developer's own edit, then startVersion, then a step past the
    // listed version, then the pack's version. With 1.4.0 listed and 1.4.0 in the pack, the third
    // case applies and nextVersion works from 1.4.0; with 1.5.0 in the pack, 1.5.0 stays.
    const std::optional<QString> listed = _in.market ? _in.market->mine().currentVersionOf(p.id) : std::nullopt;
    if (kept("version"))
        version = d->version.isEmpty() ? p.version : d->version;
    else if (startVersion)
        version = *startVersion;
    else if (listed && SubmitVersions::notNewer(p.version, *listed))
        version = SubmitVersions::nextVersion(*listed);
    else
        version = p.version;

    shots.clear();
    if (kept("shots")) {
        for (const DraftShot &s : d->shots) {
            // A kept shot starts without bytes, which fetchKept fills in later. A draft shot with
            // neither a digest nor bytes is left out.
            if (s.keep)
                shots << SubmitShot{true, *s.keep, std::nullopt};
            else if (!s.bytes.isEmpty())
                shots << SubmitShot{false, sha256Hex(s.bytes), s.bytes};
        }
    } else {
        QList<SubmissionView> candidates;
        if (_in.submission)
            candidates << *_in.submission;
        for (const SubmissionView &s : ownSubmissions()) {
            if (!s.shots.isEmpty() && (s.listing || s.status == u"approved"))
                candidates << s;
        }
        // The pack names its screenshots by digest only, so one can be reused only if a candidate
        // submission has it. If the pack lists A, B and C and the candidates have A and C, taken
        // becomes A, C and the fallback below isn't used.
        QSet<QString> known;
        for (const SubmissionView &s : candidates)
            known.unite(QSet<QString>(s.shots.begin(), s.shots.end()));
        QStringList taken;
        for (const QString &sha : p.shots) {
            if (known.contains(sha))
                taken << sha;
        }
        if (taken.isEmpty()) {
            const std::optional<SubmissionView> fallback =
                _in.submission ? _in.submission : (candidates.isEmpty() ? std::nullopt : std::optional(candidates.front()));
            // The fallback's pictures are taken only when it is for this same plugin, since the
            // candidates can include the developer's other plugins.
            if (fallback && fallback->plugin == p.id)
                taken = fallback->shots;
        }
        for (int i = 0; i < taken.size() && i < kMostShots; ++i)
            shots << SubmitShot{true, taken[i], std::nullopt};
    }
    // The order matters: the check forgets the previous pack, reparse produces the canonical bytes
    // that maybeCheck reads through facts, and only then are listeners told.
    _check->reset();
    reparse();
    keep(true);
    Q_EMIT changed();
    // QCoro tasks start running at once and go on after the Task object is dropped. fetchKept can
    // emit changed, and a listener may delete the form, hence the test before maybeCheck.
    QPointer<SubmitForm> self(this);
    auto fetching = fetchKept();
    Q_UNUSED(fetching);
    if (self) {
        auto checking = maybeCheck();
        Q_UNUSED(checking);
    }
}

// --- edits ---

void SubmitForm::setText(const QString &field, const QString &text)
{
    if (field == u"name")
        name = text;
    else if (field == u"tagline")
        tagline = text;
    else if (field == u"description")
        description = text;
    else if (field == u"version")
        version = text;
    else if (field == u"whatsNew")
        whatsNew = text;
    else if (field == u"support")
        support = text;
    else if (field == u"notes")
        notes = text;
    // Typed fields take the full path through edited. What falls through, such as notes, only
    // clears the last send error and saves the draft.
    if (typedFields().contains(field)) {
        edited(field);
        return;
    }
    sendError.reset();
    keep(false);
    Q_EMIT changed();
}

// The mark goes in before keep, because the draft stores changedFields and apply relies on it
// later. reparse comes before the signal and the check, as both work from the new parse.
void SubmitForm::edited(const QString &field)
{
    changedFields.insert(field);
    sendError.reset();
    reparse();
    keep(false);
    Q_EMIT changed();
    auto checking = maybeCheck();
    Q_UNUSED(checking);
}

// Works as a switch, and the limit applies only when adding. With four tags on, a fifth key is
// refused, while the key of one of the four takes that tag off.
std::optional<QString> SubmitForm::label(const QString &key)
{
    if (labels.contains(key)) {
        labels.removeAll(key);
    } else {
        if (labels.size() >= kMostLabels)
            return QStringLiteral("Up to 4 tags.");
        labels << key;
    }
    edited(QStringLiteral("labels"));
    return std::nullopt;
}

void SubmitForm::setHue(const QString &name)
{
    hue = name;
    edited(QStringLiteral("hue"));
}

void SubmitForm::setShelf(const QString &name)
{
    shelf = name;
    edited(QStringLiteral("shelf"));
}

void SubmitForm::setIcon(QString base64)
{
    icon = std::move(base64);
    edited(QStringLiteral("icon"));
    // edited has already saved with toDisk false; this second call saves the same draft with it
    // true. addShot and removeShot do likewise.
    keep(true);
}

void SubmitForm::setListOnApproval(bool on)
{
    listOnApproval = on;
    keep(false);
    Q_EMIT changed();
}

void SubmitForm::setAgreed(bool on)
{
    agreed = on;
    keep(false);
    Q_EMIT changed();
}

std::optional<QString> SubmitForm::addShot(const QByteArray &png)
{
    if (shots.size() >= kMostShots)
        return std::nullopt;
    // The digest identifies the picture, so this also catches a PNG matching a kept shot whose
    // bytes haven't been fetched.
    const QString sha = sha256Hex(png);
    for (const SubmitShot &s : shots) {
        if (s.sha256 == sha)
            return QStringLiteral("That screenshot is in already.");
    }
    shots << SubmitShot{false, sha, png};
    edited(QStringLiteral("shots"));
    keep(true);
    return std::nullopt;
}

void SubmitForm::removeShot(int index)
{
    // Ignored while sending, so the list on screen stays the one that was uploaded. An index
    // outside the list is ignored too.
    if (sending || index < 0 || index >= shots.size())
        return;
    QList<SubmitShot> copy = shots;
    copy.removeAt(index);
    shots = copy;
    edited(QStringLiteral("shots"));
    keep(true);
}

// --- the draft and the merged pack ---

SubmitDraft SubmitForm::draft() const
{
    SubmitDraft d;
    d.packId = loaded ? loaded->pack->id : QString();
    d.name = name;
    d.tagline = tagline;
    d.description = description;
    d.icon = icon;
    d.hue = hue;
    d.shelf = shelf;
    d.labels = labels;
    d.version = version;
    d.whatsNew = whatsNew;
    d.support = support;
    // A kept shot is stored as its digest alone, even if its picture has been fetched; a new one
    // is stored as bytes. apply turns both back into SubmitShot.
    for (const SubmitShot &s : shots) {
        DraftShot ds;
        if (s.kept)
            ds.keep = s.sha256;
        else
            ds.bytes = s.bytes.value_or(QByteArray());
        d.shots << ds;
    }
    d.notes = notes;
    d.list = listOnApproval;
    d.agree = agreed;
    d.changed = changedFields;
    return d;
}

// Saves nothing once sent is set: send drops the draft, and a later save would bring it back.
void SubmitForm::keep(bool toDisk)
{
    if (!loaded || sent || !_in.market)
        return;
    auto saving = _in.market->drafts().saveDraft(draft(), toDisk);
    Q_UNUSED(saving);
}

// Starts from the loaded manifest so that entries the form doesn't edit pass through unchanged.
// Texts are trimmed or tidied here, while the fields keep what was typed.
Json SubmitForm::merged() const
{
    Json m = loaded ? loaded->manifest : Json::object();
    m["name"] = stelvane::toStd(name.trimmed());
    m["tagline"] = stelvane::toStd(tagline.trimmed());
    m["version"] = stelvane::toStd(version.trimmed());
    m["support"] = stelvane::toStd(support.trimmed());
    m["description"] = stelvane::toStd(MarketRead::marketWords(description));
    // Leaving the key alone would let the manifest's old icon through, so no icon means the entry
    // is erased. whatsNew is treated the same way when empty.
    if (icon)
        m["icon"] = stelvane::toStd(*icon);
    else
        m.erase("icon");
    m["hue"] = stelvane::toStd(hue);
    m["shelf"] = stelvane::toStd(shelf);
    // Created as an array explicitly, because a default Json value is null and would stay null
    // with no tags to add.
    Json tags = Json::array();
    for (const QString &l : labels)
        tags.push_back(stelvane::toStd(l));
    m["labels"] = tags;
    const QString news = MarketRead::marketWords(whatsNew);
    if (news.isEmpty())
        m.erase("whatsNew");
    else
        m["whatsNew"] = stelvane::toStd(news);
    if (const auto who = tidyUsername())
        m["developer"] = stelvane::toStd(*who);
    Json digests = Json::array();
    for (const SubmitShot &s : shots)
        digests.push_back(stelvane::toStd(s.sha256));
    m["shots"] = digests;
    return m;
}

// parse must follow each change to a field that merged reads. Its canonical bytes are what the
// background check asks about and what send uploads.
void SubmitForm::reparse()
{
    if (!loaded) {
        parse.reset();
        return;
    }
    parse = Manifest::parsePack(stelvane::dumpJson(merged()),
                                PackParseOptions{.submission = true, .minimumAppCheck = false});
}

// --- problems ---

QList<PackIssue> SubmitForm::errors() const { return parse ? parse->errors() : QList<PackIssue>(); }

QString SubmitForm::fieldName(const QString &path)
{
    static const QHash<QString, QString> names{
        {"name", "Name"},           {"tagline", "Short line"}, {"description", "Description"},
        {"icon", "Icon"},           {"symbol", "The plugin"},  {"hue", "Colour"},
        {"shelf", "Category"},      {"labels", "Tags"},        {"version", "Version"},
        {"whatsNew", "What's new"}, {"support", "Help link or email"},
        {"minApp", "The plugin"},   {"shots", "Screenshots"},  {"developer", "Username"}};
    // Only the part before the first dot or bracket counts: shots[2] becomes shots and gives
    // Screenshots. A key outside the table is shown as The plugin.
    const QString key = path.section(QRegularExpression(QStringLiteral("[.\\[]")), 0, 0);
    return names.value(key, QStringLiteral("The plugin"));
}

QString SubmitForm::sectionOf(const QString &path)
{
    const QString key = path.section(QRegularExpression(QStringLiteral("[.\\[]")), 0, 0);
    static const QSet<QString> listed{"name", "tagline", "description", "icon", "symbol", "hue", "shelf", "labels"};
    static const QSet<QString> versionFields{"version", "whatsNew", "support", "minApp"};
    if (listed.contains(key))
        return QStringLiteral("listed");
    if (versionFields.contains(key))
        return QStringLiteral("version");
    if (key == u"shots")
        return QStringLiteral("shots");
    if (key == u"developer")
        return QStringLiteral("send");
    return QStringLiteral("plugin");
}

// Removes a path prefix so that line doesn't name the field twice. With path version and message
// "version: too long", this returns "too long" and line gives "Version: too long".
QString SubmitForm::bare(const PackIssue &issue)
{
    const QString head = issue.path + QStringLiteral(": ");
    if (!issue.path.isEmpty() && issue.message.startsWith(head))
        return issue.message.mid(head.size());
    return issue.message;
}

QString SubmitForm::line(const PackIssue &issue) { return fieldName(issue.path) + QStringLiteral(": ") + bare(issue); }

// Gathers the problems the parse doesn't supply: comparison with the listed version, the
// background check's error and the notes. ready requires this list to be empty as well as errors.
QStringList SubmitForm::formProblems() const
{
    QStringList out;
    const std::optional<QString> now = current();
    const QString v = version.trimmed();
    // The comparison runs only on text that isVersion accepts, so a half-typed version doesn't get
    // this message.
    if (now && stelvane::plugin_kit::Versions::isVersion(v) && SubmitVersions::notNewer(v, *now))
        out << QStringLiteral("Version: higher than ") + *now + QStringLiteral(", the version listed.");
    // Asked for only when a version is already listed; a first submission may leave it empty.
    if (now && whatsNew.trimmed().isEmpty())
        out << QStringLiteral("What's new: say what's new in this version.");
    if (_check->error())
        out << _check->error()->message();
    if (const auto problem = MarketText::problem(MarketRead::marketWords(notes), 1000))
        out << QStringLiteral("Notes: ") + *problem;
    return out;
}

QStringList SubmitForm::problems() const
{
    QStringList out;
    for (const PackIssue &i : errors())
        out << line(i);
    out << formProblems();
    if (sendError) {
        // For invalid_package the issues listed below say what is wrong, so the general message is
        // left out. Other codes show their message first.
        if (sendError->code() != u"invalid_package")
            out << sendError->message();
        for (const PackIssue &i : sendError->issues())
            out << line(i);
    }
    return out;
}

QStringList SubmitForm::sectionLines(const QString &section) const
{
    QStringList all;
    for (const PackIssue &i : errors()) {
        if (sectionOf(i.path) == section)
            all << line(i);
    }
    // With 15 lines this gives 12 and then "And 3 more."; with exactly 12 there is no extra line.
    QStringList out = all.mid(0, 12);
    if (all.size() > 12)
        out << stelvane::words::t(QStringLiteral("And {count} more."),
                                  {{QStringLiteral("count"), QString::number(all.size() - 12)}});
    return out;
}

// sendError isn't among the conditions, so a send that failed, say for lack of a connection, can
// be tried again without an edit.
bool SubmitForm::ready() const
{
    return loaded && !sending && !sent && agreed && !hubIsOther() && errors().isEmpty() && formProblems().isEmpty() &&
           parse && parse->canonical && canSign() && tidyUsername();
}

// The first match wins. The test for a loaded pack must come before problems, because with nothing
// loaded there are no parse errors and the hint would go on to talk of the guidelines.
QString SubmitForm::sendHint() const
{
    if (sending)
        return QStringLiteral("One moment.");
    if (!loaded)
        return QStringLiteral("Load the plugin first.");
    if (hubIsOther())
        return QStringLiteral("Switch back to Stelvane's own server first.");
    if (!problems().isEmpty())
        return QStringLiteral("Put the problems above right first.");
    if (agreed)
        return QStringLiteral("It goes to Stelvane's review. You'll hear when it's decided.");
    return QStringLiteral("Agree to the guidelines first.");
}

std::optional<QByteArray> SubmitForm::iconBytes() const
{
    if (!icon)
        return std::nullopt;
    // With this option a bad character gives no icon at all; by default Qt skips such characters
    // and returns whatever is left.
    const auto decoded = QByteArray::fromBase64Encoding(icon->toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded || decoded.decoded.isEmpty())
        return std::nullopt;
    return decoded.decoded;
}

// Tag rules are counted even at zero, the other groups only when present. Two tag rules and three
// sections, one of them a tab, give "2 tag rules, 1 tab, 2 kinds" after the id and version.
QString SubmitForm::packSummary(const PluginPack &pack)
{
    int tabs = 0;
    for (const PackSection &s : pack.sections)
        tabs += s.kind == u"tab" ? 1 : 0;
    const int kinds = int(pack.sections.size()) - tabs;
    const auto counted = [](int n, const char *one, const char *many) {
        return QString::number(n) + u' ' + QLatin1String(n == 1 ? one : many);
    };
    QStringList parts{counted(int(pack.tagRules.size()), "tag rule", "tag rules")};
    if (tabs > 0)
        parts << counted(tabs, "tab", "tabs");
    if (kinds > 0)
        parts << counted(kinds, "kind", "kinds");
    if (!pack.buttons.isEmpty())
        parts << counted(int(pack.buttons.size()), "button", "buttons");
    return pack.id + QStringLiteral(" · ") + pack.version + QStringLiteral(" · ") + parts.join(QStringLiteral(", "));
}

const QList<std::pair<QString, QString>> &SubmitForm::tagTable()
{
    static const QList<std::pair<QString, QString>> all{
        {"bills", "Bills"},     {"codes", "Codes"},       {"deliveries", "Deliveries"}, {"events", "Events"},
        {"filters", "Filters"}, {"health", "Health"},     {"language", "Language"},     {"money", "Money"},
        {"quiet", "Quiet"},     {"replies", "Replies"},   {"safety", "Safety"},         {"school", "School"},
        {"shopping", "Shopping"}, {"sorting", "Sorting"}, {"travel", "Travel"},         {"work", "Work"}};
    return all;
}

const QStringList &SubmitForm::hues()
{
    static const QStringList all{"amber", "blue",   "coral",  "cyan", "green", "indigo", "lime",   "magenta",
                                 "mint",  "orange", "purple", "red",  "rose",  "slate",  "yellow", "graphite"};
    return all;
}

const QStringList &SubmitForm::shelves()
{
    static const QStringList all{"organise", "safety", "messages", "tools"};
    return all;
}

// --- the Marketplace ---

CheckFacts SubmitForm::facts() const
{
    return CheckFacts{.packLoaded = loaded.has_value(),
                      .canonical = parse ? parse->canonical : std::nullopt,
                      .parseHasErrors = !errors().isEmpty(),
                      .version = version};
}

QCoro::Task<void> SubmitForm::maybeCheck(bool forced)
{
    // facts is a snapshot, so a check waiting its turn isn't altered by later edits; those start a
    // newer check that replaces it.
    auto checking = _check->maybeCheck(facts(), forced);
    co_await std::move(checking);
}

void SubmitForm::changedLater()
{
    const std::optional<QString> now = current();
    bool moved = false;
    // A version the developer typed is left alone. One moved here isn't marked as changed, so it
    // can move again if the listed version rises.
    if (loaded && now && !changedFields.contains(QStringLiteral("version")) &&
        SubmitVersions::notNewer(version.trimmed(), *now)) {
        version = SubmitVersions::nextVersion(*now);
        moved = true;
    }
    reparse();
    Q_EMIT changed();
    if (moved) {
        keep(false);
        auto checking = maybeCheck();
        Q_UNUSED(checking);
    }
}

QCoro::Task<void> SubmitForm::fetchKept()
{
    QPointer<SubmitForm> self(this);
    QList<SubmissionView> candidates;
    if (_in.submission)
        candidates << *_in.submission;
    candidates << ownSubmissions();
    // Works on a copy, since shots can be edited while a download is awaited.
    const QList<SubmitShot> wanted = shots;
    for (const SubmitShot &shot : wanted) {
        if (!shot.kept || shot.bytes)
            continue;
        for (const SubmissionView &c : candidates) {
            // The service addresses a picture by submission and position, so the digest is first
            // turned into its index within that submission.
            const int at = int(c.shots.indexOf(shot.sha256));
            if (at < 0 || !MarketIds::isSid(c.sid))
                continue;
            try {
                MarketApi client = api();
                auto fetching = client.submissionShot(c.sid, at, MarketApi::submitting());
                const QByteArray bytes = co_await std::move(fetching);
                if (!self)
                    co_return;
                // Bytes that don't match the digest are dropped and the next candidate is tried,
                // so the form doesn't show a wrong picture for a kept shot.
                if (sha256Hex(bytes) != shot.sha256)
                    continue;
                // Looked up by digest in the live list: the shot may have moved or been removed
                // during the wait, in which case nothing is written.
                for (SubmitShot &s : self->shots) {
                    if (s.sha256 == shot.sha256)
                        s.bytes = bytes;
                }
                Q_EMIT self->changed();
                break;
            } catch (const MarketError &) {
                if (!self)
                    co_return;
                continue; // the next candidate may hold it
            }
        }
    }
}

QCoro::Task<std::optional<SubmissionView>> SubmitForm::send()
{
    if (!ready())
        co_return std::nullopt;
    // Parsed again because merged reads the username through a callback, and it may have changed
    // since the last edit. The result is therefore tested anew.
    reparse();
    if (!errors().isEmpty() || !parse || !parse->canonical) {
        Q_EMIT changed();
        co_return std::nullopt;
    }
    // Set before the first wait, so a second call meets ready returning false and doesn't submit
    // twice.
    sending = true;
    sendError.reset();
    Q_EMIT changed();
    SubmissionRequest request;
    request.package = *parse->canonical;
    // The uploads follow the order of shots, the same order in which merged wrote the digests into
    // the package. Kept shots go by digest alone, so a picture that couldn't be fetched doesn't
    // stop the send.
    for (const SubmitShot &s : shots) {
        ShotUpload up;
        if (s.kept)
            up.keep = s.sha256;
        else
            up.png = s.bytes.value_or(QByteArray());
        request.shots << up;
    }
    request.notes = notes;
    request.listNow = listOnApproval;
    QPointer<SubmitForm> self(this);
    // Copied before the wait, so the draft dropped afterwards is that of the pack that was sent,
    // even if another has been loaded by then.
    const QString packId = loaded->pack->id;
    std::optional<MarketError> failed;
    Json answer;
    try {
        MarketApi client = api();
        auto sendingNow = client.submit(request.toJson());
        answer = co_await std::move(sendingNow);
    } catch (const MarketError &e) {
        failed = e;
    } catch (const std::exception &) {
        failed = MarketError::unreachable();
    }
    if (!self)
        co_return std::nullopt;
    // The draft and the fields stay as they are on failure; clearing sending lets the developer
    // edit or try again.
    if (failed) {
        sending = false;
        sendError = failed;
        Q_EMIT changed();
        co_return std::nullopt;
    }
    // Set before the market state is touched, so that a keep triggered by those calls can't save
    // the draft that is being dropped.
    sent = true;
    if (_in.market) {
        _in.market->submitted(answer);
        _in.market->drafts().dropDraft(packId);
        _in.market->drafts().setSubmitting(std::nullopt);
    }
    Q_EMIT changed();
    co_return SubmissionView::fromJson(answer);
}

} // namespace quorvel::market
