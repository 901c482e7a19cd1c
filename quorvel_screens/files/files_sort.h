#pragma once

// The five orders the files page lists files in, and the app-wide choice of
// order and of list or grid, kept in the settings.

#include "quorvel_messaging/files/space_file.h"

#include <QString>

#include <vector>

namespace quorvel {

class AppState;

class FilesSort {
public:
    enum Value : quint8 { newest, oldest, name, size, type };
    static constexpr int count = 5;

    constexpr FilesSort(Value value = newest) : _value(value) {}
    constexpr operator Value() const { return _value; }

    // The order whose name is exactly the text; newest for any other.
    static FilesSort of(const QString &text);
    QString key() const;   // "newest", …
    QString label() const; // "Newest", …
    QString icon() const;
    // A sorted copy of the files.
    std::vector<SpaceFile> apply(std::vector<SpaceFile> files) const;

private:
    Value _value;
};

// The kept choices; the defaults without settings.
namespace files_choice {
inline constexpr const char *sortKey = "files_sort";
inline constexpr const char *viewKey = "files_view";
FilesSort sort(const AppState *state);
void setSort(AppState *state, FilesSort sort);
// "list" or "grid"; anything else kept reads as the list.
bool grid(const AppState *state);
void setGrid(AppState *state, bool grid);
} // namespace files_choice

} // namespace quorvel
