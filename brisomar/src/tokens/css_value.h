#pragma once

#include "brisomar/src/tokens/oklch.h"
#include "stelvane_base/user_error.h"

#include <QString>

#include <optional>

namespace brisomar {

// The one error of the token engine; its sentence is the message.
class CssFormatException : public stelvane::UserError {
public:
    explicit CssFormatException(const QString &message) : stelvane::UserError(message) {}
    const QString &message() const noexcept { return sentence(); }
    // "CssFormatException: <message>".
    QString toString() const { return QStringLiteral("CssFormatException: ") + message(); }
};

// The environment of length evaluation, in logical pixels.
struct CssContext {
    double rem = 16;
    double em = 16;
    double viewportWidth = 390;
    double viewportHeight = 844;
    double pixelRatio = 1;     // snaps hairlines
    double linePixelRatio = 1; // snaps line boxes and baselines

    CssContext withEm(double newEm) const {
        CssContext c = *this;
        c.em = newEm;
        c.rem = 16;
        return c;
    }
    // rem takes no part; a NaN never equals anything.
    bool operator==(const CssContext &o) const {
        return em == o.em && viewportWidth == o.viewportWidth && viewportHeight == o.viewportHeight
               && pixelRatio == o.pixelRatio && linePixelRatio == o.linePixelRatio;
    }
};

size_t qHash(const CssContext &c, size_t seed = 0);

double evalNumber(const QString &text, const CssContext &context = {});
Oklch evalColor(const QString &text, const CssContext &context = {},
                const std::optional<Oklch> &current = std::nullopt);

// A text of the form name(args) whose first parenthesis closes at the end.
struct CssCall {
    QString name; // lower-cased
    QString args; // as written
};
std::optional<CssCall> cssCall(const QString &text);

} // namespace brisomar
