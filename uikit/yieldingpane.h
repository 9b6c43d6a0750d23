#pragma once

class QSplitter;

namespace varnolt {

/// Lays out pane `index` of the horizontal `split` at `wanted`, the width the user gave it, as
/// long as the panes after it keep `roomAfter` pixels between them; where they would have less,
/// this pane yields first, down to its least width, and takes its width back as the splitter
/// widens. What it yields or takes back goes to the pane after it. A hidden pane is left alone.
void layOutYieldingPane(QSplitter *split, int index, int wanted, int roomAfter);

} // namespace varnolt
