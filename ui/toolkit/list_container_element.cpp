#include "ui/toolkit/list_container_element.h"

#include "ui/toolkit/control_host.h"
#include "ui/toolkit/list.h"

namespace toolkit {

void list_container_element::clicked() {
    // The handler may empty the list and so destroy this element: take what
    // the selection needs first, and select only if the row is still there.
    auto* owning_list = dynamic_cast<list*>(parent());
    const int index = index_in_parent();
    const control* self = this;
    if (control_host* h = host()) {
        h->notify({"itemclick", this});
    }
    if (owning_list != nullptr && owning_list->item_at(static_cast<std::size_t>(index)) == self) {
        owning_list->select_item(index);
    }
}

} // namespace toolkit
