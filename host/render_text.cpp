#include <ctime>

#include "host/cp437.h"
#include "host/render.h"

namespace ewp4host {

void CurrentDateAndTime(std::string* date, std::string* time) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#if defined(_WIN32)
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    char buffer[32];
    std::strftime(buffer, sizeof buffer, "%Y-%m-%d", &local);
    *date = buffer;
    std::strftime(buffer, sizeof buffer, "%H:%M", &local);
    *time = buffer;
}

std::string FieldText(const Span& span, const RenderOptions& options) {
    switch (span.field) {
        case Special::Date: return options.date.empty() ? "[date]" : options.date;
        case Special::Time: return options.time.empty() ? "[time]" : options.time;
        case Special::PageNumber: return std::to_string(span.pageNumber);
        default: return "-";
    }
}

std::string RenderText(const Document& document, const RenderOptions& options) {
    std::string out;
    for (const Paragraph& p : document.paragraphs) {
        if (p.pageBreakBefore) out += '\f';
        for (const Span& span : p.spans) {
            switch (span.kind) {
                case Span::Kind::Text: out += Cp437ToUtf8(span.bytes); break;
                case Span::Kind::Tab: out += '\t'; break;
                case Span::Kind::Field: out += FieldText(span, options); break;
            }
        }
        out += '\n';
    }
    return out;
}

}  // namespace ewp4host
