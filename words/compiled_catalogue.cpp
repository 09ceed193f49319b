#include "words/compiled_catalogue.h"

#include <cstdint>

namespace words {
namespace {

constexpr std::uint32_t magic = 0x950412de;
constexpr std::uint32_t magic_swapped = 0xde120495;
constexpr std::size_t header_bytes = 28;

// Reads the file's 32-bit words in the byte order its magic number showed.
class word_reader {
public:
    word_reader(std::string_view bytes_, bool swapped_) : bytes(bytes_), swapped(swapped_) {}

    // The word at `at`, or nothing when it does not lie wholly inside.
    std::optional<std::uint32_t> word(std::size_t at) const {
        if (at > bytes.size() || bytes.size() - at < 4) {
            return std::nullopt;
        }
        std::uint32_t value = 0;
        for (int i = 0; i < 4; ++i) {
            const auto byte = static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
            const int shift = swapped ? 8 * (3 - i) : 8 * i;
            value |= static_cast<std::uint32_t>(byte) << shift;
        }
        return value;
    }

    // The string of table entry `index` of the table at `table`: its length
    // and offset, and a NUL right after it, all inside the bytes.
    std::optional<std::string_view> string(std::size_t table, std::uint32_t index) const {
        const std::size_t entry = table + std::size_t{8} * index;
        const auto length = word(entry);
        const auto offset = word(entry + 4);
        if (!length || !offset || *offset > bytes.size() ||
            bytes.size() - *offset <= std::size_t{*length} || bytes[*offset + *length] != '\0') {
            return std::nullopt;
        }
        return bytes.substr(*offset, *length);
    }

private:
    std::string_view bytes;
    bool swapped;
};

bool declares_utf8(std::string_view header) {
    for (std::size_t at = 0; at < header.size();) {
        const std::size_t end = std::min(header.find('\n', at), header.size());
        const std::string_view line = header.substr(at, end - at);
        if (line.starts_with("Content-Type:")) {
            return line.find("charset=UTF-8") != std::string_view::npos;
        }
        at = end + 1;
    }
    return false;
}

} // namespace

std::optional<translations> read_compiled_catalogue(std::string_view bytes, std::string& problem) {
    if (bytes.size() > max_catalogue_bytes) {
        problem = "larger than " + std::to_string(max_catalogue_bytes) + " bytes";
        return std::nullopt;
    }
    if (bytes.size() < header_bytes) {
        problem = "shorter than a catalogue's header";
        return std::nullopt;
    }
    const auto first = word_reader(bytes, false).word(0);
    if (first != magic && first != magic_swapped) {
        problem = "not a compiled catalogue (wrong magic number)";
        return std::nullopt;
    }
    const word_reader reader(bytes, first == magic_swapped);
    // Revisions 0 and 1 share the tables read here; 1 only adds system
    // dependent strings, which msgfmt writes for formats we do not use.
    if (const auto revision = reader.word(4); *revision >> 16 > 1) {
        problem = "unknown revision " + std::to_string(*revision >> 16);
        return std::nullopt;
    }
    const std::uint32_t count = *reader.word(8);
    const std::size_t originals = *reader.word(12);
    const std::size_t translated = *reader.word(16);
    // Each entry takes 8 bytes in each table: a count past that cannot be
    // true, and checking it first bounds the loop below.
    if (count > bytes.size() / 16) {
        problem = "claims " + std::to_string(count) + " strings in " +
                  std::to_string(bytes.size()) + " bytes";
        return std::nullopt;
    }
    translations found;
    bool has_header = false;
    for (std::uint32_t index = 0; index < count; ++index) {
        const auto original = reader.string(originals, index);
        const auto translation = reader.string(translated, index);
        if (!original || !translation) {
            problem = "string " + std::to_string(index) + " lies outside the file or has no NUL";
            return std::nullopt;
        }
        if (original->empty()) {
            if (!declares_utf8(*translation)) {
                problem = "the header does not declare charset=UTF-8";
                return std::nullopt;
            }
            has_header = true;
            continue;
        }
        // Plural forms follow the first one after a NUL.
        const std::string_view first_form = translation->substr(0, translation->find('\0'));
        if (!first_form.empty()) {
            found.emplace(std::string(*original), std::string(first_form));
        }
    }
    if (!has_header) {
        problem = "no header entry (charset unknown)";
        return std::nullopt;
    }
    return found;
}

} // namespace words
