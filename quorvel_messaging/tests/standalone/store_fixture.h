/*
 * Gives a store test a throw-away account folder, a seal whose key is one byte repeated 32 times,
 * and short calls that plant, read and list raw files without going through the store.
 */
#pragma once

#include "quorvel_messaging/standalone/secret_seal.h"
#include "quorvel_messaging/standalone/standalone_files.h"

#include "stelvane_base/testing/file_tools.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

namespace quorvel::testing {

inline std::shared_ptr<SecretSeal> testSeal(char fill = 'k') {
    return std::make_shared<KeySeal>(QByteArray(32, fill));
}

// A store folder and an (absent) old folder inside one temporary folder.
struct StoreFolder {
    // Declared first, because dir and old are built from its path; the folder is removed with the
    // fixture.
    QTemporaryDir tmp;
    QString dir = tmp.path() + QStringLiteral("/account");
    QString old = tmp.path() + QStringLiteral("/old");
    std::shared_ptr<SecretSeal> seal = testSeal();

    // Each call makes a new store over the same folder and seal.
    std::shared_ptr<StandaloneFiles> files() const { return std::make_shared<StandaloneFiles>(dir, seal, old); }
    QString path(const QString &name) const { return dir + QLatin1Char('/') + name; }
    QByteArray read(const QString &name) const { return stelvane::testing::readFile(path(name)); }
    void write(const QString &name, const QByteArray &bytes) const {
        QDir().mkpath(dir);
        // A failure here returns from write alone; the calling test runs on, marked as failed.
        ASSERT_TRUE(stelvane::testing::writeFile(path(name), bytes));
    }
    QStringList entries(const QString &pattern = QStringLiteral("*")) const {
        return QDir(dir).entryList({pattern}, QDir::Files, QDir::Name);
    }
};

} // namespace quorvel::testing
