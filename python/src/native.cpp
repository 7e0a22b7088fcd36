// ewp4._native: the host library's conversion core for Python. Every rule
// of a conversion (formats, field time, output safety, the paragraph reader,
// outcomes, output names) is the core's; this file only carries values
// across. Every read runs without the GIL; the Python objects are made
// afterwards, so documents are read in several threads at once.
#include <pybind11/pybind11.h>
#include <pybind11/stl.h>

#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/convert_document.h"
#include "host/cp437.h"
#include "host/document_info.h"
#include "host/field_time.h"
#include "host/formats.h"
#include "host/input.h"
#include "host/model_builder.h"
#include "host/module.h"
#include "host/outcome.h"
#include "host/output_file.h"
#include "host/output_safety.h"
#include "host/paragraph_reader.h"
#include "host/reading_index.h"
#include "host/render.h"
#include "host/session.h"
#include "host/tree.h"
#include "host/up_to_date.h"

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
// as Python decodes file names (names that are not UTF-8 survive).
py::object PathObject(const std::string& path) {
    return py::module_::import("os").attr("fsdecode")(py::bytes(path));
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

const char* FailureName(Outcome::Failure failure) {
    switch (failure) {
        case Outcome::Failure::None: return "";
        case Outcome::Failure::Unreadable: return "unreadable";
        case Outcome::Failure::UnsafeInput: return "unsafe input";
        case Outcome::Failure::WriteFailed: return "write failed";
        case Outcome::Failure::OutOfRange: return "out of range";
        case Outcome::Failure::NoWriter: return "no writer";
        case Outcome::Failure::NoMemory: return "no memory";
    }
    return "";
}

// An outcome for Python: (status, failure, reason, damage or None,
// delivered, exit code); ewp4._outcome turns it into an Outcome. The
// reason is bytes: it may quote a file name that is not UTF-8.
py::tuple OutcomeTuple(const Outcome& o) {
    py::object damage = py::none();
    if (o.kind == Outcome::Kind::Damaged) damage = py::make_tuple(o.damage.offset, o.damage.what);
    return py::make_tuple(KindName(o.kind), FailureName(o.failure), py::bytes(o.reason), damage,
                          o.delivered, ExitCodeOf(o));
}

const FormatEntry& FormatByName(const std::string& name) {
    const FormatEntry* entry = FormatNamed(name);
    if (entry == nullptr) throw py::value_error("unknown format " + name);
    return *entry;
}

// The table of formats: (name, label, extension, MIME type, binary, available, summary).
py::list FormatTable() {
    py::list out;
    for (const FormatEntry& f : Formats())
        out.append(py::make_tuple(std::string(f.name), std::string(f.label),
                                  std::string(f.extension), std::string(f.mimeType), f.binary,
                                  FormatAvailable(f), std::string(f.summary)));
    return out;
}

// (date, time) for "now" or "placeholder" by the core's rule, with the
// SOURCE_DATE_EPOCH value the caller's environment has (None: unset).
py::tuple FieldTime(const std::string& mode, std::optional<std::string> sourceDateEpoch) {
    RenderOptions options;
    std::string error;
    const FieldMode fieldMode = mode == "placeholder" ? FieldMode::Placeholder : FieldMode::Now;
    if (!SetFieldTime(fieldMode, sourceDateEpoch ? sourceDateEpoch->c_str() : nullptr, &options,
                      &error))
        throw py::value_error(error);
    return py::make_tuple(options.date, options.time);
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

// Reading points gathered while a document is read, shared by every
// paragraph iterator of one Document; their reads take turns on it.
struct SharedIndex {
    std::mutex mutex;
    ReadingIndex index;
};
using IndexPtr = std::shared_ptr<SharedIndex>;

// Paragraphs read a few at a time through the core's paragraph reader,
// from a session of their own, so a large document is never held whole.
class Cursor {
public:
    Cursor(ModulePtr module, IndexPtr index, const Input& input, ParagraphRange range)
        : module_(std::move(module)), index_(std::move(index)), name_(input.name) {
        std::string why;
        OpenStatus status;
        bool inRange = true;
        {
            py::gil_scoped_release release;
            try {
                session_ = std::make_unique<Session>(module_->get(), nullptr);
                builder_ = std::make_unique<ModelBuilder>(*session_, &document_);
                status = session_->Open(input.path, &why);
                if (status == OpenStatus::Ok) {
                    std::lock_guard<std::mutex> lock(index_->mutex);
                    reader_ = std::make_unique<ParagraphReader>(*session_, index_->index, range);
                    inRange = Step() != ParagraphReader::Step::OutOfRange;
                }
            } catch (const std::bad_alloc&) {
                status = OpenStatus::NoMemory;
            }
        }
        if (status != OpenStatus::Ok) RaiseOpen(status, why);
        if (!inRange) throw py::index_error(reader_->OutOfRangeMessage());
    }

    // Up to `count` paragraphs; an empty list once the range or the text ends.
    py::list Next(size_t count) {
        std::vector<std::pair<uint32_t, Paragraph>> read;
        bool noMemory = false;
        {
            py::gil_scoped_release release;
            std::lock_guard<std::mutex> own(mutex_);
            std::lock_guard<std::mutex> lock(index_->mutex);
            try {
                read = std::move(pending_);
                pending_.clear();
                while (!done_ && read.size() < count) {
                    Step();
                    std::move(pending_.begin(), pending_.end(), std::back_inserter(read));
                    pending_.clear();
                }
            } catch (const std::bad_alloc&) {
                noMemory = true;
            }
        }
        if (noMemory) RaisePython("memory_error", py::make_tuple(PathObject(name_)));
        py::list out;
        for (const auto& [number, p] : read) out.append(ParagraphTuple(number, p));
        return out;
    }

    // Whether the reading has come to the end of the text (not of a range).
    bool ended() {
        std::lock_guard<std::mutex> own(mutex_);
        return reader_->ended();
    }

    // None, or (offset, what) when the reading met damage at the end of the text.
    py::object damage() {
        std::lock_guard<std::mutex> own(mutex_);
        if (!reader_->ended() || !session_->damaged()) return py::none();
        const Damage d = session_->damage();
        return py::make_tuple(d.offset, d.what);
    }

private:
    [[noreturn]] void RaiseOpen(OpenStatus status, const std::string& why) {
        if (status == OpenStatus::NoMemory)
            RaisePython("memory_error", py::make_tuple(PathObject(name_)));
        const char* kind = status == OpenStatus::Refused ? "refused" : "unreadable";
        RaisePython("open_error",
                    py::make_tuple(kind, PathObject(name_), why, session_->openResult()));
    }

    // One step of the reader into pending_; the index lock is held.
    ParagraphReader::Step Step() {
        // The first step positions the reader at the range's first paragraph.
        const uint32_t number = started_ ? reader_->next() : reader_->range().first;
        started_ = true;
        const ParagraphReader::Step step = reader_->Next(builder_.get());
        session_->SetSink(nullptr);
        for (Paragraph& p : document_.paragraphs) pending_.emplace_back(number, std::move(p));
        document_.paragraphs.clear();
        if (step != ParagraphReader::Step::Paragraph) done_ = true;
        return step;
    }

    ModulePtr module_;
    IndexPtr index_;
    std::string name_;
    std::mutex mutex_;
    std::unique_ptr<Session> session_;
    Document document_;
    std::unique_ptr<ModelBuilder> builder_;
    std::unique_ptr<ParagraphReader> reader_;
    bool started_ = false;
    bool done_ = false;
    std::vector<std::pair<uint32_t, Paragraph>> pending_;
};

// Bytes for a Python binary file: handed to its write() in the writers'
// chunks, with the GIL taken for each; the first exception stops the writes
// and is raised when the conversion returns.
class PythonFileSink : public ByteSink {
public:
    explicit PythonFileSink(py::object write) : write_(std::move(write)) {}
    void Write(std::string_view bytes) override {
        if (!ok_) return;
        py::gil_scoped_acquire gil;
        try {
            write_(py::memoryview::from_memory(bytes.data(), static_cast<ssize_t>(bytes.size())));
        } catch (py::error_already_set& e) {
            error_ = std::move(e);
            ok_ = false;
        }
    }
    bool ok() const override { return ok_; }
    void RaiseIfFailed() {
        if (!ok_) error_->restore(), throw py::error_already_set();
    }

private:
    py::object write_;
    bool ok_ = true;
    std::optional<py::error_already_set> error_;
};

struct Request {
    std::string format;
    uint32_t first = 1;
    uint32_t last = 0;
    std::string date, time, title;

    ConversionRequest Make() const {
        ConversionRequest request;
        request.format = &FormatByName(format);
        request.range = {first, last};
        request.render = {date, time, title};
        return request;
    }
};

// One document by path (named as the caller named it): each call opens a
// session of its own and returns its outcome.
class Reader {
public:
    Reader(ModulePtr module, const std::string& path, const std::string& name)
        : module_(std::move(module)),
          input_(Input::FileIn(path, name, "")),
          index_(std::make_shared<SharedIndex>()) {}

    // Whether the file opens as a document: the outcome of opening it.
    py::tuple Check() {
        Outcome outcome = Outcome::Converted();
        {
            py::gil_scoped_release release;
            std::string why;
            Session session(module_->get(), nullptr);
            switch (session.Open(input_.path, &why)) {
                case OpenStatus::Ok: break;
                case OpenStatus::Refused: outcome = Outcome::Refused(why); break;
                case OpenStatus::NoMemory:
                    outcome = Outcome::Failed(Outcome::Failure::NoMemory, why);
                    break;
                case OpenStatus::Unreadable:
                    outcome = Outcome::Failed(Outcome::Failure::Unreadable, why);
                    break;
            }
            openResult_ = session.openResult();
        }
        return OutcomeTuple(outcome);
    }
    int openResult() const { return openResult_; }

    // (bytes, outcome) of the conversion into memory.
    py::tuple Convert(const Request& r) {
        const ConversionRequest request = r.Make();
        std::string out;
        Outcome outcome;
        {
            py::gil_scoped_release release;
            StringSink sink(&out);
            outcome = ConvertInput(module_->get(), input_, request, sink);
        }
        return py::make_tuple(py::bytes(out), OutcomeTuple(outcome));
    }

    // The outcome of the conversion into the file `target`, by the core's
    // output rules (never an input; complete or not at all).
    py::tuple Save(const Request& r, const std::string& target, bool force) {
        const ConversionRequest request = r.Make();
        Outcome outcome;
        {
            py::gil_scoped_release release;
            outcome = ConvertToFile(module_->get(), input_, request, target,
                                    WriteOptions{.replaceReadOnly = force});
        }
        return OutcomeTuple(outcome);
    }

    // The outcome of the conversion written to a binary file's write().
    py::tuple SaveTo(const Request& r, py::object write) {
        const ConversionRequest request = r.Make();
        PythonFileSink sink(std::move(write));
        Outcome outcome;
        {
            py::gil_scoped_release release;
            outcome = ConvertInput(module_->get(), input_, request, sink);
        }
        sink.RaiseIfFailed();
        return OutcomeTuple(outcome);
    }

    std::string Info() {
        py::gil_scoped_release release;
        DocumentInfo info = GatherDocumentInfo(module_->get(), input_);
        info.file.clear();  // Python has the name as the caller gave it
        return DocumentInfoJson(info);
    }

    // A whole pass keeps no reading points, so it runs in constant memory;
    // a range notes them for the next range.
    std::unique_ptr<Cursor> Paragraphs(uint32_t first, uint32_t last) {
        IndexPtr index = index_;
        if (first <= 1 && last == 0) {
            index = std::make_shared<SharedIndex>();
            index->index = ReadingIndex::CountOnly();
        }
        return std::make_unique<Cursor>(module_, index, input_, ParagraphRange{first, last});
    }

private:
    ModulePtr module_;
    Input input_;
    IndexPtr index_;
    int openResult_ = -1;
};

std::string FileInfo(const ModulePtr& module, const std::string& path) {
    py::gil_scoped_release release;
    DocumentInfo info = GatherDocumentInfo(module->get(), path);
    info.file.clear();
    return DocumentInfoJson(info);
}

// Every regular file under `folder` by the core's walk, `skip` passed over:
// [(path, relative path, size, why it cannot be read or None)].
py::list FilesUnder(const ModulePtr& module, const std::string& folder,
                    const std::vector<std::string>& skip) {
    std::vector<Input> found;
    std::vector<uint64_t> sizes;
    {
        py::gil_scoped_release release;
        TreeWalk walk;
        walk.everyFile = true;
        for (const std::string& path : skip)
            if (std::optional<FileIdentity> identity = IdentityOf(path))
                walk.skip.push_back(*identity);
        found = DocumentsUnder(module->get(), folder, walk);
        for (const Input& input : found) {
            const std::optional<InputStamp> stamp = StampOf(input.path);
            sizes.push_back(stamp ? stamp->size : 0);
        }
    }
    py::list files;
    for (size_t i = 0; i < found.size(); ++i) {
        const Input& input = found[i];
        files.append(py::make_tuple(py::bytes(input.path), py::bytes(input.outputName), sizes[i],
                                    input.unreadable.empty()
                                        ? py::object(py::none())
                                        : py::object(py::str(input.unreadable))));
    }
    return files;
}

// The outputs of inputs under `directory` by the core's naming rule:
// ([(path, kept its extension)], error or None); inputs are (name,
// relative output name) pairs.
// The paths are given even with the error, so the caller can name every
// clash.
py::tuple NameOutputs(const std::string& directory,
                      const std::vector<std::pair<std::string, std::string>>& inputs,
                      const std::string& extension) {
    std::vector<Input> in;
    in.reserve(inputs.size());
    for (const auto& [name, outputName] : inputs) {
        Input input;
        input.name = name;
        input.outputName = outputName;
        in.push_back(std::move(input));
    }
    std::vector<NamedOutput> named;
    std::string error;
    bool ok;
    {
        py::gil_scoped_release release;
        ok = NameOutputsIn(directory, in, extension, &named, &error);
    }
    py::list paths;
    for (const NamedOutput& n : named)
        paths.append(py::make_tuple(py::bytes(n.path), n.keptExtension));
    return py::make_tuple(paths, ok ? py::object(py::none()) : py::object(py::str(error)));
}

// An input's stamp (size, modification and status-change time), or None.
py::object Stamp(const std::string& path) {
    std::optional<InputStamp> stamp;
    {
        py::gil_scoped_release release;
        stamp = StampOf(path);
    }
    if (!stamp) return py::none();
    return py::make_tuple(stamp->size, stamp->modified, stamp->changed);
}

InputStamp StampFrom(const py::tuple& t) {
    return {t[0].cast<uint64_t>(), t[1].cast<int64_t>(), t[2].cast<int64_t>()};
}

// The core's up-to-date rule over the record kept in the output folder.
class Record {
public:
    explicit Record(const std::string& folder) : record_(folder) {}
    bool UpToDate(const std::string& output, const py::tuple& input) const {
        const InputStamp stamp = StampFrom(input);
        py::gil_scoped_release release;
        return record_.UpToDate(output, stamp);
    }
    // Notes a delivered output; raises OSError when the record cannot be written.
    void Note(const std::string& output, const py::tuple& input, bool clean) {
        const Outcome outcome = clean ? Outcome::Converted() : Outcome::DamagedAt({});
        const InputStamp stamp = StampFrom(input);
        std::string error;
        bool noted;
        {
            py::gil_scoped_release release;
            noted = record_.Note(output, stamp, outcome, &error);
        }
        if (!noted) throw py::value_error(error);
    }

private:
    OutcomeRecord record_;
};

}  // namespace

PYBIND11_MODULE(_native, m) {
    m.doc() = "The compiled part of ewp4; use the ewp4 package instead.";
    IgnoreFileSizeSignal();
    py::class_<LoadedModule, ModulePtr>(m, "Module", "The filter module, loaded by path.")
        .def(py::init<const std::string&>(), py::arg("path"))
        .def_property_readonly("path", &LoadedModule::path);
    m.def("formats", &FormatTable);
    m.def("field_time", &FieldTime, py::arg("mode"), py::arg("source_date_epoch"));
    py::class_<Request>(m, "Request", "What to convert: format, range, field texts, title.")
        .def(py::init([](std::string format, uint32_t first, uint32_t last, std::string date,
                         std::string time, std::string title) {
                 return Request{std::move(format), first,           last,
                                std::move(date),   std::move(time), std::move(title)};
             }),
             py::arg("format"), py::arg("first"), py::arg("last"), py::arg("date"), py::arg("time"),
             py::arg("title"));
    py::class_<Cursor>(m, "Cursor", "Paragraphs read a few at a time.")
        .def("next", &Cursor::Next, py::arg("count"),
             "Up to count paragraphs as tuples; an empty list at the end.")
        .def_property_readonly("ended", &Cursor::ended)
        .def_property_readonly("damage", &Cursor::damage);
    py::class_<Reader>(m, "Reader", "One document, read by path.")
        .def(py::init<ModulePtr, std::string, std::string>(), py::arg("module"), py::arg("path"),
             py::arg("name"))
        .def("check", &Reader::Check)
        .def_property_readonly("open_result", &Reader::openResult)
        .def("convert", &Reader::Convert, py::arg("request"))
        .def("save", &Reader::Save, py::arg("request"), py::arg("target"), py::arg("force"))
        .def("save_to", &Reader::SaveTo, py::arg("request"), py::arg("write"))
        .def("info", &Reader::Info)
        .def("paragraphs", &Reader::Paragraphs, py::arg("first"), py::arg("last"));
    m.def("file_info", &FileInfo, py::arg("module"), py::arg("path"));
    m.def("files_under", &FilesUnder, py::arg("module"), py::arg("folder"), py::arg("skip"));
    m.def("name_outputs", &NameOutputs, py::arg("directory"), py::arg("inputs"),
          py::arg("extension"));
    m.def("stamp_of", &Stamp, py::arg("path"));
    m.def(
        "target_of_temporary",
        [](const std::string& fileName) -> py::object {
            const std::string target = TargetOfTemporary(fileName);
            return target.empty() ? py::object(py::none()) : py::object(py::bytes(target));
        },
        py::arg("file_name"));
    py::class_<Record>(m, "OutcomeRecord", "The up-to-date record of an output folder.")
        .def(py::init<std::string>(), py::arg("folder"))
        .def("up_to_date", &Record::UpToDate, py::arg("output"), py::arg("input"))
        .def("note", &Record::Note, py::arg("output"), py::arg("input"), py::arg("clean"));
    m.attr("RECORD_FILE_NAME") = kRecordFileName;
    m.attr("MODULE_FILE_NAME") = ModuleFileName();
}
