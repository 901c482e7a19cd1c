#pragma once

#include "stelvane_notes/src/editor/tables/table_layout.h"

#include <QWidget>

namespace stelvane::notes::tables {

// One unwrapped line of set words, as on the grow buttons of drawn tables.
class TableWords : public QWidget {
public:
    TableWords(QString text, WordsFace face, QWidget *parent = nullptr);
    ~TableWords() override;

    // Unchanged text and an equal face keep the words already set.
    void setContent(QString text, WordsFace face);
    QSize sizeHint() const override;
    QSizeF exactSize() const;
    const SetWords *words() const { return _words.get(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    const SetWords &ensureWords() const;

    QString _text;
    WordsFace _face;
    mutable std::unique_ptr<SetWords> _words; // made on first layout
};

} // namespace stelvane::notes::tables
