/*
 * Builds the archive in one pass over the entries. Each entry's header, name and data go straight
 * to the output, while a matching directory record collects in a second buffer that is appended at
 * the end, followed by the end record. The map is sorted and the times are zero, so equal entries
 * give equal bytes.
 */
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include <zlib.h>

// Writes a zip archive with stored (uncompressed) entries, enough for tests
// to make skins with one file changed or broken.
inline std::vector<unsigned char> make_zip(const std::map<std::string, std::string>& entries) {
    std::vector<unsigned char> out;
    std::vector<unsigned char> directory;
    // Low byte first, as zip requires: 0x0403 is written as 03 04.
    auto put16 = [](std::vector<unsigned char>& v, std::uint32_t x) {
        v.push_back(static_cast<unsigned char>(x));
        v.push_back(static_cast<unsigned char>(x >> 8));
    };
    auto put32 = [&](std::vector<unsigned char>& v, std::uint32_t x) {
        put16(v, x & 0xFFFF);
        put16(v, x >> 16);
    };
    for (const auto& [name, data] : entries) {
        // Taken before the header is written, so that the directory record points at the header's
        // first byte; the first entry gets 0.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
        const auto size = static_cast<std::uint32_t>(data.size());
        const auto name_size = static_cast<std::uint32_t>(name.size());
        put32(out, 0x04034b50);
        put16(out, 20);
        put16(out, 0); // flags
        put16(out, 0); // stored
        put32(out, 0); // time and date
        put32(out, crc);
        // Packed and unpacked size are the same for stored data.
        put32(out, size);
        put32(out, size);
        put16(out, name_size);
        put16(out, 0);
        out.insert(out.end(), name.begin(), name.end());
        out.insert(out.end(), data.begin(), data.end());

        put32(directory, 0x02014b50);
        put16(directory, 20);
        put16(directory, 20);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, crc);
        put32(directory, size);
        put32(directory, size);
        put16(directory, name_size);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put16(directory, 0);
        put32(directory, 0);
        put32(directory, offset);
        directory.insert(directory.end(), name.begin(), name.end());
    }
    // Must be read before the directory is appended, or it would point past it.
    const auto directory_offset = static_cast<std::uint32_t>(out.size());
    out.insert(out.end(), directory.begin(), directory.end());
    put32(out, 0x06054b50);
    put16(out, 0);
    put16(out, 0);
    // The count field has 16 bits, so it holds at most 65535 entries.
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put16(out, static_cast<std::uint32_t>(entries.size()));
    put32(out, static_cast<std::uint32_t>(directory.size()));
    put32(out, directory_offset);
    put16(out, 0);
    return out;
}
