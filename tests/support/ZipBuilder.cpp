/*
 * Builds zip archives in memory for tests. BuildZip packs given members with libzip, and
 * WithDeclaredSize then overwrites the size an archive states. BuildFloodZip makes a small archive
 * that unpacks to a great deal: it compresses one block with bzip2, repeats its bits in a
 * hand-made stream, and writes the zip records around it by hand. Checksums are combined from the
 * one block's values, so the full content is never held in memory. Failures throw through Fail.
 */
#include "tests/support/ZipBuilder.h"

#include <bzlib.h>
#include <zip.h>
#include <zlib.h>

#include <stdexcept>

namespace NTestEnvironment {

namespace {

[[noreturn]] void Fail(const std::string& what) {
    throw std::runtime_error("building a zip archive: " + what);
}

// Overwrites four bytes, lowest first, at `offset` from the first place the signature occurs. A
// size of 0x01020304 is stored as 04 03 02 01.
void PutSize(std::string& zip, const char* pSignature, std::size_t offset, std::uint32_t size) {
    const std::size_t at = zip.find(pSignature, 0, 4);
    if (at == std::string::npos || at + offset + 4 > zip.size()) {
        Fail("no header to patch");
    }
    for (int i = 0; i < 4; ++i) {
        zip[at + offset + static_cast<std::size_t>(i)] = static_cast<char>((size >> (8 * i)) & 0xFF);
    }
}

// Bits appended to a byte string, most significant bit first, as bzip2
// writes them.
class VBitWriter {
public:
    // Writes the lowest `bits` bits of `value`, highest first: Put(5, 3) appends 1, 0, 1.
    void Put(std::uint64_t value, int bits) {
        for (int i = bits - 1; i >= 0; --i) {
            PutBit(((value >> i) & 1) != 0);
        }
    }
    void PutBit(bool bit) {
        // Zero means that the last byte is full or that there is none yet, so a fresh one is
        // needed.
        if (mUsed == 0) {
            mBytes.push_back(0);
        }
        if (bit) {
            mBytes.back() = static_cast<char>(mBytes.back() | (0x80 >> mUsed));
        }
        mUsed = (mUsed + 1) % 8;
    }
    // Bits not yet used in the last byte are zero, which pads the stream to a whole byte. The
    // writer gives its bytes away, so this comes last.
    std::string Take() { return std::move(mBytes); }

private:
    std::string mBytes;
    int mUsed = 0;
};

// Bit 0 is the top bit of the first byte. Bit 10 lies in byte 1 and is reached by a shift of 5.
bool BitAt(const std::string& bytes, std::size_t bit) {
    return ((static_cast<unsigned char>(bytes[bit / 8]) >> (7 - bit % 8)) & 1) != 0;
}

std::uint64_t BitsAt(const std::string& bytes, std::size_t bit, int count) {
    std::uint64_t value = 0;
    for (int i = 0; i < count; ++i) {
        value = (value << 1) | (BitAt(bytes, bit + static_cast<std::size_t>(i)) ? 1 : 0);
    }
    return value;
}

// Writes the lowest byte first, as zip records need: 0x04034B50 in four bytes comes out as 50 4B
// 03 04, "PK" and two more bytes.
void PutLittle(std::string& out, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
    }
}

}  // namespace

std::string BuildFloodZip(std::size_t bytes, std::optional<std::uint32_t> declaredSize) {
    // One block's worth of input (a block holds up to 899,981 bytes at level 9).
    std::string block;
    // 224,000 times 4 bytes makes 896,000, just within the limit, so bzip2 produces exactly one
    // block.
    for (int i = 0; i < 224000; ++i) {
        block += "<a/>";
    }
    // bzip2 asks for room for the input plus 1% and 600 bytes at worst. This text repeats so much
    // that 9,560 bytes are ample.
    std::string single(block.size() / 100 + 600, '\0');
    unsigned int singleSize = static_cast<unsigned int>(single.size());
    if (BZ2_bzBuffToBuffCompress(single.data(), &singleSize, block.data(), static_cast<unsigned int>(block.size()), 9,
                                 0, 0) != BZ_OK) {
        Fail("bzip2 cannot compress the block");
    }
    single.resize(singleSize);
    // The stream: "BZh9", the block (its magic, its CRC, its data), the end
    // magic, the stream's CRC (for one block the block's), up to 7 padding bits.
    constexpr std::uint64_t kEndMagic = 0x177245385090;
    // Skips the 32 bits of "BZh9" and the 48 bits of block magic to reach the CRC.
    const std::uint64_t blockCrc = BitsAt(single, 32 + 48, 32);
    std::size_t blockEnd = 0;
    for (std::size_t padding = 0; padding < 8 && blockEnd == 0; ++padding) {
        // The end magic and the stream CRC take 80 bits, but the number of padding bits is not
        // recorded, so each of the eight possibilities is tried. With 100 bytes and 3 padding bits
        // the block ends at bit 717. Matching the CRC as well guards against a chance match of the
        // magic.
        const std::size_t end = 8 * single.size() - padding - 80;
        if (BitsAt(single, end, 48) == kEndMagic && BitsAt(single, end + 48, 32) == blockCrc) {
            blockEnd = end;
        }
    }
    if (blockEnd == 0) {
        Fail("the compressed block's end is not found");
    }
    // Rounds up to whole blocks, so the content may exceed `bytes`: 1,000,000 gives 2 blocks, or
    // 1,792,000 bytes.
    const std::size_t blocks = (bytes + block.size() - 1) / block.size();
    VBitWriter stream;
    stream.Put(0x425A6839, 32);  // "BZh9"
    std::uint32_t streamCrc = 0;
    for (std::size_t b = 0; b < blocks; ++b) {
        // A block need not end on a byte boundary, so copies are joined bit by bit. Starting at
        // bit 32 leaves out the stream header, which may appear only once.
        for (std::size_t bit = 32; bit < blockEnd; ++bit) {
            stream.PutBit(BitAt(single, bit));
        }
        // bzip2's rule for the stream CRC: rotate left by one bit, then XOR with the block's CRC.
        // After the first block it equals the block's CRC.
        streamCrc = static_cast<std::uint32_t>(((streamCrc << 1) | (streamCrc >> 31)) ^ blockCrc);
    }
    stream.Put(kEndMagic, 48);
    stream.Put(streamCrc, 32);
    const std::string compressed = stream.Take();

    const std::uint64_t size = static_cast<std::uint64_t>(blocks) * block.size();
    const uLong blockZipCrc = crc32(0, reinterpret_cast<const Bytef*>(block.data()), static_cast<uInt>(block.size()));
    uLong zipCrc = blockZipCrc;
    for (std::size_t b = 1; b < blocks; ++b) {
        // Derives the CRC of the joined content from the CRCs and length of its parts, without
        // running over the data again.
        zipCrc = crc32_combine(zipCrc, blockZipCrc, static_cast<z_off_t>(block.size()));
    }
    // The size fields of a plain zip record are 32 bits wide.
    if (size > 0xFFFFFFFFu) {
        Fail("the flood is too large for a zip archive without its 64-bit extension");
    }
    // Only the stated uncompressed size can differ from the truth; the CRC and the compressed size
    // remain those of the real data.
    const std::uint32_t declared = declaredSize.value_or(static_cast<std::uint32_t>(size));
    const std::string name = "flood.odx-d";
    // A local header, the data, a central directory of one entry, its end.
    const auto header = [&](std::string& out, bool central) {
        PutLittle(out, central ? 0x02014B50 : 0x04034B50, 4);
        if (central) {
            PutLittle(out, 46, 2);  // made by version 4.6
        }
        PutLittle(out, 46, 2);  // needed to extract: bzip2
        PutLittle(out, 0, 2);   // flags
        PutLittle(out, 12, 2);  // method: bzip2
        PutLittle(out, 0, 4);   // time and date
        PutLittle(out, zipCrc, 4);
        PutLittle(out, compressed.size(), 4);
        PutLittle(out, declared, 4);
        PutLittle(out, name.size(), 2);
        PutLittle(out, 0, 2);  // extra field
        if (central) {
            PutLittle(out, 0, 2);  // comment
            PutLittle(out, 0, 2);  // disk
            PutLittle(out, 0, 2);  // internal attributes
            PutLittle(out, 0, 4);  // external attributes
            PutLittle(out, 0, 4);  // the local header's offset
        }
        out += name;
    };
    std::string zip;
    header(zip, false);
    zip += compressed;
    // The end record needs this offset. The local header is 30 bytes plus the 11 of the name, so
    // the directory starts 41 bytes after the compressed data's length.
    const std::size_t directory = zip.size();
    header(zip, true);
    const std::size_t directorySize = zip.size() - directory;
    PutLittle(zip, 0x06054B50, 4);
    PutLittle(zip, 0, 4);  // disks
    // The number of entries on this disk, then the number in total.
    PutLittle(zip, 1, 2);
    PutLittle(zip, 1, 2);
    PutLittle(zip, directorySize, 4);
    PutLittle(zip, directory, 4);
    PutLittle(zip, 0, 2);  // comment
    return zip;
}

std::string BuildZip(const std::vector<std::pair<std::string, std::string>>& members) {
    zip_error_t error;
    zip_error_init(&error);
    zip_source_t* pSource = zip_source_buffer_create(nullptr, 0, 0, &error);
    if (!pSource) {
        Fail(zip_error_strerror(&error));
    }
    zip_t* pArchive = zip_open_from_source(pSource, ZIP_TRUNCATE, &error);
    if (!pArchive) {
        // A failed open leaves the source with the caller, whereas a successful one hands it to
        // the archive.
        zip_source_free(pSource);
        Fail(zip_error_strerror(&error));
    }
    // Closing the archive releases its reference to the source. This extra one keeps the finished
    // bytes readable afterwards.
    zip_source_keep(pSource);
    for (const auto& [name, bytes] : members) {
        // The final 0 means libzip does not free the data. It is read only at zip_close, so
        // `members` must stay unchanged until then.
        zip_source_t* pMember = zip_source_buffer(pArchive, bytes.data(), bytes.size(), 0);
        if (!pMember || zip_file_add(pArchive, name.c_str(), pMember, ZIP_FL_ENC_UTF_8) < 0) {
            // A member source belongs to the archive only once it has been added, so after a
            // failure it is freed here.
            zip_source_free(pMember);
            zip_discard(pArchive);
            zip_source_free(pSource);
            Fail("cannot add " + name);
        }
    }
    if (zip_close(pArchive) != 0) {
        // A failed close leaves the archive open, so it must still be discarded.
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
    // Even a minimal zip archive has an end record, so no bytes means that reading back failed.
    if (archive.empty()) {
        Fail("cannot read the archive back");
    }
    return archive;
}

std::string WithDeclaredSize(std::string zip, std::uint32_t size) {
    // The uncompressed size lies at byte 22 of a local header and at byte 24 of a central one,
    // which has an additional two-byte version field. Both are changed so that they agree; the
    // data stays as it was.
    PutSize(zip, "PK\x03\x04", 22, size);
    PutSize(zip, "PK\x01\x02", 24, size);
    return zip;
}

}  // namespace NTestEnvironment
