#pragma once

// One newcomer's hands on a started console: what they type and click at
// each step of the try-out walk, waiting on their own screen for what the
// other newcomer does.

#include <QByteArray>
#include <QFile>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>
#include <string>
#include <vector>

class QLineEdit;
class QWidget;

namespace stelvane::admin {

struct ClientCore;
class AdminRoot;

namespace tryout_walk {

class Walker {
public:
    // Who walks which step, on what: handed from the walk to each console
    // process through its environment.
    struct Part {
        QString who;   // "ana" or "ben"
        QString step;  // one of the walk's steps
        QString hub;   // the network's address
        QString codes; // the file the network's printed lines go to
        QString home;  // the console's own folder

        static Part fromEnvironment();
        void intoEnvironment(QProcessEnvironment &env) const;
    };

    Walker(Part part, QWidget &window, ClientCore &core, const bool &restartAsked);
    // Walks this console's part of the step; fails the test where it stops.
    void run();

private:
    void signIn();
    void friends();
    void talk();
    void freshHome();
    void circle();
    QString doneMark(const QString &what) const;
    void sayDone(const QString &what) const;
    bool waitDone(const QString &what) const;
    QWidget *openClient();
    void picture(QWidget &window, const QString &what) const;
    QWidget *bubbleWith(QWidget &window, const QString &words) const;
    QWidget *bubbleHolding(QWidget &window, const QString &words) const;
    bool fromMenuOf(QWidget &window, const QString &words, const QString &label);
    QStringList menuOf(QWidget &window, const QString &words);

    AdminRoot *root() const;
    // The client's own window, once opened.
    QWidget *client() const;
    QString number() const;
    QString otherName() const;
    // The latest code printed for the number, once more than `seen` were.
    QString codeFor(const QString &number, int seen) const;
    int codesFor(const QString &number) const;

    Part _part;
    QWidget &_window;
    ClientCore &_core;
    const bool &_restartAsked;
};

// Typed and clicked as a user does.
void clickOn(QWidget *w);
void typeInto(QLineEdit *field, const QString &text);

// The try-out network on its folder, as the README's command starts it.
class TryoutNetworkRun {
public:
    TryoutNetworkRun(QString state, QString codes);
    ~TryoutNetworkRun();

    bool start();
    // As Ctrl-C stops it.
    void stop();
    QString hub() const { return _hub; }
    std::string said() const { return _said.toStdString(); }

private:
    QString _state;
    QString _codes;
    QFile _out;
    std::unique_ptr<QProcess> _process;
    QString _hub;
    QByteArray _said;
};

// The consoles named, each in a process of its own on its home, running
// the test of that filter for one step.
std::vector<std::unique_ptr<QProcess>> startConsolesOf(const QStringList &who, const QString &filter,
                                                       const QString &step, const QString &hub, const QString &codes,
                                                       const QTemporaryDir &dir);
// Both ana's and ben's.
std::vector<std::unique_ptr<QProcess>> startConsoles(const QString &filter, const QString &step, const QString &hub,
                                                     const QString &codes, const QTemporaryDir &dir);
// The walk's own steps in order, both consoles each (a failure stops them).
void walkSteps(const QStringList &steps, const QString &hub, const QString &codes, const QTemporaryDir &dir);
// One console's part of a step, in its own process: the console started on
// the part's home (pointed at the network first when the home is new, as the
// try-out does, when pointFirst), the hands run over its window, then its
// writes and its network let finish. restartAsked is set when it asks to
// restart.
void runConsolePart(const Walker::Part &part, bool pointFirst,
                    const std::function<void(QWidget &window, ClientCore &core, bool &restartAsked)> &hands);
bool allEnded(const std::vector<std::unique_ptr<QProcess>> &consoles);
// Each passed its one test; the lines it printed starting "<step>: " are
// printed again, for the record.
void expectPassed(std::vector<std::unique_ptr<QProcess>> &consoles, const QString &step);

} // namespace tryout_walk
} // namespace stelvane::admin
