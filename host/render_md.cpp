// CommonMark: one paragraph per block, emphasis and strong from the
// attributes, ~~strike-through~~ (the usual extension), underline,
// superscript and subscript as inline HTML; a page break as a thematic break.
// One escaping for CommonMark and the extensions its readers turn on (GitHub's,
// pandoc's commonmark_x): text reads back as the same text in all of them.
#include <algorithm>
#include <cstring>
#include <optional>

#include "host/cp437.h"
#include "host/render.h"

namespace ewp4host {
namespace {

struct Marker {
    Attribute attribute;
    const char* open;
    const char* close;
};
constexpr Marker kMarkers[] = {
    {Attribute::Bold, "**", "**"},
    {Attribute::Italic, "*", "*"},
    {Attribute::Underline, "<u>", "</u>"},
    {Attribute::Strike, "~~", "~~"},
    {Attribute::Superscript, "<sup>", "</sup>"},
    {Attribute::Subscript, "<sub>", "</sub>"},
};

// Characters that start or end markup anywhere in a line: CommonMark's,
// then the extensions' (superscript, attributes, math, emoji and their
// colons, autolinked addresses, typographic quotes).
bool AlwaysEscaped(char32_t c) {
    return c != 0 && c < 0x80 && std::strchr("\\`*_[]<>~|&^{}$:@\"'", int(c));
}
// Characters that are markup when doubled: dashes, ellipses, highlights.
bool EscapedRepeated(char32_t c) { return c == '-' || c == '.' || c == '='; }
// Characters that start a block at the beginning of a line.
bool EscapedFirst(char32_t c) { return c != 0 && c < 0x80 && std::strchr("#+-=", int(c)); }

// One paragraph's line. Markers open before the first visible character that
// has them and close after the last one, with the spaces and tabs between
// moved outside, because emphasis next to white space is not emphasis.
class MarkdownLine {
public:
    explicit MarkdownLine(std::string* out) : out_(out) {}

    void Put(char32_t c, uint32_t attributes) {
        if (c == ' ' || c == '\t') {
            pendingSpace_ += static_cast<char>(c);
            last_[2] = c;
            if (pendingSpace_.size() >= kLongestPendingSpace) [[unlikely]]
                WritePendingSpace();
            return;
        }
        if (visible_ == 0 && !pendingSpace_.empty()) {
            // Leading white space would make an indented code block.
            *out_ += pendingSpace_[0] == '\t' ? "&#9;" : "&#32;";
            pendingSpace_.erase(0, 1);
        }
        Reconcile(attributes);
        *out_ += pendingSpace_;
        pendingSpace_.clear();
        if (AlwaysEscaped(c) || (visible_ == 0 && EscapedFirst(c)) ||
            (leadingDigits_ && visible_ > 0 && (c == '.' || c == ')')) ||
            (EscapedRepeated(c) && c == last_[2]) || (c == '.' && AfterWww()))
            *out_ += '\\';
        AppendUtf8(out_, c);
        last_[0] = last_[1];
        last_[1] = last_[2];
        last_[2] = c;
        leadingDigits_ = (visible_ == 0 || leadingDigits_) && c >= '0' && c <= '9';
        ++visible_;
    }

    // So many tabs: as that many Puts, the white space held back written
    // at the same points.
    void PutTabs(size_t n) {
        if (n == 0) return;
        last_[2] = '\t';
        while (n > 0) {
            const size_t take = std::min(n, kLongestPendingSpace - pendingSpace_.size());
            pendingSpace_.append(take, '\t');
            n -= take;
            if (pendingSpace_.size() >= kLongestPendingSpace) WritePendingSpace();
        }
    }

    // Closes what is open; trailing white space is dropped, as Markdown does.
    void Finish() { CloseFrom(0); }
    bool empty() const { return visible_ == 0; }

private:
    // White space waits for the text after it, to move out of markers; a
    // run longer than this is written inside them, so a paragraph of spaces
    // needs no more memory than this.
    static constexpr size_t kLongestPendingSpace = 64 * 1024;
    void WritePendingSpace() {
        if (visible_ == 0) {
            *out_ += pendingSpace_[0] == '\t' ? "&#9;" : "&#32;";
            pendingSpace_.erase(0, 1);
            ++visible_;
        }
        *out_ += pendingSpace_;
        pendingSpace_.clear();
    }

    void Reconcile(uint32_t attributes) {
        // Close from the first open marker the text no longer has.
        for (size_t i = 0; i < open_.size(); ++i) {
            if (!(attributes & Bit(open_[i]->attribute))) {
                CloseFrom(i);
                break;
            }
        }
        for (const Marker& m : kMarkers) {
            if (!(attributes & Bit(m.attribute)) || IsOpen(m)) continue;
            *out_ += pendingSpace_;
            pendingSpace_.clear();
            *out_ += m.open;
            open_.push_back(&m);
        }
    }
    void CloseFrom(size_t first) {
        while (open_.size() > first) {
            *out_ += open_.back()->close;
            open_.pop_back();
        }
    }
    bool IsOpen(const Marker& m) const {
        return std::find(open_.begin(), open_.end(), &m) != open_.end();
    }
    static uint32_t Bit(Attribute a) { return 1u << static_cast<int>(a); }
    // "www" before a dot makes an address that GitHub links.
    bool AfterWww() const {
        for (char32_t c : last_)
            if (c != 'w' && c != 'W') return false;
        return true;
    }

    std::string* out_;
    std::vector<const Marker*> open_;
    std::string pendingSpace_;
    size_t visible_ = 0;
    bool leadingDigits_ = false;
    char32_t last_[3] = {};  // the last three characters, white space included
};

class MarkdownWriter : public FormatWriter {
public:
    MarkdownWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart&) override {}

    // A long paragraph comes in pieces: the line goes on across them, and
    // what it holds so far is written after each.
    void Paragraph(const ewp4host::Paragraph& p) override {
        if (!p.continued) {
            if (p.pageBreakBefore) Block("---");
            line_.emplace(&text_);
            started_ = false;
        }
        MarkdownLine& line = *line_;
        for (const Span& span : p.spans) {
            const uint32_t attributes = span.format.attributes;
            switch (span.kind) {
                case Span::Kind::Text:
                    for (unsigned char b : span.bytes) line.Put(Cp437ToUnicode(b), attributes);
                    break;
                case Span::Kind::Tab: line.PutTabs(span.tabs); break;
                case Span::Kind::Field:
                    if (span.field == Special::HardHyphen) {
                        line.Put(U'\u2011', attributes);
                        break;
                    }
                    for (char c : FieldText(span, options_))
                        line.Put(static_cast<unsigned char>(c), attributes);
                    break;
            }
        }
        if (!p.more) line.Finish();
        // Markdown has no empty paragraph: the blank line between blocks is all.
        if (!text_.empty()) {
            if (!started_ && blocks_++ > 0) out_->Write("\n");
            started_ = true;
            out_->Write(text_);
            text_.clear();
        }
        if (!p.more && started_) out_->Write("\n");
    }

    bool End(std::string*) override { return true; }

private:
    void Block(std::string_view text) {
        if (blocks_++ > 0) out_->Write("\n");
        out_->Write(text);
        out_->Write("\n");
    }

    ByteSink* out_;
    RenderOptions options_;
    std::string text_;  // kept for its capacity
    std::optional<MarkdownLine> line_;
    bool started_ = false;  // the paragraph's block has begun
    size_t blocks_ = 0;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeMarkdownWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<MarkdownWriter>(out, options);
}

}  // namespace ewp4host
