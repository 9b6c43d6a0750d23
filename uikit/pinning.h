#pragma once

class QWidget;

namespace varnolt {

/// Distances of a pinned view's edges from the edges it is pinned to. Each is added to its
/// edge's coordinate unchanged, so bottom and right are negative to inset.
struct EdgeInsets {
    int top = 0;
    int left = 0;
    int bottom = 0;
    int right = 0;
};

/// Pins `view`'s four edges to `to`'s rectangle, moved by `insets`; the pin follows every resize
/// and, when `view` is `to`'s child, the view's size hints reach `to`'s (a view with no parent
/// becomes `to`'s child). Pinning again replaces the earlier pin.
void pinEdges(QWidget *view, QWidget *to, EdgeInsets insets = {});
/// The same against `of`'s safe area: its contents rectangle (inside its contents margins).
void pinToSafeArea(QWidget *view, QWidget *of, EdgeInsets insets = {});

} // namespace varnolt
