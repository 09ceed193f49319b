#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

typedef struct zip zip_t;

namespace toolkit {

// The skin zip, opened in memory. Entries are read whole; an entry larger
// than `max_entry_bytes` is refused so that a hostile archive cannot make the
// program allocate without bound.
class skin_archive {
public:
    static constexpr std::size_t max_entry_bytes = 16u << 20;

    // Copies the bytes, so the caller's buffer may go away. Returns null and
    // an error text when the bytes are no zip archive.
    static std::unique_ptr<skin_archive> open(std::span<const unsigned char> bytes,
                                              std::string& error);
    ~skin_archive();
    skin_archive(const skin_archive&) = delete;
    skin_archive& operator=(const skin_archive&) = delete;

    // The entry's bytes, or nothing with an error naming the entry.
    std::optional<std::string> read(std::string_view name, std::string& error) const;
    std::vector<std::string> names() const;

private:
    skin_archive() = default;
    std::vector<unsigned char> bytes;
    zip_t* archive = nullptr;
};

} // namespace toolkit
