#pragma once

#include <vector>

namespace toolkit {

class control;

// The controls that Tab visits under `root`, in layout order (depth first,
// as the skin lists them): focusable, shown and enabled. A hidden container
// hides its whole subtree; nothing inside a focusable control takes part.
// `current`, when it is in the tree but not eligible itself (a button that was
// disabled while it had the focus), is kept at its place, so that Tab can go
// on from there.
std::vector<control*> focus_chain(control& root, const control* current = nullptr);

// The control after `current` in the chain (before it when `backwards`),
// wrapping round; the first (or last) one when `current` is not in the chain.
// Null when the chain holds nothing that may take the focus.
control* next_in_focus_chain(control& root, const control* current, bool backwards);

} // namespace toolkit
