// Output formats written one paragraph at a time: a writer gets the document's
// start, each paragraph as it is finished, then the end, and writes bytes to a
// ByteSink as it goes, so a document of any length needs the memory of one
// paragraph.
#pragma once

#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "host/document.h"

namespace ewp4host {

struct RenderOptions {
    // Date and time fields: these texts, or "[date]" and "[time]" when empty.
    std::string date;
    std::string time;
    std::string title;  // the document's title (HTML, DOCX, ODT)
};

// Where a writer's bytes go.
class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual void Write(std::string_view bytes) = 0;
    // False once a write failed; later writes are dropped.
    virtual bool ok() const { return true; }
};

class StringSink : public ByteSink {
public:
    explicit StringSink(std::string* out) : out_(out) {}
    void Write(std::string_view bytes) override { out_->append(bytes); }

private:
    std::string* out_;
};

class FileSink : public ByteSink {
public:
    explicit FileSink(std::FILE* file) : file_(file) {}
    void Write(std::string_view bytes) override {
        if (ok_ && std::fwrite(bytes.data(), 1, bytes.size(), file_) != bytes.size()) ok_ = false;
    }
    bool ok() const override { return ok_; }

private:
    std::FILE* file_;
    bool ok_ = true;
};

// A writer's bytes gathered in one reused buffer and handed to the sink in
// large chunks, so that the sink sees few writes whatever the paragraphs.
class ChunkedOutput {
public:
    static constexpr size_t kChunk = 64 * 1024;
    explicit ChunkedOutput(ByteSink* sink) : sink_(sink) {}

    std::string& bytes() { return bytes_; }
    // After a paragraph: passes the bytes on once a chunk is full.
    void Filled() {
        if (bytes_.size() >= kChunk) Flush();
    }
    void Flush() {
        if (bytes_.empty()) return;
        sink_->Write(bytes_);
        bytes_.clear();
    }

private:
    ByteSink* sink_;
    std::string bytes_;
};

// What a writer knows before the first paragraph.
struct DocumentStart {
    std::vector<int32_t> fontIds;  // every font the text may select, ascending
};

class FormatWriter {
public:
    virtual ~FormatWriter() = default;
    virtual void Begin(const DocumentStart& start) = 0;
    virtual void Paragraph(const Paragraph& paragraph) = 0;
    // Whether the character and paragraph formats show in the output: when
    // they do not, every paragraph and span comes in the default ones.
    virtual bool ShowsFormat() const { return true; }
    // Completes the output; false with the reason when it could not be.
    virtual bool End(std::string* error) = 0;
};

enum class Format { Text, Html, Markdown, Docx, Odt };

// A writer of the format to `out`, or null when this build has none for it
// (the office formats need libzip and libxml2).
std::unique_ptr<FormatWriter> MakeWriter(Format format, ByteSink* out,
                                         const RenderOptions& options);

std::unique_ptr<FormatWriter> MakeTextWriter(ByteSink* out, const RenderOptions& options);
std::unique_ptr<FormatWriter> MakeHtmlWriter(ByteSink* out, const RenderOptions& options);
std::unique_ptr<FormatWriter> MakeMarkdownWriter(ByteSink* out, const RenderOptions& options);
std::unique_ptr<FormatWriter> MakeDocxWriter(ByteSink* out, const RenderOptions& options);
std::unique_ptr<FormatWriter> MakeOdtWriter(ByteSink* out, const RenderOptions& options);

}  // namespace ewp4host
