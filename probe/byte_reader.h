#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// Reads network-order fields out of bytes that came from the network. Every
// read is checked against the end of the view; a read that would leave it
// returns nothing and moves nothing, so callers can stop cleanly.
class byte_reader {
public:
    explicit byte_reader(std::span<const std::uint8_t> bytes) : bytes_(bytes) {}

    std::size_t size() const { return bytes_.size(); }
    bool fits(std::size_t offset, std::size_t count) const {
        return offset <= bytes_.size() && count <= bytes_.size() - offset;
    }

    std::optional<std::uint8_t> u8(std::size_t offset) const {
        if (!fits(offset, 1)) {
            return std::nullopt;
        }
        return bytes_[offset];
    }

    std::optional<std::uint16_t> u16(std::size_t offset) const {
        if (!fits(offset, 2)) {
            return std::nullopt;
        }
        return static_cast<std::uint16_t>((bytes_[offset] << 8) | bytes_[offset + 1]);
    }

    std::optional<std::uint32_t> u32(std::size_t offset) const {
        if (!fits(offset, 4)) {
            return std::nullopt;
        }
        return (std::uint32_t{bytes_[offset]} << 24) | (std::uint32_t{bytes_[offset + 1]} << 16) |
               (std::uint32_t{bytes_[offset + 2]} << 8) | std::uint32_t{bytes_[offset + 3]};
    }

    // The bytes [offset, offset + count), or nothing when they are not all there.
    std::optional<std::span<const std::uint8_t>> bytes(std::size_t offset,
                                                       std::size_t count) const {
        if (!fits(offset, count)) {
            return std::nullopt;
        }
        return bytes_.subspan(offset, count);
    }

    std::span<const std::uint8_t> all() const { return bytes_; }

private:
    std::span<const std::uint8_t> bytes_;
};
