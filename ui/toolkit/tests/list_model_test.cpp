// A list bound to a model: its rows follow the model, and its selection
// wears the selection colour.
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/list_model.h"
#include "ui/toolkit/tests/skin_fixture.h"

#include <gtest/gtest.h>

namespace {

// Binds the resolver list of a freshly loaded main frame to a model of plain structs and reads the
// outcome back from the row controls. Data goes in through set_rows, and the list rebuilds its
// rows from the item template once set_model has accepted that template and its labels. The tests
// cover following the model, refusing a bad binding, and the background colour that marks the
// selected row.
struct resolver {
    std::string address;
    std::string uptime;
    std::string time;
};

// One getter per column; their order must match resolver_labels, since column i fills label i.
toolkit::vector_list_model<resolver> resolver_model() {
    return toolkit::vector_list_model<resolver>({[](const resolver& r) { return r.address; },
                                                 [](const resolver& r) { return r.uptime; },
                                                 [](const resolver& r) { return r.time; }});
}

const std::vector<std::string> resolver_labels{"dns_vip_label", "dns_uptime_label",
                                               "dns_ping_t_ms_label"};
// Background of a row nobody has selected; the tests expect it from both item templates.
constexpr toolkit::argb template_colour = 0xFFD7AD69;
constexpr toolkit::argb selection = 0xFF1A86D2;

class bound_list : public ::testing::Test {
protected:
    void SetUp() override {
        view = load_main_frame();
        // A fatal failure in SetUp makes gtest skip the test body, so the tests can use view and
        // list unchecked.
        ASSERT_TRUE(view);
        list = view->find_as<toolkit::list>("dns_info_list");
        ASSERT_NE(list, nullptr);
    }

    // Reads a row through its named labels, in column order. The row must exist, so callers assert
    // the count first; a missing label yields a marker text that fails the comparison instead of a
    // null dereference.
    std::vector<std::string> row_texts(std::size_t row) const {
        std::vector<std::string> texts;
        for (const std::string& name : resolver_labels) {
            const auto* l = list->item_at(row)->find_as<toolkit::label>(name);
            texts.push_back(l ? l->text() : "<missing>");
        }
        return texts;
    }

    std::unique_ptr<toolkit::skin_view> view;
    // Points into the control tree of view, so it is valid only while view lives.
    toolkit::list* list = nullptr;
    toolkit::vector_list_model<resolver> model = resolver_model();
};

TEST_F(bound_list, shows_the_model_rows_in_order_and_follows_each_change) {
    // Filled before binding, so set_model itself has to create the first row.
    model.set_rows({{"127.0.0.12", "99%", "10ms"}});
    std::string error;
    ASSERT_TRUE(list->set_model(model, "dns_info_item.xml", resolver_labels, error)) << error;
    ASSERT_EQ(list->count(), 1u) << "rows already in the model show at once";

    // The count goes from 1 to 3, not 4: set_rows replaces the old rows. Rows 0 and 2 share an
    // address and both stay, as rows go by position, not by key.
    model.set_rows({{"127.0.0.12", "99%", "10ms"},
                    {"127.0.0.11", "98%", "60ms"},
                    {"127.0.0.12", "97%", "11ms"}});
    ASSERT_EQ(list->count(), 3u);
    EXPECT_EQ(row_texts(1), (std::vector<std::string>{"127.0.0.11", "98%", "60ms"}));
    EXPECT_EQ(row_texts(2), (std::vector<std::string>{"127.0.0.12", "97%", "11ms"}));
    EXPECT_EQ(list->item_at(2)->bk_color(), template_colour) << "rows come from the template";
    ASSERT_NE(model.row_at(1), nullptr);
    EXPECT_EQ(model.row_at(1)->address, "127.0.0.11");
    EXPECT_EQ(model.row_at(3), nullptr);

    // Without a selection made first, the -1 below would hold trivially.
    list->select_item(1);
    model.set_rows({{"127.0.0.13", "50%", "5ms"}});
    ASSERT_EQ(list->count(), 1u);
    EXPECT_EQ(row_texts(0), (std::vector<std::string>{"127.0.0.13", "50%", "5ms"}));
    EXPECT_EQ(list->current_selection(), -1) << "new rows, no selection";

    model.clear();
    EXPECT_EQ(list->count(), 0u);
}

TEST_F(bound_list, refuses_a_template_it_cannot_fill_and_stays_unbound) {
    const struct {
        const char* what;
        const char* file;
        std::vector<std::string> labels;
        const char* error;
    } cases[] = {
        {"no such file", "no_such_item.xml", resolver_labels, "no_such_item.xml"},
        {"a label the template lacks",
         "dns_info_item.xml",
         {"dns_vip_label", "dns_uptime_label", "dns_time_label"},
         "dns_info_item.xml: no Label named 'dns_time_label'"},
        {"a label of the other template",
         "dns_info_item.xml",
         {"dns_vip_label", "dns_uptime_label", "adapter_dns_1_label"},
         "dns_info_item.xml: no Label named 'adapter_dns_1_label'"},
        {"fewer labels than columns",
         "dns_info_item.xml",
         {"dns_vip_label", "dns_uptime_label"},
         "dns_info_item.xml: 2 labels for 3 columns"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        // The cases share one list and model. From the second case on the model already holds a
        // row, so a list filled before its labels were checked would show up in the count.
        EXPECT_FALSE(list->set_model(model, c.file, c.labels, error));
        EXPECT_NE(error.find(c.error), std::string::npos) << error;
        model.set_rows({{"127.0.0.12", "99%", "10ms"}});
        EXPECT_EQ(list->count(), 0u) << "the list does not follow a model it refused";
    }
}

TEST_F(bound_list, the_selected_row_wears_the_selection_colour_until_the_selection_moves) {
    std::string error;
    ASSERT_TRUE(list->set_model(model, "dns_info_item.xml", resolver_labels, error)) << error;
    model.set_rows({{"a", "", ""}, {"b", "", ""}, {"c", "", ""}});
    list->set_selection_color(selection);
    // Two selections in a row: the second must give row 0 its template colour back as well as
    // colour row 2.
    list->select_item(0);
    list->select_item(2);
    EXPECT_EQ(list->item_at(0)->bk_color(), template_colour);
    EXPECT_EQ(list->item_at(1)->bk_color(), template_colour);
    EXPECT_EQ(list->item_at(2)->bk_color(), selection);
    // Here the old and the new selection are the same row, so restoring the old one last would
    // strip its highlight.
    list->select_item(2);
    EXPECT_EQ(list->item_at(2)->bk_color(), selection) << "selecting it again keeps it";

    // A click on a row, as the mouse makes it, selects and highlights it.
    view->find("professional_view")->set_visible(true);
    // The rows need a real position to be clicked, which they get only once the view is visible,
    // sized and laid out.
    view->set_size({1200, 860});
    view->layout();
    const toolkit::rect first = list->item_at(0)->position();
    ASSERT_FALSE(first.empty());
    // Press and release at the same point inside the row, as a click needs both.
    view->mouse_down({first.left + 20, first.top + 5});
    view->mouse_up({first.left + 20, first.top + 5});
    EXPECT_EQ(list->current_selection(), 0);
    EXPECT_EQ(list->item_at(0)->bk_color(), selection);
    // Also shows that selecting row 2 twice did not store the selection colour as its own colour.
    EXPECT_EQ(list->item_at(2)->bk_color(), template_colour);

    // A list without a selection colour leaves its rows as they are.
    auto* adapters = view->find_as<toolkit::list>("adapter_info_list");
    ASSERT_NE(adapters, nullptr);
    adapters->add(view->build_template("adapter_info_item.xml", error));
    adapters->select_item(0);
    EXPECT_EQ(adapters->item_at(0)->bk_color(), template_colour);
}

} // namespace
