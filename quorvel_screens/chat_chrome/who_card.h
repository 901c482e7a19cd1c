#pragma once

#include <QStringList>
#include <QWidget>

#include <vector>

namespace quorvel::chat_chrome {

// Who reacted with one emoji.
struct WhoEntry {
    QString emoji;
    QStringList names;
};

// The small card of who reacted: one line per emoji that has names, the
// first 12 names and "+<others>". It takes no pointer, so it never keeps
// itself open.
class WhoCard : public QWidget {
public:
    explicit WhoCard(std::vector<WhoEntry> entries, QWidget *parent = nullptr);
    const std::vector<WhoEntry> &entries() const { return _entries; }
    // Whether any entry has a name: without one there is no card.
    static bool hasNames(const std::vector<WhoEntry> &entries);
    QSize sizeHint() const override;

protected:
    bool event(QEvent *e) override;
    void paintEvent(QPaintEvent *e) override;

private:
    struct Line {
        QString emoji, names;
    };
    std::vector<Line> lines() const;
    std::vector<WhoEntry> _entries;
};

} // namespace quorvel::chat_chrome
