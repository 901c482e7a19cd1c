#pragma once

#include <QByteArray>
#include <QList>
#include <QProcess>
#include <QStringList>

#include <gtest/gtest.h>

namespace quorvel::relay::crash {

// Runs a writer program and kills it (SIGKILL) once it has acknowledged
// killAfter operations, one line each; gives every whole line it printed
// before it died.
inline QList<QByteArray> runUntilKilled(const QString &program, const QStringList &arguments, int killAfter) {
    QProcess p;
    p.setProgram(program);
    p.setArguments(arguments);
    p.start();
    EXPECT_TRUE(p.waitForStarted(30000));
    QByteArray out;
    while (out.count('\n') < killAfter && p.state() != QProcess::NotRunning) {
        if (!p.waitForReadyRead(30000))
            break;
        out += p.readAllStandardOutput();
    }
    p.kill();
    EXPECT_TRUE(p.waitForFinished(30000));
    out += p.readAllStandardOutput();
    QList<QByteArray> lines = out.split('\n');
    lines.removeLast(); // empty, or a line cut by the kill and never acknowledged
    return lines;
}

} // namespace quorvel::relay::crash
