// The reader's interpreters and the working state of one read call.
#pragma once

#include <cstdint>

#include "instance/proc_block.h"
#include "stream/input_stream.h"

// Lives for one VwStreamRead call; never saved.
struct ReadCallState {
    int16_t tabNumber;         // tabs reported so far in the current text record
    bool indentMarkSeen;       // an indent mark turned the short-line test off
    bool alignmentOverridden;  // the ruler's alignment must be reported again
    // The text's two most frequent routines, looked up once per read call (a
    // routine never enters the module for this document while a read is
    // under way), and the user values they take. An unregistered one is a
    // routine that does nothing, so a text body calls without testing first.
    // Reached through this record, they cost the body no registers.
    EmitCharFn emitChar;
    EmitSpecialFn emitSpecial;
    // The same for the routines of the body's attribute, toggle and font
    // reports, which dense text makes often.
    EmitPropertyFn emitProperty;
    EmitFontFn emitFont;
    EmitFontSizeFn emitFontSize;
    // The break routine, asked at every paragraph break; one not registered
    // answers "go on".
    EmitBreakFn emitBreak;
    void* userValue1;
    void* userValue2;
};
// Fills in the routines and the user values.
void PrepareReadCall(ProcBlock* block, ReadCallState* call);

// Recognises the document and prepares the reader state: EWP4_OPEN_OK, or
// EWP4_OPEN_OTHER_FORMAT.
int32_t OpenDocument(InputStream* stream, FileIdRecord* fileId, ProcBlock* block);
// Reports the section start, reads the font table and returns the stream to
// the reading position. 0.
int32_t ScanSection(InputStream* stream, ProcBlock* block);
// Reads records until the host stops at a break (EWP4_READ_STOPPED) or the
// text ends (EWP4_READ_END).
int32_t ReadText(InputStream* stream, ProcBlock* block);

// Reading points: the stream position into the state and back (0), and the
// state's saved prefix out and in.
int32_t TellReadingPoint(InputStream* stream, ProcBlock* block);
int32_t SeekReadingPoint(InputStream* stream, ProcBlock* block);
void SaveReadingPoint(void* saveOut, const ProcBlock* block);
void RestoreReadingPoint(const void* saveIn, ProcBlock* block);

// Font table: the stream stands at body offset 3 of a font table record.
// Always 1 (the table was found).
int ReadFontTable(InputStream* stream, ProcBlock* block);

// One text record body of length n, starting at its attribute byte. True
// when the end of the input (or a failed read) cut it: nothing past the
// cut is reported.
bool ReadTextBody(ProcBlock* block, InputStream* stream, uint16_t length, ReadCallState* call);
// False when none of the bits of an attribute byte is ever reported
// (0x04, 0x08, 0x40, 0x80).
inline bool AttributesReported(uint8_t attrFlags) { return (attrFlags & 0xCC) != 0; }

// A ruler record body into the ruler fields; the stream is left anywhere.
// bodyLength bounds the ruler string to the record.
void ParseRuler(ReaderState* state, uint16_t bodyLength);
void EmitParagraphFormat(ProcBlock* block);

// A line-spacing, page-break or special-4 record; the stream is left anywhere.
// bodyLength bounds the line-spacing scan to the record.
void ReadFormatRecord(InputStream* stream, ProcBlock* block, uint16_t bodyLength);
