#include "host/cp437.h"
#include "host/render.h"

namespace ewp4host {
namespace {

class TextWriter : public FormatWriter {
public:
    TextWriter(ByteSink* out, const RenderOptions& options) : out_(out), options_(options) {}

    void Begin(const DocumentStart&) override {}

    void Paragraph(const ewp4host::Paragraph& p) override {
        line_.clear();
        if (p.pageBreakBefore) line_ += '\f';
        for (const Span& span : p.spans) {
            switch (span.kind) {
                case Span::Kind::Text:
                    for (unsigned char b : span.bytes) AppendUtf8(&line_, Cp437ToUnicode(b));
                    break;
                case Span::Kind::Tab: line_ += '\t'; break;
                case Span::Kind::Field: line_ += FieldText(span, options_); break;
            }
        }
        line_ += '\n';
        out_->Write(line_);
    }

    bool End(std::string*) override { return true; }

private:
    ByteSink* out_;
    RenderOptions options_;
    std::string line_;  // kept for its capacity
};

}  // namespace

std::unique_ptr<FormatWriter> MakeTextWriter(ByteSink* out, const RenderOptions& options) {
    return std::make_unique<TextWriter>(out, options);
}

}  // namespace ewp4host
