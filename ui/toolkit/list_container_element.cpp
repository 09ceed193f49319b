#include "ui/toolkit/list_container_element.h"

#include "ui/toolkit/control_host.h"
#include "ui/toolkit/list.h"

namespace toolkit {

void list_container_element::clicked() {
    if (control_host* h = host()) {
        h->notify({"itemclick", this});
    }
    if (auto* owning_list = dynamic_cast<list*>(parent())) {
        owning_list->select_item(index_in_parent());
    }
}

} // namespace toolkit
