/*
 * Carries looks out of the app as clipboard codes or files, and brings them back in. On the way
 * out the theme's name is trimmed first, then the theme is turned into a code or a file's text. On
 * the way in, importLook reads a picked file and passes its text to takeLookFile; that and
 * pasteTheme both end in openShared, which pushes an editor page. Work that runs after a wait or a
 * later tap holds guarded pointers, because the page or the state may be gone by then.
 */
#include "quorvel_screens/looks/look_actions.h"

#include "brisomar/src/components/toast.h"
#include "quorvel_messaging/app_state.h"
#include "quorvel_screens/kit/choices.h"
#include "quorvel_screens/kit/common.h"
#include "quorvel_screens/looks/custom_css.h"
#include "quorvel_messaging/looks/custom_theme.h"
#include "quorvel_messaging/looks/look_file.h"
#include "quorvel_screens/looks/custom_theme_editor.h"
#include "stelvane_base/words.h"
#include "stelvane_icons/src/icon_data.h"

#include <QClipboard>
#include <QFile>
#include <QGuiApplication>
#include <QTemporaryDir>

namespace quorvel {

namespace lucide = stelvane::icons::lucide;

namespace {

void dangerToast(QWidget *context, const QString &text) {
    kit::common::toast(context, text, std::nullopt, brisomar::BrisomarToastTone::danger);
}

// A failure's words with the error's own sentence put in after the look-up.
QString withError(const QString &words, const QString &error) {
    return stelvane::words::t(words, {{QStringLiteral("error"), error}});
}

// Works on its own copy, so the caller's theme keeps its name as typed.
CustomTheme trimmed(CustomTheme theme) {
    theme.name = theme.name.trimmed();
    return theme;
}

// css is nullopt when nothing came with the theme or the user chose to leave the styles out.
void openShared(QWidget *context, AppState &state, const CustomTheme &theme, std::optional<QString> css) {
    kit::common::push(context, new CustomThemeEditor(state, theme, std::nullopt, true, std::move(css)));
}

} // namespace

void shareTheme(QWidget *context, const CustomTheme &theme) {
    const CustomTheme t = trimmed(theme);
    QGuiApplication::clipboard()->setText(t.code());
    kit::common::toast(context,
                       stelvane::words::t(QStringLiteral("Copied {name}'s code. Whoever you send it to pastes it in "
                                                         "Settings › Appearance."),
                                          {{QStringLiteral("name"), t.name}}));
}

void exportLook(QWidget *context, AppState &state, const CustomTheme &theme) {
    const CustomTheme t = trimmed(theme);
    const QString css = CustomCss::used(state);
    try {
        // QTemporaryDir deletes the directory and the file in it when the try block ends, so the
        // save has to happen inside the block.
        QTemporaryDir dir;
        if (!dir.isValid())
            throw stelvane::UserError(QStringLiteral("no room for a temporary file"));
        const QString path = dir.filePath(LookFile::fileName(t));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(LookFile::write(t, css).toUtf8()) < 0)
            throw stelvane::UserError(f.errorString());
        // Flushes the buffered text to disk before the path is handed on.
        f.close();
        // The result is itself a phrase to look up, and an empty one gives no toast. A result of
        // "Saved" for a theme named Dusk would read "Saved: Dusk".
        const QString said = FilePlatform::save(path, LookFile::fileName(t));
        if (context && !said.isEmpty())
            kit::common::toast(context, stelvane::words::t(css.trimmed().isEmpty()
                                                               ? QStringLiteral("{result}: {name}")
                                                               : QStringLiteral("{result}: {name}, with your custom CSS"),
                                                           {{QStringLiteral("result"), stelvane::words::t(said)},
                                                            {QStringLiteral("name"), t.name}}));
    } catch (const stelvane::UserError &e) {
        if (context)
            dangerToast(context, withError(QStringLiteral("Couldn't save the look: {error}"), e.sentence()));
    } catch (const std::exception &e) {
        if (context)
            dangerToast(context, withError(QStringLiteral("Couldn't save the look: {error}"), QString::fromUtf8(e.what())));
    }
}

void pasteTheme(QWidget *context, AppState &state) {
    const QString text = QGuiApplication::clipboard()->text();
    const std::optional<CustomTheme> theme = CustomTheme::decode(text);
    // An empty or blank clipboard gets a hint on what to do first; other text that doesn't decode
    // is told that it isn't a code.
    if (!theme) {
        dangerToast(context, text.trimmed().isEmpty() ? QStringLiteral("Copy a look's code first, then paste it here")
                                                      : QStringLiteral("That isn't a look's code. A code starts QT1 or QT2."));
        return;
    }
    openShared(context, state, *theme, std::nullopt);
}

void takeLookFile(QWidget *context, AppState &state, const QString &text) {
    const auto [file, why] = LookFile::read(text);
    if (!file) {
        dangerToast(context, why.isEmpty() ? QStringLiteral("That file isn't a look") : why);
        return;
    }
    // Notes are shown before the branch on CSS, so they appear whether the editor opens directly
    // or the choices come first.
    for (const QString &note : file->notes)
        kit::common::toast(context, note);
    if (!file->css) {
        openShared(context, state, file->theme, std::nullopt);
        return;
    }
    // Blank CSS counts as having none. This changes just the words under the two choices, not what
    // they do.
    const bool ownCss = !CustomCss::text(state).trimmed().isEmpty();
    // The choices are tapped after this function has returned, so the callbacks keep guarded
    // pointers and their own copies of the theme and CSS instead of references into file.
    QPointer<QWidget> at = context;
    QPointer<AppState> st = &state;
    const CustomTheme theme = file->theme;
    const QString css = *file->css;
    QList<kit::Choice> choices;
    choices.append({QStringLiteral("Use its CSS too"), lucide::braces,
                    [at, st, theme, css] {
                        if (at && st)
                            openShared(at, *st, theme, css);
                    },
                    false, {},
                    ownCss ? QStringLiteral("It takes the place of your own custom CSS.")
                           : QStringLiteral("Its styles go over the look, as in Custom CSS.")});
    choices.append({QStringLiteral("Only its colours and font"), lucide::palette,
                    [at, st, theme] {
                        if (at && st)
                            openShared(at, *st, theme, std::nullopt);
                    },
                    false, {}, ownCss ? QStringLiteral("Your own custom CSS stays as it is.") : QString()});
    kit::ChoicesOptions o;
    o.title = stelvane::words::t(QStringLiteral("{name} comes with custom CSS"), {{QStringLiteral("name"), theme.name}});
    kit::common::showChoices(context, std::move(choices), std::move(o));
}

// The parameters are taken by value because they must live in the coroutine's frame across the
// co_await.
QCoro::Task<void> importLook(QPointer<QWidget> context, QPointer<AppState> state, FilePlatformHost host) {
    auto picking = FilePlatform::pick(std::move(host));
    const std::vector<PickedFile> picked = co_await std::move(picking);
    // Nothing picked ends the import without a toast.
    if (picked.empty())
        co_return;
    std::optional<QString> text;
    QString failure;
    // The error is kept rather than reported here, so that the clean-up below runs on success and
    // failure alike.
    try {
        text = readLookText(picked.front().path);
    } catch (const std::exception &e) {
        failure = QString::fromUtf8(e.what());
    }
    // Goes through the whole pick, although just the first file was read. Files that aren't owned
    // are left where they are.
    for (const PickedFile &p : picked)
        if (p.owned)
            QFile::remove(p.path); // a temporary copy; a failure to remove it changes nothing
    // Comes after the clean-up, so temporary copies are removed even if the page closed while the
    // picker was open.
    if (!context || !state)
        co_return;
    if (!failure.isEmpty()) {
        dangerToast(context, withError(QStringLiteral("Couldn't open the file: {error}"), failure));
        co_return;
    }
    if (!text) {
        dangerToast(context, QStringLiteral("That file is too large to be a look"));
        co_return;
    }
    takeLookFile(context, *state, *text);
}

} // namespace quorvel
