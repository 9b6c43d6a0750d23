#include "uikit/yieldingpane.h"

#include <QSplitter>

#include <algorithm>
#include <numeric>

namespace varnolt {

void layOutYieldingPane(QSplitter *split, int index, int wanted, int roomAfter)
{
    QWidget *pane = split ? split->widget(index) : nullptr;
    if (!pane || pane->isHidden() || index + 1 >= split->count())
        return;
    QList<int> widths = split->sizes();
    // The room of this pane and those after it; the ones before keep theirs.
    const int panes = std::accumulate(widths.begin() + index, widths.end(), 0);
    const int least = pane->minimumWidth();
    const int width = std::clamp(std::min(wanted, panes - roomAfter), least, std::max(least, pane->maximumWidth()));
    if (width == widths[index])
        return;
    widths[index + 1] += widths[index] - width;
    widths[index] = width;
    split->setSizes(widths);
}

} // namespace varnolt
