/*
 * Reads the system's media sessions, presses play or pause on the app's own, and captures the
 * app's sound by its process id. Sound flows from the track's stereo tap into the cutter, whose
 * sink is the one pack last set; begin attaches the tap, and end takes away sink, tap and track in
 * that order. Session changes arrive on system threads and are posted to the context in Parts,
 * where the app going from seen to not seen calls onQuit.
 */
#include "stelvane_voice/sound/spotify_native.h"

#ifdef Q_OS_WIN

// The app on Windows 10, version 2004 or later: its media session among the
// system's, driven through the session manager, and its sound taken by
// process loopback (the capture of the app's process tree only). The
// system's asynchronous calls are awaited on a worker thread (the UI
// thread is single-threaded COM, where they must not block).

#include "stelvane_base/worker.h"
#include "stelvane_voice/platform_channel.h"
#include "stelvane_voice/sound/music_chunks.h"

#include <QObject>
#include <QPointer>

#include <chrono>
#include <map>

#include <windows.h>
#include <shellapi.h>
#include <shlwapi.h>
#include <tlhelp32.h>

#include <winrt/Windows.Foundation.Collections.h>
#include <winrt/Windows.Foundation.h>
#include <winrt/Windows.Media.Control.h>

namespace stelvane::voice {

namespace {

using namespace winrt::Windows::Media::Control;
using Manager = GlobalSystemMediaTransportControlsSessionManager;
using Session = GlobalSystemMediaTransportControlsSession;
using Status = GlobalSystemMediaTransportControlsSessionPlaybackStatus;

QString textOf(const winrt::hstring &s) { return QString::fromWCharArray(s.c_str(), int(s.size())); }

// The id is a program name for the desktop install and a package name for the Store one, whose
// middle part is not compared. Lower-casing first makes both tests ignore case.
bool isApp(const QString &id)
{
    const QString lower = id.toLower();
    return lower == u"spotify.exe" || (lower.startsWith(u"spotifyab.spotifymusic_") && lower.endsWith(u"!spotify"));
}

// Windows 10, version 2004, is build 19041.
bool systemCan()
{
    using Get = LONG(WINAPI *)(PRTL_OSVERSIONINFOW);
    // RtlGetVersion tells the real version, where GetVersionEx answers by the program's manifest.
    // Windows 11 also reports major version 10, with a higher build, and passes; build 18363 does
    // not.
    const auto get = reinterpret_cast<Get>(GetProcAddress(GetModuleHandleW(L"ntdll.dll"), "RtlGetVersion"));
    RTL_OSVERSIONINFOW v{};
    v.dwOSVersionInfoSize = sizeof v;
    return get && get(&v) == 0 && (v.dwMajorVersion > 10 || (v.dwMajorVersion == 10 && v.dwBuildNumber >= 19041));
}

// The app's main process: a Spotify.exe whose parent is no Spotify.exe.
DWORD appProcess()
{
    HANDLE all = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (all == INVALID_HANDLE_VALUE)
        return 0;
    std::map<DWORD, std::pair<DWORD, bool>> seen; // pid → (parent, is the app)
    PROCESSENTRY32W e{};
    e.dwSize = sizeof e;
    for (BOOL more = Process32FirstW(all, &e); more; more = Process32NextW(all, &e))
        seen[e.th32ProcessID] = {e.th32ParentProcessID, _wcsicmp(e.szExeFile, L"Spotify.exe") == 0};
    CloseHandle(all);
    // With 100 (parent 50, another program) and 120 (parent 100), both Spotify.exe, 120 is passed
    // over and 100 returned. A parent missing from the snapshot counts as another program. The
    // root matters because begin captures the whole tree under it.
    for (const auto &[pid, p] : seen)
        if (p.second && !(seen.count(p.first) && seen.at(p.first).second))
            return pid;
    return 0;
}

// Asks whether a program is registered for the app's address scheme; the path that comes back is
// not used.
bool uriKnown()
{
    DWORD size = MAX_PATH;
    wchar_t exe[MAX_PATH];
    return SUCCEEDED(AssocQueryStringW(ASSOCF_IS_PROTOCOL, ASSOCSTR_EXECUTABLE, L"spotify", nullptr, exe, &size));
}

QString stateOf(Status s)
{
    if (s == Status::Playing)
        return QStringLiteral("playing");
    if (s == Status::Paused)
        return QStringLiteral("paused");
    return QStringLiteral("stopped");
}

// A TimeSpan counts ticks of 100 ns: 25000000 of them become 2500 ms, with any fraction cut off.
qint64 msOf(winrt::Windows::Foundation::TimeSpan t)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(t).count();
}

// Worker thread: one reading per media session.
QVariantList readAll()
{
    QVariantList list;
    const Manager manager = Manager::RequestAsync().get();
    for (const Session &session : manager.GetSessions()) {
        const auto media = session.TryGetMediaPropertiesAsync().get();
        const auto timeline = session.GetTimelineProperties();
        list.append(QVariantMap{
            {QStringLiteral("app"), textOf(session.SourceAppUserModelId())},
            {QStringLiteral("state"), stateOf(session.GetPlaybackInfo().PlaybackStatus())},
            {QStringLiteral("id"), QString()},
            {QStringLiteral("name"), textOf(media.Title())},
            {QStringLiteral("artist"), textOf(media.Artist())},
            {QStringLiteral("art"), QString()},
            {QStringLiteral("length"), std::max<qint64>(0, msOf(timeline.EndTime() - timeline.StartTime()))},
            {QStringLiteral("position"), std::max<qint64>(0, msOf(timeline.Position()))},
        });
    }
    return list;
}

// Worker thread: presses the app's session; false without one.
bool press(bool play)
{
    const Manager manager = Manager::RequestAsync().get();
    for (const Session &session : manager.GetSessions())
        if (isApp(textOf(session.SourceAppUserModelId())))
            return play ? session.TryPlayAsync().get() : session.TryPauseAsync().get();
    return false;
}

} // namespace

struct SpotifyHost::Native::Parts {
    SpotifySetup setup;
    ChunkCutter cutter;
    gst::TrackRef track;
    std::unique_ptr<QObject> context = std::make_unique<QObject>();
    Manager manager{nullptr};
    winrt::event_token changed{};
    // Whether the app was there at the last look; a quit is told only when this goes from true to
    // false.
    bool seen = false;
};

namespace {

// The sessions come and go on the system's threads: the app quit when its
// own went, told on the UI thread while the host is there.
QCoro::Task<void> watchSessions(SpotifyHost::Native *native, QPointer<QObject> context)
{
    auto asking = runAside([] { return Manager::RequestAsync().get(); });
    const Manager manager = co_await std::move(asking);
    // The host may have gone during the wait. Then native points to nothing, and the emptied
    // context is what tells.
    if (!context)
        co_return;
    native->parts->manager = manager;
    native->parts->changed = manager.SessionsChanged([native, context](const Manager &m, auto &&) {
        bool there = false;
        for (const Session &s : m.GetSessions())
            there = there || isApp(textOf(s.SourceAppUserModelId()));
        // The comparison is left to the context's thread, where seen is kept. An app that was seen
        // and went is told once: the next change without it finds seen already false.
        QMetaObject::invokeMethod(context.data(), [native, there] {
            if (native->parts->seen && !there && native->onQuit)
                native->onQuit();
            native->parts->seen = there;
        });
    });
}

} // namespace

SpotifyHost::Native::Native(SpotifySetup setup) : parts(std::make_unique<Parts>())
{
    parts->setup = std::move(setup);
    // The constructor does not wait for the watch. Until the manager arrives the one in Parts is
    // null, which the destructor checks.
    auto watching = watchSessions(this, parts->context.get());
    Q_UNUSED(watching);
}

SpotifyHost::Native::~Native()
{
    end();
    // The handler holds a bare pointer to this object, so it is taken off before the parts go.
    if (parts->manager)
        parts->manager.SessionsChanged(parts->changed);
}

QCoro::Task<QVariantMap> SpotifyHost::Native::able()
{
    auto reading = runAside(readAll);
    const QVariantList sessions = co_await std::move(reading);
    bool running = appProcess() != 0;
    for (const QVariant &s : sessions)
        running = running || isApp(s.toMap().value(QStringLiteral("app")).toString());
    // Gives the watcher its starting point, since it reads no sessions before the first change.
    parts->seen = running;
    co_return QVariantMap{{QStringLiteral("system"), systemCan()},
                          {QStringLiteral("installed"), running || uriKnown()},
                          {QStringLiteral("running"), running}};
}

QCoro::Task<QVariantList> SpotifyHost::Native::now()
{
    auto reading = runAside(readAll);
    co_return co_await std::move(reading);
}

// The app's own address for a track starts it there.
QCoro::Task<void> SpotifyHost::Native::play(QString track)
{
    // Without this check, opening the address could start a closed app.
    if (!appProcess())
        throw PlatformFailure(QStringLiteral("closed"));
    const std::wstring uri = (QStringLiteral("spotify:track:") + track).toStdWString();
    // ShellExecuteW reports success with a value above 32. The show flag asks for the window
    // without giving it the focus.
    if (reinterpret_cast<INT_PTR>(ShellExecuteW(nullptr, L"open", uri.c_str(), nullptr, nullptr, SW_SHOWNOACTIVATE)) <= 32)
        throw PlatformFailure(QStringLiteral("failed"));
    // Makes the function a coroutine, so the failures above reach the caller through the awaited
    // task.
    co_return;
}

QCoro::Task<void> SpotifyHost::Native::pause()
{
    auto pressing = runAside([] { return press(false); });
    if (!co_await std::move(pressing))
        throw PlatformFailure(QStringLiteral("closed"));
}

QCoro::Task<void> SpotifyHost::Native::resume()
{
    auto pressing = runAside([] { return press(true); });
    if (!co_await std::move(pressing))
        throw PlatformFailure(QStringLiteral("closed"));
}

// Process loopback takes the app's own sound before the speakers: no echo
// nor room noise is in it, so the call's flags leave it as it is.
gst::TrackRef SpotifyHost::Native::begin(bool echo, bool noise, bool gain)
{
    Q_UNUSED(echo);
    Q_UNUSED(noise);
    Q_UNUSED(gain);
    // A second begin returns the capture already there. It stays bound to the process id it was
    // opened with, so an app started anew needs end and then begin.
    if (parts->track)
        return parts->track;
    const DWORD pid = appProcess();
    if (!pid || !systemCan())
        throw PlatformFailure(QStringLiteral("sound"));
    try {
        parts->track = gst::LocalTrack::open(
            QStringLiteral("audio"),
            QStringLiteral("wasapi2src loopback=true loopback-mode=include-process-tree loopback-target-pid=%1").arg(pid));
    } catch (const std::exception &) {
        throw PlatformFailure(QStringLiteral("sound"));
    }
    ChunkCutter *cutter = &parts->cutter;
    parts->track->setStereoTap([cutter](const qint16 *samples, qsizetype count) { cutter->add(samples, count); });
    return parts->track;
}

void SpotifyHost::Native::end()
{
    // The sink goes first, so no chunk is handed over from here on even if samples still arrive.
    // Without a track the rest is skipped, which lets end run twice, as it does when the host and
    // then Native are destroyed.
    parts->cutter.set({});
    if (!parts->track)
        return;
    parts->track->setStereoTap({});
    parts->track->stop();
    parts->track.reset();
}

const gst::TrackRef &SpotifyHost::Native::track() const { return parts->track; }
double SpotifyHost::Native::level() const { return parts->track ? parts->track->audioLevel() : 0.0; }
int SpotifyHost::Native::rate() const { return parts->track ? 48000 : 0; }
void SpotifyHost::Native::pack(ChunkSink sink) { parts->cutter.set(std::move(sink)); }

} // namespace stelvane::voice

#endif
