#pragma once

// The marketplace's many-line box: its limit counts UTF-16 units as the
// service does (an emoji takes two or more), a cut never splits a pair, and
// an input method's composition passes until it is committed.

#include "quorvel_messaging/market/market_words.h"

#include <QPlainTextEdit>

#include <functional>

namespace quorvel::kit {
class SpacedPlainLayout;
}

namespace quorvel::plugins_screens {

struct MarketTextAreaFields {
    QString label;
    QString hint;
    int most = 1000;
    int leastLines = 2;
    int mostLines = 6;
    double leastRem = 6; // the least height, in rem
    bool readOnly = false;
    std::function<void(const QString &)> onChanged;
};

// Gives a frameless many-line box the kit's field edge round its ground, and
// the focus ring there while it has the keys.
void edgeTextArea(QPlainTextEdit *area);

class MarketTextArea : public QPlainTextEdit {
    Q_OBJECT
public:
    explicit MarketTextArea(MarketTextAreaFields fields, const QString &text = {}, QWidget *parent = nullptr);

    int most() const { return _f.most; }

protected:
    bool event(QEvent *e) override;
    void resizeEvent(QResizeEvent *e) override;

private:
    void restyle();
    void fit();
    void edited();
    market::MarketEdit now() const;

    MarketTextAreaFields _f;
    market::MarketEdit _before;
    bool _mending = false;
    int _line = 0;
    int _pad = 0;
    kit::SpacedPlainLayout *_spaced = nullptr;
    int _least = 0;
};

} // namespace quorvel::plugins_screens
