#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <span>

// Human-readable dumps of a DNS answer for `-show result` and `-show hex`.
//
// The printers are display aids: they never fail, never change the answer and
// never read outside `message`. Where a count, a length or a compression
// pointer leads outside the message, the piece being printed ends with the
// marker "<malformed>" and printing carries on with what can still be located.
// Everything is written to `out` only, so the console copy and the result-file
// copy of one answer are identical.

// The decoded form, section by section.
void print_response(std::span<const std::uint8_t> message, std::FILE* out);

// A hex dump with offsets and a character column, 16 bytes per row.
void print_response_hex(std::span<const std::uint8_t> message, std::FILE* out);

// The pieces both forms are built from.

// Prints the (possibly compressed) name at `offset` and returns the bytes it
// occupies there, or 0 after printing "<malformed>" when it cannot be read.
// Compression pointers must point strictly before the piece they are read
// from, which ends every pointer chain.
std::size_t print_domain_name(std::span<const std::uint8_t> message, std::size_t offset,
                              std::FILE* out);

// The "(A Record)"-style suffix of a Type line, ending the line.
void print_type_text(std::uint16_t type, std::FILE* out);
// The "(Class IN))"-style suffix of a Classes line, ending the line.
void print_class_text(std::uint16_t record_class, std::FILE* out);
// The "(OPCode: .../RCode: ...))" suffix of the Flags line, ending the line.
void print_flags_text(std::uint16_t flags, std::FILE* out);
// "(1 day 1 hour)" for a number of seconds; nothing below one minute.
void print_duration(std::uint32_t seconds, std::FILE* out);

// The Data part of a record whose data starts at `offset`. For an OPT record
// (type 41) `offset` is the byte right before its TYPE field instead (its root
// name byte, or the last byte of a pointer to one), because its fixed fields
// are read relative to it.
void print_record_data(std::span<const std::uint8_t> message, std::size_t offset,
                       std::uint16_t data_length, std::uint16_t type, std::uint16_t record_class,
                       std::FILE* out);
