#pragma once

#include "stelvane_notes/src/editor/tables/table_layout.h"

#include <QAbstractButton>
#include <QWidget>

namespace stelvane::notes::tables {

// One unwrapped line of set words in a box: the words are set at the first
// layout and kept while the text and the face stay the same.
class TableWordsBox {
public:
    TableWordsBox(QString text, WordsFace face);

    // Unchanged text and an equal face keep the words already set; else
    // they are dropped (and their layouts with them) until the next layout.
    void setContent(QString text, WordsFace face);
    QSizeF exactSize() const;
    const QString &text() const { return _text; }
    const WordsFace &face() const { return _face; }
    const SetWords *words() const { return _words.get(); }
    // shift: where the painted layer lies minus the paint offset, for snapping.
    void paint(QPainter &painter, QPointF origin, QPointF shift) const;

private:
    const SetWords &ensureWords() const;

    QString _text;
    WordsFace _face;
    mutable std::unique_ptr<SetWords> _words; // made on first layout
};

// A widget showing one table-words box, as on the grow buttons of drawn tables.
class TableWords : public QWidget {
public:
    TableWords(QString text, WordsFace face, QWidget *parent = nullptr);
    ~TableWords() override;

    // Unchanged text and an equal face keep the words already set.
    void setContent(QString text, WordsFace face);
    QSize sizeHint() const override;
    QSizeF exactSize() const { return _box.exactSize(); }
    const SetWords *words() const { return _box.words(); }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    TableWordsBox _box;
};

} // namespace stelvane::notes::tables

namespace stelvane::notes::tables {

// The grid of one drawn table: lays out and paints through a TableLayout,
// opens links on a tap and reads out its rows.
class BrenikTable : public QWidget {
public:
    using Opener = std::function<void(const CellLink &)>;
    using Filter = std::function<bool(const CellLink &)>;
    struct Content {
        QList<QStringList> rows; // header first
        QList<std::optional<TableAlign>> aligns;
        QList<QList<QList<CellLink>>> links; // per row, per cell
    };
    BrenikTable(std::shared_ptr<const Content> content, TableLook look, QWidget *parent = nullptr);
    ~BrenikTable() override;

    // Unchanged content, a same look and an equal width keep the layout.
    void setInputs(std::shared_ptr<const Content> content, TableLook look, double width);
    void setLinkHandling(Opener opener, Filter filter);
    const TableLayout &layout() const;
    const std::shared_ptr<const Content> &content() const { return _content; }
    const TableLook &look() const { return _look; }
    // The rows' cells joined by ", ", the rows by lines.
    QString description() const;
    std::optional<CellLink> openableLinkAt(QPointF point) const;

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent *) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    std::shared_ptr<const Content> _content;
    TableLook _look;
    double _width = 0;
    mutable std::unique_ptr<TableLayout> _layout; // made on first need
    Opener _opener;
    Filter _filter;
    std::optional<CellLink> _pressed;
};

// The pill-shaped "+ Row" and "+ Column" buttons under an editable table.
class TableGrowButton : public QAbstractButton {
public:
    struct Look {
        WordsFace face, pressedFace;
        double insetAcross = 0, insetDown = 0, rule = 1;
        QColor border = {}, pressedFill = {};
    };
    TableGrowButton(const QString &label, Look look, QWidget *parent = nullptr);
    QSize sizeHint() const override;
    // The label: in the face, or the pressed face while pressed.
    const TableWordsBox &label() const { return _label; }

protected:
    void paintEvent(QPaintEvent *) override;

private:
    Look _look;
    TableWordsBox _label;
};

} // namespace stelvane::notes::tables
