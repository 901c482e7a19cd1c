/*
 * Drives a comma-separated text field over an in-memory store and checks what reaches the store.
 * Stored words go from one a line to a comma list on screen, and each save turns them back and
 * compares before writing. Keystrokes and the field's end save too, so the store must outlive the
 * field.
 */
#include "quorvel_screens/plugins/cards/words_field.h"

#include "brisomar/src/components/text_field.h"

#include <QLineEdit>
#include <QTest>

#include <gtest/gtest.h>

using namespace quorvel;
using namespace quorvel::plugin_cards;

namespace {

// Counts writes, so a save that changes nothing shows.
class CountingWordsStore : public MemoryStore {
public:
    using MemoryStore::MemoryStore;
    void write(const QString &key, const QString &value) override
    {
        ++writes;
        MemoryStore::write(key, value);
    }
    int writes = 0;
};

} // namespace

TEST(WordsFieldSaving, ShowsJoinedStoresOneALineAndWritesOnlyChanges) {
    // Seeding runs in the base constructor and leaves the count at 0. The untidy text makes the
    // first save a real change.
    CountingWordsStore store({{"plugin_quiet_words", "lunch , dinner\n\nbreakfast"}});
    auto field = std::make_unique<WordsField>(PluginPrefs(&store, "quiet", false), "words", "Words", "");
    EXPECT_EQ(field->objectName().toStdString(), "words-words");
    EXPECT_EQ(field->input()->text().toStdString(), "lunch, dinner, breakfast");
    field->save();
    EXPECT_EQ(store.read("plugin_quiet_words")->toStdString(), "lunch\ndinner\nbreakfast");
    EXPECT_EQ(store.writes, 1);
    field->save(); // the same words again: nothing written
    EXPECT_EQ(store.writes, 1);

    auto *edit = field->input()->findChild<QLineEdit *>();
    ASSERT_TRUE(edit);
    edit->setFocus();
    // Puts the cursor last with nothing selected, so the typed keys append.
    edit->end(false);
    QTest::keyClicks(edit, ", tea");
    EXPECT_EQ(store.read("plugin_quiet_words")->toStdString(), "lunch\ndinner\nbreakfast\ntea");
    edit->end(false);
    QTest::keyClicks(edit, ",,");
    // Taken after the keystrokes, so it isolates the save on destruction. The extra commas add
    // only empty pieces, which leave the stored form as it was.
    const int before = store.writes;
    field.reset(); // going away saves once more, but only a change
    EXPECT_EQ(store.writes, before);
    EXPECT_EQ(store.read("plugin_quiet_words")->toStdString(), "lunch\ndinner\nbreakfast\ntea");
}

TEST(WordsFieldSaving, TunedPluginRaisesTheCounterAndEmptyBecomesEmpty) {
    CountingWordsStore store;
    {
        // The last argument of the prefs is what makes a write also set "plugins_tuned".
        WordsField field(PluginPrefs(&store, "kinds", true), "words", "Words", "");
        EXPECT_EQ(field.input()->text().toStdString(), "");
        field.save(); // nothing stored and nothing typed: equal to the empty text
        EXPECT_EQ(store.writes, 0);
        auto *edit = field.input()->findChild<QLineEdit *>();
        QTest::keyClicks(edit, " a ,\tb");
    }
    EXPECT_EQ(store.read("plugin_kinds_words")->toStdString(), "a\nb");
    EXPECT_TRUE(store.read("plugins_tuned").has_value());
    EXPECT_EQ(WordsField::storedFormOf(" , \n ").toStdString(), "");
}
