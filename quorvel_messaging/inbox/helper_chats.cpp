/*
 * Holds a helper-driven account's chats, messages and people in memory, restores them from one
 * JSON file and writes them back through a KeptWriter. KeptParse builds a value from the parser's
 * events and read() moves its parts into the public members; a change to those is written only
 * after save(), which has keptText() make the text. FileFetches shares a running download among
 * its askers, and fetchWhole() gives a file its final name only once it has been checked.
 */
#include "quorvel_messaging/inbox/helper_chats.h"

#include "quorvel_messaging/inbox/inbox.h"
#include "quorvel_messaging/inbox/network_json.h"

#include "stelvane_base/kept_writer.h"
#include "stelvane_base/pending.h"
#include "stelvane_base/user_error.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>

#include <algorithm>
#include <vector>

namespace quorvel {

using stelvane::Json;
using namespace network_json;

namespace {

// An integer 4915 becomes "4915", and anything but a string or integer becomes its JSON text, so
// true gives "true".
QString textOfKept(const Json &v) {
    if (v.is_string())
        return stelvane::toQString(v.get<std::string>());
    if (v.is_number_integer())
        return QString::number(v.get<qint64>());
    return QString::fromUtf8(stelvane::dumpJson(v));
}

std::optional<QString> textIn(const Json &map, const QString &key) {
    const auto it = map.find(std8(key));
    if (it == map.end() || !it->is_string())
        return std::nullopt;
    return stelvane::toQString(it->get<std::string>());
}

// Builds the kept file's value as it is parsed: no pass over the text
// before it, and each object is given room for a record's fields at once
// rather than growing key by key. Nesting past 64 levels is refused, as
// every parse of stored text refuses it.
class KeptParse final : public nlohmann::json_sax<Json> {
public:
    Json root;

    bool null() override { return put(nullptr); }
    bool boolean(bool v) override { return put(v); }
    bool number_integer(number_integer_t v) override { return put(v); }
    bool number_unsigned(number_unsigned_t v) override { return put(v); }
    bool number_float(number_float_t v, const string_t &) override { return put(v); }
    bool string(string_t &v) override { return put(v); }
    bool binary(binary_t &) override { return false; }
    bool start_object(std::size_t) override {
        if (!open(Json::object()))
            return false;
        _stack.back()->get_ptr<Json::object_t *>()->reserve(8);
        return true;
    }
    bool key(string_t &k) override {
        // Finds or makes the slot the next value goes into; a repeated key gets the same slot, so
        // its last value wins. The object gets no further key until that value is done, so the
        // pointer holds.
        _slot = &(*_stack.back()->get_ptr<Json::object_t *>())[k];
        return true;
    }
    bool end_object() override { return close(); }
    bool start_array(std::size_t) override { return open(Json::array()); }
    bool end_array() override { return close(); }
    bool parse_error(std::size_t, const std::string &, const nlohmann::detail::exception &) override { return false; }

private:
    static constexpr std::size_t kMostDepth = 64;

    // Puts a value where the parser stands: as the root, at the end of the open array, or in the
    // slot key() set last. The address returned lets open() fill a container already in place. For
    // {"a":[1]}, the array goes into a's slot and 1 is then appended to it.
    template <typename V> Json *place(V &&v) {
        if (_stack.empty()) {
            root = Json(std::forward<V>(v));
            return &root;
        }
        if (Json::array_t *list = _stack.back()->get_ptr<Json::array_t *>()) {
            list->emplace_back(std::forward<V>(v));
            return &list->back();
        }
        *_slot = Json(std::forward<V>(v));
        return _slot;
    }
    template <typename V> bool put(V &&v) {
        place(std::forward<V>(v));
        return true;
    }
    bool open(Json &&empty) {
        // The 64th open level is accepted and the 65th refused; false stops the parse, and
        // parseKept() gives none.
        if (_stack.size() >= kMostDepth)
            return false;
        _stack.push_back(place(std::move(empty)));
        return true;
    }
    bool close() {
        _stack.pop_back();
        return true;
    }

    // The open containers, outermost first, pointing into root. Only the innermost one grows, so
    // no parent moves its elements while a child is open.
    std::vector<Json *> _stack;
    Json *_slot = nullptr;
};

// None when the text is not whole JSON.
std::optional<Json> parseKept(const QByteArray &text) {
    KeptParse parse;
    if (!Json::sax_parse(text.constBegin(), text.constEnd(), &parse))
        return std::nullopt;
    return std::move(parse.root);
}

} // namespace

// Defined here because destroying the unique_ptr member needs the whole KeptWriter type, which the
// header only declares.
HelperChats::HelperChats() = default;
HelperChats::~HelperChats() = default;

// The set answers isGroup() and the list keeps the order, so both must hold the same ids. Adding
// a, b, a lists a, b.
void HelperChats::addGroup(const QString &id) {
    if (_groups.contains(id))
        return;
    _groups.insert(id);
    _groupOrder.append(id);
}

std::optional<QString> HelperChats::nameOf(const QString &id) const { return textIn(names, id); }
std::optional<QString> HelperChats::numberOf(const QString &id) const { return textIn(numbers, id); }

// Merges into what is in memory: an id in both takes the file's accepted value, others stay. The
// order of the parts matters, as a misshapen one stops all that follow it. The stop is also per
// entry: chats moved before a misshapen chat remain. A root that isn't an object has no parts and
// changes nothing.
void HelperChats::read(const QString &file) {
    auto parsed = stelvane::KeptWriter::read(file, parseKept);
    if (!parsed)
        return;
    // The parts are taken over, not copied: the parsed value goes right after.
    Json &saved = *parsed;
    if (const auto c = saved.find("chats"); c != saved.end()) {
        if (!c->is_object())
            return;
        for (auto it = c->begin(); it != c->end(); ++it) {
            if (!it->is_object())
                return;
            chats[it.key()] = std::move(*it);
        }
    }
    if (const auto m = saved.find("messages"); m != saved.end()) {
        if (!m->is_object())
            return;
        for (auto it = m->begin(); it != m->end(); ++it) {
            if (!it->is_array() || !std::all_of(it->begin(), it->end(), [](const Json &e) { return e.is_object(); }))
                return;
            messages[it.key()] = std::move(*it);
        }
    }
    if (const auto n = saved.find("names"); n != saved.end()) {
        if (!n->is_object())
            return;
        for (auto it = n->begin(); it != n->end(); ++it)
            if (it->is_string() && !stelvane::toQString(it->get_ref<const std::string &>()).trimmed().isEmpty())
                names[it.key()] = std::move(*it);
    }
    if (const auto n = saved.find("numbers"); n != saved.end()) {
        if (!n->is_object())
            return;
        // Kept as text even when the file holds an integer, because numberOf() reads strings only.
        for (auto it = n->begin(); it != n->end(); ++it)
            if (!it->is_null())
                numbers[it.key()] = std8(textOfKept(*it));
    }
    if (const auto g = saved.find("groups"); g != saved.end()) {
        if (!g->is_array())
            return;
        for (const Json &one : *g)
            if (!one.is_null())
                addGroup(textOfKept(one));
    }
}

Json HelperChats::kept() const {
    Json out = Json::object();
    out["chats"] = chats;
    out["messages"] = messages;
    out["names"] = names;
    out["numbers"] = numbers;
    Json groups = Json::array();
    for (const QString &g : _groupOrder)
        groups.push_back(std8(g));
    out["groups"] = std::move(groups);
    return out;
}

QByteArray HelperChats::keptText() const {
    // Part by part into one text, with no copy of the parts made first.
    std::string out;
    const auto part = [&out](const char *name, const Json &value) {
        out += out.empty() ? "{\"" : ",\"";
        out += name;
        out += "\":";
        // Invalid UTF-8 is replaced; by default dump() would throw on it and no text would be
        // made.
        out += value.dump(-1, ' ', false, Json::error_handler_t::replace);
    };
    part("chats", chats);
    part("messages", messages);
    part("names", names);
    part("numbers", numbers);
    Json groups = Json::array();
    for (const QString &g : _groupOrder)
        groups.push_back(std8(g));
    part("groups", groups);
    out += '}';
    return QByteArray(out.data(), qsizetype(out.size()));
}

// The first call makes the writer and fixes its owner and file; later calls only ask it to write.
// Both callbacks run later, so they test the owner before touching this object and otherwise give
// an empty path and "{}".
void HelperChats::save(QObject *owner, std::function<QString()> file) {
    if (!_writer) {
        QPointer<QObject> alive(owner);
        _writer = std::make_unique<stelvane::KeptWriter>(
            [alive, file = std::move(file)] { return alive ? file() : QString(); },
            stelvane::KeptWriter::TextSource([alive, this] { return alive ? keptText() : QByteArray("{}"); }), 2000,
            10000);
    }
    _writer->save();
}

void HelperChats::forgetChats() {
    chats = Json::object();
    messages = Json::object();
}

void HelperChats::forgetPeople() {
    names = Json::object();
    numbers = Json::object();
    // Cleared together: an id left in the set would make addGroup() pass it over, and it would not
    // be listed again.
    _groups.clear();
    _groupOrder.clear();
}

struct FileFetches::Running {
    std::shared_ptr<stelvane::Pending<std::optional<QString>>> outcome =
        std::make_shared<stelvane::Pending<std::optional<QString>>>();
};

FileFetches::FileFetches() = default;
FileFetches::~FileFetches() = default;

// Askers that come while a fetch runs share its path, its none or its exception. Nothing is
// remembered afterwards, so the next ask fetches again.
QCoro::Task<std::optional<QString>> FileFetches::once(QObject *owner, qint64 id, Fetch fetch) {
    if (const auto running = _running.constFind(id); running != _running.cend()) {
        auto waiting = stelvane::outcome<std::optional<QString>>((*running)->outcome);
        const auto path = co_await std::move(waiting);
        co_return path;
    }
    QPointer<QObject> alive(owner);
    auto mine = std::make_shared<Running>();
    _running.insert(id, mine);
    std::optional<QString> path;
    try {
        auto fetching = fetch();
        path = co_await std::move(fetching);
    } catch (...) {
        if (alive && _running.value(id) == mine)
            _running.remove(id);
        mine->outcome->fail(std::current_exception());
        throw;
    }
    // Taken out before the outcome is told, so an asker that resumes can start a new fetch instead
    // of joining a finished one. The alive test comes first because the map goes with the owner;
    // the comparison spares an entry that isn't this call's.
    if (alive && _running.value(id) == mine)
        _running.remove(id);
    mine->outcome->complete(path);
    co_return path;
}

// With size 100, a file of 100 or 120 bytes counts as whole, while one of 60 is deleted. A size
// below 1 means it is not known.
bool heldWhole(const QString &path, qint64 size) {
    const QFileInfo held(path);
    if (!held.isFile())
        return false;
    if (size < 1 || held.size() >= size)
        return true;
    QFile::remove(path);
    return false;
}

// The answer of download is ignored; the file it left decides. With size 1000 and a part of 600
// bytes this throws, and an older target stays as it was.
QCoro::Task<void> fetchWhole(std::function<QCoro::Task<Json>(QString part)> download, QString target, qint64 size,
                             QString network) {
    const QString folder = QFileInfo(target).absolutePath();
    const QString part = target + QStringLiteral(".part");
    try {
        if (!QDir().mkpath(folder))
            throw stelvane::UserError(QStringLiteral("%1 can't be made").arg(folder));
        auto asking = download(part);
        co_await std::move(asking);
        const QFileInfo came(part);
        if (!came.isFile() || (size > 0 && came.size() < size))
            throw stelvane::UserError(QStringLiteral("The file did not come whole from %1").arg(network));
        // QFile::rename() doesn't overwrite, so the old file must go first; the new one has passed
        // its check by now.
        QFile::remove(target);
        if (!QFile::rename(part, target))
            throw stelvane::UserError(QStringLiteral("%1 can't be written").arg(target));
    } catch (...) {
        QFile::remove(part);
        throw;
    }
}

void dropLateDownload(const QString &target) {
    QFile::remove(target);
    QFile::remove(target + QStringLiteral(".part"));
    const QString folder = QFileInfo(target).absolutePath();
    QDir().rmdir(folder); // only when empty
}

QList<InboxContact> helperContacts(const QString &network, const Json &numbers, const std::optional<QString> &me,
                                   const std::function<std::optional<QString>(const QString &)> &nameOf,
                                   const std::function<std::optional<QString>(const QString &)> &faceOf) {
    QList<InboxContact> out;
    for (auto it = numbers.begin(); it != numbers.end(); ++it) {
        const QString id = stelvane::toQString(it.key());
        if (me && id == *me)
            continue;
        InboxContact c;
        c.network = network;
        c.id = id;
        if (it->is_string())
            c.number = stelvane::toQString(it->get<std::string>());
        c.name = nameOf(id).value_or(c.number.value_or(QStringLiteral("Someone")));
        c.avatar = faceOf(id);
        out.append(std::move(c));
    }
    // Compared in lower case, so "bob" comes after "Anna"; equal names keep the order they have in
    // numbers.
    std::stable_sort(out.begin(), out.end(),
                     [](const InboxContact &a, const InboxContact &b) { return a.name.toLower() < b.name.toLower(); });
    return out;
}

// Reads all rows before changing anything, since finding who is gone takes the full set of ids.
// With a and b blocked and rows for b and c, a is unblocked, then b and c are kept under the names
// from the rows. Rows that aren't an array count as none.
void takeBlocked(InboxNetwork &network, const Json &rows, const char *idKey) {
    QList<std::pair<QString, QString>> named;
    QSet<QString> there;
    if (rows.is_array())
        for (const Json &row : rows) {
            if (!row.is_object())
                continue;
            const bool hasName = !textOf(row, "name").trimmed().isEmpty();
            named.append({textOf(row, idKey), hasName ? textOf(row, "name") : textOf(row, "number")});
            there.insert(named.back().first);
        }
    for (const QString &gone : network.localList(QStringLiteral("blocked")))
        if (!there.contains(gone))
            network.keepBlocked(gone, QString(), false);
    for (const auto &[id, name] : named)
        network.keepBlocked(id, name);
}

} // namespace quorvel
