#pragma once

#include <QPointer>

namespace stelvane::view {

class ChatListView;

// What a run of a chat list's position aims at: the newest end, a place in
// the history (a message), or the oldest end.
enum class RunTo { newest, place, oldest };

// A run of a chat list's position to an offset, driven by a fraction from 0
// to 1 (already eased). Rows before the visible ones may change height while
// it runs, and the list then corrects its position to keep its rows still:
// each step notices that the position is not where the last step left it,
// and the rest of the run goes from there. A place moves with the
// correction (the message aimed at moved); the newest end stays at 0; the
// oldest end is read again at every step, so the run follows a history that
// grows meanwhile.
class ChatRun {
public:
    ChatRun(ChatListView &list, double to);

    // Moves the list to the offset for fraction x.
    void step(double x);
    RunTo kind() const { return _kind; }
    // Where the run ends as things stand.
    double goal() const;

private:
    QPointer<ChatListView> _list;
    RunTo _kind = RunTo::newest;
    double _start = 0;
    double _base = 0;
    double _goalAt = 0;
    double _last = 0;
    double _set = 0;
};

} // namespace stelvane::view
