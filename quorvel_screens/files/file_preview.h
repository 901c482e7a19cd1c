#pragma once

// Opening one file of a files space, and the page that shows it in place:
// pictures drawn, text and code in a viewer, every other file as a card
// with the actions that fit it. The page brings the file to this device
// through the files store and follows the store's changes (a rename, a
// delete by another member).

#include "quorvel_screens/files/files_screen.h"
#include "stelvane_icons/src/lucide_icon.h"

#include <QPointer>
#include <QWidget>

class QHBoxLayout;
class QLabel;

#include <optional>

namespace quorvel {

namespace file_preview {
// Pictures up to this size are read into memory and decoded from there.
inline constexpr qint64 fromMemoryMost = 8388608;
// The text viewer reads this much of a file's start.
inline constexpr qint64 textMost = 262144;
inline bool decodesFromMemory(qint64 size) { return size <= fromMemoryMost; }
// The pixel width a picture is decoded at: twice the page's pixels, within
// 256 to 8192.
int decodeWidth(double pageWidth, double ratio);
// Whether the page shows the file's content in place.
bool shownHere(const SpaceFile &file);
struct Start {
    QString text;
    bool truncated = false;
};
// The decoded start of a text file; none when it cannot be read.
std::optional<Start> readStart(const QString &path);
// The warning on a file that runs a program when opened.
QString runsWarning(const QString &name, const QString &who);
} // namespace file_preview

class FilePreviewScreen : public QWidget {
    Q_OBJECT
public:
    // look: once here, a video is read for a call recording, which opens
    // in the mixer.
    FilePreviewScreen(FilesChannel space, SpaceFile file, FilesScreenServices services, bool chat = false,
                      bool look = false, QWidget *parent = nullptr);
    // The record shown: the store's current one unless opened from a chat.
    SpaceFile file() const;
    std::optional<QString> path() const { return _path; }
    const std::optional<Recording> &recording() const { return _recording; }
    QString usagePage() const { return QStringLiteral("files/preview"); }
    void rebuild();
    // The start of a text file, read aside, arrives for its viewer: shown
    // when that viewer is still on show.
    void wordsRead(QWidget *viewer, const std::optional<file_preview::Start> &start, bool code);

protected:
    void resizeEvent(QResizeEvent *e) override;

private:
    void bring();
    void retitle();
    void here(const QString &path);
    void look(const QString &path);
    void found(const QString &path, const Recording &recording);
    QString keyNow() const;
    QWidget *body();
    QWidget *note(const stelvane::icons::LucideIcon &icon, const QString &text, QWidget *action = nullptr);
    QWidget *card(const SpaceFile &file, bool runs, bool play = false);
    void pills(QHBoxLayout *row, bool runs, bool play);
    QWidget *picture(const SpaceFile &file);
    QWidget *words(bool code);
    QWidget *sound(const std::optional<QString> &path);
    void download();
    void say(const QString &text);

    FilesChannel _space;
    SpaceFile _opened;
    FilesScreenServices _s;
    bool _chat;
    bool _look;
    std::optional<QString> _path;
    // The call recording this video holds, once looked for and found.
    std::optional<Recording> _recording;
    std::optional<FilesError> _error;
    // A sound not here yet plays from its stream.
    bool _streaming = false;
    // The text viewer's file could not be read: its card shows instead.
    std::optional<QString> _unreadable;
    QPointer<QWidget> _headerDownload;
    QPointer<QLabel> _name;
    QPointer<QLabel> _detail;
    QWidget *_holder = nullptr;
    QWidget *_shown = nullptr;
    QString _shownKey;
};

// Opens a file of a space from any screen: a video plays (or opens in the
// mixer when it is a call recording), every other kind opens its preview.
void openSpaceFile(QWidget *context, FilesChannel space, SpaceFile file, FilesScreenServices services,
                   bool chat = false);
// The mixer for a recording found in a video file here at path, with a way
// back to the plain video.
void openRecordingFile(QWidget *context, const Recording &recording, const QString &path, const SpaceFile &file,
                       const FilesScreenServices &services);
// The video player for a file: its copy at path, else its stream.
void playSpaceFile(QWidget *context, const FilesChannel &space, const SpaceFile &file,
                   const FilesScreenServices &services, const std::optional<QString> &path);

} // namespace quorvel
