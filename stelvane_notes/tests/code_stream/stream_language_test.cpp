/*
 * Tests the layer between a stream mode and the editor: mapping styles to classes, and the work
 * that reads a text line by line, merges runs, keeps states for resuming and obeys time budgets.
 * Small modes written here stand in for real ones; some log the lines they read, others misbehave
 * on purpose. A test starts a work, calls work() with a target position and a budget, then
 * compares spans, parsedTo and the log.
 */
#include "stelvane_notes/src/editor/code/stream/stream_language.h"

#include "stelvane_base/user_error.h"

#include <gtest/gtest.h>

namespace stelvane::notes::code::stream {
namespace {

TEST(StreamClasses, StyleNamesToClasses) {
    // An empty class means the text is drawn without one. Dotted names start with the base and add
    // modifiers, so "variableName.local.definition" is known and "definition.variableName" is not.
    // Names split by blanks are combined, so "comment comment" gives its class twice, but
    // "property string" gives only the class of the string.
    const std::vector<std::pair<const char *, const char *>> cases{
        {"keyword", "codeKeyword"},
        {"def", "codeName"},
        {"variable-2", "codeMeta"},
        {"string-2", "codeString"},
        {"tag", "codeType"},
        {"attribute", "codeProperty"},
        {"property", "codeProperty"},
        {"qualifier", "codeKeyword"},
        {"escape", "codeLiteral"},
        {"atom", "taskMarker"},
        {"variable", ""},
        {"builtin", ""},
        {"error", ""},
        {"header", ""},
        {"keyword strong", "codeKeyword strong"},
        {"error inserted", ""},
        {"property string", "codeString"},
        {"definition.variableName", ""},
        {"variableName.local.definition", "codeName"},
        {"string.special", "codeString"},
        {"variableName.special", "codeMeta"},
        {"heading3", "h3"},
        {"comment comment", "codeComment codeComment"},
        {"unknownStyle", ""},
    };
    for (const auto &[style, cls] : cases)
        EXPECT_EQ(classOfToken(QString::fromLatin1(style)).toStdString(), cls) << style;
}

// Styles every run of letters "keyword" and every digit run "number", and
// notes each line it reads and each blank line.
class StreamLanguageTestMode final : public StreamMode<int> {
public:
    // The log is shared with the test, which can so see which lines were read although the
    // language creates the mode itself.
    explicit StreamLanguageTestMode(std::shared_ptr<QStringList> log, bool resumable = true)
        : _log(std::move(log)), _resumable(resumable) {}

    bool resumable() const override { return _resumable; }
    int startState(int) override { return 0; }
    int copyState(const int &s) override { return s; }
    QString token(StringStream &stream, int &lines) override {
        // True only for the first token of a line, so each line is logged once however many tokens
        // it has.
        if (stream.sol()) {
            _log->append(stream.string);
            ++lines;
        }
        if (stream.eatWhileIf([](QChar c) { return c.isLetter(); })) return QStringLiteral("keyword");
        if (stream.eatWhileIf([](QChar c) { return c.isDigit(); })) return QStringLiteral("number");
        // Every other character is consumed singly and unstyled. Without this step the call would
        // leave the position unchanged and the line could not advance.
        stream.next();
        return {};
    }
    // An empty line has no characters to hand to token, so it is reported here instead.
    void blankLine(int &) override { _log->append(QStringLiteral("<blank>")); }

private:
    std::shared_ptr<QStringList> _log;
    bool _resumable;
};

struct StreamLanguageFixture {
    std::shared_ptr<QStringList> log = std::make_shared<QStringList>();
    std::shared_ptr<StreamLanguage> language;

    explicit StreamLanguageFixture(bool resumable = true) {
        // The factory captures the pointer by value and not the fixture, so it stays valid if the
        // language outlives the fixture.
        auto l = log;
        language = std::make_shared<StreamLanguage>(QStringLiteral("Test"), [l, resumable] {
            return std::make_shared<StreamLanguageTestMode>(l, resumable);
        });
    }
};

// Answers the runs between from and to as "start-end classes", with the end exclusive.
std::string streamSpans(CodeWork &work, int from, int to) {
    QStringList out;
    work.spans(from, to, [&](int a, int b, const QString &classes) {
        out.append(QStringLiteral("%1-%2 %3").arg(a).arg(b).arg(classes));
    });
    return out.join(u", ").toStdString();
}

TEST(StreamWork, RunsMergeAndClip) {
    StreamLanguageFixture f;
    CodeWorkRef work = f.language->start(QStringLiteral("ab cd 12\nx"));
    // A target far past the end asks for the whole text, and a Budget without an argument sets no
    // time limit.
    work->work(1 << 30, Budget());
    EXPECT_TRUE(work->done());
    EXPECT_EQ(work->parsedTo(), 10);
    // "ab" and "cd" are separate runs (a blank between); the digits follow.
    EXPECT_EQ(streamSpans(*work, 0, 10), "0-2 codeKeyword, 3-5 codeKeyword, 6-8 codeLiteral, 9-10 codeKeyword");
    // Runs are cut to the range asked for: "ab" at 0-2 becomes 1-2 and "cd" at 3-5 becomes 3-4.
    EXPECT_EQ(streamSpans(*work, 1, 4), "1-2 codeKeyword, 3-4 codeKeyword");
    // An empty range and a reversed one both answer nothing.
    EXPECT_EQ(streamSpans(*work, 4, 4), "");
    EXPECT_EQ(streamSpans(*work, 5, 3), "");
}

TEST(StreamWork, AdjacentEqualStylesFormOneRun) {
    // A mode answering one character per call: equal neighbours merge.
    class OneByOne final : public StreamMode<int> {
    public:
        int startState(int) override { return 0; }
        int copyState(const int &s) override { return s; }
        QString token(StringStream &stream, int &) override {
            // next() can be dereferenced because token is called only while the line has
            // characters left.
            const QChar c = *stream.next();
            return c == u'=' ? QString() : c.isDigit() ? QStringLiteral("number") : QStringLiteral("def");
        }
    };
    auto language = std::make_shared<StreamLanguage>(QStringLiteral("One"), [] { return std::make_shared<OneByOne>(); });
    CodeWorkRef work = language->start(QStringLiteral("key=12"));
    work->work(100, Budget());
    // The unstyled "=" at 3 separates the runs; the three letters and the two digits on its sides
    // are each joined.
    EXPECT_EQ(streamSpans(*work, 0, 6), "0-3 codeName, 4-6 codeLiteral");
}

TEST(StreamWork, LineEndsAndBlankLines) {
    StreamLanguageFixture f;
    CodeWorkRef one = f.language->start(QStringLiteral("abc"));
    // Lines are read whole, so even target 0 reads "abc" to its end.
    one->work(0, Budget());
    EXPECT_TRUE(one->done());
    EXPECT_EQ(one->parsedTo(), 3);

    f.log->clear();
    CodeWorkRef trailing = f.language->start(QStringLiteral("abc\n"));
    trailing->work(0, Budget());
    EXPECT_FALSE(trailing->done()); // stops after the line that passed position 0
    // The position counts the newline, so it already stands at the start of the empty last line.
    // That line is still unread, which is why done() is false, and reading it moves the position
    // no further.
    EXPECT_EQ(trailing->parsedTo(), 4);
    trailing->work(4, Budget());
    EXPECT_TRUE(trailing->done());
    EXPECT_EQ(trailing->parsedTo(), 4);
    EXPECT_EQ(f.log->join(u'|').toStdString(), "abc|<blank>");
}

TEST(StreamWork, SpansBeyondTheReadPartReportOnlyWhatWasRead) {
    StreamLanguageFixture f;
    QString text;
    for (int i = 0; i < 100; ++i) text += QStringLiteral("word\n");
    CodeWorkRef work = f.language->start(text);
    work->work(int(text.size()), Budget(0)); // spent at once: still reads one batch of 16 lines
    // Each line has 5 characters with its newline, so one batch ends at 80 of 500.
    EXPECT_EQ(work->parsedTo(), 16 * 5);
    EXPECT_FALSE(work->done());
    QStringList runs;
    work->spans(0, int(text.size()), [&](int a, int, const QString &) { runs.append(QString::number(a)); });
    // One run per word and one word per line: the 84 unread lines add nothing.
    EXPECT_EQ(runs.size(), 16);
}

TEST(StreamWork, BudgetBoundsLongInput) {
    StreamLanguageFixture f;
    QString text;
    for (int i = 0; i < 5000; ++i) text += QStringLiteral("alpha beta 12\n");
    CodeWorkRef work = f.language->start(text);
    int calls = 0;
    while (!work->done()) {
        const int before = work->parsedTo();
        work->work(int(text.size()), Budget(0));
        ++calls;
        // Every call reads at most 16 lines past the moment the budget ran out.
        EXPECT_LE(work->parsedTo() - before, 16 * 14);
        // Progress on every call, even with a spent budget, is what lets this loop end.
        EXPECT_GT(work->parsedTo(), before);
    }
    // 5000 newlines make 5001 lines, the last one empty. At 16 lines a call that needs at least
    // 5001 / 16 = 312 calls.
    EXPECT_GE(calls, 5001 / 16);
    EXPECT_EQ(work->parsedTo(), text.size());

    CodeWorkRef unlimited = f.language->start(text);
    unlimited->work(int(text.size()), Budget());
    EXPECT_TRUE(unlimited->done());
}

// States are kept at every 32nd line start: an edit re-reads from the last
// kept state at or before its line.
TEST(StreamWork, ResumeRereadsFromTheKeptStateBeforeTheChangedLine) {
    StreamLanguageFixture f;
    QStringList lines;
    for (int i = 0; i < 36; ++i) lines << QStringLiteral("w%1").arg(i);
    const QString text = lines.join(u'\n');
    CodeWorkRef first = f.language->start(text);
    first->work(1 << 30, Budget());

    // An unchanged text gives back the very same work, not a copy.
    EXPECT_EQ(f.language->resume(first, text), first);

    f.log->clear();
    QStringList changed = lines;
    // The new word is as long as the old one, so positions found in the old text also hold in the
    // new.
    changed[34] = QStringLiteral("x34");
    CodeWorkRef last = f.language->resume(first, changed.join(u'\n'));
    EXPECT_NE(last, first);
    const int line32 = int(text.indexOf(QStringLiteral("w32")));
    EXPECT_EQ(last->parsedTo(), line32);
    last->work(1 << 30, Budget());
    EXPECT_EQ(f.log->join(u'|').toStdString(), "w32|w33|x34|w35");
    EXPECT_EQ(streamSpans(*last, 0, 5), "0-1 codeKeyword, 1-2 codeLiteral, 3-4 codeKeyword, 4-5 codeLiteral");
    const int line34 = int(text.indexOf(QStringLiteral("w34")));
    EXPECT_EQ(streamSpans(*last, line34, line34 + 3),
              QStringLiteral("%1-%2 codeKeyword, %2-%3 codeLiteral").arg(line34).arg(line34 + 1).arg(line34 + 3).toStdString());
    // The old work is untouched.
    EXPECT_EQ(streamSpans(*first, line34, line34 + 3), QStringLiteral("%1-%2 codeKeyword, %2-%3 codeLiteral")
                                                           .arg(line34).arg(line34 + 1).arg(line34 + 3).toStdString());

    f.log->clear();
    changed = lines;
    changed[3] = QStringLiteral("x3");
    CodeWorkRef head = f.language->resume(first, changed.join(u'\n'));
    head->work(1 << 30, Budget());
    EXPECT_EQ(f.log->size(), 36);

    // A work of another language is not reused.
    StreamLanguageFixture other;
    // This language has the same name and an equal mode but is another object, and that is enough
    // to start from nothing.
    CodeWorkRef foreign = other.language->resume(first, text);
    EXPECT_NE(foreign, first);
    EXPECT_EQ(foreign->parsedTo(), 0);
}

TEST(StreamWork, ModesThatAreNotResumableStartOver) {
    StreamLanguageFixture f(false);
    const QString text = QStringLiteral("one\ntwo\nthree");
    CodeWorkRef first = f.language->start(text);
    first->work(1 << 30, Budget());
    // Drops what the first work logged, so the log below holds only the lines read after resuming.
    f.log->clear();
    CodeWorkRef next = f.language->resume(first, QStringLiteral("one\ntwo\nthre"));
    next->work(1 << 30, Budget());
    EXPECT_EQ(f.log->join(u'|').toStdString(), "one|two|thre");
}

TEST(StreamWork, StuckAndRunawayModesAreContained) {
    class Stuck final : public StreamMode<int> {
    public:
        int startState(int) override { return 0; }
        int copyState(const int &s) override { return s; }
        // Consumes nothing but claims a style. The work has to give up on the line by itself,
        // leaves it unstyled and goes on to the next.
        QString token(StringStream &, int &calls) override {
            ++calls;
            return QStringLiteral("keyword");
        }
    };
    auto stuck = std::make_shared<StreamLanguage>(QStringLiteral("Stuck"), [] { return std::make_shared<Stuck>(); });
    CodeWorkRef work = stuck->start(QStringLiteral("abc\nd"));
    work->work(100, Budget());
    EXPECT_TRUE(work->done());
    EXPECT_EQ(streamSpans(*work, 0, 5), "");

    class Runaway final : public StreamMode<int> {
    public:
        int startState(int) override { return 0; }
        int copyState(const int &s) override { return s; }
        QString token(StringStream &stream, int &) override {
            // Moves far past the end of the line. The work cuts the run there, so the runs are 0-3
            // and 4-5 and neither covers the newline at 3.
            stream.pos += 100;
            return QStringLiteral("string");
        }
    };
    auto runaway = std::make_shared<StreamLanguage>(QStringLiteral("Runaway"), [] { return std::make_shared<Runaway>(); });
    CodeWorkRef clamped = runaway->start(QStringLiteral("abc\nd"));
    clamped->work(100, Budget());
    EXPECT_EQ(streamSpans(*clamped, 0, 5), "0-3 codeString, 4-5 codeString");
}

TEST(StreamWork, LongLinesStopPastTenThousand) {
    StreamLanguageFixture f;
    QString line;
    while (line.size() < 12000) line += QStringLiteral("a1"); // one run per character
    CodeWorkRef work = f.language->start(line + QStringLiteral("\nnext"));
    work->work(1 << 30, Budget());
    int lastStart = 0;
    // Runs are reported in order, so the start of the last one remains in lastStart.
    work->spans(0, int(line.size()), [&](int a, int, const QString &) { lastStart = a; });
    // The first token starting past 10000 is the last one read.
    EXPECT_EQ(lastStart, 10001);
    // The rest of the long line is skipped, not the rest of the text: "next" starts after the
    // newline at 12000 and is styled as usual.
    EXPECT_EQ(streamSpans(*work, int(line.size()), int(line.size()) + 5),
              QStringLiteral("%1-%2 codeKeyword").arg(line.size() + 1).arg(line.size() + 5).toStdString());
}

TEST(StreamLanguage, StartStateFailureFallsBackToNoMode) {
    class Broken final : public StreamMode<int> {
    public:
        explicit Broken(int *starts) : _starts(starts) {}
        int startState(int) override {
            // Counted before the throw, so failed attempts are included.
            ++*_starts;
            throw UserError(QStringLiteral("The mode could not start."));
        }
        int copyState(const int &s) override { return s; }
        QString token(StringStream &stream, int &) override {
            // Would style a whole line as a keyword, so the empty spans below show that this mode
            // was not used for reading.
            stream.skipToEnd();
            return QStringLiteral("keyword");
        }

    private:
        int *_starts;
    };
    int starts = 0;
    int made = 0;
    // The table of failures is keyed by name and outlives a single language. An entry left from an
    // earlier run in the same process would hide whether this one records its failure.
    unloadedModes().remove(QStringLiteral("Broken"));
    // The factory refers to the local counters. They are declared first and so are destroyed after
    // the language.
    auto language = std::make_shared<StreamLanguage>(QStringLiteral("Broken"), [&] {
        ++made;
        return std::make_shared<Broken>(&starts);
    });
    CodeWorkRef work = language->start(QStringLiteral("abc\ndef"));
    work->work(100, Budget());
    EXPECT_TRUE(work->done());
    EXPECT_EQ(streamSpans(*work, 0, 7), "");
    EXPECT_EQ(unloadedModes().value(QStringLiteral("Broken")).toStdString(), "The mode could not start.");
    // Later works use the do-nothing mode without trying again.
    CodeWorkRef again = language->start(QStringLiteral("xyz"));
    again->work(100, Budget());
    EXPECT_EQ(streamSpans(*again, 0, 3), "");
    // Two works were started, yet the factory and startState each ran once: the language remembers
    // the failure.
    EXPECT_EQ(starts, 1);
    EXPECT_EQ(made, 1);
}

namespace budgets {

// Styles words "keyword"; its state is a list of the words seen. "slow"
// spins until its line's deadline passes; "grow" adds 5000 entries.
class BudgetTestMode final : public StreamMode<QStringList> {
public:
    QStringList startState(int) override { return {}; }
    QStringList copyState(const QStringList &s) override { return s; }
    QString token(StringStream &stream, QStringList &seen) override {
        if (stream.eatSpace()) return {};
        stream.eatWhileIf([](QChar c) { return !c.isSpace(); });
        const QString word = stream.current();
        // Without a deadline (0) the loop is skipped, so the word is then read like any other.
        if (word == u"slow")
            while (_deadline && steadyNowNs() <= _deadline) {
            }
        // Together with the entry added for every word this makes at least 5001, well past the
        // limit of 1000.
        if (word == u"grow")
            for (int i = 0; i < 5000; ++i) seen << word;
        seen << word;
        return QStringLiteral("keyword");
    }
    // Reports the size of the state as its number of words. The cast throws if the state holds
    // another type, so it must name the same type as the base class above.
    qint64 stateUnits(const std::any &state, qint64) override {
        return std::any_cast<const QStringList &>(state).size();
    }
    void setDeadline(qint64 ns) override { _deadline = ns; }

private:
    qint64 _deadline = 0;
};

std::shared_ptr<StreamLanguage> budgetLanguage(std::shared_ptr<BudgetTestMode> *made = nullptr) {
    auto mode = std::make_shared<BudgetTestMode>();
    if (made) *made = mode;
    // The factory answers the same object each time, so works of this language share its deadline;
    // made lets a caller reach that object.
    return std::make_shared<StreamLanguage>(QStringLiteral("Budget"), [mode] { return mode; });
}

// A line that runs past its share of time, or whose state grows past 1000
// values, is left unstyled; reading goes on at the next line, from the
// state before the slow line and from the start state after the big one.
// Time spent ahead of the time accrued (1.5 us a character) is paid back by
// skipping lines: the lines after the slow and the big one are long enough
// to be read.
TEST(StreamBudgets, LinesOverBudgetAreLeftUnstyled) {
    // The lines after the slow and the big one carry enough room to pay
    // back what those cost, even on a loaded machine.
    const QString text = QStringLiteral("a b\nx slow y\nc") + QString(4000, u' ') + QStringLiteral("\ngrow\n") +
                         QString(4000, u' ') + QStringLiteral("d");
    auto language = budgetLanguage();
    CodeWorkRef work = language->start(text);
    work->work(1 << 30, Budget());
    ASSERT_TRUE(work->done());
    // linesOverBudget belongs to StreamWork and not to the general interface, hence the cast. It
    // answers null if the language returns another kind of work.
    auto *stream = dynamic_cast<StreamWork *>(work.get());
    EXPECT_EQ(stream->linesOverBudget(), 2);
    const int c = int(text.indexOf(u'c')), d = int(text.size()) - 1;
    // The lines of "slow" and "grow" are missing as a whole: "x" was read before the deadline
    // passed, but its run is dropped with its line. Each long line has 4001 characters and so
    // accrues about 6 ms, which pays for the line before it.
    EXPECT_EQ(streamSpans(*work, 0, int(text.size())),
              QStringLiteral("0-1 codeKeyword, 2-3 codeKeyword, %1-%2 codeKeyword, %3-%4 codeKeyword")
                  .arg(c).arg(c + 1).arg(d).arg(d + 1).toStdString());
}

} // namespace budgets

} // namespace
} // namespace stelvane::notes::code::stream
