// The page's side in WebAssembly, run in the page's worker: a document read
// from the bytes of a file in memory, through the entry points of the module
// linked in, exactly as the converter reads a file; then the writers' outputs
// for the page's script. The script holds one Viewer per open document.
//
// The page draws a document in pieces of at most kPieceChars characters, so
// that a paragraph of millions of characters is laid out a part at a time.
#include <emscripten/emscripten.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "host/conversion.h"
#include "host/damage.h"
#include "host/formats.h"
#include "host/memory_io.h"
#include "host/model_builder.h"
#include "host/module.h"
#include "host/paragraph_reader.h"
#include "host/reading_index.h"
#include "host/render.h"
#include "host/session.h"

// Tells the page how far a long task has come (0 to 1).
EM_JS(void, ewp4web_progress, (double done), { postMessage({type : 'progress', done : done}); });

namespace {
using namespace ewp4host;

// What the page offers to download: the formats of the host's table that
// this build can write (the office writers are not in the page).
const std::vector<const FormatEntry*>& Downloads() {
    static const std::vector<const FormatEntry*> downloads = [] {
        std::vector<const FormatEntry*> list;
        for (const FormatEntry& entry : Formats())
            if (!entry.trace && FormatAvailable(entry)) list.push_back(&entry);
        return list;
    }();
    return downloads;
}
bool ValidDownload(int download) {
    return download >= 0 && static_cast<size_t>(download) < Downloads().size();
}

// A document whose paragraphs would take more of the browser's memory than
// this is counted to its end but not kept: the page names its size instead.
constexpr double kMaxModelBytes = 256.0 * 1024 * 1024;
constexpr double kBytesPerSpan = 48;  // a span's own record, beside its text
constexpr uint32_t kPieceChars = 2000;
constexpr double kProgressEveryMs = 100;

// Characters (not bytes) of UTF-8 text.
uint32_t CharCount(const std::string& utf8) {
    return static_cast<uint32_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
        return (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    }));
}

class Progress {
public:
    Progress() : last_(emscripten_get_now()) {}
    void At(double done) {
        const double now = emscripten_get_now();
        if (now - last_ < kProgressEveryMs) return;
        last_ = now;
        ewp4web_progress(done);
    }

private:
    double last_;
};

// Keeps each paragraph while the document fits, and counts what it holds.
class Keeper : public ParagraphConsumer {
public:
    Keeper(Document* document, const MemoryHostIo& io) : document_(document), io_(io) {}
    // A long paragraph comes in pieces: kept whole, as the page cuts it itself.
    void Take(const Paragraph& paragraph) override {
        if (!paragraph.continued) ++paragraphs_;
        for (const Span& span : paragraph.spans) textBytes_ += span.bytes.size();
        modelBytes_ += kBytesPerSpan * static_cast<double>(paragraph.spans.size() + 1);
        if (textBytes_ + modelBytes_ > kMaxModelBytes && !tooLarge_) {
            tooLarge_ = true;
            document_->paragraphs = {};
        }
        if (!tooLarge_) Keep(paragraph);
        progress_.At(io_.end.size == 0 ? 1 : static_cast<double>(io_.at) / io_.end.size);
    }
    bool tooLarge() const { return tooLarge_; }
    double textBytes() const { return textBytes_; }
    uint32_t paragraphs() const { return paragraphs_; }

private:
    void Keep(const Paragraph& paragraph) {
        std::vector<Paragraph>& kept = document_->paragraphs;
        if (paragraph.continued && !kept.empty()) {
            kept.back().spans.insert(kept.back().spans.end(), paragraph.spans.begin(),
                                     paragraph.spans.end());
            return;
        }
        kept.push_back(paragraph);
        kept.back().more = false;
    }

    Document* document_;
    const MemoryHostIo& io_;
    Progress progress_;
    bool tooLarge_ = false;
    double textBytes_ = 0;
    double modelBytes_ = 0;
    uint32_t paragraphs_ = 0;
};

// One drawn piece of a paragraph: characters [from, from + chars) of its text.
struct Piece {
    uint32_t paragraph;
    uint32_t from;
    uint32_t chars;
    uint32_t page;
    // Where it starts in the paragraph's spans: a span, and a byte within it.
    uint32_t span;
    uint32_t offset;
};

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
        ReadingIndex index = ReadingIndex::CountOnly();
        Keeper keeper(&document_, io);
        ModelBuilder builder(session, &keeper);
        ParagraphReader(session, index, ParagraphRange{}).ReadRest(&builder);
        start_.fontIds = FontTableFonts(session);
        if (session.damaged()) warning_ = DamageWarning(session.damage());
        tooLarge_ = keeper.tooLarge();
        textBytes_ = keeper.textBytes();
        paragraphCount_ = keeper.paragraphs();
    }

    OpenStatus status() const { return status_; }
    const std::string& message() const { return message_; }
    // Empty, or the converter's warning for a damaged document.
    const std::string& warning() const { return warning_; }
    bool tooLarge() const { return tooLarge_; }
    double textBytes() const { return textBytes_; }
    uint32_t paragraphCount() const { return paragraphCount_; }

    void SetFields(const char* date, const char* time) {
        options_.date = date;
        options_.time = time;
    }

    // The pieces the page draws, four numbers each (paragraph, first
    // character, characters, page); fields count as the text they show.
    const std::vector<uint32_t>& MakePieces() {
        pieces_.clear();
        table_.clear();
        uint32_t page = 1;
        for (uint32_t i = 0; i < document_.paragraphs.size(); ++i) {
            const Paragraph& p = document_.paragraphs[i];
            if (p.pageBreakBefore && i > 0) ++page;
            Piece piece{i, 0, 0, page, 0, 0};
            for (uint32_t s = 0; s < p.spans.size(); ++s) {
                const Span& span = p.spans[s];
                if (span.kind == Span::Kind::Tab) {
                    // Each tab of a run as if a span of its own: cut before
                    // the tab that finds the piece full.
                    for (uint32_t t = 0; t < span.tabs;) {
                        if (piece.chars >= kPieceChars) Cut(&piece, s, t);
                        const uint32_t taken = std::min(span.tabs - t, kPieceChars - piece.chars);
                        piece.chars += taken;
                        t += taken;
                    }
                    continue;
                }
                if (span.kind != Span::Kind::Text) {
                    if (piece.chars >= kPieceChars) Cut(&piece, s, 0);
                    piece.chars += CharCount(FieldText(span, options_));
                    continue;
                }
                uint32_t at = 0;
                const uint32_t size = static_cast<uint32_t>(span.bytes.size());
                while (size - at > kPieceChars - std::min(piece.chars, kPieceChars)) {
                    const uint32_t cut = BreakAt(
                        span.bytes, at, at + kPieceChars - std::min(piece.chars, kPieceChars));
                    piece.chars += cut - at;
                    at = cut;
                    Cut(&piece, s, at);
                }
                piece.chars += size - at;
            }
            pieces_.push_back(piece);
        }
        for (const Piece& piece : pieces_)
            table_.insert(table_.end(), {piece.paragraph, piece.from, piece.chars, piece.page});
        return table_;
    }

    // The renderer's style sheet for this document, as the converter writes it.
    const std::string& Style() {
        result_ = HtmlStyleSheet(start_);
        return result_;
    }

    // Pieces first .. first + count - 1 as the HTML writer draws them, one
    // <p> each.
    const std::string& HtmlPieces(uint32_t first, uint32_t count) {
        first = std::min<size_t>(first, pieces_.size());
        count = std::min<size_t>(count, pieces_.size() - first);
        std::vector<Paragraph> slice;
        for (uint32_t i = first; i < first + count; ++i) slice.push_back(PieceParagraph(i));
        result_ = HtmlParagraphs(slice, options_);
        return result_;
    }

    // Paragraphs first .. first + count - 1 as the text writer writes them.
    const std::string& Text(uint32_t first, uint32_t count) {
        const std::vector<Paragraph>& all = document_.paragraphs;
        first = std::min<size_t>(first, all.size());
        count = std::min<size_t>(count, all.size() - first);
        Document slice;
        slice.firstParagraph = document_.firstParagraph + first;
        slice.paragraphs.assign(all.begin() + first, all.begin() + first + count);
        result_ = RenderText(slice, options_);
        return result_;
    }

    // The whole output of a format, a paragraph at a time, telling the page
    // how far it has come.
    const std::string& Convert(int download) {
        result_.clear();
        if (!ValidDownload(download)) return result_;
        StringSink sink(&result_);
        std::string error;
        std::unique_ptr<FormatWriter> writer =
            MakeWriter(Downloads()[download]->format, &sink, options_, &error);
        if (writer == nullptr) return result_;
        Progress progress;
        writer->Begin(start_);
        const std::vector<Paragraph>& all = document_.paragraphs;
        for (size_t i = 0; i < all.size(); ++i) {
            writer->Paragraph(all[i]);
            progress.At(static_cast<double>(i) / all.size());
        }
        if (!writer->End(&error)) result_.clear();
        return result_;
    }

    const std::string& result() const { return result_; }
    const std::vector<uint32_t>& pieceTable() const { return table_; }

private:
    // A cut point in bytes [from, limit) of a text: after the last space in
    // the piece's last few hundred characters, or at the limit.
    static uint32_t BreakAt(const std::string& bytes, uint32_t from, uint32_t limit) {
        for (uint32_t at = limit; at > from && limit - at < 400; --at)
            if (bytes[at - 1] == ' ') return at;
        return limit;
    }

    // Ends the piece at span s, byte `offset`; the next starts there.
    void Cut(Piece* piece, uint32_t s, uint32_t offset) {
        pieces_.push_back(*piece);
        *piece = Piece{piece->paragraph, piece->from + piece->chars, 0, piece->page, s, offset};
    }

    // A piece as a paragraph of its own: its spans, the first and last cut
    // to it; a page break before the first piece of a paragraph only.
    Paragraph PieceParagraph(uint32_t i) const {
        const Piece& piece = pieces_[i];
        const Paragraph& p = document_.paragraphs[piece.paragraph];
        const bool whole = piece.from == 0 &&
                           (i + 1 == pieces_.size() || pieces_[i + 1].paragraph != piece.paragraph);
        if (whole) return p;
        Paragraph part;
        part.format = p.format;
        part.pageBreakBefore = p.pageBreakBefore && piece.from == 0;
        uint32_t left = piece.chars;
        for (uint32_t s = piece.span; s < p.spans.size() && left > 0; ++s) {
            Span span = p.spans[s];
            if (span.kind == Span::Kind::Text) {
                const uint32_t offset = s == piece.span ? piece.offset : 0;
                span.bytes = span.bytes.substr(offset, left);
                left -= static_cast<uint32_t>(span.bytes.size());
            } else if (span.kind == Span::Kind::Tab) {
                const uint32_t offset = s == piece.span ? piece.offset : 0;
                span.tabs = std::min(left, span.tabs - offset);
                left -= span.tabs;
            } else {
                left -= std::min(left, CharCount(FieldText(span, options_)));
            }
            part.spans.push_back(std::move(span));
        }
        return part;
    }

    EntryPoints api_;
    OpenStatus status_ = OpenStatus::Unreadable;
    std::string message_;
    std::string warning_;
    bool tooLarge_ = false;
    double textBytes_ = 0;
    uint32_t paragraphCount_ = 0;
    Document document_;
    DocumentStart start_;
    RenderOptions options_;
    std::vector<Piece> pieces_;
    std::vector<uint32_t> table_;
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
// Read to its end but too large to keep: nothing of it is shown.
EMSCRIPTEN_KEEPALIVE int ewp4web_too_large(const Viewer* v) { return v->tooLarge() ? 1 : 0; }
EMSCRIPTEN_KEEPALIVE double ewp4web_text_bytes(const Viewer* v) { return v->textBytes(); }
EMSCRIPTEN_KEEPALIVE uint32_t ewp4web_paragraphs(const Viewer* v) { return v->paragraphCount(); }

// Date and time fields: these texts, or [date] and [time] when empty. The
// pieces are to be made again after.
EMSCRIPTEN_KEEPALIVE void ewp4web_set_fields(Viewer* v, const char* date, const char* time) {
    v->SetFields(date, time);
}
// Makes the piece table (four numbers a piece) and returns its length in
// numbers; ewp4web_piece_table is where it is.
EMSCRIPTEN_KEEPALIVE uint32_t ewp4web_make_pieces(Viewer* v) {
    return static_cast<uint32_t>(v->MakePieces().size());
}
EMSCRIPTEN_KEEPALIVE const uint32_t* ewp4web_piece_table(const Viewer* v) {
    return v->pieceTable().data();
}

EMSCRIPTEN_KEEPALIVE const char* ewp4web_style(Viewer* v) { return v->Style().c_str(); }
EMSCRIPTEN_KEEPALIVE const char* ewp4web_html_pieces(Viewer* v, uint32_t first, uint32_t count) {
    return v->HtmlPieces(first, count).c_str();
}
EMSCRIPTEN_KEEPALIVE const char* ewp4web_text(Viewer* v, uint32_t first, uint32_t count) {
    return v->Text(first, count).c_str();
}
EMSCRIPTEN_KEEPALIVE uint32_t ewp4web_result_size(const Viewer* v) {
    return static_cast<uint32_t>(v->result().size());
}

EMSCRIPTEN_KEEPALIVE int ewp4web_format_count() { return static_cast<int>(Downloads().size()); }
// Field 0 the label, 1 the file name extension, 2 the MIME type, 3 the name;
// as long as the result size says.
EMSCRIPTEN_KEEPALIVE const char* ewp4web_format_field(int download, int field) {
    if (!ValidDownload(download)) return "";
    const FormatEntry& f = *Downloads()[download];
    const std::string_view value = field == 0   ? f.label
                                   : field == 1 ? f.extension
                                   : field == 2 ? f.mimeType
                                                : f.name;
    static std::string text;
    text = value;
    return text.c_str();
}
EMSCRIPTEN_KEEPALIVE const char* ewp4web_convert(Viewer* v, int format) {
    return v->Convert(format).c_str();
}

}  // extern "C"
