#include "tests/support/ZipBuilder.h"

#include <zip.h>

#include <stdexcept>

namespace NTestEnvironment {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("building a zip archive: " + what);
}

void PutSize(std::string& zip, const char* pSignature, std::size_t offset, std::uint32_t size) {
    const std::size_t at = zip.find(pSignature, 0, 4);
    if (at == std::string::npos || at + offset + 4 > zip.size()) {
        Fail("no header to patch");
    }
    for (int i = 0; i < 4; ++i) {
        zip[at + offset + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
}

}  // namespace

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* pSource = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!pSource) {
        Fail(zip_error_strerror(&error));
    }
    zip_t* pArchive = zip_open_from_source(pSource, ZIP_TRUNCATE, &error);
    if (!pArchive) {
        zip_source_free(pSource);
        Fail(zip_error_strerror(&error));
    }
    zip_source_keep(pSource);
    for (const auto& [name, bytes] : members) {
        zip_source_t* pMember = zip_source_buffer(pArchive, bytes.data(), bytes.size(), 0);
        if (!pMember || zip_file_add(pArchive, name.c_str(), pMember, ZIP_FL_ENC_UTF_8) < 0) {
            zip_source_free(pMember);
            zip_discard(pArchive);
            zip_source_free(pSource);
            Fail("cannot add " + name);
        }
    }
    if (zip_close(pArchive) != 0) {
        zip_discard(pArchive);
        zip_source_free(pSource);
        Fail("cannot close the archive");
    }
    std::string archive;
    if (zip_source_open(pSource) == 0) {
        char buffer[16 * 1024];
        zip_int64_t read = 0;
        while ((read = zip_source_read(pSource, buffer, sizeof buffer)) > 0) {
            archive.append(buffer, static_cast<std::size_t>(read));
        }
        zip_source_close(pSource);
    }
    zip_source_free(pSource);
    zip_error_fini(&error);
    if (archive.empty()) {
        Fail("cannot read the archive back");
    }
    return archive;
}

std::string WithDeclaredSize(std::string zip, std::uint32_t size) {
    PutSize(zip, "PK\x03\x04", 22, size);
    PutSize(zip, "PK\x01\x02", 24, size);
    return zip;
}

}  // namespace NTestEnvironment
