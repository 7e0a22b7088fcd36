// The text record loop: each read reports the format in force, then walks
// records until the host's break routine says stop or the text ends.
#include "instance/output_routines.h"
#include "reader/attributes.h"
#include "reader/reader.h"
#include "reader/record_header.h"

namespace {

enum class RecordKind {
    kEmpty = EWP4_RECORD_EMPTY,
    kEnd = EWP4_RECORD_END,
    kRuler = EWP4_RECORD_RULER,
    kText = EWP4_RECORD_TEXT,
    kFormat = EWP4_RECORD_FORMAT,
    kSkipped = EWP4_RECORD_OTHER,
};

constexpr uint8_t kEndsParagraph = 0x04;  // in flags1
constexpr uint8_t kRunsOn = 0x10;         // in flags2
constexpr int32_t kDefaultLineHeight = 240;

inline RecordKind Classify(const RecordHeader& header) {
    return static_cast<RecordKind>(Ewp4RecordKind(header.length, header.flags1, header.flags2));
}

void ReportFormatInForce(ProcBlock* block) {
    EmitParagraphFormat(block);
    EmitAttributesOn(block);
    EmitLineHeight(block, kDefaultLineHeight);
}

// True when the host asked to stop (low 16 bits of its answer are 1).
bool StopsAtParagraph(const ReadCallState& call) {
    return static_cast<uint16_t>(
               call.emitBreak(EWP4_BREAK_PARAGRAPH, 0, call.userValue1, call.userValue2)) == 1;
}

// A line whose body falls more than 10 bytes short of the room between
// the margins ends its paragraph, unless an indent mark turned that off.
bool IsShortLine(const ReaderState& state, const ReadCallState& call, uint16_t length) {
    return uint32_t{length} + 10 + state.leftMargin < state.rightMargin && !call.indentMarkSeen;
}

// True when the host asked to stop at this line's paragraph break.
bool EndTextRecord(ProcBlock* block, ReadCallState* call, const RecordHeader& header) {
    ReaderState& state = block->reader;
    call->tabNumber = 0;
    if ((header.flags1 & kEndsParagraph) == 0 && (header.flags2 & kRunsOn) != 0) {
        call->emitChar(' ', call->userValue1, call->userValue2);
        return false;
    }
    if (IsShortLine(state, *call, header.length) || (header.flags1 & kEndsParagraph) != 0 ||
        state.pageBreakPending != 0) {
        call->indentMarkSeen = false;
        state.pageBreakPending = 0;
        if (StopsAtParagraph(*call)) return true;
    }
    if (call->alignmentOverridden) {
        call->alignmentOverridden = false;
        call->emitProperty(EWP4_PROP_ALIGNMENT, state.alignment, 0, 0, call->userValue1,
                           call->userValue2);
    }
    return false;
}

int32_t EndOfText(ProcBlock* block) {
    EmitBreak(block, EWP4_BREAK_END);
    return EWP4_READ_END;
}

}  // namespace

int32_t ReadText(InputStream* stream, ProcBlock* procBlock) {
    ReaderState& state = procBlock->reader;
    state.stream = stream;
    ReadCallState call{};
    PrepareReadCall(procBlock, &call);
    ReportFormatInForce(procBlock);

    for (;;) {
        RecordHeader header;
        // A header cut off by the end of the input ends the text like the marker.
        const RecordKind kind =
            ReadRecordHeader(stream, &header) ? Classify(header) : RecordKind::kEnd;
        switch (kind) {
            case RecordKind::kEnd: return EndOfText(procBlock);
            case RecordKind::kEmpty:
                if (StopsAtParagraph(call)) return EWP4_READ_STOPPED;
                break;
            case RecordKind::kRuler:
                state.rulerPos = StreamGetPos(stream);
                ParseRuler(&state, header.length);
                EmitParagraphFormat(procBlock);
                if (!SkipRecordBody(stream, state.rulerPos, header.length))
                    return EndOfText(procBlock);
                break;
            case RecordKind::kFormat: {
                const uint32_t body = StreamGetPos(stream);
                ReadFormatRecord(stream, procBlock, header.length);
                if (!SkipRecordBody(stream, body, header.length)) return EndOfText(procBlock);
                break;
            }
            case RecordKind::kSkipped:
                if (!SkipRecordBody(stream, StreamGetPos(stream), header.length))
                    return EndOfText(procBlock);
                break;
            case RecordKind::kText:
                // A line the end of the input cut ends the text there, as a
                // header it cuts does.
                if (ReadTextBody(procBlock, stream, header.length, &call))
                    return EndOfText(procBlock);
                if (EndTextRecord(procBlock, &call, header)) return EWP4_READ_STOPPED;
                break;
        }
    }
}
