// What DOCX and ODT share: XML written with libxml2's xmlwriter, to memory
// for the small parts or to a temporary file for the document body, and the
// zip container (libzip) they go into. The container is made in a temporary
// file and copied to the output at the end, so memory stays flat however long
// the body is. The bytes depend on the input only: fixed timestamps, members
// in the order added.
#pragma once

#include <libxml/xmlwriter.h>

#include <cstdio>
#include <initializer_list>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "host/format_writer.h"

struct zip;

namespace ewp4host {

class XmlOut {
public:
    using Attributes = std::initializer_list<std::pair<const char*, std::string_view>>;

    XmlOut() = default;
    XmlOut(const XmlOut&) = delete;
    XmlOut& operator=(const XmlOut&) = delete;
    ~XmlOut();

    // Starts a document in memory, or in a new temporary file (a fragment:
    // no XML declaration, for Raw into another part); false with the reason
    // otherwise.
    bool OpenInMemory(std::string* error, bool fragment = false);
    bool OpenInTemporaryFile(std::string* error, bool fragment = false);

    void Start(const char* name, Attributes attributes = {});
    void End();
    void Element(const char* name, Attributes attributes = {});  // <name .../>
    void Attribute(const char* name, std::string_view value);
    void Text(std::string_view utf8);
    // XML made by another XmlOut, copied as it is.
    void Raw(std::string_view xml);

    // Ends the document. Then: the memory's XML, or the file, rewound (the
    // caller owns it). False with the reason when a write failed.
    bool Finish(std::string* error);
    std::string TakeMemory();
    // The file keeps using this XmlOut's buffer: close it before the XmlOut ends.
    std::FILE* TakeFile();
    // What a fragment in memory holds so far, an open start tag closed.
    std::string MemorySoFar();

private:
    bool Check(int result);
    const xmlChar* Terminated(std::string_view s);

    xmlTextWriterPtr writer_ = nullptr;
    xmlBufferPtr memory_ = nullptr;
    std::FILE* file_ = nullptr;
    bool failed_ = false;
    std::string terminated_;  // kept for its capacity
    std::unique_ptr<char[]> fileBuffer_;
};

// The markup of an element around some content, made once by an XmlOut and
// copied as it is for each use: `open` writes the element's start (its
// attributes, any children before the content).
struct Wrapping {
    std::string before, after;
};
template <typename Open>
Wrapping MakeWrapping(Open open, int depth) {
    Wrapping w;
    std::string error;
    XmlOut x;
    if (!x.OpenInMemory(&error, true)) return w;
    open(x);
    w.before = x.MemorySoFar();
    for (int i = 0; i < depth; ++i) x.End();
    w.after = x.MemorySoFar().substr(w.before.size());
    return w;
}

// One small XML member made in memory: `write` fills it. False with the
// reason when the writer fails.
template <typename Write>
bool MakeXmlPart(std::string* xml, std::string* error, Write write) {
    XmlOut x;
    if (!x.OpenInMemory(error)) return false;
    write(x);
    if (!x.Finish(error)) return false;
    *xml = x.TakeMemory();
    return true;
}

class ZipPackage {
public:
    ZipPackage();
    ZipPackage(const ZipPackage&) = delete;
    ZipPackage& operator=(const ZipPackage&) = delete;
    ~ZipPackage();

    bool Open(std::string* error);
    // A member from memory; stored uncompressed when `compress` is false
    // (the ODF mimetype). The package keeps the bytes.
    bool Add(const char* name, std::string bytes, bool compress, std::string* error);
    // A member from a file, which the package closes.
    bool AddFile(const char* name, std::FILE* file, std::string* error);
    // A member made of `before`, a file's bytes and `after`; the package
    // closes the file.
    bool AddAround(const char* name, std::string before, std::FILE* file, std::string after,
                   std::string* error);
    // Writes the archive, copies it to `out` and removes the temporary file.
    bool WriteTo(ByteSink* out, std::string* error);

private:
    bool Added(long long index, std::string* error);
    struct Around;
    void Discard();

    ::zip* archive_ = nullptr;
    std::string path_;
    std::list<std::string> contents_;  // alive until the archive is written
    std::list<std::unique_ptr<Around>> arounds_;
};

}  // namespace ewp4host
