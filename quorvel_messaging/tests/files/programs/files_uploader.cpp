// One member's client that uploads a file into a space and says "put <held>"
// after each run the service took; a test kills it halfway.
//
//   files_uploader <relay port> <seed> <owner key hex> <signer key hex> <data folder> <cache folder> <file>

#include "quorvel_messaging/tests/files/programs/program_store.h"

#include <QCoreApplication>

#include <cstdio>

using namespace quorvel;

int main(int argc, char **argv) {
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 8)
        return 2;
    // Says each PUT the service answered.
    files_programs::ChatlessStore store(
        files_programs::storeOps(a[1], a[4], a[5], a[6], [](const QByteArray &method, const QUrl &address, const FilesAnswer &answer) {
            if (method == "PUT" && address.path().contains(QStringLiteral("/blobs/"))) {
                std::printf("put %s\n", answer.body.constData());
                std::fflush(stdout);
            }
        }));
    FilesChannel channel;
    channel.seed = a[2];
    channel.ownerKey = a[3];
    store.upload(channel, {a[7]});
    return app.exec();
}
