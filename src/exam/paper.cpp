#include "paper.h"

#include "core/textgrid.h"

namespace exam {

QString setName(int s)
{
    return QStringLiteral("第%1套").arg(s, 2, 10, QLatin1Char('0'));
}

int arrangementSetCount(int selectedCount)
{
    return std::max(1, selectedCount / 100);
}

int sequentialSetCount(int selectedCount)
{
    return std::max(1, (selectedCount + 99) / 100);
}

void makepaper(int, bool, int, const core::TextGrid&, core::TextGrid&)
{
}

void makeDifficultPaper(const core::TextGrid&, core::TextGrid&)
{
}

} // namespace exam
