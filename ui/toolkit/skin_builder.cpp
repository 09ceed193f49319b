/*
 * Builds a tree of controls from a skin's XML file in the archive. build_skin_file parses the
 * file, reads the Window attributes and then takes the root's children in order: Font and Default
 * elements go into the shared skin_resources, and the one other element becomes the top control,
 * built recursively. Defaults are looked up while a control is being built, so a Default has to
 * stand before the control it should affect. The first failure ends the build with a null result
 * and an error text, but fonts and defaults read until then stay in the resources.
 */
#include "ui/toolkit/skin_builder.h"

#include "ui/toolkit/attribute_text.h"
#include "ui/toolkit/bar_chart.h"
#include "ui/toolkit/button.h"
#include "ui/toolkit/horizontal_layout.h"
#include "ui/toolkit/label.h"
#include "ui/toolkit/list.h"
#include "ui/toolkit/list_container_element.h"
#include "ui/toolkit/progress_bar.h"
#include "ui/toolkit/skin_resources.h"
#include "ui/toolkit/vertical_layout.h"

#include <pugixml.hpp>

namespace toolkit {
namespace {

// Deeper nesting than this is no window anyone draws; it only protects the
// recursion from hostile files.
constexpr int max_depth = 64;

// Reads the elements of one file. Its methods return false or null on failure, after fail() has
// put the reason in `error`, which build_skin_file then hands to its caller.
class builder {
public:
    builder(skin_resources& r, std::string_view f) : resources(r), file(f) {}

    // Returns false so that a caller can report and leave in one statement. Each call overwrites
    // the previous message, so a method that gets a failure from another passes it up without
    // calling this again.
    bool fail(const std::string& what) {
        error = file + ": " + what;
        return false;
    }

    // Attributes that are absent leave their members of `out` as they were. Lengths go through
    // resources.scaled, so `out` holds scaled pixels and not the file's numbers.
    bool read_window(const pugi::xml_node& node, window_attributes& out) {
        for (const auto& a : node.attributes()) {
            std::string_view name = a.name();
            std::string_view value = a.value();
            bool ok = true;
            if (name == "size" || name == "mininfo" || name == "maxinfo" || name == "roundcorner") {
                auto e = parse_extent(value);
                ok = e.has_value();
                // The chain of conditions selects one of the four members itself, not a copy, and
                // the scaled extent is assigned to it. A new attribute of this kind needs its name
                // both here and in the test above, or it would end up in round_corner.
                if (ok) {
                    (name == "size"      ? out.size
                     : name == "mininfo" ? out.min_size
                     : name == "maxinfo" ? out.max_size
                                         : out.round_corner) = {resources.scaled(e->width),
                                                                resources.scaled(e->height)};
                }
            } else if (name == "caption") {
                auto r = parse_rect(value);
                // The test of `r` comes first, because the fields may only be read when the parse
                // succeeded. A negative number is a bad value like an unreadable one.
                ok = r && r->left >= 0 && r->top >= 0 && r->right >= 0 && r->bottom >= 0;
                if (ok) {
                    out.caption = {resources.scaled(r->left), resources.scaled(r->top),
                                   resources.scaled(r->right), resources.scaled(r->bottom)};
                }
            } else {
                return fail("unknown attribute '" + std::string(name) + "' of Window");
            }
            if (!ok) {
                return fail("bad value '" + std::string(value) + "' of Window attribute '" +
                            std::string(name) + "'");
            }
        }
        return true;
    }

    bool read_font(const pugi::xml_node& node) {
        font_spec spec;
        bool has_id = false;
        for (const auto& a : node.attributes()) {
            std::string_view name = a.name();
            std::string_view value = a.value();
            std::optional<int> number;
            std::optional<bool> flag;
            // Parsing is part of each condition, so a known name with an unreadable value falls
            // through to the list of names below and is reported as a bad value: size="abc" fails
            // its own branch and ends there, as does id="-1". Only names missing from that list
            // are called unknown, so a new attribute must be added in both places.
            if (name == "id" && (number = parse_int(value)) && *number >= 0) {
                spec.id = *number;
                has_id = true;
            } else if (name == "name") {
                spec.face = std::string(value);
            } else if (name == "size" && (number = parse_int(value))) {
                spec.size = *number;
            } else if (name == "bold" && (flag = parse_bool(value))) {
                spec.bold = *flag;
            } else if (name == "default" && (flag = parse_bool(value))) {
                spec.is_default = *flag;
            } else if (name == "shared" && (flag = parse_bool(value))) {
                // Fonts are shared by every window of the process anyway.
            } else if (name == "id" || name == "size" || name == "bold" || name == "default" ||
                       name == "shared") {
                return fail("bad value '" + std::string(value) + "' of Font attribute '" +
                            std::string(name) + "'");
            } else {
                return fail("unknown attribute '" + std::string(name) + "' of Font");
            }
        }
        if (!has_id) {
            return fail("Font without an id");
        }
        // The range is checked before scaling, so the limit applies to the size written in the
        // file, whatever the desktop's scale. A Font without a size attribute is checked with the
        // value font_spec starts with.
        if (spec.size <= 0 || spec.size > font_set::max_skin_size) {
            return fail("font size " + std::to_string(spec.size) + " out of range");
        }
        spec.size = resources.scaled(spec.size);
        std::string why;
        if (!resources.fonts().add(spec, why)) {
            return fail(why);
        }
        return true;
    }

    // Collects the name and value first and interprets them after the loop, since the attributes
    // may come in either order. `shared` is only checked for being a boolean; its value changes
    // nothing.
    bool read_default(const pugi::xml_node& node) {
        std::string kind;
        std::string value;
        for (const auto& a : node.attributes()) {
            std::string_view name = a.name();
            if (name == "name") {
                kind = a.value();
            } else if (name == "value") {
                value = a.value();
            } else if (name == "shared") {
                if (!parse_bool(a.value())) {
                    return fail("bad value '" + std::string(a.value()) +
                                "' of Default attribute 'shared'");
                }
            } else {
                return fail("unknown attribute '" + std::string(name) + "' of Default");
            }
        }
        auto pairs = parse_pairs(value, '"');
        if (!pairs) {
            return fail("malformed value of Default '" + kind + "'");
        }
        // VScrollBar is no element that make_control knows, so it is handled before that check.
        // Its values are image descriptions, parsed and stored in the resources at once instead of
        // being kept as text for later controls.
        if (kind == "VScrollBar") {
            for (const auto& [name, spec_text] : *pairs) {
                std::string why;
                auto spec = parse_image_description(spec_text, why);
                if (!spec) {
                    return fail("Default VScrollBar attribute '" + name + "': " + why);
                }
                // An empty description names no image to check, but it is still set below.
                if (!spec->empty() && !resources.images().check(*spec, why)) {
                    return fail(why);
                }
                if (!resources.scroll_bar().set(name, *spec)) {
                    return fail("unknown attribute '" + name + "' of Default VScrollBar");
                }
            }
            return true;
        }
        // The control is made only to learn whether the name is known and is dropped at once. The
        // attributes are not tried here: a wrong one is reported when the first control of this
        // kind is built.
        if (!make_control(kind)) {
            return fail("Default for unknown element '" + kind + "'");
        }
        // Replaces an earlier Default of the same element as a whole. After two for Button, later
        // buttons get only the pairs of the second.
        resources.defaults()[kind] = std::move(*pairs);
        return true;
    }

    // Sets one attribute, from a Default or from the element itself, and turns the control's
    // answer into an error message. Only `text` is translated, so both sources of it are.
    bool apply(control& c, std::string_view name, std::string_view value) {
        std::string why;
        // Declared outside the `if` because `value` becomes a view into it and must stay valid
        // through set_attribute.
        const std::string text = name == "text" ? resources.translated(value) : std::string();
        if (name == "text") {
            value = text;
        }
        switch (c.set_attribute(name, value, resources, why)) {
        case attribute_result::applied:
            return true;
        case attribute_result::unknown:
            return fail("unknown attribute '" + std::string(name) + "' of " +
                        std::string(c.kind()));
        case attribute_result::bad_value:
            return fail("attribute '" + std::string(name) + "' of " + std::string(c.kind()) + ": " +
                        why);
        }
        // Reached only if set_attribute returns none of the three results above.
        return false;
    }

    // Builds the control for `node` with all its descendants. On failure it returns null with the
    // reason in `error`, and the unique_ptrs free whatever part of the tree was already built. The
    // top control has depth 1, so 64 levels are accepted and the 65th is refused.
    std::unique_ptr<control> build(const pugi::xml_node& node, int depth) {
        if (depth > max_depth) {
            fail("controls nested too deeply");
            return nullptr;
        }
        auto c = make_control(node.name());
        if (!c) {
            fail("unknown element '" + std::string(node.name()) + "'");
            return nullptr;
        }
        // Defaults go first and the element's own attributes after them, so that for an attribute
        // given in both, the element's value is the last one set. Swapping the loops would let the
        // defaults win.
        if (auto d = resources.defaults().find(node.name()); d != resources.defaults().end()) {
            for (const auto& [name, value] : d->second) {
                if (!apply(*c, name, value)) {
                    return nullptr;
                }
            }
        }
        for (const auto& a : node.attributes()) {
            if (!apply(*c, a.name(), a.value())) {
                return nullptr;
            }
        }
        for (const auto& child : node.children()) {
            // Comments and text between the tags are skipped before the check below, so they are
            // allowed even in a control that cannot hold children.
            if (child.type() != pugi::node_element) {
                continue;
            }
            if (!c->can_hold_children()) {
                fail("element '" + std::string(node.name()) + "' cannot hold '" +
                     std::string(child.name()) + "'");
                return nullptr;
            }
            auto built = build(child, depth + 1);
            if (!built) {
                return nullptr;
            }
            // The child is added once its attributes are set and its own children are in it; the
            // parent has its attributes by then, but is not yet in a parent itself.
            c->add(std::move(built));
        }
        return c;
    }

    // Held by reference, so it must outlive the builder. What Font and Default elements put in it
    // remains for other files built with the same resources.
    skin_resources& resources;
    std::string file;
    std::string error;
};

} // namespace

// Matches the names exactly, including case, and returns null for others. read_default uses it as
// well to recognise names, so a control added here can also be given a Default. Font and Default
// are not among them, so inside a control they are refused as unknown elements.
std::unique_ptr<control> make_control(std::string_view element) {
    if (element == "Control") {
        return std::make_unique<control>();
    }
    if (element == "VerticalLayout") {
        return std::make_unique<vertical_layout>();
    }
    if (element == "HorizontalLayout") {
        return std::make_unique<horizontal_layout>();
    }
    if (element == "Label") {
        return std::make_unique<label>();
    }
    if (element == "Button") {
        return std::make_unique<button>();
    }
    if (element == "List") {
        return std::make_unique<list>();
    }
    if (element == "ListContainerElement") {
        return std::make_unique<list_container_element>();
    }
    if (element == "ProgressBar") {
        return std::make_unique<progress_bar>();
    }
    if (element == "BarChart") {
        return std::make_unique<bar_chart>();
    }
    return nullptr;
}

std::unique_ptr<control> build_skin_file(skin_resources& resources, std::string_view file,
                                         window_attributes* window, std::string& error) {
    builder b(resources, file);
    std::string why;
    auto text = resources.archive().read(file, why);
    if (!text) {
        // The archive's message already names the entry, so the file name is not put in front as
        // in the errors below.
        error = why;
        return nullptr;
    }
    // The nodes and the views of their names point into this document, so it has to live until the
    // tree is built.
    pugi::xml_document doc;
    pugi::xml_parse_result parsed =
        doc.load_buffer(text->data(), text->size(), pugi::parse_default, pugi::encoding_utf8);
    if (!parsed) {
        error = std::string(file) + ": broken XML at byte " + std::to_string(parsed.offset) + ": " +
                parsed.description();
        return nullptr;
    }
    pugi::xml_node root = doc.document_element();
    if (std::string_view(root.name()) != "Window") {
        error = std::string(file) + ": the root element is '" + root.name() + "', not 'Window'";
        return nullptr;
    }
    // Read into a local, so that the caller's structure is untouched if something further down
    // fails.
    window_attributes attributes;
    if (!b.read_window(root, attributes)) {
        error = b.error;
        return nullptr;
    }
    std::unique_ptr<control> top;
    for (const auto& node : root.children()) {
        if (node.type() != pugi::node_element) {
            continue;
        }
        std::string_view name = node.name();
        bool ok = true;
        if (name == "Font") {
            ok = b.read_font(node);
        } else if (name == "Default") {
            // Font and Default are still accepted after the top control, but any second control is
            // an error. Such a late Default no longer reaches the finished tree, only controls
            // built later from these resources.
            ok = b.read_default(node);
        } else if (top) {
            ok = b.fail("more than one control at the top, second is '" + std::string(name) + "'");
        } else {
            top = b.build(node, 1);
            ok = top != nullptr;
        }
        if (!ok) {
            error = b.error;
            return nullptr;
        }
    }
    if (!top) {
        error = std::string(file) + ": no control in the Window element";
        return nullptr;
    }
    // Reached only when the whole file was read without error. `window` may be null when the
    // caller wants just the controls; the attributes are checked even then.
    if (window != nullptr) {
        *window = attributes;
    }
    return top;
}

} // namespace toolkit
