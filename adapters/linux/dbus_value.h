#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <systemd/sd-bus.h>
#include <vector>

// Any D-Bus value, kept whole so that a settings map read from the bus can be
// changed in a few places and written back with everything else untouched.
struct dbus_value {
    std::string signature;         // the complete type of this value
    std::uint64_t bits = 0;        // integers, booleans and doubles (as raw bits)
    std::string text;              // strings, object paths and signatures
    std::vector<dbus_value> items; // elements, struct fields, (key, value), variant content

    char type() const { return signature.empty() ? '\0' : signature[0]; }
};

// Reads the value at the message's read position. Returns 0 or a negative errno
// (-EBADMSG for a value this reader does not take, such as a file descriptor).
int read_dbus_value(sd_bus_message* message, dbus_value& value);
// Reads every value left in the message.
int read_dbus_values(sd_bus_message* message, std::vector<dbus_value>& values);
int append_dbus_value(sd_bus_message* message, const dbus_value& value);

dbus_value dbus_string(std::string text);
dbus_value dbus_object_path(std::string path);
dbus_value dbus_bool(bool flag);
dbus_value dbus_byte(std::uint8_t number);
dbus_value dbus_int32(std::int32_t number);
dbus_value dbus_uint32(std::uint32_t number);
dbus_value dbus_uint64(std::uint64_t number);
dbus_value dbus_variant(dbus_value content);
// An array of the given element signature.
dbus_value dbus_array(std::string element_signature, std::vector<dbus_value> elements = {});

// Dictionaries are arrays of dict entries. Lookups give the entry's value, or
// nullptr; a{sv} values stay wrapped in their variant.
const dbus_value* dict_find(const dbus_value& dict, std::string_view key);
dbus_value* dict_find(dbus_value& dict, std::string_view key);
void dict_erase(dbus_value& dict, std::string_view key);
// Replaces or adds the entry; `value` must have the dictionary's value type.
void dict_set(dbus_value& dict, std::string_view key, dbus_value value);

// The content of a variant (or the value itself when it is none).
const dbus_value& unwrap_variant(const dbus_value& value);
