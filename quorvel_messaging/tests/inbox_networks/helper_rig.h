#pragma once

// A helper-driven network over the stand-in helper program (the inbox
// tests' fake sidecar, built beside this program as "<service>-sidecar"):
// the script it plays and the requests it heard.

#include "quorvel_messaging/app_state.h"
#include "quorvel_messaging/standalone/sms.h"

#include "stelvane_base/json.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace quorvel::testing {

inline bool soonTrue(const std::function<bool()> &done, int ms = 20000) {
    const auto until = QDeadlineTimer(ms);
    while (!until.hasExpired()) {
        if (done())
            return true;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    }
    return done();
}

struct NetworkDesk {
    QTemporaryDir desk;
    Sms phone;
    AppState app{phone};

    QString dir(const QString &service) const { return desk.filePath(service); }
    void script(const QString &service, const stelvane::Json &script) {
        QDir().mkpath(dir(service));
        QFile f(dir(service) + QStringLiteral("/script.json"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stelvane::dumpJson(script));
    }
    QStringList lines(const QString &path) const {
        QFile f(path);
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // The requests the helper heard, with the given op (every one when empty).
    QList<stelvane::Json> asked(const QString &service, const QString &op = {}) const {
        QList<stelvane::Json> out;
        for (const QString &line : lines(dir(service) + QStringLiteral("/stdin.txt"))) {
            const auto parsed = stelvane::parseJson(line.toUtf8());
            if (parsed && parsed->is_object() &&
                (op.isEmpty() || (parsed->contains("op") && (*parsed)["op"] == op.toStdString())))
                out.append(*parsed);
        }
        return out;
    }
    std::optional<stelvane::Json> kept(const QString &service) const {
        QFile f(dir(service) + QStringLiteral("/chats.json"));
        if (!f.open(QIODevice::ReadOnly))
            return std::nullopt;
        return stelvane::parseJson(f.readAll());
    }
};

// The keys of a request line as the helper read them, in their order,
// joined by commas.
inline std::string keysOf(const stelvane::Json &line) {
    std::string keys;
    for (auto it = line.begin(); line.is_object() && it != line.end(); ++it)
        keys += (keys.empty() ? "" : ",") + it.key();
    return keys;
}

// An answer line of the script for the request it answers.
inline stelvane::Json answerLine(const stelvane::Json &result) {
    return stelvane::Json{{"id", "$id"}, {"ok", true}, {"result", result}};
}

} // namespace quorvel::testing
