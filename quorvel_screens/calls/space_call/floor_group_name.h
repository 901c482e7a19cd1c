#pragma once

// The page that asks for a group's name on the open floor: one field and a
// "Done" row. It answers with the trimmed name, or not at all when the name
// is blank or the page is left by going back.

#include <QString>
#include <QWidget>

#include <functional>

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::open_floor {

class NameGroupPage : public QWidget {
    Q_OBJECT
public:
    NameGroupPage(QString title, QString name, std::function<void(QString)> onName, QWidget *parent = nullptr);
    brisomar::BrisomarInput *field() const { return _field; }
    // Enter in the field and the "Done" row.
    void done();

protected:
    bool event(QEvent *e) override;

private:
    std::function<void(QString)> _onName;
    brisomar::BrisomarInput *_field;
    bool _focused = false;
    bool _closed = false;
};

// Pushes the page over context's page.
void askGroupName(QWidget *context, QString title, QString name, std::function<void(QString)> onName);

} // namespace quorvel::open_floor
