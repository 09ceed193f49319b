/*
 * Opens a zip held in memory through libzip and hands out whole entries as strings. The object
 * owns both the bytes and the libzip handle that reads from them, so the bytes stay put until the
 * handle is gone. Failures come back as an empty result with an error text.
 */
#include "ui/toolkit/skin_archive.h"

#include <zip.h>

namespace toolkit {
namespace {

struct zip_file_closer {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

} // namespace

std::unique_ptr<skin_archive> skin_archive::open(std::span<const unsigned char> data,
                                                 std::string& error) {
    std::unique_ptr<skin_archive> result(new skin_archive());
    result->bytes.assign(data.begin(), data.end());
    zip_error_t zerr;
    zip_error_init(&zerr);
    // The 0 tells libzip not to free the buffer; it reads from `bytes` in place, so that vector
    // must not change or go while the archive is open.
    zip_source_t* source =
        zip_source_buffer_create(result->bytes.data(), result->bytes.size(), 0, &zerr);
    if (source == nullptr) {
        error = std::string("cannot read the skin archive: ") + zip_error_strerror(&zerr);
        zip_error_fini(&zerr);
        return nullptr;
    }
    // No consistency check between local and central headers: archives
    // written as a stream (sizes in data descriptors, as CMake's archiver
    // writes them) are ordinary zips. Every entry's checksum is still checked
    // when it is read.
    result->archive = zip_open_from_source(source, ZIP_RDONLY, &zerr);
    if (result->archive == nullptr) {
        error = std::string("cannot open the skin archive: ") + zip_error_strerror(&zerr);
        // A failed open leaves the source with the caller; after a successful one the archive owns
        // it, so only this path frees it.
        zip_source_free(source);
        zip_error_fini(&zerr);
        return nullptr;
    }
    zip_error_fini(&zerr);
    return result;
}

skin_archive::~skin_archive() {
    if (archive != nullptr) {
        // Closes without writing anything back. The destructor body runs before the members are
        // destroyed, so `bytes` still exists here.
        zip_discard(archive);
    }
}

std::optional<std::string> skin_archive::read(std::string_view name, std::string& error) const {
    std::string entry(name);
    zip_int64_t index = zip_name_locate(archive, entry.c_str(), 0);
    zip_stat_t stat;
    if (index < 0 || zip_stat_index(archive, static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
        (stat.valid & ZIP_STAT_SIZE) == 0) {
        error = "the skin archive has no entry '" + entry + "'";
        return std::nullopt;
    }
    // Tested before the buffer is allocated; an entry of exactly max_entry_bytes still passes.
    if (stat.size > max_entry_bytes) {
        error = "entry '" + entry + "' of the skin archive is too large";
        return std::nullopt;
    }
    std::unique_ptr<zip_file_t, zip_file_closer> file(
        zip_fopen_index(archive, static_cast<zip_uint64_t>(index), 0));
    if (!file) {
        error = "cannot open entry '" + entry + "': " + zip_strerror(archive);
        return std::nullopt;
    }
    std::string out(static_cast<std::size_t>(stat.size), '\0');
    std::size_t done = 0;
    while (done < out.size()) {
        // One call may deliver less than was asked for, hence the loop.
        zip_int64_t n = zip_fread(file.get(), out.data() + done, out.size() - done);
        if (n <= 0) {
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // A short read or a checksum failure shows only when the stream ends.
    char extra = 0;
    // At the true end this extra read gives 0. A 1 means more data than the stated size, and a
    // negative result is an error such as a wrong checksum. For an empty entry it is the only
    // read.
    if (done != out.size() || zip_fread(file.get(), &extra, 1) != 0) {
        error = "entry '" + entry + "' of the skin archive is damaged";
        return std::nullopt;
    }
    return out;
}

std::vector<std::string> skin_archive::names() const {
    std::vector<std::string> out;
    zip_int64_t count = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < count; ++i) {
        if (const char* n = zip_get_name(archive, static_cast<zip_uint64_t>(i), 0)) {
            out.emplace_back(n);
        }
    }
    return out;
}

} // namespace toolkit
