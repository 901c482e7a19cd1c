#include "quorvel_screens/files/files_sort.h"

#include "quorvel_messaging/app_state.h"

#include <algorithm>

namespace quorvel {

namespace {

struct SortWords {
    const char *key;
    const char *label;
    const char *icon;
};

const SortWords kSortWords[FilesSort::count] = {
    {"newest", "Newest", "arrow-down"}, {"oldest", "Oldest", "arrow-up"}, {"name", "Name", "baseline"},
    {"size", "Size", "hard-drive"},     {"type", "Type", "shapes"},
};

} // namespace

FilesSort FilesSort::of(const QString &text) {
    for (int i = 0; i < count; ++i)
        if (text == QLatin1String(kSortWords[i].key))
            return Value(i);
    return newest;
}

QString FilesSort::key() const { return QString::fromLatin1(kSortWords[_value].key); }
QString FilesSort::label() const { return QString::fromLatin1(kSortWords[_value].label); }
QString FilesSort::icon() const { return QString::fromLatin1(kSortWords[_value].icon); }

std::vector<SpaceFile> FilesSort::apply(std::vector<SpaceFile> files) const {
    // Names lower-cased once, compared by their code units.
    struct Keyed {
        QString low;
        int kind;
        SpaceFile *file;
    };
    std::vector<Keyed> keyed;
    keyed.reserve(files.size());
    for (SpaceFile &f : files)
        keyed.push_back({f.name.toLower(), _value == type ? int(FileKind::of(f.name, f.mime)) : 0, &f});
    auto byName = [](const Keyed &a, const Keyed &b) { return a.low < b.low; };
    switch (_value) {
    case newest:
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.file->at > b.file->at; });
        break;
    case oldest:
        std::sort(keyed.begin(), keyed.end(), [](const Keyed &a, const Keyed &b) { return a.file->at < b.file->at; });
        break;
    case name:
        std::sort(keyed.begin(), keyed.end(), byName);
        break;
    case size:
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            if (a.file->size != b.file->size)
                return a.file->size > b.file->size;
            return byName(a, b);
        });
        break;
    case type:
        std::sort(keyed.begin(), keyed.end(), [&](const Keyed &a, const Keyed &b) {
            if (a.kind != b.kind)
                return a.kind < b.kind;
            return byName(a, b);
        });
        break;
    }
    std::vector<SpaceFile> out;
    out.reserve(keyed.size());
    for (const Keyed &k : keyed)
        out.push_back(std::move(*k.file));
    return out;
}

namespace files_choice {

FilesSort sort(const AppState *state) {
    if (!state)
        return FilesSort::newest;
    return FilesSort::of(state->choice(QString::fromLatin1(sortKey), QStringLiteral("newest")));
}

void setSort(AppState *state, FilesSort sort) {
    if (state)
        state->set(QString::fromLatin1(sortKey), sort.key());
}

bool grid(const AppState *state) {
    return state && state->choice(QString::fromLatin1(viewKey), QStringLiteral("list")) == QLatin1String("grid");
}

void setGrid(AppState *state, bool grid) {
    if (state)
        state->set(QString::fromLatin1(viewKey), grid ? QStringLiteral("grid") : QStringLiteral("list"));
}

} // namespace files_choice

} // namespace quorvel
