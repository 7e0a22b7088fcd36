/*
 * Writes XML parts and packs them into a zip archive. An XmlOut is opened, filled and ended with
 * Finish, then hands over its XML as a string or as a rewound file. A ZipPackage takes these
 * between Open and WriteTo. Adding a member only records where its bytes are: libzip reads and
 * compresses them in zip_close, so strings, files and callback state have to live until then.
 * Write errors in XmlOut are collected and reported by Finish, while each ZipPackage step reports
 * its own.
 */
#include "host/office_package.h"

#include <libxml/parser.h>
#include <unistd.h>
#include <zip.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>

namespace ewp4host {
namespace {

const xmlChar* X(const char* s) { return reinterpret_cast<const xmlChar*>(s); }

// libzip turns a time into the DOS date and time of the local zone: the
// moment that is 1980-01-01 00:00 here gives the same bytes in every zone.
std::time_t FixedMemberTime() {
    // Zeroed fields give January and midnight, and tm_year counts from 1900, so 80 is 1980. With
    // tm_isdst at -1, mktime works out itself whether summer time applied.
    std::tm start{};
    start.tm_year = 80;
    start.tm_mday = 1;
    start.tm_isdst = -1;
    return std::mktime(&start);
}

// Deflate at its fastest level: most of the cost of these formats is the
// compression, and level 1 costs a fraction of the default for a little more size.
constexpr zip_uint32_t kCompressionLevel = 1;

constexpr size_t kFileBuffer = 1 << 20;

// libxml2 sets itself up once, before the writers of several threads use it.
void InitialiseLibxml2() {
    static const bool initialised = (xmlInitParser(), true);
    (void)initialised;
}

}  // namespace

// The writer goes first: freeing it flushes what it still holds into the memory buffer or the
// file, so both must still exist. `fileBuffer_` is a member and outlasts the fclose here.
XmlOut::~XmlOut() {
    if (writer_ != nullptr) xmlFreeTextWriter(writer_);
    if (memory_ != nullptr) xmlBufferFree(memory_);
    if (file_ != nullptr) std::fclose(file_);
}

bool XmlOut::OpenInMemory(std::string* error, bool fragment) {
    InitialiseLibxml2();
    memory_ = xmlBufferCreate();
    if (memory_ != nullptr) writer_ = xmlNewTextWriterMemory(memory_, 0);
    if (writer_ == nullptr ||
        (!fragment && xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes") < 0)) {
        *error = "cannot start an XML part";
        return false;
    }
    return true;
}

bool XmlOut::OpenInTemporaryFile(std::string* error, bool fragment) {
    InitialiseLibxml2();
    file_ = std::tmpfile();
    if (file_ == nullptr) {
        *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    // libxml2 writes a few kilobytes at a time and libzip reads back as
    // little: one large buffer saves thousands of system calls on a long body.
    // (glibc takes the size only with a buffer of the caller's.)
    fileBuffer_ = std::make_unique<char[]>(kFileBuffer);
    // Has to come before any other operation on the stream; setvbuf is not allowed once it has
    // been used.
    std::setvbuf(file_, fileBuffer_.get(), _IOFBF, kFileBuffer);
    xmlOutputBufferPtr buffer = xmlOutputBufferCreateFile(file_, nullptr);
    if (buffer != nullptr) writer_ = xmlNewTextWriter(buffer);
    if (writer_ == nullptr ||
        (!fragment && xmlTextWriterStartDocument(writer_, "1.0", "UTF-8", "yes") < 0)) {
        *error = "cannot start an XML part";
        return false;
    }
    return true;
}

// A failure sticks: later successes do not clear `failed_`. Start, Text and the others can
// therefore ignore the result, and Finish tells the caller.
bool XmlOut::Check(int result) {
    if (result < 0) failed_ = true;
    return !failed_;
}

// Leaves the start tag open, so Attribute may still follow until the first text, raw XML or child
// element closes it.
void XmlOut::Start(const char* name, Attributes attributes) {
    Check(xmlTextWriterStartElement(writer_, X(name)));
    for (const auto& [attribute, value] : attributes) Attribute(attribute, value);
}

void XmlOut::End() { Check(xmlTextWriterEndElement(writer_)); }

void XmlOut::Element(const char* name, Attributes attributes) {
    Start(name, attributes);
    End();
}

// libxml2 takes terminated strings: one buffer reused, not one string a call.
const xmlChar* XmlOut::Terminated(std::string_view s) {
    // The pointer returned is good only until the next call, which overwrites the same string.
    terminated_.assign(s);
    return X(terminated_.c_str());
}

void XmlOut::Attribute(const char* name, std::string_view value) {
    Check(xmlTextWriterWriteAttribute(writer_, X(name), Terminated(value)));
}

void XmlOut::Text(std::string_view utf8) {
    Check(xmlTextWriterWriteString(writer_, Terminated(utf8)));
}

// Nothing is escaped here, unlike in Text, so `xml` must already be well-formed markup for this
// place.
void XmlOut::Raw(std::string_view xml) {
    Check(xmlTextWriterWriteRawLen(writer_, reinterpret_cast<const xmlChar*>(xml.data()),
                                   static_cast<int>(xml.size())));
}

// Elements still open are closed by xmlTextWriterEndDocument. The writer is gone afterwards, so
// nothing more can be written and Finish cannot be called again.
bool XmlOut::Finish(std::string* error) {
    Check(xmlTextWriterEndDocument(writer_));
    Check(xmlTextWriterFlush(writer_));
    xmlFreeTextWriter(writer_);  // also frees a file's output buffer, not the file
    writer_ = nullptr;
    // Bytes may still sit in the large stdio buffer, so a full disk can first show up in this
    // fflush.
    if (file_ != nullptr && (std::fflush(file_) != 0 || std::fseek(file_, 0, SEEK_SET) != 0))
        failed_ = true;
    if (failed_) *error = "cannot write an XML part";
    return !failed_;
}

// Needs a finished OpenInMemory document, and works once, since the buffer is freed.
std::string XmlOut::TakeMemory() {
    std::string xml(reinterpret_cast<const char*>(xmlBufferContent(memory_)),
                    static_cast<size_t>(xmlBufferLength(memory_)));
    xmlBufferFree(memory_);
    memory_ = nullptr;
    return xml;
}

std::string XmlOut::MemorySoFar() {
    // An empty raw write makes libxml2 end a pending start tag: `<b` becomes `<b>`, and a later
    // End writes `</b>`. Without it End would write `/>`, and MakeWrapping could not split the
    // element around its content.
    Raw("");
    Check(xmlTextWriterFlush(writer_));
    return {reinterpret_cast<const char*>(xmlBufferContent(memory_)),
            static_cast<size_t>(xmlBufferLength(memory_))};
}

// Clearing `file_` keeps the destructor from closing a file that now belongs to the caller.
std::FILE* XmlOut::TakeFile() { return std::exchange(file_, nullptr); }

ZipPackage::ZipPackage() = default;
// Discard runs before the members are destroyed, so libzip lets go of its sources while
// `contents_` and `arounds_` still exist.
ZipPackage::~ZipPackage() { Discard(); }

bool ZipPackage::Open(std::string* error) {
    std::string pattern = (std::filesystem::temp_directory_path() / "ewp4-XXXXXX").string();
    int fd = mkstemp(pattern.data());
    if (fd < 0) {
        *error = std::string("cannot make a temporary file: ") + std::strerror(errno);
        return false;
    }
    // mkstemp has created the file and so reserved the name; zip_open below opens it by path, and
    // the descriptor is not needed.
    close(fd);
    // Set before zip_open, so that Discard removes the file even when the archive cannot be
    // opened.
    path_ = pattern;
    int why = 0;
    archive_ = zip_open(path_.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &why);
    if (archive_ == nullptr) {
        // There is no archive to ask for its error text, so the message is made from the bare
        // code.
        zip_error_t e;
        zip_error_init_with_code(&e, why);
        *error = std::string("cannot make the container: ") + zip_error_strerror(&e);
        zip_error_fini(&e);
        return false;
    }
    return true;
}

// Takes the result of zip_file_add, or -1 when no source could be made; in both cases the archive
// holds the error text.
bool ZipPackage::Added(long long index, std::string* error) {
    if (index < 0 || zip_file_set_mtime(archive_, index, FixedMemberTime(), 0) < 0) {
        *error = std::string("cannot add to the container: ") + zip_strerror(archive_);
        return false;
    }
    return true;
}

bool ZipPackage::Add(const char* name, std::string bytes, bool compress, std::string* error) {
    // A list never moves its elements. A vector that grew would move short strings, whose bytes
    // lie inside the string object, away from the address libzip was given.
    const std::string& kept = contents_.emplace_back(std::move(bytes));
    zip_source_t* source = zip_source_buffer(archive_, kept.data(), kept.size(), 0);
    long long index = source ? zip_file_add(archive_, name, source, ZIP_FL_ENC_UTF_8) : -1;
    // zip_file_add takes over the source only when it succeeds; after a failure it is still ours
    // to free.
    if (index < 0 && source != nullptr) zip_source_free(source);
    if (!Added(index, error)) return false;
    if (compress)
        return zip_set_file_compression(archive_, index, ZIP_CM_DEFLATE, kCompressionLevel) == 0;
    return zip_set_file_compression(archive_, index, ZIP_CM_STORE, 0) == 0;
}

bool ZipPackage::AddFile(const char* name, std::FILE* file, std::string* error) {
    zip_source_t* source = zip_source_filep(archive_, file, 0, -1);
    // With no source nobody else owns the file. Once there is one, freeing the source closes it.
    if (source == nullptr) std::fclose(file);
    long long index = source ? zip_file_add(archive_, name, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 && source != nullptr) zip_source_free(source);
    if (!Added(index, error)) return false;
    return zip_set_file_compression(archive_, index, ZIP_CM_DEFLATE, kCompressionLevel) == 0;
}

// The state behind one libzip callback source that presents two strings and a file as a single
// stream, so the file's bytes never have to be in memory together.
struct ZipPackage::Around {
    std::string before, after;
    std::FILE* file = nullptr;
    zip_uint64_t fileSize = 0;
    zip_uint64_t at = 0;  // read so far, of the three parts together
    zip_error_t error{};

    ~Around() {
        if (file != nullptr) std::fclose(file);
        zip_error_fini(&error);
    }

    // Fills `to` across the part boundaries. With 100 bytes before, 1000 in the file and 20 after,
    // a read of 50 at position 90 copies 10 from `before`, then 40 from the file. At 1120 `from`
    // is 20, the loop breaks and 0 means the end.
    zip_int64_t Read(char* to, zip_uint64_t length) {
        zip_uint64_t done = 0;
        while (done < length) {
            zip_uint64_t n = 0;
            if (at < before.size()) {
                n = std::min<zip_uint64_t>(length - done, before.size() - at);
                std::memcpy(to + done, before.data() + at, n);
            } else if (at < before.size() + fileSize) {
                n = std::fread(
                    to + done, 1,
                    std::min<zip_uint64_t>(length - done, fileSize - (at - before.size())), file);
                // STAT promised `fileSize` bytes, so an early end is an error too; going on would
                // loop for ever with n at 0.
                if (n == 0) {
                    zip_error_set(&error, ZIP_ER_READ, errno);
                    return -1;
                }
            } else {
                const zip_uint64_t from = at - before.size() - fileSize;
                if (from >= after.size()) break;
                n = std::min<zip_uint64_t>(length - done, after.size() - from);
                std::memcpy(to + done, after.data() + from, n);
            }
            done += n;
            at += n;
        }
        return static_cast<zip_int64_t>(done);
    }

    static zip_int64_t Callback(void* user, void* data, zip_uint64_t length,
                                zip_source_cmd_t command) {
        Around& a = *static_cast<Around*>(user);
        switch (command) {
            case ZIP_SOURCE_OPEN:
                // `at` and the file's position must move together, because Read calls fread
                // without seeking; opening resets both.
                a.at = 0;
                if (std::fseek(a.file, 0, SEEK_SET) != 0) {
                    zip_error_set(&a.error, ZIP_ER_SEEK, errno);
                    return -1;
                }
                return 0;
            case ZIP_SOURCE_READ: return a.Read(static_cast<char*>(data), length);
            case ZIP_SOURCE_CLOSE: return 0;
            case ZIP_SOURCE_STAT: {
                zip_stat_t* st = static_cast<zip_stat_t*>(data);
                zip_stat_init(st);
                st->size = a.before.size() + a.fileSize + a.after.size();
                st->valid |= ZIP_STAT_SIZE;
                return sizeof(*st);
            }
            case ZIP_SOURCE_ERROR: return zip_error_to_data(&a.error, data, length);
            case ZIP_SOURCE_FREE: return 0;  // the package keeps it
            case ZIP_SOURCE_SUPPORTS:
                return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ,
                                                      ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                                      ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
            default: zip_error_set(&a.error, ZIP_ER_INVAL, 0); return -1;
        }
    }
};

bool ZipPackage::AddAround(const char* name, std::string before, std::FILE* file, std::string after,
                           std::string* error) {
    // From here the Around owns the file, so every failure below still gets it closed. That
    // happens only when the package is destroyed: an XmlOut whose buffer the file uses must
    // outlive the package. The unique_ptr keeps the address given to libzip fixed.
    Around& a = *arounds_.emplace_back(std::make_unique<Around>());
    a.before = std::move(before);
    a.after = std::move(after);
    a.file = file;
    zip_error_init(&a.error);
    if (std::fseek(file, 0, SEEK_END) != 0 || std::ftell(file) < 0) {
        *error = std::string("cannot read the document body back: ") + std::strerror(errno);
        return false;
    }
    a.fileSize = static_cast<zip_uint64_t>(std::ftell(file));
    zip_source_t* source = zip_source_function(archive_, &Around::Callback, &a);
    long long index = source ? zip_file_add(archive_, name, source, ZIP_FL_ENC_UTF_8) : -1;
    if (index < 0 && source != nullptr) zip_source_free(source);
    if (!Added(index, error)) return false;
    // The mode a member from a temporary file gets: the same bytes as before.
    constexpr zip_uint32_t kTemporaryFileMode = 0100600;
    // The Unix mode sits in the upper 16 bits of the attributes: octal 0100600 is 0x8180, shifted
    // 0x81800000.
    if (zip_file_set_external_attributes(archive_, index, 0, ZIP_OPSYS_UNIX,
                                         kTemporaryFileMode << 16) < 0) {
        *error = std::string("cannot add to the container: ") + zip_strerror(archive_);
        return false;
    }
    return zip_set_file_compression(archive_, index, ZIP_CM_DEFLATE, kCompressionLevel) == 0;
}

bool ZipPackage::WriteTo(ByteSink* out, std::string* error) {
    // All members are read and compressed here. On failure the archive remains ours, and the
    // destructor discards it.
    if (zip_close(archive_) < 0) {
        *error = std::string("cannot write the container: ") + zip_strerror(archive_);
        return false;
    }
    archive_ = nullptr;
    std::FILE* file = std::fopen(path_.c_str(), "rb");
    if (file == nullptr) {
        *error = std::string("cannot read the container back: ") + std::strerror(errno);
        return false;
    }
    std::string chunk(64 * 1024, '\0');
    for (size_t n; (n = std::fread(chunk.data(), 1, chunk.size(), file)) > 0;)
        out->Write({chunk.data(), n});
    // fread returns 0 at the end and on an error alike. By now `out` may already have received
    // part of the archive.
    const bool read = !std::ferror(file);
    std::fclose(file);
    if (!read) *error = "cannot read the container back";
    Discard();
    return read;
}

// May run repeatedly, as after WriteTo and again in the destructor: cleared members make the
// second run do nothing. A failed removal is ignored.
void ZipPackage::Discard() {
    if (archive_ != nullptr) zip_discard(archive_);
    archive_ = nullptr;
    if (!path_.empty()) {
        std::error_code ec;
        std::filesystem::remove(path_, ec);
    }
    path_.clear();
}

}  // namespace ewp4host
