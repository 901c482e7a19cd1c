/*
 * Checks how translation languages are searched, chosen, stored and removed from the phone. The
 * pages write to an in-memory store through the plug-in's preferences, so tests pick a row and
 * then read the stored text back. A fake phone supplies the device language and the downloaded
 * languages, and drops a language from its list when asked to delete it. Rows are rebuilt after
 * searches and reloads, and replaced ones linger until their deferred deletes run, so tests flush
 * those before looking for rows that should be gone.
 */
#include "quorvel_screens/kit/settings_parts.h"
#include "quorvel_screens/kit/settings_rows.h"
#include "quorvel_screens/plugins/cards/translate_pages.h"

#include "stelvane_base/testing/wait.h"
#include "stelvane_view/navigator.h"

#include <QApplication>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// A phone held in memory: tests set its fields directly, and the page under test sees them the
// next time it asks.
class PhoneLanguages : public DeviceTextHost {
public:
    QString language() const override { return lang; }
    QCoro::Task<DeviceTranslation> translate(QString, QStringList, QString, bool) override
    {
        co_return DeviceTranslation{"failed", {}, {}};
    }
    QCoro::Task<QList<DeviceLanguage>> languages() override
    {
        ++asked;
        // Hands out a copy, so later changes to the list do not reach rows built from an earlier
        // answer.
        QList<DeviceLanguage> l = have;
        co_return l;
    }
    QCoro::Task<bool> model(QString tag, bool) override
    {
        // The tag is recorded before the list changes, so the test can check what was asked as
        // well as what remains.
        deleted << tag;
        have.removeIf([&](const DeviceLanguage &d) { return d.tag == tag && !keep; });
        co_return !keep;
    }
    QString lang = "en-US";
    QList<DeviceLanguage> have;
    QStringList deleted;
    // Counts the look-ups, which shows whether the section asked again after a delete.
    int asked = 0;
    bool keep = false;
};

QStringList translateCodes(const QList<LanguageRow> &rows)
{
    QStringList out;
    for (const LanguageRow &r : rows)
        out << QString::fromLatin1(r.code);
    return out;
}

} // namespace

TEST(TranslateLanguages, SearchesNamesAndTheRowsWords) {
    EXPECT_EQ(Languages::listed("").size(), 59);
    EXPECT_EQ(translateCodes(Languages::listed("")).first().toStdString(), "af");
    // The search ignores case and covers own names too: the English name Spanish does not contain
    // these letters, but Español does.
    EXPECT_EQ(translateCodes(Languages::listed("ESP")).join(",").toStdString(), "eo,es"); // Esperanto, Spanish
    // German by its code and own name, Dutch by "Nederlands"; Dutch sorts first.
    EXPECT_EQ(translateCodes(Languages::listed("de")).join(",").toStdString(), "nl,de");
    EXPECT_EQ(translateCodes(Languages::listed("日本語")).join(",").toStdString(), "ja");
    // The words typed are quoted as they are, with the outer spaces kept.
    EXPECT_EQ(Languages::noMatch(" no such ").toStdString(), "No language matches \" no such \".");
    EXPECT_EQ(Languages::namesOf({}).toStdString(), "None");
    // A code missing from the table is shown as itself instead of being dropped.
    EXPECT_EQ(Languages::namesOf({"de", "fr", "xx"}).toStdString(), "German, French, xx");

    // The stored text may mix names with codes and commas with line breaks. Deutsch is read as de,
    // fr stays, and la is dropped because the table has no such language.
    MemoryStore store({{"plugin_translate_known", "Deutsch, fr\nla"}});
    PluginPrefs prefs(&store, "translate", false);
    EXPECT_EQ(TranslatePlugin::knownOf(prefs).join(",").toStdString(), "de,fr");
    // A pick is added at the end and the list is written back as codes, one to a line; passing
    // false takes the code out.
    EXPECT_EQ(Languages::knownAfterPick(TranslatePlugin::knownOf(prefs), "it", true).toStdString(), "de\nfr\nit");
    EXPECT_EQ(Languages::knownAfterPick({"de", "fr"}, "de", false).toStdString(), "fr");

    PhoneLanguages latin;
    // The device speaks a language that cannot be a target, so the choice falls back to English
    // and the label names English.
    latin.lang = "la";
    auto y = translate_rows::yourLanguage(prefs, &latin);
    EXPECT_EQ(y.target.toStdString(), "en");
    EXPECT_EQ(y.leadingLabel().toStdString(), "Device language (English)");
    EXPECT_EQ(y.line().toStdString(), "This device's own");
    // Written after the preferences were built: they read through to the store, so the next call
    // sees it. The region is dropped, making pt-BR into pt.
    store.write("plugin_translate_to", "pt-BR");
    y = translate_rows::yourLanguage(prefs, &latin);
    EXPECT_EQ(y.target.toStdString(), "pt");
    EXPECT_EQ(y.value().toStdString(), "Portuguese");
    EXPECT_EQ(y.line().toStdString(), "Chosen here");
}

TEST(TranslateLanguages, ThePhonesAnswerAndWhatMayBeDeleted) {
    // The second entry is dropped because its tag is a number. In the third, "yes" is text and not
    // a true flag, so the language counts as fetching but not downloaded. That leaves four of the
    // five.
    const QList<QVariantMap> answer{
        {{"tag", "fr"}, {"downloaded", true}},
        {{"tag", 7}, {"downloaded", true}},
        {{"tag", "pt-BR"}, {"fetching", true}, {"downloaded", "yes"}},
        {{"tag", "en"}, {"downloaded", true}},
        {{"tag", "tlh"}},
    };
    const QList<DeviceLanguage> got = DeviceLanguage::listOf(answer);
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[0], (DeviceLanguage{"fr", true, false}));
    EXPECT_EQ(got[1], (DeviceLanguage{"pt-BR", false, true}));
    // Neither downloaded nor fetching, so it stays in the parsed list but gets no row.
    EXPECT_FALSE(got[3].shown());
    EXPECT_EQ(got[1].title().toStdString(), "Portuguese");
    EXPECT_EQ(got[3].title().toStdString(), "tlh");
    EXPECT_EQ(got[1].line().toStdString(), "Getting it ready…");
    EXPECT_EQ(got[0].line().toStdString(), "On this phone · about 30 MB");
    // The argument is the current target language. A language can be deleted when it is
    // downloaded, is not the target and is not English, so the same French entry passes for de and
    // fails for fr.
    EXPECT_TRUE(got[0].deletable("de"));
    EXPECT_FALSE(got[0].deletable("fr")) << "the target";
    EXPECT_FALSE(got[1].deletable("de")) << "still fetching";
    EXPECT_FALSE(got[2].deletable("de")) << "English";
}

// Rows a rebuild took away are still children until their deletes arrive.
static void translatePagesDropGone() {
    QApplication::processEvents();
    // Processing events outside a running event loop leaves deferred deletes waiting, so they are
    // sent explicitly.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
}

TEST(TranslatePages, OneChoiceMarksTheLeadingChoiceUntilALanguageIsPicked) {
    MemoryStore store;
    PluginPrefs prefs(&store, "translate", false);
    PhoneLanguages host;
    host.lang = "fr-FR";
    auto *first = new QWidget;
    stelvane::view::Navigator nav(first);
    nav.resize(400, 700);
    nav.show();
    auto *page = translate_rows::openYourLanguage(first, prefs, &host);
    QApplication::processEvents();
    EXPECT_TRUE(page->leadingMarked());
    EXPECT_TRUE(page->markedCodes().isEmpty()) << "following the device marks no language";
    EXPECT_TRUE(page->findChild<QWidget *>("translate-language-leading"));
    // Picking the device's own language still counts as a choice: it is stored, and the page
    // opened next marks French instead of the leading row.
    page->pickCode("fr");
    EXPECT_EQ(store.read("plugin_translate_to").value_or("").toStdString(), "fr");

    auto *again = translate_rows::openYourLanguage(first, prefs, &host);
    QApplication::processEvents();
    EXPECT_FALSE(again->leadingMarked());
    EXPECT_EQ(again->markedCodes().join(",").toStdString(), "fr");
    again->setSearch("zzz  ");
    // Without this the rows removed by the search would still be found as children, and the check
    // on the leading row would fail.
    translatePagesDropGone();
    EXPECT_TRUE(again->listedCodes().isEmpty());
    EXPECT_FALSE(again->findChild<QWidget *>("translate-language-leading"));
    auto *none = again->findChild<WrapText *>("translate-language-none");
    ASSERT_TRUE(none);
    EXPECT_EQ(none->text().toStdString(), "No language matches \"zzz  \".");
    // The search hid the leading row, so it is cleared before that row is picked.
    again->setSearch("");
    again->pickLeading();
    // Following the device: nothing chosen is kept.
    EXPECT_EQ(store.read("plugin_translate_to").value_or("").toStdString(), "");
}

TEST(TranslatePages, SeveralChoicesStayOpenAndRewriteTheStoredText) {
    MemoryStore store({{"plugin_translate_known", "Deutsch, fr\nla"}});
    PluginPrefs prefs(&store, "translate", false);
    auto *first = new QWidget;
    stelvane::view::Navigator nav(first);
    nav.resize(400, 700);
    nav.show();
    auto *page = translate_rows::openAlsoRead(first, prefs);
    QApplication::processEvents();
    // French sorts before German by English name, although the stored text lists German first.
    EXPECT_EQ(page->markedCodes().join(",").toStdString(), "fr,de") << "in the table's English order";
    page->pickCode("it");
    // The first pick rewrites the whole stored text: the name becomes a code, the unknown entry
    // disappears, and Italian goes last.
    EXPECT_EQ(store.read("plugin_translate_known").value_or("").toStdString(), "de\nfr\nit");
    page->pickCode("de");
    EXPECT_EQ(store.read("plugin_translate_known").value_or("").toStdString(), "fr\nit");
    QApplication::processEvents();
    EXPECT_TRUE(page->isVisible()) << "the page stays open";
}

TEST(TranslatePages, ThePhonesLanguagesAndDelete) {
    MemoryStore store({{"plugin_translate_to", "de"}});
    PluginPrefs prefs(&store, "translate", false);
    PhoneLanguages host;
    // Each entry is a tag, then downloaded, then fetching. Only fr is downloaded and neither
    // English nor the target de; es is still being fetched, and it has nothing on the phone.
    host.have = {{"en", true, false}, {"fr", true, false}, {"de", true, false}, {"es", false, true}, {"it", false, false}};
    QWidget holder;
    holder.resize(400, 600);
    auto *section = new OnThePhone(prefs, &host, &holder);
    holder.show();
    // The section starts its first look-up by itself, so its rows are checked only once that has
    // ended.
    stelvane::testing::pumpUntil([&] { return !section->looking(); }, 2000);
    EXPECT_TRUE(section->findChild<QWidget *>("translate-on-phone-fr"));
    EXPECT_FALSE(section->findChild<QWidget *>("translate-on-phone-it")) << "neither downloaded nor fetched";
    EXPECT_TRUE(section->findChild<QWidget *>("translate-on-phone-delete-fr"));
    for (const char *none : {"en", "de", "es"})
        EXPECT_FALSE(section->findChild<QWidget *>(QString("translate-on-phone-delete-") + none)) << none;
    auto removing = section->remove("fr");
    stelvane::testing::waitFor(std::move(removing));
    // The delete is followed by a second look-up, which has to end before the rows and the count
    // are read.
    stelvane::testing::pumpUntil([&] { return !section->looking(); }, 2000);
    EXPECT_EQ(host.deleted.join(",").toStdString(), "fr");
    EXPECT_EQ(host.asked, 2) << "asked again after the delete";
    translatePagesDropGone();
    EXPECT_FALSE(section->findChild<QWidget *>("translate-on-phone-fr"));

    // The fake phone announces no changes, so the section is told to ask again after the list is
    // emptied.
    host.have.clear();
    auto again = section->reload();
    stelvane::testing::waitFor(std::move(again));
    translatePagesDropGone();
    auto *empty = section->findChild<kit::SettingRow *>("translate-on-phone-none");
    ASSERT_TRUE(empty);
    EXPECT_EQ(empty->row().subtitle.toStdString(), "None yet. A language is fetched the first time a text needs it.");
}

TEST(TranslatePages, WithoutAPhoneOneInformationRow) {
    MemoryStore store;
    const QList<QWidget *> rows = translate_rows::rows(PluginPrefs(&store, "translate", false), nullptr);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->objectName().toStdString(), "translate-not-here");
    // The rows come back without having been placed in a page, so the test deletes them itself.
    qDeleteAll(rows);
}
