/*
 * Turns a submission into the JSON sent for review, with SubmissionRequest::toJson calling
 * ShotUpload::toJson once per picture, in list order.
 */
#include "quorvel_messaging/market/submit_request.h"

#include "quorvel_messaging/market/market_records.h"

using stelvane::Json;

namespace quorvel::market {

Json ShotUpload::toJson() const
{
    // A set keep wins over png, so bytes in png are then left out.
    if (keep)
        return Json{{"keep", stelvane::toStd(*keep)}};
    return Json{{"mime", "image/png"}, {"data", png.toBase64().toStdString()}};
}

Json SubmissionRequest::toJson() const
{
    Json shotList = Json::array();
    for (const ShotUpload &s : shots)
        shotList.push_back(s.toJson());
    QString words = MarketRead::marketWords(notes);
    if (words.size() > 1000) {
        int keepUnits = 1000;
        // If the 1000th unit opens a surrogate pair, the cut moves back to 999 units so the pair
        // isn't split.
        if (QChar::isHighSurrogate(words.at(keepUnits - 1).unicode()))
            --keepUnits;
        words = words.left(keepUnits);
    }
    return Json{{"package", package.toBase64().toStdString()},
                {"shots", shotList},
                {"notes", stelvane::toStd(words)},
                {"list", listNow ? "now" : "later"},
                {"agree", true}};
}

} // namespace quorvel::market
