/*
 * Builds editor states from extensions, sends transactions through them and compares what the
 * resulting states hold; misuse is matched by its error sentence. An update leaves its state as it
 * was: the transaction it returns gives the next state through state(), so one starting state can
 * serve several independent updates. The tests go from facets, fields and compartments to
 * reconfiguration, and from there to merged specs, filters and extenders.
 */
#include "stelvane_base/clock.h"
#include "stelvane_base/json.h"
#include "stelvane_notes/src/editor/state/errors.h"
#include "stelvane_notes/src/editor/state/state.h"

#include <gtest/gtest.h>

namespace stelvane::notes {
namespace {

Extension list(std::vector<Extension> items) { return extensionList(std::move(items)); }

// With no end given, the change replaces nothing: insertAt(0, "xyz") on "ab" gives "xyzab".
TransactionSpec insertAt(int at, const QString &text) {
    TransactionSpec s;
    s.changes = ChangeSpec(Change{at, std::nullopt, text});
    return s;
}

// The function-local static hands out the same facet on each call, so values provided in one place
// are found by a later read through numbers().
const Facet<int> &numbers() {
    static const auto f = Facet<int>::define();
    return f;
}

// Copies the values out, so callers may pass a temporary state: it lives to the end of the full
// expression, and the returned vector does not point into it.
std::vector<int> numbersOf(const EditorState &s) {
    std::vector<int> out;
    const auto &l = s.facet(numbers());
    for (size_t i = 0; i < l.size(); ++i)
        out.push_back(l[i]);
    return out;
}

TEST(EditorStateFacets, ProvidersFollowPrecedenceAndIdentity) {
    EXPECT_TRUE(EditorState::create()->facet(numbers()).empty());  // no provider: the default

    const Extension one = numbers().of(1);
    // The high value 3 comes first, then 2 and 1 in list order. The repeated extension is one
    // object and counts once.
    const auto s = EditorState::create("", list({numbers().of(2), Prec::high(numbers().of(3)), one, one}));
    EXPECT_EQ(numbersOf(*s), (std::vector<int>{3, 2, 1}));
    // The same extension stands at two precedences and is taken at the higher one: 1 moves ahead
    // of 2 and does not appear again in its old place.
    const auto moved = EditorState::create("", list({numbers().of(2), one, Prec::highest(one)}));
    EXPECT_EQ(numbersOf(*moved), (std::vector<int>{1, 2}));

    EXPECT_EQ(EditorState::create()->tabSize(), 4);
    EXPECT_FALSE(EditorState::create()->readOnly());
    // Tab size is a single value, taken from the provider with the highest precedence, so 2 beats
    // the 8 listed before it.
    EXPECT_EQ(EditorState::create("", list({EditorState::tabSizeFacet().of(8), Prec::high(EditorState::tabSizeFacet().of(2))}))
                  ->tabSize(),
              2);
}

TEST(EditorStateFacets, CompartmentsAndStaticFacetsRefuseMisuse) {
    const CompartmentRef c = Compartment::make();
    try {
        EditorState::create("", list({c->of(numbers().of(1)), c->of(numbers().of(2))}));
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Duplicate use of compartment in extensions"));
    }
    // Unlike two separate contents, one instance listed twice is the same object and is accepted,
    // even when one mention has another precedence.
    const Extension inst = c->of(numbers().of(1));
    EXPECT_NO_THROW(EditorState::create("", list({inst, inst})));
    EXPECT_NO_THROW(EditorState::create("", list({inst, Prec::highest(inst)})));

    try {
        EditorState::lineSeparator().compute({Dependency::doc()}, [](const EditorState &) { return QString(); });
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.sentence(), QString("Can't compute a static facet"));
    }
    // A provider that contains itself: following its extension leads back to the same object and
    // never to a usable value.
    auto self = std::make_shared<ExtensionProvider>();
    self->extension = self;
    try {
        EditorState::create("", self);
        FAIL();
    } catch (const StateError &e) {
        EXPECT_TRUE(e.sentence().startsWith("Unrecognized extension value in extension set ("));
    }
}

TEST(EditorStateFacets, ComputedValuesRecomputeOnlyOnTheirDependencies) {
    int runs = 0;
    const Extension staticDep = numbers().compute({Dependency(EditorState::tabSizeFacet())}, [&](const EditorState &s) {
        ++runs;
        return s.tabSize();
    });
    // Takes the first provided value, or -1 when there is none, so a missing provider can't pass
    // for an empty document of length 0.
    const auto docLength = Facet<int, int>::define({[](const std::vector<int> &v) { return v.empty() ? -1 : v[0]; }, {}, false});
    const Extension byDoc = docLength.compute({Dependency::doc()}, [](const EditorState &s) { return s.doc()->length(); });
    auto s = EditorState::create("ab", list({EditorState::tabSizeFacet().of(3), staticDep, byDoc}));
    EXPECT_EQ(runs, 1);
    EXPECT_EQ(numbersOf(*s), (std::vector<int>{3}));
    s = s->update(insertAt(0, "xyz"))->state();
    EXPECT_EQ(runs, 1);  // a static dependency never changes within a configuration
    // The document dependency did change, so this value was computed again: 3 inserted characters
    // plus the 2 of "ab".
    EXPECT_EQ(s->facet(docLength), 5);
}

TEST(EditorStateFacets, FieldsUpdateAndDetectCycles) {
    const auto counter = StateField<int>::define([](const EditorState &) { return 0; },
                                                  [](const int &v, const Transaction &tr) { return tr.docChanged() ? v + 1 : v; });
    auto s = EditorState::create("", counter);
    EXPECT_EQ(s->field(counter), 0);
    const auto t1 = s->update(insertAt(0, "a"));
    EXPECT_EQ(t1->state()->field(counter), 1);
    EXPECT_EQ(t1->state(), t1->state());  // made once
    const auto t2 = t1->state()->update(TransactionSpec{});
    EXPECT_EQ(t2->state()->values, t1->state()->values);  // an equal value keeps the old box

    const auto other = StateField<int>::define([](const EditorState &) { return 1; }, [](const int &v, const Transaction &) { return v; });
    try {
        s->field(other);
        FAIL();
    } catch (const RangeError &e) {
        EXPECT_EQ(e.sentence(), QString("Field is not present in this state"));
    }
    EXPECT_EQ(s->fieldOrNull(other), nullptr);

    // A field whose create reads a facet computed from the field itself.
    static std::optional<StateField<int>> loop;
    // The order of the next steps matters: the facet comes first because the field's create
    // captures it, and the field must be set before facetFrom can take it as its source.
    const auto loopFacet = Facet<int, int>::define({[](const std::vector<int> &v) { return v.empty() ? 0 : v[0]; }, {}, false});
    loop = StateField<int>::define([loopFacet](const EditorState &st) { return st.facet(loopFacet); },
                                    [](const int &v, const Transaction &) { return v; });
    const Extension feed = facetFrom<int, int, int>(loopFacet, *loop);
    try {
        // Creating the field reads the facet, which needs the field that is still being created.
        // This has to end in an error, not in endless recursion.
        EditorState::create("", list({*loop, feed}));
        FAIL();
    } catch (const StateError &e) {
        EXPECT_EQ(e.sentence(), QString("Cyclic dependency between fields and/or facets"));
    }
}

TEST(EditorStateBasics, TextSeparatorsPhrasesAndCategories) {
    const auto plain = EditorState::create("");
    EXPECT_EQ(plain->doc()->lines(), 1);
    EXPECT_EQ(plain->selection().main().head(), 0);
    // Without a configured separator, "\r", "\r\n" and "\n" each end a line, and "\r\n" counts
    // once: a, b, c and d make 4 lines.
    const auto mixed = EditorState::create("a\rb\r\nc\nd");
    EXPECT_EQ(mixed->doc()->lines(), 4);
    EXPECT_EQ(mixed->lineBreak(), QString("\n"));
    // A configured separator is the only break, so the lone "\r" and "\n" stay inside their lines,
    // "a\rb" and "c\nd". sliceDoc joins with the same separator and gives the input back.
    const auto crlf = EditorState::create("a\rb\r\nc\nd", EditorState::lineSeparator().of("\r\n"));
    EXPECT_EQ(crlf->doc()->lines(), 2);
    EXPECT_EQ(crlf->sliceDoc(), QString("a\rb\r\nc\nd"));
    EXPECT_EQ(crlf->toText("x\r\ny")->lines(), 2);

    const auto s = EditorState::create("", EditorState::phrases().of(Phrases{{"Find", "Suchen $1"}}));
    EXPECT_EQ(s->phrase("Find", {"x"}), QString("Suchen x"));
    struct Case {
        QString phrase, want;
    };
    // No phrases are configured in plain, so each phrase is its own template. A bare $ stands for
    // the first insert and $$ for a dollar sign; numbers without an insert, here $0 and $3, stay
    // as written.
    for (const Case &c : {Case{"$2-$1", "b-a"}, {"$", "a"}, {"$$", "$"}, {"$0", "$0"}, {"$3", "$3"}})
        EXPECT_EQ(plain->phrase(c.phrase, {"a", "b"}), c.want) << c.phrase.toStdString();

    auto cat = plain->charCategorizer(0);
    EXPECT_EQ(cat(" "), CharCategory::space);
    // Blanks as script patterns see them: the byte-order mark is one, NEL is not.
    EXPECT_EQ(cat(QString(QChar(0xFEFF))), CharCategory::space);
    EXPECT_EQ(cat(QString(QChar(0x2028))), CharCategory::space);
    EXPECT_EQ(cat(QString(QChar(0x0085))), CharCategory::other);
    for (const QString &w : {QString("\u00e9"), QString("x"), QString("7"), QString("_")})
        EXPECT_EQ(cat(w), CharCategory::word) << w.toStdString();
    EXPECT_EQ(cat("-"), CharCategory::other);
    const LanguageData dash = [](const EditorState &, int, int) {
        return std::vector<QVariantMap>{QVariantMap{{"wordChars", "-"}}};
    };
    EXPECT_EQ(EditorState::create("", EditorState::languageData().of(dash))->charCategorizer(0)("-"), CharCategory::word);

    const auto field = StateField<int>::define([](const EditorState &) { return 5; }, [](const int &v, const Transaction &) { return v; });
    // With no fields named in the call, the JSON holds just the text and the selection; the
    // configured field's 5 is left out.
    EXPECT_EQ(dumpJson(EditorState::create("hi", field)->toJson()),
              QByteArray(R"({"doc":"hi","selection":{"ranges":[{"anchor":0,"head":0}],"main":0}})"));
}

TEST(EditorStateBasics, ReconfigurationResolvesOnce) {
    const CompartmentRef c = Compartment::make();
    const auto s = EditorState::create("", list({c->of(EditorState::tabSizeFacet().of(2))}));
    EXPECT_EQ(s->tabSize(), 2);
    TransactionSpec request;
    request.effects = {c->reconfigure(EditorState::tabSizeFacet().of(6))};
    const auto t = s->update(request);
    EXPECT_TRUE(t->reconfigured());
    EXPECT_EQ(t->state()->tabSize(), 6);

    TransactionSpec both;
    // Both effects touch the compartment's content. The new base puts it in with 1, but the
    // compartment's own effect says 7 and wins, although it is listed first. The base still
    // applies, as the 9 shows.
    both.effects = {c->reconfigure(EditorState::tabSizeFacet().of(7)),
                    EditorState::reconfigure().of(list({numbers().of(9), c->of(EditorState::tabSizeFacet().of(1))}))};
    const auto after = s->update(both)->state();
    EXPECT_EQ(after->tabSize(), 7);
    EXPECT_EQ(numbersOf(*after), (std::vector<int>{9}));

    TransactionSpec append;
    append.effects = {EditorState::appendConfig().of(numbers().of(4))};
    EXPECT_EQ(numbersOf(*s->update(append)->state()), (std::vector<int>{4}));

    // Without multiple selections only the main range is kept.
    TransactionSpec multi = insertAt(0, "abcdef");
    // These positions count in the new text of six characters; in the old empty one they would be
    // out of range. The last argument makes the second cursor the main one, so 4 is what remains.
    multi.selection = EditorSelection::create({EditorSelection::cursor(1), EditorSelection::cursor(4)}, 1);
    EXPECT_EQ(s->update(multi)->state()->selection().ranges().size(), 1u);
    EXPECT_EQ(s->update(multi)->state()->selection().main().head(), 4);
}

// A list facet given its own comparison keeps it: across a reconfiguration
// an output it finds equal stays the old object.
TEST(EditorStateFacets, AListFacetKeepsItsOwnComparison) {
    // Calling any two lists equal makes the comparison's effect visible: the appended 2 does not
    // turn up in the output below.
    static const auto anyEqual =
        Facet<int>::define({{}, [](const FacetList<int> &, const FacetList<int> &) { return true; }, false});
    const auto s = EditorState::create("", anyEqual.of(1));
    TransactionSpec append;
    append.effects = {EditorState::appendConfig().of(anyEqual.of(2))};
    EXPECT_EQ(s->update(append)->state()->facet(anyEqual).size(), 1u);
    // Without one, a longer list is a new output.
    TransactionSpec more;
    more.effects = {EditorState::appendConfig().of(numbers().of(2))};
    EXPECT_EQ(numbersOf(*EditorState::create("", numbers().of(1))->update(more)->state()), (std::vector<int>{1, 2}));
}

TEST(Transactions, MergeSpecsAndAnnotate) {
    FakeClock clock;
    const auto s = EditorState::create("xy");
    const auto none = s->updateAll({});
    EXPECT_FALSE(none->docChanged());
    EXPECT_FALSE(none->selection());
    ASSERT_EQ(none->annotations().size(), 1u);
    EXPECT_EQ(none->annotation(Transaction::time()), clock.monotonicMs());

    // Both specs count positions in "xy". A goes before B because its spec comes first, and the
    // cursor at 1 stays between them instead of being pushed along by B.
    TransactionSpec first = insertAt(0, "A");
    first.selection = EditorSelection::single(1);
    const auto t = s->updateAll({first, insertAt(0, "B")});
    EXPECT_EQ(t->newDoc()->toString(), QString("ABxy"));
    EXPECT_EQ(t->newSelection().main().head(), 1);

    TransactionSpec paste;
    // Event names match by whole dotted parts: "input" covers "input.paste", while "inp" is a mere
    // string prefix and does not.
    paste.userEvent = "input.paste";
    const auto p = s->update(paste);
    EXPECT_TRUE(p->isUserEvent("input"));
    EXPECT_TRUE(p->isUserEvent("input.paste"));
    EXPECT_FALSE(p->isUserEvent("inp"));
    TransactionSpec blank;
    blank.userEvent = "";
    EXPECT_FALSE(s->update(blank)->annotation(Transaction::userEvent()));

    TransactionSpec timed;
    timed.annotations = {Transaction::time().of(5)};
    EXPECT_EQ(s->update(timed)->annotations().size(), 1u);
    EXPECT_EQ(s->update(timed)->annotation(Transaction::time()), 5);

    TransactionSpec outside;
    outside.selection = EditorSelection::single(3);
    EXPECT_THROW(s->update(outside), RangeError);
}

TEST(Transactions, ChangeFiltersSuppressAndMapBack) {
    const auto marker = StateEffectType<int>::define([](const int &v, const ChangeDesc &d) -> std::optional<int> {
        return d.mapPos(v);
    });
    const ChangeFilter refuse = [](const Transaction &) { return ChangeFilterResult(false); };
    const auto s = EditorState::create("0123456789", EditorState::changeFilter().of(refuse));
    TransactionSpec request = insertAt(0, "abc");
    // Selection and effect are given in positions after the insertion. Once the filter refuses the
    // insertion, they are mapped back by its 3 characters: 5 becomes 2 and 4 becomes 1. The
    // annotation holds no position and passes through.
    request.selection = EditorSelection::single(5);
    request.effects = {marker.of(4)};
    request.annotations = {Transaction::userEvent().of("input")};
    const auto t = s->update(request);
    EXPECT_FALSE(t->docChanged());
    EXPECT_EQ(t->selection()->main().head(), 2);
    ASSERT_EQ(t->effects().size(), 1u);
    EXPECT_EQ(unbox<int>(t->effects()[0].value()), 1);
    EXPECT_TRUE(t->isUserEvent("input"));

    TransactionSpec unfiltered = insertAt(0, "abc");
    unfiltered.filter = false;
    EXPECT_TRUE(s->updateAll({insertAt(1, "q"), unfiltered})->docChanged());

    // A list result names protected stretches as from, to pairs. Here 0-5 and 3-8 join to 0-8, and
    // 10-12 stays apart.
    const ChangeFilter a = [](const Transaction &) { return ChangeFilterResult(std::vector<int>{0, 5}); };
    const ChangeFilter b = [](const Transaction &) { return ChangeFilterResult(std::vector<int>{3, 8, 10, 12}); };
    const auto ranged = EditorState::create("0123456789abcdef", list({EditorState::changeFilter().of(a),
                                                                      EditorState::changeFilter().of(b)}));
    TransactionSpec wide;
    // The replacement at 2-3 lies inside 0-8 and is dropped; the insertion at 9 falls between the
    // stretches and stays. The deletion 11-13 is cut down to its free part, 12-13, so just "c"
    // goes.
    wide.changes = ChangeSpec(ChangeSpecs{Change{2, 3, QString("x")}, Change{9, 9, QString("y")}, Change{11, 13, QString()}});
    EXPECT_EQ(ranged->update(wide)->newDoc()->toString(), QString("012345678y9abdef"));
    EXPECT_EQ(ranged->update(wide)->changes().toString(), QString("9 0:1 3 1:0 3"));
    EXPECT_EQ(state::joinRanges({0, 5}, {3, 8, 10, 12}), (std::vector<int>{0, 8, 10, 12}));
}

TEST(Transactions, FiltersRunLastFirstAndExtendersAddOnlyEffects) {
    std::vector<int> order;
    const TransactionFilter f1 = [&](const Transaction &tr) {
        order.push_back(1);
        return std::vector<Dispatchable>{tr.shared_from_this()};
    };
    const TransactionFilter f2 = [&](const Transaction &tr) {
        order.push_back(2);
        return std::vector<Dispatchable>{tr.shared_from_this()};
    };
    const auto s = EditorState::create("ab", list({EditorState::transactionFilter().of(f1), EditorState::transactionFilter().of(f2)}));
    EXPECT_TRUE(s->update(insertAt(0, "z"))->docChanged());
    EXPECT_EQ(order, (std::vector<int>{2, 1}));

    const TransactionFilter drop = [](const Transaction &) { return std::vector<Dispatchable>{}; };
    EXPECT_FALSE(EditorState::create("ab", EditorState::transactionFilter().of(drop))->update(insertAt(0, "z"))->docChanged());

    const auto mark = StateEffectType<int>::define();
    // Fills in more than an extender can add: the insertion and selection are ignored below, while
    // the effect and the scroll request are kept.
    const TransactionExtender extend = [mark](const Transaction &) {
        TransactionSpec more = insertAt(0, "ignored");
        more.selection = EditorSelection::single(1);
        more.effects = {mark.of(7)};
        more.scrollIntoView = true;
        return std::optional<TransactionSpec>(more);
    };
    const auto e = EditorState::create("ab", EditorState::transactionExtender().of(extend));
    TransactionSpec request = insertAt(2, "c");
    request.effects = {mark.of(1)};
    const auto t = e->update(request);
    EXPECT_EQ(t->newDoc()->toString(), QString("abc"));
    EXPECT_FALSE(t->selection());
    ASSERT_EQ(t->effects().size(), 2u);
    EXPECT_EQ(unbox<int>(t->effects()[1].value()), 7);
    EXPECT_TRUE(t->scrollIntoView());
}

TEST(EditorStateBasics, ChangeByRangeMergesPerRangeEdits) {
    TransactionSpec setup;
    setup.selection = EditorSelection::create({EditorSelection::cursor(1), EditorSelection::range(3, 5)});
    const auto s = EditorState::create("abcdef", EditorState::allowMultipleSelections().of(true))->update(setup)->state();
    ASSERT_EQ(s->selection().ranges().size(), 2u);
    // The cursor at 1 and the range 3-5 are each replaced. The first cursor ends at 1 + 2 = 3, the
    // second at 3 + 2 + 2 = 7, since the first insertion moved it by 2.
    const auto t = s->update(s->replaceSelection(Doc::of({"XY"})));
    EXPECT_EQ(t->newDoc()->toString(), QString("aXYbcXYf"));
    EXPECT_EQ(t->newSelection().toString(), QString("EditorSelection([SelectionRange(3), SelectionRange(7)], main: 0)"));
}

} // namespace
} // namespace stelvane::notes
