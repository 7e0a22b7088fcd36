// ewp4._native: the host library's sessions, reading points and renderers
// for Python. Every read runs without the GIL; the Python objects are made
// afterwards, so documents are read in several threads at once.
#include <pybind11/pybind11.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/conversion.h"
#include "host/cp437.h"
#include "host/document_info.h"
#include "host/file_io.h"
#include "host/format_writer.h"
#include "host/model_builder.h"
#include "host/module.h"
#include "host/output_file.h"
#include "host/reading_index.h"
#include "host/render.h"
#include "host/session.h"

namespace py = pybind11;
using namespace ewp4host;

namespace {

// Raises the exception that ewp4._errors.<factory>(*args) makes: the
// package's exceptions are defined in Python, with their attributes.
[[noreturn]] void RaisePython(const char* factory, const py::tuple& args) {
    py::object error = py::module_::import("ewp4._errors").attr(factory)(*args);
    PyErr_SetObject(reinterpret_cast<PyObject*>(Py_TYPE(error.ptr())), error.ptr());
    throw py::error_already_set();
}

// A file name for Python: the bytes as the file system has them, decoded
// as Python decodes file names (names that are not UTF-8 survive), since
// Python hands them in as os.fsencode gives them.
py::object PathObject(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
}

[[noreturn]] void RaiseNoMemory(const std::string& path) {
    RaisePython("memory_error", py::make_tuple(PathObject(path)));
}

// A loaded module, shared by every reader made from it so it stays loaded.
class LoadedModule {
public:
    explicit LoadedModule(const std::string& path) {
        std::string why;
        bool loaded;
        {
            py::gil_scoped_release release;
            loaded = module_.Load(path, &why);
        }
        if (!loaded) RaisePython("module_error", py::make_tuple(PathObject(path), why));
    }
    const Module& get() const { return module_; }
    py::object path() const { return PathObject(module_.path()); }

private:
    Module module_;
};
using ModulePtr = std::shared_ptr<LoadedModule>;

// Why a file did not open as a document.
struct OpenFailure {
    OpenStatus status = OpenStatus::Ok;
    std::string reason;
    int32_t openResult = -1;
};

bool OpenSession(Session& session, const std::string& path, OpenFailure* failure) {
    failure->status = session.Open(path, &failure->reason);
    failure->openResult = session.openResult();
    return failure->status == OpenStatus::Ok;
}

[[noreturn]] void RaiseOpenFailure(const std::string& path, const OpenFailure& failure) {
    if (failure.status == OpenStatus::NoMemory) RaiseNoMemory(path);
    const char* kind = failure.status == OpenStatus::Refused ? "refused" : "unreadable";
    RaisePython("open_error",
                py::make_tuple(kind, PathObject(path), failure.reason, failure.openResult));
}

// A document's damage for Python: None, or (offset, what happened), once the
// session's read has reached the end of the text.
py::object DamageObject(bool damaged, const Damage& damage) {
    if (!damaged) return py::none();
    return py::make_tuple(damage.offset, damage.what);
}

// Reading points gathered while a document is read, shared by every read
// of one Document; reads of one Document take turns on it.
struct SharedIndex {
    std::mutex mutex;
    ReadingIndex index;
};
using IndexPtr = std::shared_ptr<SharedIndex>;

std::string OutOfRange(uint32_t first, const ReadingIndex& index) {
    return "paragraphs from " + std::to_string(first) + ": the document has " +
           std::to_string(index.paragraphCount());
}

// What `ewp4 info --json` shows of one file, as its JSON text; the file
// name is left to Python, which has it as the caller named it.
std::string InfoJson(const Module& module, const std::string& path) {
    DocumentInfo info = GatherDocumentInfo(module, path);
    info.file.clear();
    return DocumentInfoJson(info);
}

// A paragraph as a plain tuple, which the package turns into its classes:
// (number, page_break_before, alignment, left, right, first_line,
//  line_height, ((tab kind, align char, position)...),
//  ((run kind, text, field, attribute bits, font, size)...))
py::tuple ParagraphTuple(uint32_t number, const Paragraph& p) {
    const ParagraphFormat& f = p.format;
    py::tuple tabs(f.tabStops.size());
    for (size_t i = 0; i < f.tabStops.size(); ++i) {
        const TabStop& t = f.tabStops[i];
        tabs[i] = py::make_tuple(static_cast<int>(t.kind), t.alignChar, t.position);
    }
    const RenderOptions placeholders;
    py::tuple runs(p.spans.size());
    for (size_t i = 0; i < p.spans.size(); ++i) {
        const Span& s = p.spans[i];
        std::string text;
        int field = -1;
        switch (s.kind) {
            case Span::Kind::Text: text = Cp437ToUtf8(s.bytes); break;
            case Span::Kind::Tab: text = "\t"; break;
            case Span::Kind::Field:
                text = FieldText(s, placeholders);
                field = static_cast<int>(s.field);
                break;
        }
        runs[i] = py::make_tuple(static_cast<int>(s.kind), py::str(text), field,
                                 s.format.attributes, s.format.fontId, s.format.fontSize);
    }
    return py::make_tuple(number, p.pageBreakBefore, static_cast<int>(f.alignment), f.leftIndent,
                          f.rightIndent, f.firstLineIndent, f.lineHeight, tabs, runs);
}

// Paragraphs read a few at a time from a session of their own, so a large
// document is never held whole.
class Cursor {
public:
    Cursor(ModulePtr module, IndexPtr index, const std::string& path, uint32_t first, uint32_t last)
        : module_(std::move(module)), index_(std::move(index)), last_(last) {
        if (first == 0) first = 1;
        session_ = std::make_unique<Session>(module_->get(), nullptr);
        builder_ = std::make_unique<ModelBuilder>(*session_, &document_);
        OpenFailure failure;
        bool opened, inRange = true;
        std::string range;
        {
            py::gil_scoped_release release;
            opened = OpenSession(*session_, path, &failure);
            if (opened) inRange = Position(first, &range);
        }
        if (!opened) RaiseOpenFailure(path, failure);
        if (!inRange) throw py::index_error(range);
    }

    // Up to `count` paragraphs; an empty list once the range or the text ends.
    py::list Next(size_t count) {
        std::vector<std::pair<uint32_t, Paragraph>> read;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> own(mutex_);
            std::lock_guard<std::mutex> lock(index_->mutex);
            read = std::move(pending_);
            pending_.clear();
            while (!ended_ && read.size() < count && !PastRange()) ReadOne(&read);
        }
        py::list out;
        for (const auto& [number, p] : read) out.append(ParagraphTuple(number, p));
        return out;
    }

    // Whether the reading has come to the end of the text (not of a range).
    bool ended() {
        std::lock_guard<std::mutex> own(mutex_);
        return ended_;
    }

    // None, or (offset, what) when the reading met damage.
    py::object damage() {
        std::lock_guard<std::mutex> own(mutex_);
        return DamageObject(session_->damaged(), session_->damage());
    }

private:
    bool PastRange() const { return last_ != 0 && session_->nextParagraph() > last_; }

    // Reads one paragraph into *read; the index lock is held.
    void ReadOne(std::vector<std::pair<uint32_t, Paragraph>>* read) {
        Session& s = *session_;
        index_->index.Note(s);
        uint32_t number = s.nextParagraph();
        s.SetSink(builder_.get());
        ended_ = !s.ReadParagraph();
        s.SetSink(nullptr);
        for (Paragraph& p : document_.paragraphs) read->emplace_back(number, std::move(p));
        document_.paragraphs.clear();
        if (ended_) index_->index.MarkComplete(s.nextParagraph() - 1);
    }

    // Reads the paragraphs before `first` with no sink, from the nearest
    // reading point, then `first` itself (only reading it tells whether it
    // is there); false when the document ends before it.
    bool Position(uint32_t first, std::string* range) {
        std::lock_guard<std::mutex> lock(index_->mutex);
        ReadingIndex& index = index_->index;
        Session& s = *session_;
        s.Section();
        if (!(index.complete() && first > index.paragraphCount() && first != 1)) {
            if (const ReadingPoint* point = index.Nearest(first)) s.Seek(*point);
            while (!ended_ && s.nextParagraph() < first) {
                index.Note(s);
                ended_ = !s.ReadParagraph();
            }
            if (ended_)
                index.MarkComplete(s.nextParagraph() - 1);
            else
                ReadOne(&pending_);
            if (!ended_ || first == 1 || first <= index.paragraphCount()) return true;
        }
        *range = OutOfRange(first, index);
        return false;
    }

    ModulePtr module_;
    IndexPtr index_;
    uint32_t last_;
    std::mutex mutex_;
    std::unique_ptr<Session> session_;
    Document document_;
    std::unique_ptr<ModelBuilder> builder_;
    bool ended_ = false;
    std::vector<std::pair<uint32_t, Paragraph>> pending_;  // read by Position
};

// The host library's writers as the package's table of formats names them;
// Raw is the module's output calls.
enum class Writer { Text, Html, Markdown, Docx, Odt, Raw };

Format FormatOf(Writer writer) {
    switch (writer) {
        case Writer::Html: return Format::Html;
        case Writer::Markdown: return Format::Markdown;
        case Writer::Docx: return Format::Docx;
        case Writer::Odt: return Format::Odt;
        default: return Format::Text;
    }
}

// Whether this build has the writer (the office formats need libzip and libxml2).
bool Available(Writer writer) {
    if (writer == Writer::Raw) return true;
    std::string ignored;
    StringSink sink(&ignored);
    return MakeWriter(FormatOf(writer), &sink, {}) != nullptr;
}

// One document by path: each read opens a session of its own.
class Reader {
public:
    Reader(ModulePtr module, std::string path)
        : module_(std::move(module)),
          path_(std::move(path)),
          index_(std::make_shared<SharedIndex>()) {}

    // Opens the file once to learn whether it is a document; raises if not.
    void Check() {
        OpenFailure failure;
        bool opened;
        {
            py::gil_scoped_release release;
            Session session(module_->get(), nullptr);
            opened = OpenSession(session, path_, &failure);
        }
        if (!opened) RaiseOpenFailure(path_, failure);
    }

    // Paragraphs first to last (0: to the end) in the writer's format, as bytes.
    // With the damage the reading met: (bytes, None or (offset, what)).
    py::tuple Convert(Writer writer, uint32_t first, uint32_t last, const std::string& date,
                      const std::string& time, const std::string& title) {
        std::string out;
        StringSink sink(&out);
        py::object damage = Produce(writer, {first, last}, {date, time, title}, &sink, nullptr, {});
        return py::make_tuple(py::bytes(out), damage);
    }

    // The same, written to `target` as it is read: under a temporary name
    // beside it, renamed when complete.
    py::object Save(Writer writer, const std::string& target, uint32_t first, uint32_t last,
                    const std::string& date, const std::string& time, const std::string& title) {
        OutputFile file(target);
        return Produce(writer, {first, last}, {date, time, title}, &file, &file, target);
    }
    // The JSON text of `ewp4 info --json` for the file.
    std::string Info() {
        py::gil_scoped_release release;
        return InfoJson(module_->get(), path_);
    }

    std::unique_ptr<Cursor> Paragraphs(uint32_t first, uint32_t last) {
        return std::make_unique<Cursor>(module_, index_, path_, first, last);
    }

    py::object path() const { return PathObject(path_); }

private:
    // Reads the range into `out` (committed when it is a file); raises the
    // open failure, IndexError for a range after the end, OSError when the
    // output cannot be written.
    py::object Produce(Writer writer, ParagraphRange range, const RenderOptions& options,
                       ByteSink* out, OutputFile* file, const std::string& target) {
        OpenFailure failure;
        bool opened, damaged = false;
        Damage damage;
        ConversionResult result;
        std::string writeError;
        {
            py::gil_scoped_release release;
            Session session(module_->get(), nullptr);
            opened = OpenSession(session, path_, &failure);
            if (opened) {
                std::lock_guard<std::mutex> lock(index_->mutex);
                if (writer == Writer::Raw) {
                    result = ewp4host::Trace(session, index_->index, range, *out);
                } else {
                    std::unique_ptr<FormatWriter> w = MakeWriter(FormatOf(writer), out, options);
                    result = ewp4host::Convert(session, index_->index, range, *w, *out);
                }
                if (file != nullptr && result.status == ConversionResult::Ok && !file->Commit())
                    writeError = file->error();
                if (file != nullptr && result.status == ConversionResult::WriteFailed)
                    writeError = file->error().empty() ? result.error : file->error();
                damaged = session.damaged();
                if (damaged) damage = session.damage();
            }
        }
        if (!opened) RaiseOpenFailure(path_, failure);
        if (result.status == ConversionResult::OutOfRange) throw py::index_error(result.error);
        if (file != nullptr && !writeError.empty())
            RaisePython("write_error", py::make_tuple(PathObject(target), writeError));
        if (result.status == ConversionResult::WriteFailed) throw std::runtime_error(result.error);
        return DamageObject(damaged, damage);
    }

    ModulePtr module_;
    std::string path_;
    IndexPtr index_;
};

void WriteAtomically(const std::string& path, const py::bytes& content) {
    std::string why;
    bool written;
    {
        std::string_view bytes = content;  // the bytes object outlives the write
        py::gil_scoped_release release;
        written = WriteFileAtomically(path, bytes, &why);
    }
    if (!written) RaisePython("write_error", py::make_tuple(PathObject(path), why));
}

std::string FileInfo(const ModulePtr& module, const std::string& path) {
    py::gil_scoped_release release;
    return InfoJson(module->get(), path);
}

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The compiled part of ewp4; use the ewp4 package instead.";
    py::class_<LoadedModule, ModulePtr>(m, "Module", "The filter module, loaded by path.")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("path", &LoadedModule::path);
    py::enum_<Writer>(m, "Writer")
        .value("TEXT", Writer::Text)
        .value("HTML", Writer::Html)
        .value("MARKDOWN", Writer::Markdown)
        .value("DOCX", Writer::Docx)
        .value("ODT", Writer::Odt)
        .value("RAW", Writer::Raw);
    m.def("available", &Available, py::arg("writer"));
    py::class_<Cursor>(m, "Cursor", "Paragraphs read a few at a time.")
        .def("next", &Cursor::Next, py::arg("count"),
             "Up to count paragraphs as tuples; an empty list at the end.")
        .def_property_readonly("ended", &Cursor::ended)
        .def_property_readonly("damage", &Cursor::damage);
    py::class_<Reader>(m, "Reader", "One document, read by path.")
        .def(py::init<ModulePtr, std::string>(), py::arg("module"), py::arg("path"))
        .def("check", &Reader::Check)
        .def("convert", &Reader::Convert, py::arg("writer"), py::arg("first"), py::arg("last"),
             py::arg("date"), py::arg("time"), py::arg("title"))
        .def("save", &Reader::Save, py::arg("writer"), py::arg("target"), py::arg("first"),
             py::arg("last"), py::arg("date"), py::arg("time"), py::arg("title"))
        .def("info", &Reader::Info)
        .def("paragraphs", &Reader::Paragraphs, py::arg("first"), py::arg("last"))
        .def_property_readonly("path", &Reader::path);
    m.def("write_atomically", &WriteAtomically, py::arg("path"), py::arg("content"));
    m.def("file_info", &FileInfo, py::arg("module"), py::arg("path"));
    m.attr("MODULE_FILE_NAME") = ModuleFileName();
}
