/*
 * Opens an input through the module, reads it to the end and collects the findings in a
 * DocumentInfo, which DocumentInfoJson turns into one line. The module's reading gives the
 * paragraph and page counts and the damage; a separate census of the input, begun at the session's
 * text start, gives the record counts. Values not reached before an early return stay empty and
 * become null in the JSON, so unknown differs from zero.
 */
#include "host/document_info.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "host/open_input.h"
#include "host/reading_index.h"

namespace ewp4host {

const char* StatusName(DocumentInfo::Status status) {
    switch (status) {
        case DocumentInfo::Status::Document: return "document";
        case DocumentInfo::Status::Damaged: return "damaged";
        case DocumentInfo::Status::Refused: return "refused";
        case DocumentInfo::Status::Error: return "error";
    }
    return "error";
}

DocumentInfo GatherDocumentInfo(const Module& module, const Input& input) {
    DocumentInfo info;
    info.file = input.name;
    // The status is Error from the start, so only the reason has to be filled in.
    if (!input.unreadable.empty()) {
        info.reason = input.unreadable;
        return info;
    }
    MemoryHostIo memory;  // outlives the session
    Session session(module, nullptr);
    std::string why;
    const OpenStatus status = OpenInput(session, input, &memory, &why);
    // Taken before the status is checked, so a refused file reports its result too; a negative
    // value leaves the field empty.
    if (session.openResult() >= 0) info.openResult = session.openResult();
    if (status != OpenStatus::Ok) {
        info.status = status == OpenStatus::Refused ? DocumentInfo::Status::Refused
                                                    : DocumentInfo::Status::Error;
        info.reason = why;
        return info;
    }
    info.format = session.fileId().formatName;
    info.textStart = session.textStart();

    ReadingIndex index = ReadingIndex::CountOnly();
    // The null writer means that the text is read only for its effects: the index counts
    // paragraphs, and the session ends up holding the last page, any damage and the font rows used
    // below.
    ReadParagraphs(session, index, {}, nullptr);
    info.paragraphs = index.paragraphCount();
    info.pages = static_cast<uint32_t>(session.carried().page);

    RecordCensus census;
    if (input.kind == Input::Kind::Memory) {
        TakeCensus(input.bytes, session.textStart(), &census);
    } else if (!TakeCensus(input.path, session.textStart(), &census, &why)) {
        // The counts gathered so far stay in place beside the error.
        info.status = DocumentInfo::Status::Error;
        info.reason = why;
        return info;
    }
    // The end marker as the module's reading met it.
    census.endMarker = !session.damaged();
    info.records = census;
    // A negative row count means that there is no font table, which leaves the field empty.
    if (census.fontRows >= 0) {
        info.fontTableRows = census.fontRows;
        constexpr int kRowsTheModuleKeeps = 99;
        // The count is reported in full but the list is capped: 120 rows give fontTableRows 120
        // and fonts for rows 0 to 98.
        for (int row = 0; row < std::min(census.fontRows, kRowsTheModuleKeeps); ++row) {
            FontRowInfo& font = info.fonts.emplace_back();
            font.row = row;
            session.FontRow(row, &font.font, &font.size);
        }
    }
    info.status = DocumentInfo::Status::Document;
    // Damage replaces the status but keeps the counts, which then cover the text up to where
    // reading stopped.
    if (session.damaged()) {
        info.status = DocumentInfo::Status::Damaged;
        info.damage = session.damage();
        info.reason = info.damage->what;
    }
    return info;
}

DocumentInfo GatherDocumentInfo(const Module& module, const std::string& path) {
    return GatherDocumentInfo(module, Input::File(path));
}

namespace {

template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json(nullptr);
}

}  // namespace

std::string DocumentInfoJson(const DocumentInfo& info) {
    using json = nlohmann::ordered_json;
    // An ordered object keeps its keys as inserted, so the order of these assignments is the order
    // in the output.
    json out;
    out["file"] = info.file;
    out["status"] = StatusName(info.status);
    out["reason"] = info.reason.empty() ? json(nullptr) : json(info.reason);
    out["format"] = info.format.empty() ? json(nullptr) : json(info.format);
    out["open_result"] = OrNull(info.openResult);
    out["text_start"] = OrNull(info.textStart);
    // Set to null first, so that the key is present, and in its place, even without a table.
    out["font_table"] = nullptr;
    if (info.fontTableRows) {
        json fonts = json::array();
        for (const FontRowInfo& f : info.fonts)
            fonts.push_back({{"row", f.row}, {"font", f.font}, {"size", f.size}});
        out["font_table"] = {{"rows", *info.fontTableRows}, {"fonts", fonts}};
    }
    out["records"] = nullptr;
    if (info.records) {
        const RecordCensus& r = *info.records;
        out["records"] = {{"text", r.text},     {"empty", r.empty},          {"ruler", r.ruler},
                          {"format", r.format}, {"font_table", r.fontTable}, {"other", r.other}};
    }
    out["paragraphs"] = OrNull(info.paragraphs);
    out["pages"] = OrNull(info.pages);
    out["end_marker"] = info.records ? json(info.records->endMarker) : json(nullptr);
    out["damage"] = nullptr;
    if (info.damage) out["damage"] = {{"offset", info.damage->offset}, {"what", info.damage->what}};
    // Invalid UTF-8 in a file name comes out as U+FFFD rather than failing.
    return out.dump(-1, ' ', false, json::error_handler_t::replace);
}

}  // namespace ewp4host
