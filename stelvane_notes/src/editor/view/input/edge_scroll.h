#pragma once

namespace stelvane::notes::view {

// Edge scrolling while a selection is dragged: a target 1 wide and 96 high
// centred on the pointer scrolls the view once it reaches past the viewport's
// top or bottom, by how far it reaches past, one step every 1000 / 30 ms.
constexpr double kEdgeReach = 48, kEdgeVelocity = 30;
constexpr int kEdgeStepMs = int(1000 / kEdgeVelocity + 0.5);
// The scroll of one step for a pointer at y in a viewport of that height
// (negative: upwards); 0 away from the edges.
double edgeScrollStep(double y, double height);

} // namespace stelvane::notes::view
