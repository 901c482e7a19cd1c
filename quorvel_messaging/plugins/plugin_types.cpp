/*
 * Implements the tag set, the in-memory store, the prefs view and the enum text forms. PluginPrefs
 * caches no values: each get and set goes to the store under a prefixed key, so two views of one
 * id over one store see each other's changes.
 */
#include "quorvel_messaging/plugins/plugin_types.h"

namespace quorvel {

TagSet::TagSet(const QList<Tag> &tags)
{
    // A repeated name keeps its first position but takes the last detail: a (1), b, a (2) reads "a
    // (2), b".
    for (const Tag &t : tags) {
        if (!_details.contains(t.name))
            _names << t.name;
        _details[t.name] = t.detail;
    }
}

QString TagSet::toText() const
{
    if (_names.isEmpty())
        return QStringLiteral("no tags");
    QStringList parts;
    for (const QString &n : _names)
        parts << Tag{n, _details.value(n)}.toText();
    return parts.join(QStringLiteral(", "));
}

std::optional<QString> MemoryStore::read(const QString &key) const
{
    const auto it = _values.constFind(key);
    // An empty value reads as unset, though withPrefix still returns its key.
    if (it == _values.cend() || it->isEmpty())
        return std::nullopt;
    return *it;
}

QMap<QString, QString> MemoryStore::withPrefix(const QString &prefix) const
{
    QMap<QString, QString> out;
    // The map is sorted, so matching keys are adjacent and the first mismatch ends the scan.
    for (auto it = _values.lowerBound(prefix); it != _values.cend() && it.key().startsWith(prefix); ++it)
        out.insert(it.key(), it.value());
    return out;
}

std::optional<QString> PluginPrefs::get(const QString &key) const
{
    return _store->read(QStringLiteral("plugin_") + _id + u'_' + key);
}

bool PluginPrefs::flag(const QString &key, bool fallback) const
{
    const auto v = get(key);
    // The fallback serves only an unset key; a stored value other than "on" is false.
    return v ? *v == u"on" : fallback;
}

void PluginPrefs::set(const QString &key, const QString &value)
{
    // An unchanged value must not raise the counter below.
    if (get(key) == value)
        return;
    _store->write(QStringLiteral("plugin_") + _id + u'_' + key, value);
    if (_tuned) {
        bool ok = false;
        const int n = _store->read(QStringLiteral("plugins_tuned")).value_or(QString()).toInt(&ok);
        // "4" becomes "5"; a missing or non-numeric count restarts at 1.
        _store->write(QStringLiteral("plugins_tuned"), QString::number(ok ? n + 1 : 1));
    }
}

namespace {

QString memberOf(const char *kind, int at, std::initializer_list<const char *> members)
{
    // Members are picked by position, so each list must follow its enum's order; an index outside
    // it gives "?".
    const auto *name = at >= 0 && at < int(members.size()) ? *(members.begin() + at) : "?";
    return QString::fromLatin1(kind) + u'.' + QString::fromLatin1(name);
}

} // namespace

QString toText(PluginShelf shelf)
{
    return memberOf("PluginShelf", int(shelf), {"organise", "safety", "messages", "tools", "networks"});
}

QString toText(PluginScope scope) { return memberOf("PluginScope", int(scope), {"circle", "server"}); }

QString toText(PluginSource source) { return memberOf("PluginSource", int(source), {"builtIn", "dev", "reviewed"}); }

QString toText(PackPermission permission)
{
    return memberOf("PackPermission", int(permission), {"sort", "move", "markRead", "mute", "copy", "write", "links"});
}

QString toText(PackSeverity severity) { return memberOf("PackSeverity", int(severity), {"error", "warning"}); }

} // namespace quorvel
