// The page's side in WebAssembly: a document read from the bytes of a file
// in memory, through the entry points of the module linked in, exactly as the
// converter reads a file; then the renderers' outputs for the page's script.
// The script holds one Viewer per open document and frees it.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "host/conversion.h"
#include "host/damage.h"
#include "host/memory_io.h"
#include "host/model_builder.h"
#include "host/module.h"
#include "host/reading_index.h"
#include "host/render.h"
#include "host/session.h"

namespace {
using namespace ewp4host;

// What the page offers to download, one entry per format.
struct Download {
    const char* label;
    const char* extension;
    const char* mimeType;
    Format format;
};
constexpr Download kFormats[] = {
    {"Text", ".txt", "text/plain;charset=utf-8", Format::Text},
    {"HTML", ".html", "text/html;charset=utf-8", Format::Html},
    {"Markdown", ".md", "text/markdown;charset=utf-8", Format::Markdown},
};
constexpr int kFormatCount = sizeof kFormats / sizeof kFormats[0];
bool ValidFormat(int format) { return format >= 0 && format < kFormatCount; }

// The part of a rendered page between two markers.
std::string Between(const std::string& page, const char* open, const char* close) {
    size_t from = page.find(open);
    if (from == std::string::npos) return {};
    from += std::strlen(open);
    size_t to = page.find(close, from);
    return page.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

class Viewer {
public:
    Viewer(const uint8_t* data, uint32_t size, const char* name) {
        options_.title = name;
        void* table[EWP4_ENTRY_TABLE_SIZE] = {};
        VwGetRtns(table, EWP4_INTERFACE_VERSION);
        if (!TakeEntryPoints(table, &api_, &message_)) {
            status_ = OpenStatus::Unreadable;
            return;
        }
        MemoryHostIo io;
        OpenMemoryHostIo(data, size, &io);
        Session session(api_, nullptr);
        status_ = session.Open(&io.io, io.end, &message_);
        if (status_ != OpenStatus::Ok) return;
        ReadingIndex index;
        ModelBuilder builder(session, &document_);
        ReadParagraphs(session, index, ParagraphRange{}, &builder);
        start_.fontIds = FontTableFonts(session);
        if (session.damaged()) warning_ = DamageWarning(session.damage());
    }

    OpenStatus status() const { return status_; }
    const std::string& message() const { return message_; }
    // Empty, or the converter's warning for a damaged document.
    const std::string& warning() const { return warning_; }
    const Document& document() const { return document_; }

    void SetFields(const char* date, const char* time) {
        options_.date = date;
        options_.time = time;
    }

    uint32_t Pages() const {
        return 1 + std::count_if(document_.paragraphs.begin(), document_.paragraphs.end(),
                                 [](const Paragraph& p) { return p.pageBreakBefore; });
    }

    // The renderer's style sheet for this document, as the converter writes it.
    const std::string& Style() {
        result_ =
            Between(Render(Format::Html, start_, Document{}, options_), "<style>\n", "</style>");
        return result_;
    }

    // Paragraphs first .. first + count - 1 (from 0) as the renderer draws them.
    const std::string& Paragraphs(uint32_t first, uint32_t count) {
        const std::vector<Paragraph>& all = document_.paragraphs;
        first = std::min<size_t>(first, all.size());
        count = std::min<size_t>(count, all.size() - first);
        Document slice;
        slice.firstParagraph = document_.firstParagraph + first;
        slice.paragraphs.assign(all.begin() + first, all.begin() + first + count);
        result_ = Between(RenderHtml(slice, options_), "<main>\n", "</main>");
        return result_;
    }

    const std::string& Convert(int format) {
        result_ =
            ValidFormat(format) ? Render(kFormats[format].format, start_, document_, options_) : "";
        return result_;
    }

    const std::string& result() const { return result_; }

private:
    EntryPoints api_;
    OpenStatus status_ = OpenStatus::Unreadable;
    std::string message_;
    std::string warning_;
    Document document_;
    DocumentStart start_;
    RenderOptions options_;
    std::string result_;  // the last text handed to the script
};

}  // namespace

// Strings go to the script as a pointer into memory and a byte length (the
// last result's length, from ewp4web_result_size); they stay valid until
// the viewer's next call.
extern "C" {

EMSCRIPTEN_KEEPALIVE Viewer* ewp4web_open(const uint8_t* data, uint32_t size, const char* name) {
    return new Viewer(data, size, name);
}
EMSCRIPTEN_KEEPALIVE void ewp4web_close(Viewer* v) { delete v; }

// 0 shown, 1 unreadable, 2 not this format, 3 out of memory; the reason with it.
EMSCRIPTEN_KEEPALIVE int ewp4web_status(const Viewer* v) { return static_cast<int>(v->status()); }
EMSCRIPTEN_KEEPALIVE const char* ewp4web_message(const Viewer* v) { return v->message().c_str(); }
// Shown (status 0) but damaged: the converter's warning; else empty.
EMSCRIPTEN_KEEPALIVE const char* ewp4web_warning(const Viewer* v) { return v->warning().c_str(); }

EMSCRIPTEN_KEEPALIVE uint32_t ewp4web_paragraphs(const Viewer* v) {
    return static_cast<uint32_t>(v->document().paragraphs.size());
}
EMSCRIPTEN_KEEPALIVE uint32_t ewp4web_pages(const Viewer* v) { return v->Pages(); }

// Date and time fields: these texts, or [date] and [time] when empty.
EMSCRIPTEN_KEEPALIVE void ewp4web_set_fields(Viewer* v, const char* date, const char* time) {
    v->SetFields(date, time);
}

EMSCRIPTEN_KEEPALIVE const char* ewp4web_style(Viewer* v) { return v->Style().c_str(); }
EMSCRIPTEN_KEEPALIVE const char* ewp4web_html_paragraphs(Viewer* v, uint32_t first,
                                                         uint32_t count) {
    return v->Paragraphs(first, count).c_str();
}
EMSCRIPTEN_KEEPALIVE uint32_t ewp4web_result_size(const Viewer* v) {
    return static_cast<uint32_t>(v->result().size());
}

EMSCRIPTEN_KEEPALIVE int ewp4web_format_count() { return kFormatCount; }
// Field 0 the label, 1 the file name extension, 2 the MIME type.
EMSCRIPTEN_KEEPALIVE const char* ewp4web_format_field(int format, int field) {
    if (!ValidFormat(format)) return "";
    const Download& f = kFormats[format];
    return field == 0 ? f.label : field == 1 ? f.extension : f.mimeType;
}
EMSCRIPTEN_KEEPALIVE const char* ewp4web_convert(Viewer* v, int format) {
    return v->Convert(format).c_str();
}

}  // extern "C"
