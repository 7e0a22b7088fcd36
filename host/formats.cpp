/*
 * Keeps a constant table that describes the output formats and, apart from it, a process-wide
 * array of writer factories with one slot per Format value. Lookups by name or by Format read the
 * table without a lock; each access to the factories takes the registry's mutex. MakeWriter
 * fetches the factory for a format, calls it, and uses the table to name the format when that
 * fails. The DOCX and ODT slots start out null, so RegisterWriter has to run before a writer of
 * either can be made.
 */
#include "host/formats.h"

#include <array>
#include <mutex>

namespace ewp4host {
namespace {

// The first row is also what EntryOf falls back to. The trace row carries Format::Text only to
// fill the field, so code that searches by format must test `trace` first.
constexpr FormatEntry kFormats[] = {
    {"text", "Text", ".txt", "text/plain;charset=utf-8", false, false, Format::Text,
     "plain UTF-8 text: one line per paragraph, tabs as tabs, a form feed before a paragraph "
     "that starts a new page"},
    {"html", "HTML", ".html", "text/html;charset=utf-8", false, false, Format::Html,
     "one self-contained HTML5 page per document"},
    {"md", "Markdown", ".md", "text/markdown;charset=utf-8", false, false, Format::Markdown,
     "Markdown (CommonMark, with ~~strike-through~~)"},
    {"docx", "Word (DOCX)", ".docx",
     "application/vnd.openxmlformats-officedocument.wordprocessingml.document", true, false,
     Format::Docx, "a Word document (Office Open XML)"},
    {"odt", "OpenDocument (ODT)", ".odt", "application/vnd.oasis.opendocument.text", true, false,
     Format::Odt, "an OpenDocument text"},
    {"raw", "Raw trace", ".trace", "text/plain;charset=utf-8", false, true, Format::Text,
     "the module's output calls, one line each, in call order"},
};

// Has to grow with the enum: Odt is 4, so 5 slots cover it, while a value of 5 would be ignored on
// registration and never found.
constexpr size_t kWriterFormats = 5;  // the values of Format

std::unique_ptr<FormatWriter> Text(ByteSink* out, const RenderOptions& options, std::string*) {
    return MakeTextWriter(out, options);
}
std::unique_ptr<FormatWriter> Html(ByteSink* out, const RenderOptions& options, std::string*) {
    return MakeHtmlWriter(out, options);
}
std::unique_ptr<FormatWriter> Markdown(ByteSink* out, const RenderOptions& options, std::string*) {
    return MakeMarkdownWriter(out, options);
}

// The writers registered so far; the plain ones are always there.
struct Registry {
    std::mutex mutex;
    // Listed in the order of Format's values, since SlotOf turns the value straight into the
    // index.
    std::array<WriterFactory, kWriterFormats> factories{Text, Html, Markdown, nullptr, nullptr};
};

Registry& Writers() {
    // Built on the first call, so a registration made during another file's static initialization
    // finds it ready.
    static Registry registry;
    return registry;
}

size_t SlotOf(Format format) { return static_cast<size_t>(format); }

WriterFactory FactoryOf(Format format) {
    Registry& registry = Writers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    return SlotOf(format) < kWriterFormats ? registry.factories[SlotOf(format)] : nullptr;
}

}  // namespace

std::span<const FormatEntry> Formats() { return kFormats; }

const FormatEntry* FormatNamed(std::string_view name) {
    for (const FormatEntry& entry : kFormats)
        if (entry.name == name) return &entry;
    return nullptr;
}

const FormatEntry& EntryOf(Format format) {
    for (const FormatEntry& entry : kFormats)
        if (!entry.trace && entry.format == format) return entry;
    return kFormats[0];
}

void RegisterWriter(Format format, WriterFactory factory) {
    Registry& registry = Writers();
    std::lock_guard<std::mutex> lock(registry.mutex);
    // Passing a null factory makes the format unavailable again.
    if (SlotOf(format) < kWriterFormats) registry.factories[SlotOf(format)] = factory;
}

bool FormatAvailable(const FormatEntry& entry) {
    return entry.trace || FactoryOf(entry.format) != nullptr;
}

std::unique_ptr<FormatWriter> MakeWriter(Format format, ByteSink* out, const RenderOptions& options,
                                         std::string* error) {
    // The lock is already released when the factory runs, so a factory may use the registry itself
    // without a deadlock.
    const WriterFactory factory = FactoryOf(format);
    if (factory == nullptr) {
        *error = "this build has no " + std::string(EntryOf(format).name) + " writer";
        return nullptr;
    }
    std::unique_ptr<FormatWriter> writer = factory(out, options, error);
    // A reason the factory gave is kept; the general one only fills an empty string.
    if (!writer && error->empty())
        *error = "the " + std::string(EntryOf(format).name) + " writer cannot be made";
    return writer;
}

std::unique_ptr<FormatWriter> MakeWriter(Format format, ByteSink* out,
                                         const RenderOptions& options) {
    std::string ignored;
    return MakeWriter(format, out, options, &ignored);
}

}  // namespace ewp4host
