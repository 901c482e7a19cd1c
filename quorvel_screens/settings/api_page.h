#pragma once

// The page of one method of the local HTTP API: its parameters as one line
// of JSON, a run button and the answer.

#include "quorvel_screens/kit/restyle.h"
#include "quorvel_screens/settings/links.h"
#include "stelvane_base/json.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;

namespace brisomar {
class BrisomarInput;
}

namespace quorvel::settings_screens {

struct ApiMethod {
    QString name;
    QString about;
    stelvane::Json params;
};
// The methods the API offers; none in this build.
const QList<ApiMethod> &apiMethods();

// Calls a method; fails with ApiError when the API refuses it.
using ApiCall = std::function<QCoro::Task<stelvane::Json>(QString method, stelvane::Json params)>;

class ApiMethodPage : public kit::Restyled<QWidget> {
    Q_OBJECT
public:
    ApiMethodPage(ApiMethod method, ApiCall call, QWidget *parent = nullptr);
    brisomar::BrisomarInput *paramsField() const { return _params; }
    const std::optional<QString> &output() const { return _output; }
    bool ok() const { return _ok; }
    bool running() const { return _running; }
    int runs() const { return _runs; }
    void run();

protected:
    void applyTokens(const brisomar::Tokens &t) override;

private:
    static QCoro::Task<void> runNow(QPointer<ApiMethodPage> self, QString method, stelvane::Json params);
    void showAnswer(QString text, bool ok);
    ApiMethod _method;
    ApiCall _call;
    brisomar::BrisomarInput *_params;
    QLabel *_answer;
    std::optional<QString> _output;
    bool _ok = true;
    bool _running = false;
    int _runs = 0;
};

} // namespace quorvel::settings_screens
