#include "store/session.h"

namespace store {

Assessment assessmentForYear(const QString& year)
{
    // A text comparison, as the year selector holds text.
    return year < QLatin1String("2017") ? Assessment::Older : Assessment::Newer;
}

bool Session::setYear(const QString& y)
{
    year = y;
    if (y.isEmpty())
        return false;
    const Assessment a = assessmentForYear(y);
    const bool changed = a != assessment;
    assessment = a;
    return changed;
}

}  // namespace store
