/*
 * Tests share links from their address and sealed text up to the full round through a service and
 * a vault. The first tests call the pure helpers; the others run DealRooms against the fake
 * service, waiting for each task to finish before looking at the requests seen, the vault and the
 * returned links. The link keys live only in the vault and the sealed manifests only on the
 * service, so listing needs both. Several tests make a second DealRooms over the same vault to
 * show what survives without memory.
 */
#include "quorvel_messaging/files/deal_rooms.h"
#include "quorvel_messaging/tests/files/deal_fakes.h"
#include "quorvel_messaging/net/site_host.h"
#include "stelvane_base/testing/wait.h"
#include "stelvane_base/web/http_server.h"
#include "stelvane_crypto/fast_gcm.h"
#include "stelvane_crypto/net_crypto.h"

#include <gtest/gtest.h>

namespace quorvel {
namespace {

using stelvane::Json;
using stelvane::crypto::KeysSigner;
using stelvane::crypto::NetCrypto;
using stelvane::crypto::NetKeys;
using stelvane::testing::waitFor;
using deal_fakes::FakeShareService;
using deal_fakes::MemoryVault;

// The digit marks the file: '1' gives an id of thirty-two ones and the name file1.pdf, so a test
// can recognise it in a request.
SpaceFile dealFile(char digit, qint64 size) {
    SpaceFile f;
    f.id = QString(32, QLatin1Char(digit));
    f.name = QStringLiteral("file%1.pdf").arg(digit);
    f.size = size;
    f.mime = QStringLiteral("application/pdf");
    f.key = QByteArray(32, 'k');
    f.noncePrefix = QByteArray(8, 'p');
    return f;
}

// Builds a view the way DealView::open reads it: base64 of a fresh 12-byte nonce followed by the
// sealed JSON. The label can be swapped so that a test can seal under the wrong one.
QString sealView(const QByteArray &key, const Json &view, const QByteArray &label = "stelvane-share view v1") {
    const QByteArray nonce = NetCrypto::randomBytes(12);
    stelvane::crypto::FastGcm gcm(key);
    return QString::fromLatin1((nonce + gcm.seal(nonce, label, stelvane::dumpJson(view))).toBase64());
}

TEST(DealLinkWords, AddressesAndSeals) {
    EXPECT_EQ(deal_link::dealBase(QUrl(QStringLiteral("https://r.example/files"))).toString(),
              QStringLiteral("https://r.example/share"));
    // Only the last path part is replaced; the doubled and trailing slashes go, and the port
    // stays.
    EXPECT_EQ(deal_link::dealBase(QUrl(QStringLiteral("http://h:7787/a//files/"))).toString(),
              QStringLiteral("http://h:7787/a/share"));
    // One of the app's own hosts gives an empty host, and dealUrl then adds no "@" part to the
    // link.
    EXPECT_EQ(deal_link::dealHost(QUrl(QStringLiteral("https://%1/share").arg(siteHosts().front()))), QString());
    EXPECT_EQ(deal_link::dealHost(QUrl(QStringLiteral("http://relay.lan:7787/share"))), QStringLiteral("relay.lan:7787"));
    // The scheme's default port is dropped, while 7787 and 8443 are kept.
    EXPECT_EQ(deal_link::dealHost(QUrl(QStringLiteral("https://relay.lan:443/share"))), QStringLiteral("relay.lan"));
    EXPECT_EQ(deal_link::dealHost(QUrl(QStringLiteral("https://127.0.0.1:8443/share"))), QStringLiteral("127.0.0.1:8443"));

    const QByteArray key = NetCrypto::randomBytes(32);
    const QString plain = deal_link::dealUrl(QStringLiteral("abc"), key, {});
    const QString tail = plain.mid(plain.indexOf(QStringLiteral("/d/#")));
    EXPECT_TRUE(plain.startsWith(siteOrigin()));
    EXPECT_EQ(tail.left(8), QStringLiteral("/d/#abc."));
    // Eight characters of "/d/#abc." and then the key: 32 bytes are 256 bits, which take 43 base64
    // characters at six bits each when no padding is added.
    EXPECT_EQ(tail.size(), 8 + 43);
    EXPECT_FALSE(tail.contains(QLatin1Char('=')) || tail.contains(QLatin1Char('@')));
    EXPECT_TRUE(deal_link::dealUrl(QStringLiteral("abc"), key, QStringLiteral("127.0.0.1:8443"))
                    .endsWith(QStringLiteral("@127.0.0.1:8443")));

    const QString sealed = deal_link::dealSeal(key, "manifest");
    EXPECT_EQ(deal_link::dealOpen(key, sealed), QByteArray("manifest"));
    // Each refusal is an empty result and not an exception: the other mode, another key, bytes
    // that were never sealed and a key of the wrong length.
    EXPECT_FALSE(deal_link::dealOpen(key, sealed, true));
    EXPECT_FALSE(deal_link::dealOpen(NetCrypto::randomBytes(32), sealed));
    EXPECT_FALSE(deal_link::dealOpen(key, QString::fromLatin1(QByteArray(27, 'x').toBase64())));
    EXPECT_FALSE(deal_link::dealOpen(QByteArray(5, 'k'), sealed));
}

TEST(DealLinkWords, BrowsersAndViews) {
    const QString edge = QStringLiteral("Mozilla/5.0 (Windows NT 10.0; Win64; x64) AppleWebKit/537.36 (KHTML, like Gecko) "
                                        "Chrome/120.0 Safari/537.36 Edg/120.0");
    // Edge's words also name Chrome and Safari, and the iPhone's name Mac OS X, so the more
    // specific name has to win. A system without a known browser still gives "on Linux", and
    // neither gives an empty string.
    EXPECT_EQ(DealView::_browser(edge), QStringLiteral("Edge on Windows"));
    EXPECT_EQ(DealView::_browser(QStringLiteral("Mozilla/5.0 (iPhone; CPU iPhone OS 17_0 like Mac OS X) Safari/604.1")),
              QStringLiteral("Safari on iPhone"));
    EXPECT_EQ(DealView::_browser(QStringLiteral("curl/8.0")), QString());
    EXPECT_EQ(DealView::_browser(QStringLiteral("X11; Linux x86_64")), QStringLiteral("on Linux"));

    const QByteArray key = NetCrypto::randomBytes(32);
    // The name is trimmed, and a file index of -1 means no particular file, so file stays unset.
    const auto v = DealView::open(key, Json{{"v", stelvane::toStd(sealView(key, Json{{"n", " Ann "}, {"f", -1}}))}, {"at", 9}});
    ASSERT_TRUE(v);
    EXPECT_EQ(v->who(), QStringLiteral("Ann"));
    EXPECT_FALSE(v->file);
    EXPECT_EQ(v->at.toMSecsSinceEpoch(), 9);
    const auto both = DealView::open(key, Json{{"v", stelvane::toStd(sealView(key, Json{{"n", "Ann"}, {"e", "a@x"}, {"f", 1}}))}});
    EXPECT_EQ(both->who(), QStringLiteral("Ann · a@x"));
    EXPECT_EQ(both->file, 1);
    EXPECT_EQ(DealView::open(key, Json{{"v", stelvane::toStd(sealView(key, Json::object()))}})->who(), QStringLiteral("Someone"));
    // The key is right but the label is not, so a text sealed for another use can't pass as a
    // view. A "v" that isn't a string is refused as well.
    EXPECT_FALSE(DealView::open(key, Json{{"v", stelvane::toStd(sealView(key, Json::object(), "stelvane-share v1"))}}));
    EXPECT_FALSE(DealView::open(key, Json{{"v", 3}}));
}

TEST(DealRoomsService, MakeListViewChangeAndRemove) {
    FakeShareService service;
    MemoryVault vault;
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    DealRooms rooms(&vault);
    int told = 0;
    QObject::connect(&rooms, &DealRooms::changed, &rooms, [&] { ++told; });

    DealManifest manifest;
    manifest.title = QStringLiteral("Contracts");
    manifest.from = QStringLiteral("Ann");
    manifest.watermark = true;
    manifest.files = {dealFile('1', 1500), dealFile('2', 20)};
    const DealLink made = waitFor(rooms.make(service.filesBase(), DealLife::week, manifest, signer,
                                             QString(32, QLatin1Char('r')), QString(64, QLatin1Char('t'))));
    ASSERT_EQ(service.badSignatures, 0);
    // A reference into the vector of requests: it may dangle once another request is recorded, so
    // it is read only before the next call.
    const auto &post = service.seen.back();
    EXPECT_EQ(post.header("authorization"), "Quorvel " + QByteArray(64, 't'));
    EXPECT_EQ(post.header("content-type"), "application/json");
    const Json body = *stelvane::parseJson(post.body);
    EXPECT_EQ(body["blobs"], Json::array({std::string(32, '1'), std::string(32, '2')}));
    // A week is 7 × 24 × 3600 × 1000 = 604800000 ms, counted from the link's own creation time.
    EXPECT_EQ(body["expires"].get<qint64>() - made.created.toMSecsSinceEpoch(), 604800000);
    // The loopback service isn't one of the app's hosts, so the link has to carry its address.
    EXPECT_TRUE(made.url().endsWith(QStringLiteral("@127.0.0.1:%1").arg(service.server.port())));
    EXPECT_TRUE(vault.secrets[QStringLiteral("deal_links")].contains(made.id));
    EXPECT_EQ(told, 1);

    // A link made elsewhere is not listed.
    service.shares.push_back(Json{{"id", "other"}, {"manifest", "x"}});
    // This one starts with nothing in memory. The title, files and watermark below can only come
    // from opening the listed manifest with the key kept in the vault.
    DealRooms sameInstall(&vault);
    const auto links = waitFor(sameInstall.refresh(service.filesBase(), signer));
    ASSERT_EQ(links.size(), 1u);
    // Listing is signed but carries no token, unlike making a link.
    EXPECT_FALSE(service.seen.back().headers.has("authorization"));
    EXPECT_EQ(links[0].title, QStringLiteral("Contracts"));
    EXPECT_EQ(links[0].files, (std::vector<DealFileLine>{{QStringLiteral("file1.pdf"), 1500}, {QStringLiteral("file2.pdf"), 20}}));
    EXPECT_TRUE(links[0].watermark);
    EXPECT_EQ(links[0].views, 2);
    EXPECT_EQ(links[0].key, made.key);

    // Three views go in and two come out: the one that can't be opened is passed over without
    // failing the rest, and the later one comes first.
    service.viewList = Json::array({Json{{"v", stelvane::toStd(sealView(made.key, Json{{"n", "old"}}))}, {"at", 1}},
                                    Json{{"v", "broken"}},
                                    Json{{"v", stelvane::toStd(sealView(made.key, Json{{"n", "new"}}))}, {"at", 2}}});
    const auto views = waitFor(rooms.views(made, service.filesBase(), signer));
    ASSERT_EQ(views.size(), 2u);
    EXPECT_EQ(views[0].name, QStringLiteral("new"));

    // No new life is given, so the body holds the restored state alone; sending an expiry here
    // would change it by accident.
    waitFor(rooms.change(made, service.filesBase(), signer, std::nullopt, true));
    // The bodies are copied out, so the result stays valid while further requests are recorded.
    const auto patches = [&] {
        std::vector<QByteArray> out;
        for (const auto &r : service.seen)
            if (r.method == "PATCH")
                out.push_back(r.body);
        return out;
    };
    EXPECT_EQ(patches().back(), QByteArray(R"({"revoked":false})"));
    // A link that never ends is sent as an expiry of 0, not by leaving the field out.
    waitFor(rooms.change(made, service.filesBase(), signer, DealLife::never));
    EXPECT_EQ(patches().back(), QByteArray(R"({"expires":0})"));

    waitFor(rooms.remove(made, service.filesBase(), signer));
    EXPECT_EQ(service.seen.back().method, "DELETE");
    EXPECT_EQ(service.seen.back().target, "/share/" + made.id.toUtf8());
    EXPECT_FALSE(vault.secrets[QStringLiteral("deal_links")].contains(made.id));
    // The list is there but empty, which differs from the unset list after a failed refresh.
    EXPECT_TRUE(rooms.links()->empty());
    EXPECT_EQ(service.badSignatures, 0);
}

// The keys of all links share one vault entry, so writing after a failed read would replace the
// kept keys with the new one alone.
TEST(DealRoomsService, AVaultThatCantBeReadIsNeverWrittenOver) {
    FakeShareService service;
    MemoryVault vault;
    vault.secrets[QStringLiteral("deal_links")] = QStringLiteral(R"({"kept":"a2V5"})");
    vault.unreadable = true;
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    DealRooms rooms(&vault);
    DealManifest manifest;
    manifest.files = {dealFile('1', 10)};
    // The vault is read before the service is asked. Its error comes out as a FilesError and no
    // request is sent, so no link is left behind without a key.
    EXPECT_THROW(waitFor(rooms.make(service.filesBase(), DealLife::day, manifest, signer, QStringLiteral("r"),
                                    QStringLiteral("t"))),
                 FilesError);
    // Nothing was made on the service, and the keys kept there stay.
    EXPECT_TRUE(service.seen.empty());
    service.shares.push_back(Json{{"id", "kept"}, {"manifest", "x"}});
    // Listing doesn't throw here: without readable keys no link counts as made here, so the list
    // is empty.
    EXPECT_TRUE(waitFor(rooms.refresh(service.filesBase(), signer)).empty());
    EXPECT_EQ(vault.writes, 0);

    // Readable again: the kept link is listed and a new key joins it.
    vault.unreadable = false;
    // The manifest "x" can't be opened, yet the link is listed: the kept key decides, not the
    // manifest.
    EXPECT_EQ(waitFor(rooms.refresh(service.filesBase(), signer)).size(), 1u);
    const DealLink made = waitFor(rooms.make(service.filesBase(), DealLife::day, manifest, signer, QStringLiteral("r"),
                                             QStringLiteral("t")));
    const QString kept = vault.secrets[QStringLiteral("deal_links")];
    EXPECT_TRUE(kept.contains(QStringLiteral("\"kept\"")) && kept.contains(made.id)) << kept.toStdString();
}

TEST(DealRoomsService, RefusalsInWords) {
    FakeShareService service;
    MemoryVault vault;
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    DealRooms rooms(&vault);
    QUrl elsewhere = service.filesBase();
    // The share address becomes /none/share, which the fake doesn't know, so it answers 404.
    elsewhere.setPath(QStringLiteral("/none/files"));
    try {
        waitFor(rooms.refresh(elsewhere, signer));
        ADD_FAILURE() << "refused";
    } catch (const FilesError &e) {
        EXPECT_EQ(e.status(), 404);
        EXPECT_EQ(e.text().toStdString(), "This relay doesn't make links yet.");
    }
    // The list stays unset after a failure, so "not loaded" isn't mistaken for "no links".
    EXPECT_FALSE(rooms.links());
}

// A link id from the relay goes into paths and into the link: one that would
// change either is refused when made and passed over when listed.
TEST(DealRoomsService, IdsThatWouldLeaveTheirPathAreRefused) {
    FakeShareService service;
    MemoryVault vault;
    auto signer = std::make_shared<KeysSigner>(NetKeys::generate());
    DealRooms rooms(&vault);
    DealManifest manifest;
    manifest.files = {dealFile('1', 10)};
    for (const std::string bad : {"../accounts", "a/b", "x.y", "a?b", "a#b", "a@b", "a%2fb", ""}) {
        // An empty nextId makes the fake number the link itself, so a single space takes the place
        // of the empty id.
        service.nextId = bad.empty() ? std::string(" ") : bad;
        // The service accepts each of these requests and returns the id, so the refusal comes from
        // DealRooms checking the answer.
        EXPECT_THROW(waitFor(rooms.make(service.filesBase(), DealLife::day, manifest, signer, QStringLiteral("r"),
                                        QStringLiteral("t"))),
                     FilesError)
            << bad;
    }
    EXPECT_FALSE(vault.secrets[QStringLiteral("deal_links")].contains(QStringLiteral("accounts")));
    // Letters of both cases, digits, an underscore and a hyphen are all accepted.
    service.nextId = "Good_id-7";
    const DealLink made = waitFor(
        rooms.make(service.filesBase(), DealLife::day, manifest, signer, QStringLiteral("r"), QStringLiteral("t")));
    EXPECT_EQ(made.id, QStringLiteral("Good_id-7"));

    // A kept key under a crooked id, listed by the relay, stays unlisted.
    vault.secrets[QStringLiteral("deal_links")] =
        QStringLiteral(R"({"Good_id-7":"%1","../x":"%1"})").arg(QString::fromLatin1(made.key.toBase64()));
    // Both ids have the same valid key in the vault and the same manifest, so only the form of the
    // id can keep the first one out.
    service.shares = Json::array({Json{{"id", "../x"}, {"manifest", "x"}}, Json{{"id", "Good_id-7"}, {"manifest", "x"}}});
    DealRooms again(&vault);
    const auto links = waitFor(again.refresh(service.filesBase(), signer));
    ASSERT_EQ(links.size(), 1u);
    EXPECT_EQ(links.front().id, QStringLiteral("Good_id-7"));
}

} // namespace
} // namespace quorvel
