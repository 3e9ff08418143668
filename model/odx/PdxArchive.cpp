/*
 * Finds the ODX files in a zip archive held in memory and inflates them through libzip into
 * strings, with one byte limit for all of them together. ReadOdxMembers goes over the directory
 * twice: the first pass picks members with IsOdxName and adds up declared sizes, the second
 * inflates the picked ones and counts the bytes that really come out. Failures leave as VOdxError
 * exceptions from the middle of either pass, so the libzip handles sit in unique_ptrs with the
 * deleters below.
 */
#include "model/odx/PdxArchive.h"

#include <zip.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <utility>
#include <vector>

#include "model/odx/OdxError.h"

namespace Kelmar::NPdxArchive {

namespace {

// Discarding closes the archive without writing anything back, and releases the source the archive
// took over.
struct VArchiveCloser {
    void operator()(zip_t* pArchive) const { zip_discard(pArchive); }
};
struct VSourceFreer {
    void operator()(zip_source_t* pSource) const { zip_source_free(pSource); }
};
struct VFileCloser {
    void operator()(zip_file_t* pFile) const { zip_fclose(pFile); }
};
// Releases only what the error holds; the zip_error_t itself is a local variable and must not be
// freed.
struct VErrorFinisher {
    void operator()(zip_error_t* pError) const { zip_error_fini(pError); }
};

// Looks at the last path component, in lower case: "a/B.ODX-D" gives ".odx-d" and passes, while
// "x.odx-" (no suffix), ".odx" (nothing before the dot) and "x.odx.bak" do not.
bool IsOdxName(std::string_view name) {
    const std::size_t slash = name.find_last_of('/');
    std::string base(name.substr(slash == std::string_view::npos ? 0 : slash + 1));
    std::transform(base.begin(), base.end(), base.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    const std::size_t dot = base.find_last_of('.');
    if (dot == std::string::npos || dot == 0) {
        return false;
    }
    const std::string_view extension = std::string_view(base).substr(dot);
    return extension == ".odx" || (extension.size() > 5 && extension.substr(0, 5) == ".odx-");
}

}  // namespace

// 268435456 gives "256 MiB", 1000 gives "1000 bytes".
std::string SizeText(std::size_t bytes) {
    constexpr std::size_t kMebibyte = std::size_t{1024} * 1024;
    return bytes % kMebibyte == 0 ? std::to_string(bytes / kMebibyte) + " MiB" : std::to_string(bytes) + " bytes";
}

std::vector<VMember> ReadOdxMembers(std::string_view archive, const std::string& sourceName, std::size_t maxOdxBytes) {
    // Always throws, so the code after each check may use the handle it tested.
    const auto fail = [&](const std::string& message) -> void { throw NOdx::VOdxError(sourceName, "", message); };

    zip_error_t error;
    zip_error_init(&error);
    const std::unique_ptr<zip_error_t, VErrorFinisher> errorScope(&error);
    // The 0 leaves the buffer with the caller: libzip reads `archive` in place, so its bytes must
    // stay valid until the archive is closed.
    std::unique_ptr<zip_source_t, VSourceFreer> source(
        zip_source_buffer_create(archive.data(), archive.size(), 0, &error));
    if (!source) {
        fail(std::string("not a readable zip archive: ") + zip_error_strerror(&error));
    }
    // A failed open does not take the source over, so `source` still frees it then.
    std::unique_ptr<zip_t, VArchiveCloser> zip(zip_open_from_source(source.get(), ZIP_RDONLY, &error));
    if (!zip) {
        fail(std::string("not a readable zip archive: ") + zip_error_strerror(&error));
    }
    // The archive owns the source from here on.
    (void)source.release();

    const zip_int64_t count = zip_get_num_entries(zip.get(), 0);
    if (count > kMaxMembers) {
        fail("the archive has " + std::to_string(count) + " members, more than " + std::to_string(kMaxMembers) +
             "; it is not read");
    }
    // Unlike `fail`, marks the error with VLoadLimit::OdxBytes.
    const auto tooLarge = [&] {
        throw NOdx::VOdxError(sourceName, "",
                              "the ODX files of the package are larger than " + SizeText(maxOdxBytes) +
                                  " uncompressed, the limit of the load; the package is not read",
                              VLoadLimit::OdxBytes);
    };
    // The ODX members and their declared sizes: a package whose declared
    // sizes exceed the limit is refused before anything is inflated.
    std::vector<std::pair<zip_uint64_t, std::string>> odxMembers;
    zip_uint64_t declared = 0;
    for (zip_int64_t index = 0; index < count; ++index) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(zip.get(), static_cast<zip_uint64_t>(index), 0, &stat) != 0 ||
            (stat.valid & ZIP_STAT_NAME) == 0) {
            fail(std::string("member ") + std::to_string(index) + " cannot be read: " + zip_strerror(zip.get()));
        }
        const std::string name = stat.name;
        if (name.empty() || name.back() == '/' || !IsOdxName(name)) {
            continue;
        }
        // A member without a declared size passes here and is bounded only by the count while
        // inflating.
        if ((stat.valid & ZIP_STAT_SIZE) != 0) {
            // Capping each size at one past the limit keeps a huge one from wrapping the sum: with
            // a limit of 100, 60 and then 2^63 add up to 161.
            declared += std::min<zip_uint64_t>(stat.size, maxOdxBytes + zip_uint64_t{1});
            if (declared > maxOdxBytes) {
                tooLarge();
            }
        }
        // The index is kept because names may repeat in an archive.
        odxMembers.emplace_back(static_cast<zip_uint64_t>(index), name);
    }

    std::vector<VMember> members;
    // Runs across all members and never passes maxOdxBytes, so the subtractions below cannot wrap.
    std::size_t total = 0;
    for (const auto& [index, name] : odxMembers) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        // A failure here only costs the reservation.
        const bool sized = zip_stat_index(zip.get(), index, 0, &stat) == 0 && (stat.valid & ZIP_STAT_SIZE) != 0;
        const std::unique_ptr<zip_file_t, VFileCloser> file(zip_fopen_index(zip.get(), index, 0));
        if (!file) {
            fail("member " + name + " cannot be read: " + zip_strerror(zip.get()));
        }
        // The size the archive declares is not trusted: reading stops at the
        // limit whatever it says.
        VMember member{name, {}};
        // Reserving no more than a part of the limit: the declared size may
        // lie the other way, too.
        constexpr std::size_t kMostReserved = 16 * 1024 * 1024;
        if (sized) {
            member.bytes.reserve(std::min({static_cast<std::size_t>(stat.size), kMostReserved, maxOdxBytes - total}));
        }
        char buffer[64 * 1024];
        // With a limit of 100 and 90 bytes read, up to 11 are asked for: 11 is too large, 10 is
        // kept, and the next round asks for 1 to find the end.
        for (;;) {
            // One byte past the limit at most, which tells that it is exceeded.
            const zip_int64_t read =
                zip_fread(file.get(), buffer,
                          std::min<zip_uint64_t>(sizeof buffer, maxOdxBytes - total + zip_uint64_t{1}));
            if (read < 0) {
                fail("member " + name + " cannot be read: " + zip_file_strerror(file.get()));
            }
            if (read == 0) {
                break;
            }
            if (static_cast<std::size_t>(read) > maxOdxBytes - total) {
                tooLarge();
            }
            total += static_cast<std::size_t>(read);
            member.bytes.append(buffer, static_cast<std::size_t>(read));
        }
        members.push_back(std::move(member));
    }
    // Empty when the archive holds no ODX file, which is no error here.
    return members;
}

}  // namespace Kelmar::NPdxArchive
