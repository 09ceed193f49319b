/*
 * Feeds damaged skins to skin_view::load and checks that each is refused with a message that names
 * the cause. The built-in skin is unpacked into a map of entries, one entry is replaced or
 * removed, and make_zip packs the map again in memory. Damage to the archive itself is done on the
 * packed bytes instead. The last test loads the unchanged skin, so that a refusal elsewhere can be
 * put down to the change made there.
 */
#include "ui/toolkit/tests/skin_fixture.h"
#include "ui/toolkit/tests/zip_writer.h"

#include <algorithm>
#include <gtest/gtest.h>

namespace {

// Leaves the Window element open; the test adds a row's body and the closing tag.
const char* const minimal_head = R"(<?xml version="1.0" encoding="UTF-8"?>
<Window size="100,100">)";

std::string load_error(const std::vector<unsigned char>& zip) {
    std::string error;
    auto view = toolkit::skin_view::load(zip, "main_frame.xml", error);
    // Not fatal, so the message is still returned and the caller can compare it even when the load
    // wrongly succeeds.
    EXPECT_EQ(view, nullptr);
    return error;
}

} // namespace

TEST(skin_errors, a_broken_layout_file_is_refused_with_the_file_and_the_name) {
    struct case_row {
        const char* body;
        const char* error;
    };
    // Each error is the start of the expected message, not all of it: the broken XML row stops
    // before the byte position, which would change with the text around it.
    const std::vector<case_row> cases = {
        {"<Label colour=\"#FF000000\"/>", "main_frame.xml: unknown attribute 'colour' of Label"},
        {"<Lable/>", "main_frame.xml: unknown element 'Lable'"},
        {"<Control text=\"x\"/>", "main_frame.xml: unknown attribute 'text' of Control"},
        {"<Label textcolor=\"#GG000000\"/>",
         "main_frame.xml: attribute 'textcolor' of Label: bad colour '#GG000000'"},
        {"<Button width=\"-3\"/>", "main_frame.xml: attribute 'width' of Button: bad size '-3'"},
        {"<Control bkimage=\"pic/none.png\"/>",
         "main_frame.xml: attribute 'bkimage' of Control: the skin archive has no entry "
         "'pic/none.png'"},
        {"<Button normalimage=\"file='pic/min_btn.png' colour='1'\"/>",
         "main_frame.xml: attribute 'normalimage' of Button: unknown image property 'colour'"},
        {"<Control><Control/></Control>",
         "main_frame.xml: element 'Control' cannot hold 'Control'"},
        {"<Control/><Control/>", "main_frame.xml: more than one control at the top"},
        {"<Font id=\"0\" name=\"x\" weight=\"3\"/><Control/>",
         "main_frame.xml: unknown attribute 'weight' of Font"},
        {"<Default name=\"VScrollBar\" "
         "value=\"thumbimage=&quot;pic/min_btn.png&quot;\"/><Control/>",
         "main_frame.xml: unknown attribute 'thumbimage' of Default VScrollBar"},
        {"<List><Label></List>", "main_frame.xml: broken XML at byte"},
        {"", "main_frame.xml: no control in the Window element"},
    };
    auto entries = skin_entries();
    // skin_entries gives an empty map when the archive cannot be opened, and the cases would then
    // run without the rest of the skin.
    ASSERT_FALSE(entries.empty());
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // Each pass overwrites the same entry, so no fault carries over from the row before.
        entries["main_frame.xml"] = std::string(minimal_head) + c.body + "</Window>";
        // rfind with position 0 tries only the start of the message: it gives 0 on a match and
        // npos otherwise.
        EXPECT_EQ(load_error(make_zip(entries)).rfind(c.error, 0), 0u)
            << load_error(make_zip(entries));
    }
    // The fault is in the Window tag itself, so minimal_head cannot be used here.
    entries["main_frame.xml"] = R"(<Window sizes="1,1"><Control/></Window>)";
    EXPECT_EQ(load_error(make_zip(entries)), "main_frame.xml: unknown attribute 'sizes' of Window");
}

TEST(skin_errors, a_broken_zip_is_refused) {
    auto good = make_zip(skin_entries());
    struct case_row {
        const char* name;
        std::vector<unsigned char> bytes;
        const char* error;
    };
    // make_zip writes the end record last, so the first half of the bytes has none.
    std::vector<unsigned char> truncated(good.begin(), good.begin() + good.size() / 2);
    // Entries are stored, so the main frame's text can be found and damaged.
    std::vector<unsigned char> bad_crc = good;
    // Offset 6 in this text is the first digit of the width, so 600 becomes 700. The XML stays
    // well formed and the length stays the same; only the stored checksum no longer fits.
    const std::string marker = "size=\"600,500\"";
    auto at = std::search(bad_crc.begin(), bad_crc.end(), marker.begin(), marker.end());
    // Without a match the write below would go through the end iterator.
    ASSERT_NE(at, bad_crc.end());
    *(at + 6) = '7';
    std::map<std::string, std::string> no_main = skin_entries();
    no_main.erase("main_frame.xml");
    // Zero bytes count as an archive without entries, so the message differs from the one for
    // bytes that are not a zip.
    const std::vector<case_row> cases = {
        {"not a zip", {'h', 'e', 'l', 'l', 'o'}, "cannot open the skin archive"},
        {"empty", {}, "the skin archive has no entry 'main_frame.xml'"},
        {"truncated", truncated, "cannot open the skin archive"},
        {"damaged entry", bad_crc, "entry 'main_frame.xml' of the skin archive is damaged"},
        {"no main frame", make_zip(no_main), "the skin archive has no entry 'main_frame.xml'"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(load_error(c.bytes).rfind(c.error, 0), 0u) << load_error(c.bytes);
    }
}

TEST(skin_errors, the_built_in_skin_loads_every_file) {
    std::string error;
    auto view = toolkit::skin_view::load(skin_zip(), "main_frame.xml", error);
    ASSERT_NE(view, nullptr) << error;
    for (const char* file : {"adapter_info_item.xml", "dns_info_item.xml"}) {
        SCOPED_TRACE(file);
        EXPECT_NE(view->build_template(file, error), nullptr) << error;
    }
    // Controls are looked up by string, so a name changed in the layout file still compiles and
    // shows up here as a null.
    for (const char* name :
         {"min_btn", "exit_btn", "version_label", "auto_done_btn", "professional_view", "log_list",
          "dns_info_list", "freshen_dns_btn", "adapter_info_list", "switch_adapter_dns_btn",
          "freshen_adapter_btn"}) {
        EXPECT_NE(view->find(name), nullptr) << name;
    }
}
