// The tools a task offers Claude on this computer, and this computer's setup.

#include "quorvel_messaging/assistant/claude_agent.h"
#include "quorvel_messaging/assistant/claude_shell.h"

#include "stelvane_base/durable_file.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QStringDecoder>

#include <algorithm>
#include <stdexcept>

namespace quorvel {

using stelvane::Json;
using stelvane::toQString;
using stelvane::toStd;

namespace {

const QStringList kModels{QStringLiteral("fable"), QStringLiteral("opus"), QStringLiteral("sonnet"), QStringLiteral("haiku")};
const QStringList kEfforts{QStringLiteral("low"), QStringLiteral("medium"), QStringLiteral("high"), QStringLiteral("xhigh"),
                           QStringLiteral("max")};

// A permission is on unless the setup holds a literal false for it: a missing key, null or the
// text "false" all count as on.
bool offOnlyWhenFalse(const Json &j, const char *key) {
    return !(j.contains(key) && j[key].is_boolean() && !j[key].get<bool>());
}

QString textOf(const Json &j, const char *key, const QString &fallback = {}) {
    if (j.is_object() && j.contains(key) && j[key].is_string())
        return toQString(j[key].get<std::string>());
    return fallback;
}

Json textBlock(const QString &text) {
    return Json{{"type", "text"}, {"text", toStd(text)}};
}

// Lines split at "\n", "\r\n" or "\r"; a final line break makes no empty line.
QStringList linesOf(const QString &text) {
    // "\r\n" must stand first in the pattern, or a Windows line break would be split twice and
    // give an extra empty line. "a\r\nb\n" gives "a" and "b".
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n"));
    if (text.isEmpty())
        return {};
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// The path with its symbolic links resolved on its longest existing part.
std::optional<QString> resolved(const QString &path) {
    if (path == QLatin1String("/"))
        return path;
    QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    QStringList aside;
    // Takes names off the end until the rest exists, then puts them back behind the real path. If
    // /w/link leads to /data and "new/x.txt" isn't there yet, /w/link/new/x.txt becomes
    // /data/new/x.txt. This lets a file that is still to be created be checked as well.
    while (!parts.isEmpty()) {
        const QString lead = QLatin1Char('/') + parts.join(QLatin1Char('/'));
        const QFileInfo info(lead);
        // exists() follows links and is false for a dangling one, so isSymLink() is asked too.
        // Without it the link would pass for a name not yet taken, and its target would go
        // unnoticed.
        if (info.exists() || info.isSymLink()) {
            const QString real = info.canonicalFilePath();
            if (real.isEmpty())
                return std::nullopt; // a dangling link or an unreadable part
            QString whole = real;
            for (auto it = aside.rbegin(); it != aside.rend(); ++it)
                whole += QLatin1Char('/') + *it;
            return whole;
        }
        aside.append(parts.takeLast());
    }
    return path;
}

// Creates the parent folders, then replaces the file's content in place. Failures are thrown, and
// the result is true whenever it returns.
bool writeFile(const QString &path, const QByteArray &bytes) {
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw std::runtime_error(("could not write " + path + ": " + file.errorString()).toStdString());
    if (file.write(bytes) != bytes.size())
        throw std::runtime_error(("could not write " + path + ": " + file.errorString()).toStdString());
    return true;
}

QString readText(const QString &path, bool *ok = nullptr) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw std::runtime_error(("could not read " + path + ": " + file.errorString()).toStdString());
    const QByteArray bytes = file.readAll();
    // Stateless makes an incomplete character at the end of the file count as an error too,
    // instead of being kept for a next chunk that never comes. hasError() is meaningful only after
    // the decode.
    QStringDecoder strict(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = strict.decode(bytes);
    if (ok)
        *ok = !strict.hasError();
    return text;
}

} // namespace

ClaudeDeskSetup ClaudeDeskSetup::fromJson(const Json &j) {
    // Starts from the struct's defaults, so anything that isn't an object gives a complete default
    // setup, and a field of the wrong type doesn't spoil the others.
    ClaudeDeskSetup s;
    if (!j.is_object())
        return s;
    s.run = offOnlyWhenFalse(j, "run");
    s.push = offOnlyWhenFalse(j, "push");
    s.prs = offOnlyWhenFalse(j, "prs");
    s.merge = offOnlyWhenFalse(j, "merge");
    s.release = offOnlyWhenFalse(j, "release");
    s.folder = textOf(j, "folder");
    const QString model = textOf(j, "model");
    // A name outside the known lists is replaced, not passed on: an unknown or missing model
    // becomes "opus", and an effort likewise becomes "high".
    s.model = kModels.contains(model) ? model : QStringLiteral("opus");
    const QString effort = textOf(j, "effort");
    s.effort = kEfforts.contains(effort) ? effort : QStringLiteral("high");
    if (j.contains("budget") && j["budget"].is_number())
        s.budget = j["budget"].get<double>();
    // Whole numbers are brought into 1 to 8, so 0 becomes 1 and 20 becomes 8. A fraction such as
    // 2.5 is not taken, and the default stays.
    if (j.contains("most") && (j["most"].is_number_integer() || j["most"].is_number_unsigned()))
        s.most = int(std::clamp<qint64>(j["most"].get<qint64>(), 1, 8));
    return s;
}

// Writes the same keys that fromJson() reads. A new setting has to be added in both, or it is lost
// when a setup is saved and loaded again.
Json ClaudeDeskSetup::toJson() const {
    Json j = Json::object();
    j["run"] = run;
    j["folder"] = toStd(folder);
    j["model"] = toStd(model);
    j["effort"] = toStd(effort);
    j["budget"] = budget;
    j["most"] = most;
    j["push"] = push;
    j["prs"] = prs;
    j["merge"] = merge;
    j["release"] = release;
    return j;
}

QStringList ClaudeDeskSetup::hiddenFrom(const QString &home) const {
    QStringList out;
    // With pushing off, the SSH folder and both of git's stored credential files are listed, since
    // each can hold what a push logs in with.
    if (!push)
        out << home + QStringLiteral("/.ssh") << home + QStringLiteral("/.git-credentials")
            << home + QStringLiteral("/.config/git/credentials");
    // The GitHub CLI has one login for all of its commands, so its folder is hidden only when all
    // four permissions are off. With just pull requests on, gh still needs it.
    if (!push && !prs && !merge && !release)
        out << home + QStringLiteral("/.config/gh");
    if (!push) {
        // Agents that hold keys answer on sockets, which a read-only view
        // still lets one connect to: the user's runtime folder (ssh-agent,
        // gpg-agent, the keyring's bus) and the agent's own socket.
        for (const char *name : {"SSH_AUTH_SOCK", "XDG_RUNTIME_DIR"}) {
            // These are read from this program's own environment. An unset or relative value names
            // no definite path and is passed over.
            const QString path = qEnvironmentVariable(name);
            if (!path.isEmpty() && QDir::isAbsolutePath(path))
                out << QDir::cleanPath(path);
        }
    }
    return out;
}

QMap<QString, QString> ClaudeDeskSetup::gitEnv() const {
    if (push)
        return {};
    // Every address a push may name, rewritten to a transport git has no helper for.
    const QStringList prefixes{QStringLiteral("/"),      QStringLiteral("."),      QStringLiteral("file:"), QStringLiteral("http:"),
                               QStringLiteral("https:"), QStringLiteral("ssh:"),   QStringLiteral("git:"),  QStringLiteral("git@")};
    QMap<QString, QString> env;
    // Git reads settings from numbered variable pairs, and this count must match them: 8 prefixes
    // need the numbers 0 to 7, and a missing pair makes git fail on every command.
    env.insert(QStringLiteral("GIT_CONFIG_COUNT"), QString::number(prefixes.size()));
    for (qsizetype i = 0; i < prefixes.size(); ++i) {
        env.insert(QStringLiteral("GIT_CONFIG_KEY_%1").arg(i), QStringLiteral("url.pushing-is-off::.pushInsteadOf"));
        env.insert(QStringLiteral("GIT_CONFIG_VALUE_%1").arg(i), prefixes[i]);
    }
    return env;
}

// A chosen folder is returned as it is, without a look at the disk; only the fallback
// ~/Development is checked, and home is the last resort.
QString ClaudeDeskSetup::folderOr(const QString &home) const {
    if (!folder.isEmpty())
        return folder;
    const QString dev = home + QStringLiteral("/Development");
    if (QFileInfo(dev).isDir())
        return dev;
    return home;
}

// Gives the words to answer with instead of running the command, or nothing when it may run. The
// kinds are tried in turn and the first match answers, so a line that both pushes and opens a pull
// request is refused for pushing when both are off.
std::optional<QString> ClaudeDeskSetup::refusal(const QString &command) const {
    static const QRegularExpression spaces(QStringLiteral("\\s+"));
    // The patterns contain single spaces, so runs of blanks, tabs and line breaks are made one
    // space first: "gh  pr   create" then matches.
    const QString c = QString(command).replace(spaces, QStringLiteral(" "));
    auto any = [&](std::initializer_list<const char *> patterns) {
        for (const char *p : patterns)
            if (QRegularExpression(QString::fromLatin1(p)).match(c).hasMatch())
                return true;
        return false;
    };
    auto words = [](const QString &what) {
        return QStringLiteral("Refused: the person turned off ") + what
            + QStringLiteral(" in Settings › Claude on this computer. Do not try another way; tell them what is ready and how "
                             "they can do it themselves.");
    };
    // [^;&|]* allows options between the two words but doesn't cross into the next command: "git
    // -C app push" matches, while "git add . && echo push" doesn't.
    if (!push && any({R"(\bgit\b[^;&|]*\bpush\b)", R"(\bgh repo sync\b)"}))
        return words(QStringLiteral("pushing"));
    if (!prs && any({R"(\bgh pr create\b|\bhub pull-request\b)"}))
        return words(QStringLiteral("opening pull requests"));
    // Merging through the raw API is covered as well, as in "gh api -X PUT
    // repos/a/b/pulls/3/merge".
    if (!merge && any({R"(\bgh pr merge\b|\bgh api\b[^;&|]*/merge\b)"}))
        return words(QStringLiteral("merging pull requests"));
    // This app's own packages are published with Conan.
    if (!release
        && any({R"(\bgh release (create|upload|edit)\b)", R"(\brelease[\w-]*\.(mjs|js|sh|py|ts)\b)", R"(\b(npm|pnpm|yarn) publish\b)",
                R"(\b(conan|conan2) upload\b)", R"(\bcargo publish\b)"}))
        return words(QStringLiteral("releasing"));
    return std::nullopt;
}

// Keeps the first and last 15000 characters, since the start and the end of a long output usually
// tell the most. A text of 30500 loses 500 from its middle; the result is slightly over 30000
// because of the note put in between.
QString ClaudeAgent::cut(const QString &text) {
    if (text.size() <= 30000)
        return text;
    return text.left(15000) + QStringLiteral("\n\n… %1 characters left out …\n\n").arg(text.size() - 30000) + text.right(15000);
}

// Works in two steps: "." and ".." are taken out of the text, then links are resolved and the real
// path is compared with the real code folder. With the folder /w/code, "src/../a.txt" gives
// /w/code/a.txt, while "../b.txt" gives nothing. The file need not exist, which "create" relies
// on.
std::optional<QString> ClaudeAgent::inside(const QString &given) const {
    if (given.isEmpty() || given.contains(QChar(0)))
        return std::nullopt;
    const QString path = given.startsWith(QLatin1Char('/')) ? given : folder + QLatin1Char('/') + given;
    QStringList kept;
    for (const QString &part : path.split(QLatin1Char('/'))) {
        if (part.isEmpty() || part == QLatin1String("."))
            continue;
        if (part == QLatin1String("..")) {
            // A ".." above the root is refused instead of being ignored.
            if (kept.isEmpty())
                return std::nullopt;
            kept.removeLast();
            continue;
        }
        kept.append(part);
    }
    const QString normal = QLatin1Char('/') + kept.join(QLatin1Char('/'));
    const auto real = resolved(normal);
    if (!real)
        return std::nullopt;
    // The folder may itself lie behind a link, so both sides are compared in resolved form. The
    // added slash keeps /w/code2 from counting as inside /w/code.
    const QString base = resolved(folder).value_or(folder);
    if (*real == base || real->startsWith(base + QLatin1Char('/')))
        return normal;
    return std::nullopt;
}

// Picks the tool by the name the model was given, so these names must equal those in twoTools()
// and toolsWithoutBrowser(). What a tool throws, such as a shell that can't start, becomes an
// error result whose text the model can read.
QCoro::Task<ClaudeToolResult> ClaudeAgent::use(QString name, Json input) {
    try {
        if (name == QLatin1String("bash")) {
            auto t = bash(std::move(input));
            co_return co_await std::move(t);
        }
        if (name == QLatin1String("str_replace_based_edit_tool")) {
            auto t = edit(std::move(input));
            co_return co_await std::move(t);
        }
        if (name == QLatin1String("send_files")) {
            auto t = sendFiles(std::move(input));
            co_return co_await std::move(t);
        }
    } catch (const std::exception &e) {
        co_return ClaudeToolResult{true, toStd(QStringLiteral("Error: ") + QString::fromUtf8(e.what()))};
    }
    co_return ClaudeToolResult{true, toStd(QStringLiteral("There is no tool called ") + name + QStringLiteral(" here."))};
}

QCoro::Task<ClaudeToolResult> ClaudeAgent::bash(Json input) {
    // Only a literal true restarts, and a command sent along with it isn't run. Without a shell
    // there is nothing to end, and the answer is the same.
    if (input.contains("restart") && input["restart"] == true) {
        if (shell)
            shell->restart();
        co_return ClaudeToolResult{false, "The shell was restarted."};
    }
    const QString command = textOf(input, "command");
    if (command.trimmed().isEmpty())
        co_return ClaudeToolResult{true, "No command was given."};
    // Asked before the shell is touched, so a refused command doesn't even start one.
    if (auto no = setup.refusal(command))
        co_return ClaudeToolResult{true, toStd(*no)};
    if (!shell)
        throw std::runtime_error("there is no shell for this task");
    auto running = shell->run(command);
    const ClaudeShellResult r = co_await std::move(running);
    // The output is cut before the exit code is added, so the code is still there after a very
    // long output. A command that fails is not a tool error: its result has error false, and the
    // code in the text tells of the failure.
    QString content = cut(r.output.isEmpty() ? QStringLiteral("(no output)") : r.output);
    if (r.code != 0)
        content += QStringLiteral("\n(exit code %1)").arg(r.code);
    co_return ClaudeToolResult{false, toStd(content)};
}

// Each command first passes its path through inside(), so nothing below works on a path outside
// the code folder. Mistakes in the input come back as error results, while failures to read or
// write are thrown and caught in use().
QCoro::Task<ClaudeToolResult> ClaudeAgent::edit(Json input) {
    const QString command = textOf(input, "command");
    const auto at = inside(textOf(input, "path"));
    if (!at)
        co_return ClaudeToolResult{true, toStd(QStringLiteral("That path is outside ") + folder
                                               + QStringLiteral(", the folder of the code. Only files in it can be read or changed here."))};
    const QString path = *at;
    const QFileInfo info(path);
    auto noFile = [&] { return ClaudeToolResult{true, toStd(QStringLiteral("There is no file at ") + path + QStringLiteral("."))}; };

    if (command == QLatin1String("view")) {
        if (info.isDir()) {
            QStringList names;
            QDirIterator it(path, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
            // The limit counts the names kept, so skipped dot files don't use it up. Sorting comes
            // after it: in a folder with more than 500 entries, those shown are the first the file
            // system gave, not the first by alphabet.
            while (it.hasNext() && names.size() < 500) {
                it.next();
                const QString name = it.fileName();
                if (name.startsWith(QLatin1Char('.')))
                    continue;
                names.append(it.fileInfo().isDir() ? name + QLatin1Char('/') : name);
            }
            names.sort();
            co_return ClaudeToolResult{false, toStd(names.isEmpty() ? QStringLiteral("(empty folder)") : names.join(QLatin1Char('\n')))};
        }
        if (!info.exists())
            co_return noFile();
        // The dot is looked for in the whole path. For /w/conf.d/makefile this gives "d/makefile",
        // which matches no known ending, so the file is treated as text.
        const qsizetype dot = path.lastIndexOf(QLatin1Char('.'));
        const QString ext = dot < 0 ? QString() : path.mid(dot + 1).toLower();
        static const QStringList pictures{QStringLiteral("png"),  QStringLiteral("jpg"),  QStringLiteral("jpeg"), QStringLiteral("gif"),
                                          QStringLiteral("webp"), QStringLiteral("heic"), QStringLiteral("heif"), QStringLiteral("bmp"),
                                          QStringLiteral("tif"),  QStringLiteral("tiff")};
        if (pictures.contains(ext)) {
            auto making = pictureBlock(path);
            const auto block = co_await std::move(making);
            if (!block)
                co_return ClaudeToolResult{true, toStd(QStringLiteral("The picture at ") + path + QStringLiteral(" could not be read."))};
            co_return ClaudeToolResult{false, Json::array({*block, textBlock(QStringLiteral("The picture at ") + path + QStringLiteral("."))})};
        }
        if (ext == QLatin1String("pdf")) {
            const auto block = pdfBlock(path);
            if (!block)
                co_return ClaudeToolResult{true, toStd(QStringLiteral("The PDF at ") + path
                                                       + QStringLiteral(" is over 8 MB, or isn't one; read its text with bash (pdftotext) instead."))};
            co_return ClaudeToolResult{false, Json::array({*block, textBlock(QStringLiteral("The PDF at ") + path + QStringLiteral("."))})};
        }
        bool strict = false;
        // Text that isn't valid UTF-8 is answered with the file's size instead of its content,
        // which would be full of replacement characters.
        const QString text = readText(path, &strict);
        if (!strict)
            co_return ClaudeToolResult{true, toStd(path + QStringLiteral(" is not text (%1 bytes); look into it with bash.").arg(info.size()))};
        const QStringList lines = linesOf(text);
        qsizetype from = 1, to = lines.size();
        if (input.contains("view_range") && input["view_range"].is_array() && input["view_range"].size() == 2
            && input["view_range"][0].is_number_integer() && input["view_range"][1].is_number_integer()) {
            // Line numbers start at 1 and both ends are included; -1 as the end means the last
            // line. In a file of 10 lines, [8, -1] and [8, 99] both show 8 to 10, and [0, 3] shows
            // 1 to 3. This also keeps lines[n - 1] in range.
            from = std::max<qint64>(input["view_range"][0].get<qint64>(), 1);
            const qint64 b = input["view_range"][1].get<qint64>();
            to = b == -1 ? lines.size() : std::min<qsizetype>(b, lines.size());
        }
        QStringList shown;
        for (qsizetype n = from; n <= to; ++n)
            shown.append(QString::number(n) + QLatin1Char('\t') + lines[n - 1]);
        co_return ClaudeToolResult{false, toStd(cut(shown.isEmpty() ? QStringLiteral("(empty file)") : shown.join(QLatin1Char('\n'))))};
    }
    if (command == QLatin1String("create")) {
        // An existing file is replaced whole, and missing parent folders are made on the way.
        writeFile(path, textOf(input, "file_text").toUtf8());
        co_return ClaudeToolResult{false, toStd(QStringLiteral("Wrote ") + path + QStringLiteral("."))};
    }
    if (command == QLatin1String("str_replace")) {
        if (!info.isFile())
            co_return noFile();
        const QString old = textOf(input, "old_str");
        if (old.isEmpty())
            co_return ClaudeToolResult{true, "old_str is empty."};
        QString text = readText(path);
        const qsizetype first = text.indexOf(old);
        if (first < 0)
            co_return ClaudeToolResult{true, toStd(QStringLiteral("old_str was not found in ") + path + QStringLiteral("."))};
        // The search goes on one character after the first hit, not after its end, so overlapping
        // hits count too: "aa" in "aaa" is found at 0 and at 1 and is refused as unclear.
        if (text.indexOf(old, first + 1) >= 0)
            co_return ClaudeToolResult{true, toStd(QStringLiteral("old_str is in ") + path
                                                   + QStringLiteral(" more than once; give more of the text around it."))};
        // Replaces by position, so only the hit that was checked changes. With new_str left out,
        // the old text is simply removed.
        text.replace(first, old.size(), textOf(input, "new_str"));
        writeFile(path, text.toUtf8());
        co_return ClaudeToolResult{false, toStd(QStringLiteral("Changed ") + path + QStringLiteral("."))};
    }
    if (command == QLatin1String("insert")) {
        if (!info.isFile())
            co_return noFile();
        QStringList lines = linesOf(readText(path));
        qint64 line = -1;
        if (input.contains("insert_line") && input["insert_line"].is_number_integer())
            line = input["insert_line"].get<qint64>();
        // The number says after which line to insert: in a file of 3 lines, 0 puts the text at the
        // top and 3 at the end. A missing or non-integer value stays -1 and is refused here.
        if (line < 0 || line > lines.size())
            co_return ClaudeToolResult{true, toStd(QStringLiteral("insert_line must be from 0 to %1.").arg(lines.size()))};
        const QStringList added = linesOf(textOf(input, "insert_text"));
        // The place moves on with each line; with a fixed index the added lines would end up in
        // reverse order.
        for (qsizetype i = 0; i < added.size(); ++i)
            lines.insert(line + i, added[i]);
        // linesOf() dropped the final line break, so it is put back here.
        writeFile(path, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8());
        co_return ClaudeToolResult{false, toStd(QStringLiteral("Inserted into ") + path + QStringLiteral("."))};
    }
    co_return ClaudeToolResult{true, toStd(QStringLiteral("The editor has no command \"") + command + QStringLiteral("\"."))};
}

// Checks the whole list before anything is sent, so one missing file means that none goes out.
QCoro::Task<ClaudeToolResult> ClaudeAgent::sendFiles(Json input) {
    QStringList paths;
    if (input.contains("paths") && input["paths"].is_array()) {
        for (const Json &p : input["paths"])
            if (p.is_string())
                paths.append(toQString(p.get<std::string>()).trimmed());
    } else if (input.contains("paths") && input["paths"].is_string()) {
        // A single path given as plain text is taken as a list of one.
        paths.append(toQString(input["paths"].get<std::string>()).trimmed());
    }
    // Blank entries must go before the folder is put in front of relative paths, or an empty one
    // would turn into the folder itself.
    paths.removeAll(QString());
    // A path such as C:\a.png or C:/a.png is absolute too and must not get the folder put in front
    // of it.
    static const QRegularExpression drive(QStringLiteral("^[A-Za-z]:[\\\\/]"));
    for (QString &p : paths)
        if (!p.startsWith(QLatin1Char('/')) && !drive.match(p).hasMatch())
            p = folder + QLatin1Char('/') + p;
    if (paths.isEmpty())
        co_return ClaudeToolResult{true, "paths is empty: give the files to send."};
    // The same limit of 5 is told to the model as maxItems in toolsWithoutBrowser(); change the
    // two together.
    if (paths.size() > 5)
        co_return ClaudeToolResult{true, toStd(QStringLiteral("Up to 5 files go at a time; you gave %1.").arg(paths.size()))};
    QStringList missing;
    for (const QString &p : paths)
        if (!QFileInfo(p).isFile())
            missing.append(p);
    if (!missing.isEmpty())
        co_return ClaudeToolResult{true, toStd(QStringLiteral("There is no file at ") + missing.join(QStringLiteral(", ")) + QStringLiteral("."))};
    const QString caption = textOf(input, "caption").trimmed();
    // Caught here and not left to use(), so the answer says that it was the sending that failed.
    try {
        if (!sendToThread)
            throw std::runtime_error("this task has no thread to send to");
        auto sending = sendToThread(paths, caption);
        const QString answer = co_await std::move(sending);
        co_return ClaudeToolResult{false, toStd(answer)};
    } catch (const std::exception &e) {
        co_return ClaudeToolResult{true, toStd(QStringLiteral("The files could not be sent: ") + QString::fromUtf8(e.what()))};
    }
}

// Passes a browser action on to the browse callback. A good result goes back unchanged, pictures
// included, while a failed one is reduced to its text.
QCoro::Task<ClaudeToolResult> ClaudeAgent::browseCall(QString action, Json input) {
    if (!browse)
        co_return ClaudeToolResult{true, "Error: There is no browser on this computer (Chrome, Chromium, Edge or Brave)."};
    try {
        auto calling = browse(action, std::move(input));
        ClaudeToolResult r = co_await std::move(calling);
        if (!r.error)
            co_return r;
        // Only text blocks are kept, joined by line breaks. If none is left, the message names the
        // action, as in "Error: click failed."
        QStringList texts;
        if (r.content.is_array())
            for (const Json &b : r.content)
                if (b.is_object() && b.value("type", "") == "text" && b.contains("text") && b["text"].is_string())
                    texts.append(toQString(b["text"].get<std::string>()));
        QString text = texts.join(QLatin1Char('\n'));
        if (text.isEmpty())
            text = QStringLiteral("Error: ") + action + QStringLiteral(" failed.");
        co_return ClaudeToolResult{true, toStd(text)};
    } catch (const std::exception &e) {
        co_return ClaudeToolResult{true, toStd(QStringLiteral("Error: ") + QString::fromUtf8(e.what()))};
    }
}

Json ClaudeAgent::toolsWithBrowser() {
    Json t = twoTools();
    t.push_back(Json{{"type", "browser_toolset_20260801"}});
    // Takes the last entry of the other list, so send_files has to stay last in
    // toolsWithoutBrowser(), or another tool would be added here in its place.
    t.push_back(toolsWithoutBrowser().back());
    return t;
}

// send_files is described in full, with a schema, because it is this program's own tool; the
// entries from twoTools() need only a type and a name, as the API knows them by their type.
Json ClaudeAgent::toolsWithoutBrowser() {
    Json t = twoTools();
    Json send = Json::object();
    send["name"] = "send_files";
    send["description"] =
        "Sends files from this computer to the person: they appear in this task's thread of the Claude chat, on their phone and "
        "their other devices, as pictures where they are pictures. Use it for a screenshot (the browser keeps each one it takes and "
        "says where), a picture or chart you made, a PDF, a log or any other file the person should see or asked for. Up to 5 "
        "files at a time.";
    Json schema = Json::object();
    schema["type"] = "object";
    Json paths = Json::object();
    paths["type"] = "array";
    paths["items"] = Json{{"type", "string"}};
    paths["minItems"] = 1;
    paths["maxItems"] = 5;
    paths["description"] = "The files: absolute paths, or paths in the code's folder.";
    Json caption = Json::object();
    caption["type"] = "string";
    caption["description"] = "Words to go with them in the thread; may be left out.";
    Json props = Json::object();
    props["paths"] = std::move(paths);
    props["caption"] = std::move(caption);
    schema["properties"] = std::move(props);
    // Only paths is required; sendFiles() treats a missing caption as an empty one.
    schema["required"] = Json::array({"paths"});
    send["input_schema"] = std::move(schema);
    t.push_back(std::move(send));
    return t;
}

// The part both tool sets share. It builds a new array on each call, so the callers can append to
// theirs freely.
Json ClaudeAgent::twoTools() {
    Json t = Json::array();
    Json bash = Json::object();
    bash["type"] = "bash_20250124";
    bash["name"] = "bash";
    Json editor = Json::object();
    editor["type"] = "text_editor_20250728";
    editor["name"] = "str_replace_based_edit_tool";
    t.push_back(std::move(bash));
    t.push_back(std::move(editor));
    return t;
}

} // namespace quorvel
