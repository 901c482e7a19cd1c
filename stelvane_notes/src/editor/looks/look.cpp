#include "stelvane_notes/src/editor/looks/look.h"

#include <QRegularExpression>
#include <QTextLayout>

#include <cmath>

namespace stelvane::notes::looks {

QString LookEnv::key() const {
    return QStringLiteral("%1|%2|%3|%4|%5|%6|%7|%8|%9")
        .arg(family, monoFamily)
        .arg(baseSize)
        .arg(lineHeight)
        .arg(pixelRatio)
        .arg(dark ? 1 : 0)
        .arg(tabSize)
        .arg(paper.name() + text.name() + accent.name() + muted.name() + codeBackground.name() + quoteBar.name())
        .arg(QString::number(contentTop) + u'/' + QString::number(room));
}

Look::Look(LookEnv env) : _env(std::move(env)) {}

namespace {

double hangOf(const QString &style) {
    static const QRegularExpression hang(QStringLiteral("--hang:\\s*([0-9.]+)px"));
    const auto m = hang.match(style);
    return m.hasMatch() ? m.captured(1).toDouble() : 0;
}

} // namespace

LineLookRef Look::line(const QStringList &classes, const QMap<QString, QString> &attributes,
                       const LineContext &context) const {
    const QString style = attributes.value(QStringLiteral("style"));
    const QString key = classes.join(u' ') + u'|' + style + u'|' + (context.first ? u'f' : u'-') +
                        (context.last ? u'l' : u'-') + context.afterClass.value_or(QStringLiteral("~"));
    if (const auto it = _lines.constFind(key); it != _lines.cend())
        return *it;
    auto look = std::make_shared<LineLook>();
    WordsStyle words;
    words.family = _env.family;
    words.color = _env.text;
    double size = _env.baseSize;
    double lineHeight = _env.lineHeight;
    auto has = [&](const char *c) { return classes.contains(QString::fromLatin1(c)); };
    if (has("lineH1") || has("lineH2") || has("lineH3") || has("lineH4")) {
        size *= has("lineH1") ? 1.6 : has("lineH2") ? 1.35 : has("lineH3") ? 1.17 : 1.05;
        words.weight = 700;
        lineHeight = 1.3;
        look->padTop = layoutUnitFloor(_env.baseSize * 0.4);
    }
    if (has("lineCode")) {
        words.family = _env.monoFamily;
        size *= 0.9;
        look->background = _env.codeBackground;
        look->padLeft = look->padRight = 10;
        if (has("lineCodeTop")) {
            look->padTop = 6;
            look->radiusTopLeft = look->radiusTopRight = 6;
        }
        if (has("lineCodeFoot")) {
            look->padBottom = 6;
            look->radiusBottomLeft = look->radiusBottomRight = 6;
        }
    }
    if (has("lineQuote")) {
        look->borderLeft = snapToDevicePixel(3);
        look->borderLeftColor = _env.quoteBar;
        look->padLeft += 12;
        words.color = _env.muted;
    }
    if (has("lineHr"))
        words.color = _env.muted;
    if (has("lineItem")) {
        look->hang = hangOf(style);
        look->padLeft += look->hang;
    }
    look->run = RunLook::make(words, size, lineHeight);
    look->tabSize = _env.tabSize;
    _lines.insert(key, look);
    return look;
}

RunLookRef Look::run(const LineLookRef &line, const QStringList &chain) const {
    const QString key = QString::number(quintptr(line.get())) + u'|' + chain.join(u'/');
    if (const auto it = _runs.constFind(key); it != _runs.cend())
        return *it;
    const RunLook &base = *line->run;
    WordsStyle words = base.style;
    double size = base.size;
    bool strike = false;
    QList<QColor> backgrounds;
    QStringList classes;
    for (const QString &c : chain)
        classes += c.split(u' ', Qt::SkipEmptyParts);
    for (const QString &c : classes) {
        if (c == u"strong")
            words.weight = 700;
        else if (c == u"em")
            words.italic = true;
        else if (c == u"link" || c == u"url") {
            words.color = _env.accent;
            words.underline = c == u"url";
        } else if (c == u"code") {
            words.family = _env.monoFamily;
            size = base.size * 0.9;
            backgrounds.append(_env.codeBackground);
        } else if (c == u"mark" || c == u"codeInfo" || c == u"codeComment")
            words.color = _env.muted;
        else if (c == u"strike")
            strike = true;
        else if (c == u"taskMarker")
            words.color = _env.accent;
    }
    auto run = std::make_shared<RunLook>(*RunLook::make(words, size, _env.lineHeight));
    run->strike = strike;
    run->backgrounds = backgrounds;
    // Inside a line the line's box rules; a smaller run takes no more room.
    run->lineAscent = std::max(run->lineAscent, 0.0);
    if (size <= base.size) {
        run->lineAscent = base.lineAscent;
        run->lineDescent = base.lineDescent;
    }
    _runs.insert(key, run);
    return run;
}

double Look::measure(const std::vector<std::pair<QString, RunLookRef>> &runs) const {
    double width = 0;
    for (const auto &[text, run] : runs) {
        QTextLayout layout(text, run->font());
        layout.beginLayout();
        QTextLine line = layout.createLine();
        line.setLineWidth(1e7);
        layout.endLayout();
        width += line.naturalTextWidth();
    }
    return width;
}

QColor oklchGrey(double lightness) {
    const double linear = lightness * lightness * lightness;
    const double srgb = linear <= 0.0031308 ? 12.92 * linear : 1.055 * std::pow(linear, 1 / 2.4) - 0.055;
    const int v = std::clamp(int(std::lround(srgb * 255)), 0, 255);
    return QColor(v, v, v);
}

BrenikTheme BrenikTheme::of(const LookEnv &env) {
    BrenikTheme t;
    t.selectedInk = oklchGrey(env.dark ? 0.11 : 0.995);
    t.selectionColor = oklchGrey(env.dark ? 0.965 : 0.16);
    t.caretColor = env.accent;
    return t;
}

} // namespace stelvane::notes::looks
