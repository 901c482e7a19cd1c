#pragma once

// Opening a web link with the system's handler, and the text of an error of
// the local HTTP API.

#include <QCoro/QCoroTask>
#include <QString>
#include <QStringList>

namespace quorvel::settings_screens {

enum class LinkSystem { windows, other };

struct LinkCommand {
    QString program;
    QStringList args;
    bool operator==(const LinkCommand &) const = default;
};

// The program and its arguments that open url on a system: rundll32's URL
// handler on Windows, xdg-open elsewhere.
LinkCommand linkOpener(const QString &url, LinkSystem system);
LinkSystem thisSystem();

// Opens an http or https link with a host; false for anything else (a link
// with white space around it, mail and file links), or when the opener
// could not be started. Runs it as a child process with its own arguments,
// no shell, and waits for it; its exit code does not matter.
QCoro::Task<bool> openLink(QString text);
// Whether openLink would hand text to the opener.
bool openable(const QString &text);

struct ApiError {
    QString code;
    QString message;
    QString toString() const { return code + QStringLiteral(": ") + message; }
};

} // namespace quorvel::settings_screens
