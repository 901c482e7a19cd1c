#pragma once

// The kinds of files, by their names and types: what the files spaces, the
// chats and the phone link's records all go by.

#include <QString>

#include <functional>

namespace quorvel {

// The kind of a file, from its name's ending and, where that says nothing,
// its MIME type. The order of the kinds is the order of the sort by type.
class FileKind {
public:
    enum Value : quint8 { image, video, audio, pdf, doc, sheet, slides, archive, code, text, other };
    static constexpr int count = 11;

    constexpr FileKind(Value value = other) : _value(value) {}
    constexpr operator Value() const { return _value; }

    static FileKind of(const QString &name, const QString &mime = {});
    // "Picture", "Video", … "File".
    QString label() const;
    // The icon's name and the palette hue the kind is drawn in.
    QString icon() const;
    QString hue() const;

    // The lower-case text after the last "."; empty when there is no dot or
    // the dot is the first or last character.
    static QString endingOf(const QString &name);
    // The MIME type of a name's ending; "application/octet-stream" when unknown.
    static QString mimeOf(const QString &name);
    // A picture the decoder here can draw (no SVG; HEIC only where readable).
    static bool drawsAsPicture(const QString &name, const QString &mime = {});

private:
    Value _value;
};

namespace file_kinds {

// Whether HEIC and HEIF pictures can be decoded here; false unless replaced.
inline std::function<bool()> readsHeic = [] { return false; };

} // namespace file_kinds

} // namespace quorvel
