/*
 * Collects the visible controls that can take the keyboard focus, depth first, and steps round
 * that list to find the next or previous one.
 */
#include "ui/toolkit/focus_chain.h"

#include "ui/toolkit/control.h"

#include <algorithm>

namespace toolkit {
namespace {

bool eligible(const control* c) {
    return c->enabled() && !c->position().empty();
}

void collect(control& c, const control* current, std::vector<control*>& chain) {
    if (!c.visible()) {
        return;
    }
    if (c.focusable()) {
        // The current control stays even when disabled, as a starting point; `next_in_focus_chain`
        // tests again before returning it.
        if (eligible(&c) || &c == current) {
            chain.push_back(&c);
        }
        return;
    }
    for (std::size_t i = 0; i < c.count(); ++i) {
        collect(*c.item_at(i), current, chain);
    }
}

} // namespace

std::vector<control*> focus_chain(control& root, const control* current) {
    std::vector<control*> chain;
    collect(root, current, chain);
    return chain;
}

control* next_in_focus_chain(control& root, const control* current, bool backwards) {
    const std::vector<control*> chain = focus_chain(root, current);
    const auto n = static_cast<long>(chain.size());
    const long at = std::find(chain.begin(), chain.end(), current) - chain.begin();
    const long step = backwards ? -1 : 1;
    // Not found: start just outside the chain so that the first step lands on
    // its first (or last) entry.
    long i = at < n ? at : (backwards ? n : -1);
    for (long tried = 0; tried < n; ++tried) {
        // Adding n keeps the index from going negative: with n = 3, i = 0 and step -1, the
        // remainder -1 becomes 2, the last entry.
        i = ((i + step) % n + n) % n;
        if (control* c = chain[static_cast<std::size_t>(i)]; eligible(c)) {
            return c;
        }
    }
    return nullptr;
}

} // namespace toolkit
