/*
 * Folds a log of operations into the listing of a space's files and folders, and answers questions
 * about that listing. A first pass over the log notes a floor for each author; a second takes the
 * entries in order, finds the rules each is judged by, and applies it or skips it without an
 * error. Files sit in slots in the order they were added, with an index by id, and folders are
 * kept both as an ordered list and as a set. The result depends on the order of entries, so each
 * check sees only what earlier entries have done, apart from the floors.
 */
#include "quorvel_messaging/files/files_list.h"

#include "stelvane_base/bytes.h"
#include "stelvane_crypto/net_crypto.h"

#include <algorithm>

namespace quorvel {

using stelvane::Json;

// The pointer is good only until that id is put again, removed or otherwise let go; callers that
// change a file copy it first.
const SpaceFile *FileMap::find(const QString &id) const {
    const auto slot = _slot.constFind(id);
    if (slot == _slot.constEnd())
        return nullptr;
    return _files[std::size_t(*slot)].get();
}

void FileMap::put(const SpaceFile &file) { put(std::make_shared<const SpaceFile>(file)); }

void FileMap::put(std::shared_ptr<const SpaceFile> file) {
    const auto slot = _slot.constFind(file->id);
    if (slot != _slot.constEnd()) {
        // A changed file keeps its slot, so a rename or move doesn't alter its place in the
        // listing.
        _files[std::size_t(*slot)] = std::move(file);
        return;
    }
    _slot.insert(file->id, qsizetype(_files.size()));
    _files.push_back(std::move(file));
}

// The id must not be in the map yet. Otherwise the old file would stay in its slot with no index
// to it, and be listed beside the new one.
void FileMap::putNew(std::shared_ptr<const SpaceFile> file) {
    _slot.insert(file->id, qsizetype(_files.size()));
    _files.push_back(std::move(file));
}

void FileMap::remove(const QString &id) {
    const auto slot = _slot.constFind(id);
    if (slot == _slot.constEnd())
        return;
    // Leaves a hole so that the other slots keep their numbers. id may be a reference into the
    // file released here, as when FilesFold::remove calls, so it isn't read after this line.
    _files[std::size_t(*slot)].reset();
    _slot.erase(slot);
    // Holes are closed only when more than 64 slots are less than half used: 100 slots with 49
    // files are compacted, with 50 they are not. This spares a full pass on each removal.
    if (_files.size() > 64 && std::size_t(_slot.size()) < _files.size() / 2)
        compact();
}

void FileMap::reserve(qsizetype n) {
    _slot.reserve(n);
    _files.reserve(std::size_t(n));
}

void FileMap::compact() {
    std::vector<std::shared_ptr<const SpaceFile>> kept;
    kept.reserve(std::size_t(_slot.size()));
    for (auto &file : _files)
        if (file) {
            // Renumbers the index while keeping the order of files. The id is read before the
            // pointer is moved away on the next line.
            _slot[file->id] = qsizetype(kept.size());
            kept.push_back(std::move(file));
        }
    _files = std::move(kept);
}

std::vector<SpaceFile> FileMap::values() const {
    std::vector<SpaceFile> out;
    out.reserve(std::size_t(_slot.size()));
    forEach([&](const SpaceFile &f) { out.push_back(f); });
    return out;
}

void FilesList::addFolderLine(const QString &path) {
    // A folder in the set has every folder above it there too.
    if (_folderSet.contains(path))
        return;
    for (const QString &p : SpaceFile::folderLine(path)) {
        if (_folderSet.contains(p))
            continue;
        _folderSet.insert(p);
        folders << p;
    }
}

// gone must also hold for the folders below one it holds for, or a folder would stay listed
// without its parent and addFolderLine would then wrongly skip the missing one. The list and the
// set are changed together.
void FilesList::removeFolders(const std::function<bool(const QString &)> &gone) {
    folders.removeIf([&](const QString &f) {
        if (!gone(f))
            return false;
        _folderSet.remove(f);
        return true;
    });
}

QStringList FilesList::foldersUnder(const QString &folder) const {
    QStringList out;
    for (const QString &f : folders)
        if (f != folder && SpaceFile::inFolder(f, folder))
            out << f;
    return out;
}

std::vector<SpaceFile> FilesList::filesUnder(const QString &folder) const {
    std::vector<SpaceFile> out;
    files.forEach([&](const SpaceFile &f) {
        if (SpaceFile::inFolder(f.folder, folder))
            out.push_back(f);
    });
    return out;
}

std::vector<SpaceFile> FilesList::filesIn(const std::optional<QString> &folder) const {
    std::vector<SpaceFile> out;
    files.forEach([&](const SpaceFile &f) {
        // Matches this very folder and not those below it, unlike filesUnder; nullopt finds the
        // files that lie in no folder.
        if (f.folder == folder)
            out.push_back(f);
    });
    return out;
}

QStringList FilesList::subfolders(const std::optional<QString> &folder) const {
    QStringList out;
    for (const QString &f : folders)
        if (SpaceFile::folderParent(f) == folder)
            out << f;
    // Names that differ only in case compare equal, and the stable sort leaves them in the order
    // the log made them.
    std::stable_sort(out.begin(), out.end(), [](const QString &a, const QString &b) {
        return SpaceFile::folderName(a).toLower() < SpaceFile::folderName(b).toLower();
    });
    return out;
}

qint64 FilesList::bytes() const {
    qint64 sum = 0;
    files.forEach([&](const SpaceFile &f) { sum += f.size; });
    return sum;
}

// One fold of a log into a listing; the order of the checks is part of the
// format, since every device must reach the same listing.
class FilesFold {
public:
    FilesFold(std::shared_ptr<const FilesRules> rules, const FilesList::ReadOptions &options)
        : _rules(std::move(rules)), _options(options) {
        // Lets rulesAt find the starting rules under their own version too; a roster of the same
        // version met later in the log doesn't replace them.
        if (options.rulesVersion)
            _rulesByVersion[*options.rulesVersion] = _rules;
    }

    FilesList run(const std::vector<LoggedOp> &entries) {
        // The floors need the whole log, later entries included, so they are gathered before the
        // first entry is judged. A fold serves once, since the list is moved out at the end.
        noteFloors(entries);
        _list.files.reserve(qsizetype(entries.size()));
        for (const LoggedOp &e : entries)
            step(e);
        _list.rosterVersion = _version;
        return std::move(_list);
    }

private:
    void noteFloors(const std::vector<LoggedOp> &entries) {
        for (const LoggedOp &e : entries) {
            // Only signed and moved entries set a floor, so an unsigned one can't shift its
            // author's. It is the smallest "pr" among them: with 40 and 55 the floor is 40.
            if ((e.trust != OpTrust::signedOp && e.trust != OpTrust::moved) || !e.op)
                continue;
            const auto g = e.op->find("g");
            if (g == e.op->end() || !g->is_object())
                continue;
            const auto pr = g->find("pr");
            if (pr == g->end())
                continue;
            const auto read = stelvane::jsonInteger(*pr);
            if (!read)
                continue;
            auto floor = _floors.find(e.by);
            if (floor == _floors.end())
                _floors.emplace(e.by, *read);
            else
                floor->second = std::min(floor->second, *read);
        }
    }

    // Not a plain question: it records the signature, so it may be asked once for each entry. A
    // repeat is refused even if the first one was later turned down by the rules.
    bool firstSeen(const Json &op) {
        const auto g = op.find("g");
        if (g == op.end() || !g->is_object())
            return false;
        const auto ph = stelvane::jsonText(*g, "ph");
        if (ph && !ph->isEmpty()) {
            if (const auto pr = g->find("pr"); pr != g->end()) {
                if (const auto read = stelvane::jsonInteger(*pr)) {
                    const auto recorded = _shortHashes.find(*read);
                    // Refused only when the hash recorded for that seq differs from "ph". If no
                    // hash is known for it, the entry goes on to the signature check.
                    if (recorded != _shortHashes.end() && recorded->second != *ph)
                        return false;
                }
            }
        }
        const auto gs = stelvane::jsonText(op, "gs");
        if (!gs)
            return false;
        const auto signature = stelvane::base64Strict(stelvane::toStd(*gs));
        if (!signature)
            return false;
        const QString key = stelvane::jsonText(*g, "k").value_or(QString());
        // An entry counts as a repeat when its key and the first 32 bytes of its signature match
        // an earlier one, whatever the rest of it says.
        const QString seen =
            key + QLatin1Char(':') + stelvane::crypto::NetCrypto::hex(signature->left(32));
        if (_signatures.contains(seen))
            return false;
        _signatures.insert(seen);
        return true;
    }

    std::shared_ptr<const FilesRules> rulesAt(qint64 version) const {
        const auto it = _rulesByVersion.find(version);
        // A version without rules of its own falls back to the starting rules.
        return it == _rulesByVersion.end() ? _rules : it->second;
    }

    // The rules an entry is judged by; none skips it.
    std::shared_ptr<const FilesRules> rulesFor(const LoggedOp &e) {
        switch (e.trust) {
        case OpTrust::signedOp: {
            if (!firstSeen(*e.op))
                return nullptr;
            // The later of the version reached in this fold and the one the entry was served
            // under. With 3 reached and 5 served, the rules of 5 apply; if it was signed under 6,
            // BothRules joins them with the starting rules.
            const qint64 v = std::max(_version, e.servedVersion.value_or(0));
            auto rules = rulesAt(v);
            if (e.signedVersion.value_or(0) > v)
                return std::make_shared<BothRules>(rules, _rules);
            return rules;
        }
        case OpTrust::moved:
            // firstSeen comes last, so an entry refused for its mark or its place in the log
            // leaves no signature behind.
            if (e.casMark || (_options.strictAfter && e.seq > *_options.strictAfter) || !firstSeen(*e.op))
                return nullptr;
            return _rules;
        case OpTrust::bad:
            return nullptr;
        case OpTrust::unsignedOp:
        case OpTrust::unchecked: {
            const auto floor = _floors.find(e.by);
            // Once an author has signed, unsigned entries past the floor are skipped. With a floor
            // of 40, seq 40 is still taken and 41 is not.
            if (floor != _floors.end() && e.seq > floor->second)
                return nullptr;
            return _rules;
        }
        }
        return nullptr;
    }

    void step(const LoggedOp &e) {
        // Recorded before any check, so that later entries can refer by "ph" to this one even if
        // it is skipped itself.
        if (e.shortHash)
            _shortHashes[e.seq] = *e.shortHash;
        if (!e.op || !e.op->is_object())
            return;
        const auto rules = rulesFor(e);
        if (!rules)
            return;
        // The kind is kept on the entry, as are the file and folder read from it, so folding the
        // same log again needn't read the JSON again. Since const entries are written to, two
        // threads must not fold the same ones at once.
        if (e._kind < 0)
            e._kind = qint8(kindOf(*e.op));
        switch (Kind(e._kind)) {
        case Kind::roster:
            return roster(*e.op);
        case Kind::add:
            return add(e, *rules);
        case Kind::rename:
            return rename(e, *rules);
        case Kind::move:
            return move(e, *rules);
        case Kind::remove:
            return remove(e, *rules);
        case Kind::folder:
            return makeFolder(e, *rules);
        case Kind::unfolder:
            return removeFolder(e, *rules);
        case Kind::moveFolder:
            return moveFolder(e, *rules);
        case Kind::none:
            return;
        }
    }

    enum class Kind : qint8 { none, roster, add, rename, move, remove, folder, unfolder, moveFolder };
    static Kind kindOf(const Json &op) {
        const auto kind = op.find("t");
        // An operation of an unknown or missing kind is passed over, and the fold goes on with the
        // next entry.
        if (kind == op.end() || !kind->is_string())
            return Kind::none;
        static const std::map<std::string, Kind, std::less<>> kinds = {
            {"roster", Kind::roster}, {"add", Kind::add},        {"ren", Kind::rename},
            {"mv", Kind::move},       {"del", Kind::remove},     {"dir", Kind::folder},
            {"rmdir", Kind::unfolder}, {"mvdir", Kind::moveFolder}};
        const auto it = kinds.find(kind->get_ref<const std::string &>());
        return it == kinds.end() ? Kind::none : it->second;
    }

    // The entry's "d" as a clean folder, read once.
    static const std::optional<QString> &dirOf(const LoggedOp &e) {
        if (!e._folder) {
            const auto d = e.op->find("d");
            // A missing "d" and one that doesn't clean both give nullopt: move then puts the file
            // in no folder, while the folder operations do nothing.
            e._folder = std::make_shared<const std::optional<QString>>(
                d == e.op->end() ? std::nullopt : SpaceFile::cleanFolder(*d));
        }
        return *e._folder;
    }

    void roster(const Json &op) {
        const auto r = op.find("r");
        if (r == op.end() || !r->is_object())
            return;
        const auto v = r->find("v");
        if (v == r->end())
            return;
        const auto version = stelvane::jsonInteger(*v);
        // Versions only go up, so an old or repeated roster changes nothing. The record that comes
        // back is checked again, as its version is the one kept.
        if (!version || *version <= _version || !_options.rosters)
            return;
        const auto record = _options.rosters(*r, _lastRoster);
        if (!record || record->version <= _version)
            return;
        _rulesByVersion.try_emplace(record->version, record->rules);
        _version = record->version;
        _lastRoster = record;
    }

    const SpaceFile *fileOf(const Json &op) const {
        const auto id = stelvane::jsonText(op, "id");
        return id ? _list.files.find(*id) : nullptr;
    }

    void add(const LoggedOp &e, const FilesRules &rules) {
        const bool signedBy = e.trust == OpTrust::signedOp;
        // The file read from JSON carries signedBy, so it is read anew if the entry's trust has
        // changed since. A failed read is kept too, as a null file.
        if (!e._added || e._added->signedBy != signedBy) {
            const auto f = e.op->find("f");
            std::optional<SpaceFile> read;
            if (f != e.op->end())
                read = SpaceFile::fromJson(*f, e.by, e.at, signedBy);
            e._added = std::make_shared<const LoggedOp::Added>(LoggedOp::Added{
                signedBy, read ? std::make_shared<const SpaceFile>(std::move(*read)) : nullptr});
        }
        const std::shared_ptr<const SpaceFile> &file = e._added->file;
        // An id is named once: by the listing, or by the few not in it.
        if (!file || _list.files.contains(file->id) || _unlisted.contains(file->id))
            return;
        if (!rules.mayAdd(e.by)) {
            // A refused id is used up: a later add of it is ignored even from someone who may add.
            _unlisted.insert(file->id);
            return;
        }
        _list.files.putNew(file);
        if (file->folder)
            _list.addFolderLine(*file->folder);
    }

    void rename(const LoggedOp &e, const FilesRules &rules) {
        const SpaceFile *file = fileOf(*e.op);
        // A text name is cleaned, and a clean name is never empty ("" reads as
        // "file"); only a name that is not a text leaves the file as it is.
        const auto raw = stelvane::jsonText(*e.op, "n");
        if (!file || !raw)
            return;
        const QString name = SpaceFile::cleanName(*raw);
        if (!rules.mayChange(e.by, *file))
            return;
        // The listed file may be the very object kept in the entry's _added, shared with later
        // folds, so a changed copy takes its place.
        SpaceFile changed = *file;
        changed.name = name;
        _list.files.put(changed);
    }

    void move(const LoggedOp &e, const FilesRules &rules) {
        const SpaceFile *file = fileOf(*e.op);
        if (!file || !rules.mayChange(e.by, *file))
            return;
        SpaceFile changed = *file;
        changed.folder = dirOf(e);
        _list.files.put(changed);
        if (changed.folder)
            _list.addFolderLine(*changed.folder);
    }

    void remove(const LoggedOp &e, const FilesRules &rules) {
        const SpaceFile *file = fileOf(*e.op);
        if (!file || !rules.mayChange(e.by, *file))
            return;
        // Noted before the removal, which may destroy the file that holds this id. A removed id
        // can't be added again.
        _unlisted.insert(file->id);
        _list.files.remove(file->id);
    }

    void makeFolder(const LoggedOp &e, const FilesRules &rules) {
        const std::optional<QString> &d = dirOf(e);
        if (!d || !rules.mayFolder(e.by))
            return;
        _list.addFolderLine(*d);
    }

    void removeFolder(const LoggedOp &e, const FilesRules &rules) {
        const std::optional<QString> &d = dirOf(e);
        if (!d || !rules.mayFolder(e.by))
            return;
        bool holds = false;
        _list.files.forEach([&](const SpaceFile &f) { holds = holds || SpaceFile::inFolder(f.folder, *d); });
        // One file at any depth keeps the folder; empty folders below it go with it.
        if (holds)
            return;
        _list.removeFolders([&](const QString &f) { return SpaceFile::inFolder(f, *d); });
    }

    void moveFolder(const LoggedOp &e, const FilesRules &rules) {
        const std::optional<QString> &d = dirOf(e);
        if (!d)
            return;
        std::optional<QString> to;
        if (const auto raw = e.op->find("to"); raw != e.op->end() && !raw->is_null()) {
            to = SpaceFile::cleanFolder(*raw);
            // A "to" that is given but doesn't clean ends the move; treating it as absent would
            // send the contents to the parent instead.
            if (!to)
                return;
        }
        // A folder can't go into itself or below itself.
        if (to && SpaceFile::inFolder(*to, *d))
            return;
        if (!rules.mayFolder(e.by))
            return;
        const std::vector<SpaceFile> moving = _list.filesUnder(*d);
        QStringList movingFolders;
        for (const QString &f : _list.folders)
            if (SpaceFile::inFolder(f, *d))
                movingFolders << f;
        if (movingFolders.isEmpty())
            return;
        // All or nothing: one file the author may not change stops the whole move. This and the
        // depth check below come before the first change, so no half-moved folder is left.
        for (const SpaceFile &f : moving)
            if (!rules.mayChange(e.by, f))
                return;
        // "to" is the folder's new full path. Moving "a/b" to "x" turns "a/b/c" into "x/c";
        // without "to" the folder dissolves into its parent, and "a/b/c" becomes "a/c". Dissolving
        // a top folder leaves no base, so "a/c" becomes "c".
        const std::optional<QString> base = to ? to : SpaceFile::folderParent(*d);
        auto newPath = [&](const QString &p) -> std::optional<QString> {
            const QString rest = p == *d ? QString() : p.mid(d->size() + 1);
            if (rest.isEmpty())
                return base;
            if (!base)
                return rest;
            return *base + QLatin1Char('/') + rest;
        };
        for (const QString &f : movingFolders) {
            const auto moved = newPath(f);
            // More than 8 names in a path is refused. Checking folders is enough, since each
            // file's folder is listed too.
            if (moved && SpaceFile::folderNames(*moved).size() > 8)
                return;
        }
        for (const SpaceFile &f : moving) {
            SpaceFile changed = f;
            changed.folder = newPath(*f.folder);
            _list.files.put(changed);
        }
        // The old folders go before the new ones come. Dissolving "a" turns "a/a" into "a", which
        // would be removed again if it were added first.
        _list.removeFolders([&](const QString &f) { return SpaceFile::inFolder(f, *d); });
        for (const QString &f : movingFolders)
            if (const auto moved = newPath(f))
                _list.addFolderLine(*moved);
    }

    std::shared_ptr<const FilesRules> _rules;
    // Held by reference, so the options must outlive the fold.
    const FilesList::ReadOptions &_options;
    FilesList _list;
    QSet<QString> _unlisted; // ids added once and refused, or removed since
    std::map<qint64, std::shared_ptr<const FilesRules>> _rulesByVersion;
    qint64 _version = 0;
    std::optional<LoggedRoster> _lastRoster;
    // Short hashes by seq, for the entries passed so far.
    std::map<qint64, QString> _shortHashes;
    QSet<QString> _signatures;
    std::map<QString, qint64> _floors;
};

FilesList FilesList::read(const std::vector<LoggedOp> &entries, std::shared_ptr<const FilesRules> rules,
                          const ReadOptions &options) {
    FilesFold fold(std::move(rules), options);
    return fold.run(entries);
}

} // namespace quorvel
