/*
 * Turns paragraphs into UTF-8 plain text, appended straight to the buffer of out_, with tabs as
 * tab characters and fields as their text; End flushes what is left.
 */
#include "host/cp437.h"
#include "host/render.h"

namespace ewp4host {
namespace {

class TextWriter : public FormatWriter {
public:
    TextWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart&) override {}

    void Paragraph(const ewp4host::Paragraph& p) override {
        std::string& line = out_.bytes();
        // A form feed marks the page break; later pieces of a split paragraph must not repeat it.
        if (p.pageBreakBefore && !p.continued) line += '\f';
        for (const Span& span : p.spans) {
            switch (span.kind) {
                case Span::Kind::Text: AppendCp437AsUtf8(&line, span.bytes); break;
                case Span::Kind::Tab: line.append(span.tabs, '\t'); break;
                case Span::Kind::Field: line += FieldText(span, options_); break;
            }
        }
        // Only the last piece ends the line, so three pieces still make one line.
        if (!p.more) line += '\n';
        out_.Filled();
    }

    bool ShowsFormat() const override { return false; }

    bool End(std::string*) override {
        out_.Flush();
        return true;
    }

private:
    ChunkedOutput out_;
    RenderOptions options_;
};

}  // namespace

std::unique_ptr<FormatWriter> MakeTextWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<TextWriter>(out, options);
}

}  // namespace ewp4host
