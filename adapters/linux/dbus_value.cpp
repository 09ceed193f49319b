/*
 * Converts between sd-bus messages and dbus_value, a tree that keeps each value's D-Bus signature
 * beside its content. Reading peeks at the next type, then fills text for string types, bits for
 * numbers and items for containers, recursing through read_items; appending follows the stored
 * signature back through append_items, so a value that was read can be written again unchanged.
 * The builders make such values by hand, and the dict functions search and edit arrays of dict
 * entries. Reader and writer report failure as a negative errno-style code.
 */
#include "adapters/linux/dbus_value.h"

#include <algorithm>
#include <bit>
#include <cerrno>

namespace {

// Stores a number in the 64 shared bits. Signed types are sign-extended, so an int16 of -2 becomes
// 0xFFFFFFFFFFFFFFFE, and append_number gets -2 back by narrowing; a double keeps its bit pattern,
// since a cast would drop the fraction.
template <typename T> int read_number(sd_bus_message* message, char type, dbus_value& value) {
    T number{};
    const int r = sd_bus_message_read_basic(message, type, &number);
    if (r < 0) {
        return r;
    }
    if constexpr (std::is_same_v<T, double>) {
        value.bits = std::bit_cast<std::uint64_t>(number);
    } else {
        value.bits = static_cast<std::uint64_t>(number);
    }
    return 0;
}

// Reads a container's members until its end. An error returns with the message still positioned
// inside the container, so the caller has to give up on that message rather than read on.
int read_items(sd_bus_message* message, char container, const char* contents, dbus_value& value) {
    int r = sd_bus_message_enter_container(message, container, contents);
    if (r < 0) {
        return r;
    }
    while ((r = sd_bus_message_at_end(message, 0)) == 0) {
        dbus_value item;
        r = read_dbus_value(message, item);
        if (r < 0) {
            return r;
        }
        value.items.push_back(std::move(item));
    }
    if (r < 0) {
        return r;
    }
    return sd_bus_message_exit_container(message);
}

template <typename T> int append_number(sd_bus_message* message, const dbus_value& value) {
    T number;
    if constexpr (std::is_same_v<T, double>) {
        number = std::bit_cast<double>(value.bits);
    } else {
        number = static_cast<T>(value.bits);
    }
    return sd_bus_message_append_basic(message, value.type(), &number);
}

// Writes the members between an open and a close. The contents signature comes from the value and
// not from its items, so an empty array still declares its element type; on an error the container
// stays open and the message is unfit to send.
int append_items(sd_bus_message* message, char container, const std::string& contents,
                 const dbus_value& value) {
    int r = sd_bus_message_open_container(message, container, contents.c_str());
    if (r < 0) {
        return r;
    }
    for (const auto& item : value.items) {
        r = append_dbus_value(message, item);
        if (r < 0) {
            return r;
        }
    }
    return sd_bus_message_close_container(message);
}

// The signature inside a struct's or a dict entry's brackets.
std::string inner(const std::string& signature) {
    // "{sv}" gives "sv". The size test keeps size() - 2 from wrapping around on a shorter string.
    return signature.size() < 2 ? std::string() : signature.substr(1, signature.size() - 2);
}

} // namespace

int read_dbus_value(sd_bus_message* message, dbus_value& value) {
    char type = 0;
    const char* contents = nullptr;
    int r = sd_bus_message_peek_type(message, &type, &contents);
    // Zero means nothing is left to read here, which is an error because the caller expects a
    // value.
    if (r <= 0) {
        return r < 0 ? r : -EBADMSG;
    }
    value = {};
    switch (type) {
    case SD_BUS_TYPE_ARRAY:
        value.signature = std::string("a") + contents;
        return read_items(message, type, contents, value);
    case SD_BUS_TYPE_STRUCT:
        // sd-bus reports the contents without brackets, so they are put back: contents "su" become
        // the signature "(su)".
        value.signature = std::string("(") + contents + ")";
        return read_items(message, type, contents, value);
    case SD_BUS_TYPE_DICT_ENTRY:
        value.signature = std::string("{") + contents + "}";
        return read_items(message, type, contents, value);
    case SD_BUS_TYPE_VARIANT:
        // The signature stays "v" whatever the variant holds; the type of the content is found in
        // its single item.
        value.signature = "v";
        r = read_items(message, type, contents, value);
        return r < 0 ? r : (value.items.size() == 1 ? 0 : -EBADMSG);
    default:
        break;
    }
    value.signature = std::string(1, type);
    switch (type) {
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE: {
        const char* text = nullptr;
        r = sd_bus_message_read_basic(message, type, &text);
        if (r < 0) {
            return r;
        }
        // The text read belongs to the message, so it is copied to let the value outlive it.
        value.text = text != nullptr ? text : "";
        return 0;
    }
    case SD_BUS_TYPE_BYTE:
        return read_number<std::uint8_t>(message, type, value);
    case SD_BUS_TYPE_BOOLEAN:
        // sd-bus stores a boolean through an int pointer, so a one-byte bool would be overrun.
        return read_number<int>(message, type, value);
    case SD_BUS_TYPE_INT16:
        return read_number<std::int16_t>(message, type, value);
    case SD_BUS_TYPE_UINT16:
        return read_number<std::uint16_t>(message, type, value);
    case SD_BUS_TYPE_INT32:
        return read_number<std::int32_t>(message, type, value);
    case SD_BUS_TYPE_UINT32:
        return read_number<std::uint32_t>(message, type, value);
    case SD_BUS_TYPE_INT64:
        return read_number<std::int64_t>(message, type, value);
    case SD_BUS_TYPE_UINT64:
        return read_number<std::uint64_t>(message, type, value);
    case SD_BUS_TYPE_DOUBLE:
        return read_number<double>(message, type, value);
    default:
        // Types without a case, such as Unix file descriptors, cannot be held and fail the whole
        // read.
        return -EBADMSG;
    }
}

// Collects the top-level values of a message. The end test asks about the whole message, so this
// must start outside any container. After a failure, values keeps what was read before it.
int read_dbus_values(sd_bus_message* message, std::vector<dbus_value>& values) {
    int r = 0;
    while ((r = sd_bus_message_at_end(message, 1)) == 0) {
        dbus_value value;
        r = read_dbus_value(message, value);
        if (r < 0) {
            return r;
        }
        values.push_back(std::move(value));
    }
    return r < 0 ? r : 0;
}

int append_dbus_value(sd_bus_message* message, const dbus_value& value) {
    // Structs and dict entries are recognised by the opening bracket of the stored signature,
    // whereas sd-bus has type codes of its own for them, which are passed on to append_items.
    switch (value.type()) {
    case SD_BUS_TYPE_ARRAY:
        // Dropping the leading "a" leaves the element type: "a{sv}" opens the array with "{sv}".
        return append_items(message, SD_BUS_TYPE_ARRAY, value.signature.substr(1), value);
    case '(':
        return append_items(message, SD_BUS_TYPE_STRUCT, inner(value.signature), value);
    case '{':
        return append_items(message, SD_BUS_TYPE_DICT_ENTRY, inner(value.signature), value);
    case SD_BUS_TYPE_VARIANT:
        if (value.items.size() != 1) {
            return -EINVAL;
        }
        return append_items(message, SD_BUS_TYPE_VARIANT, value.items[0].signature, value);
    case SD_BUS_TYPE_STRING:
    case SD_BUS_TYPE_OBJECT_PATH:
    case SD_BUS_TYPE_SIGNATURE:
        return sd_bus_message_append_basic(message, value.type(), value.text.c_str());
    case SD_BUS_TYPE_BYTE:
        return append_number<std::uint8_t>(message, value);
    case SD_BUS_TYPE_BOOLEAN: {
        // Appending a boolean also takes an int, so this case cannot use append_number with a
        // bool.
        const int flag = value.bits != 0 ? 1 : 0;
        return sd_bus_message_append_basic(message, value.type(), &flag);
    }
    case SD_BUS_TYPE_INT16:
        return append_number<std::int16_t>(message, value);
    case SD_BUS_TYPE_UINT16:
        return append_number<std::uint16_t>(message, value);
    case SD_BUS_TYPE_INT32:
        return append_number<std::int32_t>(message, value);
    case SD_BUS_TYPE_UINT32:
        return append_number<std::uint32_t>(message, value);
    case SD_BUS_TYPE_INT64:
        return append_number<std::int64_t>(message, value);
    case SD_BUS_TYPE_UINT64:
        return append_number<std::uint64_t>(message, value);
    case SD_BUS_TYPE_DOUBLE:
        return append_number<double>(message, value);
    default:
        return -EINVAL;
    }
}

dbus_value dbus_string(std::string text) {
    return {"s", 0, std::move(text), {}};
}
dbus_value dbus_object_path(std::string path) {
    return {"o", 0, std::move(path), {}};
}
dbus_value dbus_bool(bool flag) {
    return {"b", flag ? 1u : 0u, {}, {}};
}
dbus_value dbus_byte(std::uint8_t number) {
    return {"y", number, {}, {}};
}
dbus_value dbus_int32(std::int32_t number) {
    // Sign-extended, as the reader keeps it.
    return {"i", static_cast<std::uint64_t>(static_cast<std::int64_t>(number)), {}, {}};
}
dbus_value dbus_uint32(std::uint32_t number) {
    return {"u", number, {}, {}};
}
dbus_value dbus_uint64(std::uint64_t number) {
    return {"t", number, {}, {}};
}

dbus_value dbus_variant(dbus_value content) {
    dbus_value value{"v", 0, {}, {}};
    value.items.push_back(std::move(content));
    return value;
}

// The element signature is given separately because an empty list has no element to take it from.
// Each element must have exactly that signature for the array to be appended.
dbus_value dbus_array(std::string element_signature, std::vector<dbus_value> elements) {
    return {"a" + element_signature, 0, {}, std::move(elements)};
}

namespace {

// The key is compared as text, which the reader fills only for strings, object paths and
// signatures, so dicts with numeric keys cannot be searched this way.
bool entry_has_key(const dbus_value& entry, std::string_view key) {
    return entry.items.size() == 2 && entry.items[0].text == key;
}

} // namespace

// Returns the value of the first matching entry, still inside its variant if it has one, or null.
// The pointer leads into the dict's items, so adding or erasing entries can invalidate it.
const dbus_value* dict_find(const dbus_value& dict, std::string_view key) {
    for (const auto& entry : dict.items) {
        if (entry_has_key(entry, key)) {
            return &entry.items[1];
        }
    }
    return nullptr;
}

dbus_value* dict_find(dbus_value& dict, std::string_view key) {
    // Casting const away is sound because the dict came in as non-const.
    return const_cast<dbus_value*>(dict_find(static_cast<const dbus_value&>(dict), key));
}

void dict_erase(dbus_value& dict, std::string_view key) {
    std::erase_if(dict.items, [key](const dbus_value& entry) { return entry_has_key(entry, key); });
}

// Replaces the value in place or appends a new entry. The value is stored as given, so for an
// "a{sv}" dict the caller must wrap it with dbus_variant first. New keys are strings, and the dict
// needs its array signature even when empty, because the entry's signature is cut from it.
void dict_set(dbus_value& dict, std::string_view key, dbus_value value) {
    if (auto* existing = dict_find(dict, key)) {
        *existing = std::move(value);
        return;
    }
    // "a{sv}" -> "{sv}"
    dbus_value entry{dict.signature.substr(1), 0, {}, {}};
    entry.items.push_back(dbus_string(std::string(key)));
    entry.items.push_back(std::move(value));
    dict.items.push_back(std::move(entry));
}

// Removes one variant layer only; a variant within a variant comes back as a variant. The result
// refers to the argument or its item, so it must not outlive the argument.
const dbus_value& unwrap_variant(const dbus_value& value) {
    if (value.type() == SD_BUS_TYPE_VARIANT && value.items.size() == 1) {
        return value.items[0];
    }
    return value;
}
