/*
 * ewp4.h - the host's contract with the Enable Word Processor 4.x filter module.
 *
 * A host loads the module (libewp4.so or ewp4.dll), then for each document:
 *
 *   1. VwAllocProc                     a zeroed instance block
 *   2. VwLocalUp                       wraps the host's HostIo in a stream and
 *                                      resets every output routine to SODummy
 *   3. VwSetUser, VwSetSoRtn...        user values and output routines
 *   4. VwStreamOpen                    0, or 11 for a file of another format
 *   5. VwStreamSection                 reports the section, reads the font table
 *   6. VwStreamRead until it gives -1  0 whenever the break routine answered 1
 *      (VwStreamTell + VwGetData save a reading point between reads,
 *       VwSetData + VwStreamSeek return to it)
 *   7. VwLocalDown, VwFreeProc
 *
 * Every output routine receives the instance's two user values as its last
 * two arguments. No entry point tests its pointer arguments for null, but
 * for VwFreeProc and VwLocalDown, which do nothing with null (as free does).
 *
 * A text that ended early. VwStreamRead ends a damaged document as it ends a
 * sound one: EmitBreak(2, 0), then -1. The text ended early when, at that
 * -1, the host's I/O object stands at the end of the input (its last read
 * gave no byte) or has failed (a read or seek answered non-zero). A sound
 * text ends at its end marker, which the module reaches without asking for
 * a byte past it. Past the end of the input the module reports no
 * character, special or attribute change for the bytes that are not there
 * (a repeat or spaces count read there repeats nothing; a code cut off by
 * the end reports no operand), and a record cut off by the end of the input
 * ends the text as the end of the input does. What the file holds is
 * reported as ever: a '%' it holds before the cut is output.
 */
#ifndef EWP4_H
#define EWP4_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(_WIN32)
#define EWP4_API __declspec(dllimport)
#else
#define EWP4_API
#endif
#if defined(EWP4_BUILDING_MODULE)
#undef EWP4_API
#define EWP4_API
#endif

/* ---- Module identity ------------------------------------------------ */

#define EWP4_FILTER_ID 1074
#define EWP4_FILE_TYPE 120
#define EWP4_FILE_FLAGS 0x00010100u
#define EWP4_FORMAT_NAME "Enable Word Processor 4.x"

/* Answer of information query 12: a fixed marker, the ASCII bytes "EWP4"
 * read as a big-endian number. A host may compare it to make sure the
 * library it loaded is this module. */
#define EWP4_INFO_MARKER 0x45575034u

/* Information queries of VwGetInfo and what each writes. */
#define EWP4_QUERY_SAVE_BLOCK_SIZE 1   /* u16 EWP4_SAVE_BLOCK_SIZE */
#define EWP4_QUERY_READER_STATE_SIZE 2 /* u16 EWP4_READER_STATE_SIZE */
#define EWP4_QUERY_3 3                 /* u16 388 */
#define EWP4_QUERY_4 4                 /* u16 400 */
#define EWP4_QUERY_5 5                 /* u16 440 */
#define EWP4_QUERY_6 6                 /* u16 1 */
#define EWP4_QUERY_FILTER_ID 7         /* u16 EWP4_FILTER_ID */
#define EWP4_QUERY_BUILD_DATE 8        /* 12 bytes */
#define EWP4_QUERY_BUILD_TIME 9        /* 9 bytes */
#define EWP4_QUERY_10 10               /* u16 0 */
#define EWP4_QUERY_11 11               /* u16 0 */
#define EWP4_QUERY_MARKER 12           /* u32 EWP4_INFO_MARKER */
#define EWP4_QUERY_13 13               /* u32 0 */
#define EWP4_QUERY_FIRST 1
#define EWP4_QUERY_LAST 13

/* Sizes the host needs for opaque storage (information queries 1 and 2). */
#define EWP4_SAVE_BLOCK_SIZE 428
#define EWP4_READER_STATE_SIZE 920

/* The reading point (VwGetData) is opaque but for these fields, which a
 * host may read: the file offset it returns to, and the font table rows as
 * VwStreamSection read them (EWP4_FONT_ROWS rows of EWP4_FONT_ROW_SIZE
 * bytes: a u16 font id, then an i16 size in points). At most
 * EWP4_FONT_ROWS_READ rows are ever read from a document; the rest stay 0.
 * All numbers are in the machine's byte order. */
#define EWP4_SAVE_POSITION_OFFSET 0 /* u32 */
#define EWP4_SAVE_FONTS_OFFSET 26
#define EWP4_FONT_ROW_SIZE 4
#define EWP4_FONT_ROWS 100
#define EWP4_FONT_ROWS_READ 99

/* Results. */
#define EWP4_OPEN_OK 0
#define EWP4_OPEN_OTHER_FORMAT 11
#define EWP4_READ_STOPPED 0
#define EWP4_READ_END (-1)

/* ---- Opaque module records ------------------------------------------ */

typedef struct ProcBlock ProcBlock;     /* one per open document */
typedef struct InputStream InputStream; /* the buffered reader over a HostIo */

/* ---- The host's I/O object --------------------------------------------
 * Leading members of the host's record; the host may keep its own data
 * after them. Each operation receives the HostIo itself first. Only the
 * operations named below are ever called; slots 0, 2 and 6 are the host's.
 * Offsets are bytes from the start of the file; the module reads nothing at
 * 0xFFFFFFFF or beyond.
 */
typedef struct HostIo HostIo;

/* 0 = success, with the number of bytes read in *bytesRead: any number from
 * 0 to count (a short read is fine; the module asks again for the rest when
 * it needs it). At the end of the input: 0 with *bytesRead = 0, and a read
 * that gives no byte always counts as the end. Any other answer is a
 * failure, which the module takes as the end of the input. */
typedef int32_t (*HostIoReadFn)(HostIo* io, void* destination, uint32_t count, uint32_t* bytesRead);
/* mode is always 0: the offset counts from the start of the file. 0 = success.
 * Every repositioning (VwStreamSeek, the section scan, a record skipped
 * beyond the buffer) uses this one, also in a host that offers seek64,
 * which only refills use: seek and tell are required of every host. A
 * failed seek shows as the end of the input. */
typedef int32_t (*HostIoSeekFn)(HostIo* io, int32_t mode, uint32_t offset);
/* Before a refill the module asks where the host stands (tell, or tell64
 * when offered) and seeks (seek, or seek64) only when that is not where it
 * reads next. */
typedef int32_t (*HostIoTellFn)(HostIo* io, uint32_t* offset);
/* The module asks id 24 only, with a null argument, before each refill: 0
 * means the 64-bit pair may be used there. */
typedef int32_t (*HostIoGetInfoFn)(HostIo* io, uint32_t infoId, void* argument);
typedef int32_t (*HostIoSeek64Fn)(HostIo* io, int32_t mode, int64_t offset);
typedef int32_t (*HostIoTell64Fn)(HostIo* io, int64_t* offset);

#define EWP4_IO_INFO_64BIT 24

struct HostIo {
    void* hostSlot0;
    HostIoReadFn read; /* slot 1 */
    void* hostSlot2;
    HostIoSeekFn seek;       /* slot 3 */
    HostIoTellFn tell;       /* slot 4 */
    HostIoGetInfoFn getInfo; /* slot 5 */
    void* hostSlot6;
    HostIoSeek64Fn seek64; /* slot 7, may be null */
    HostIoTell64Fn tell64; /* slot 8, may be null */
};

/* ---- Records the module fills for the host ---------------------------- */

/* Filled by VwStreamOpen (also when it refuses the file). */
typedef struct FileIdRecord {
    uint32_t fileType;     /* 120 */
    uint32_t flags;        /* 0x00010100 */
    uint8_t hostBytes[16]; /* never written by the module */
    char formatName[26];   /* "Enable Word Processor 4.x" and its NUL */
} FileIdRecord;

/* Handed to EmitTabStop; valid only during the call. */
typedef struct TabStopRecord {
    uint32_t kind;       /* 1 to 4 */
    uint32_t alignChar;  /* alignment character of a kind-4 stop, else 0 */
    uint32_t reserved;   /* 0 */
    int32_t tabPosition; /* twips from the left edge (144 per column) */
} TabStopRecord;

/* ---- Record frames of a document ---------------------------------------
 * For a host that surveys a document on its own; the module's reading
 * follows the same rules. Each record of the text is a 4-byte header (a
 * little-endian u16 body length, two flag bytes) and then its body; the
 * next header follows the body. Ewp4RecordKind gives the kind VwStreamRead
 * reads a record as: the first rule that matches decides.
 */
#define EWP4_RECORD_HEADER_SIZE 4
#define EWP4_RECORD_END_LENGTH 0xFFFF /* the end marker: nothing follows */

#define EWP4_RECORD_EMPTY 0  /* length 0: a paragraph break */
#define EWP4_RECORD_END 1    /* the end marker */
#define EWP4_RECORD_RULER 2  /* margins, alignment, tab stops */
#define EWP4_RECORD_TEXT 3   /* one line of text */
#define EWP4_RECORD_FORMAT 4 /* line spacing, page break or EWP4_SPECIAL_FORMAT_FEED */
#define EWP4_RECORD_OTHER 5  /* stepped over */

static inline int Ewp4RecordKind(uint16_t length, uint8_t flags1, uint8_t flags2) {
    if (length == 0) return EWP4_RECORD_EMPTY;
    if (length == EWP4_RECORD_END_LENGTH) return EWP4_RECORD_END;
    if ((flags1 & 0x08) != 0 && (flags2 & 0x02) == 0) return EWP4_RECORD_RULER;
    if ((flags1 & 0xEB) == 0 && (flags2 & 0x4A) == 0) return EWP4_RECORD_TEXT;
    if ((flags1 & 0xEF) == 0xC0 && (flags2 & 0x5A) == 0x48) return EWP4_RECORD_FORMAT;
    return EWP4_RECORD_OTHER;
}

/* VwStreamSection reads as the font table the first record, of whatever
 * kind above, whose header passes Ewp4MayHoldFontTable and whose body byte
 * EWP4_FONT_TABLE_KIND_OFFSET is EWP4_FONT_TABLE_KIND. The body's i16 at
 * EWP4_FONT_TABLE_COUNT_OFFSET is the number of rows it claims (none when
 * negative). */
#define EWP4_FONT_TABLE_FLAG 0x80 /* in the first flag byte */
#define EWP4_FONT_TABLE_MIN_LENGTH 16
#define EWP4_FONT_TABLE_KIND_OFFSET 2
#define EWP4_FONT_TABLE_KIND 0x09
#define EWP4_FONT_TABLE_COUNT_OFFSET 5

static inline int Ewp4MayHoldFontTable(uint16_t length, uint8_t flags1) {
    return (flags1 & EWP4_FONT_TABLE_FLAG) != 0 && length >= EWP4_FONT_TABLE_MIN_LENGTH;
}

/* ---- Output routines ----------------------------------------------------
 * Registered by ID with VwSetSoRtn. Every routine takes the user values
 * last. A slot the host leaves empty holds SODummy, which does nothing; in
 * the break slot it means "go on", so a host without a break routine reads
 * the whole text in one VwStreamRead call.
 */
typedef void (*SoRoutine)(void); /* generic form: cast to and from the types below */

#define EWP4_RTN_CHAR 1           /* EmitChar */
#define EWP4_RTN_SPECIAL 2        /* EmitSpecial */
#define EWP4_RTN_FONT_SIZE 3      /* EmitFontSize */
#define EWP4_RTN_TAB_STOP 4       /* EmitTabStop */
#define EWP4_RTN_BREAK 5          /* EmitBreak */
#define EWP4_RTN_SECTION_START 18 /* EmitSectionStart */
#define EWP4_RTN_FONT 31          /* EmitFont */
#define EWP4_RTN_LINE_HEIGHT 33   /* EmitLineHeight */
#define EWP4_RTN_PROPERTY 141     /* EmitProperty */
#define EWP4_RTN_TAB_STOP_ALT 121 /* also fills the EmitTabStop slot */
#define EWP4_RTN_FIRST 1
#define EWP4_RTN_LAST 148

/* character: one code page 437 byte, 0 to 255 (a space ends a running line). */
typedef void (*EmitCharFn)(int32_t character, void* userValue1, void* userValue2);
typedef void (*EmitSpecialFn)(int32_t specialCode, void* userValue1, void* userValue2);
typedef void (*EmitFontSizeFn)(int32_t fontSize, void* userValue1, void* userValue2);
typedef void (*EmitTabStopFn)(const TabStopRecord* stop, void* userValue1, void* userValue2);
/* Break code 1: paragraph end; answering 1 (low 16 bits) stops the read.
 * Break code 2: end of text; the answer is ignored. The second argument is 0. */
typedef int32_t (*EmitBreakFn)(int32_t breakCode, int32_t zero, void* userValue1, void* userValue2);
typedef void (*EmitSectionStartFn)(int32_t a, int32_t b, int32_t c, void* userValue1,
                                   void* userValue2);
typedef void (*EmitFontFn)(int32_t fontId, void* userValue1, void* userValue2);
/* kind is 2; height in twips (240 per line). */
typedef void (*EmitLineHeightFn)(int32_t kind, int32_t twips, int32_t zero1, int32_t zero2,
                                 void* userValue1, void* userValue2);
typedef void (*EmitPropertyFn)(int32_t kind, int32_t value1, int32_t value2, int32_t value3,
                               void* userValue1, void* userValue2);

/* The nine routines the module calls, to register in one go with
 * Ewp4SetRoutines (through VwSetSoRtn or an entry-table pointer to it). A
 * null member leaves SODummy in its slot. */
typedef struct Ewp4Routines {
    EmitCharFn emitChar;
    EmitSpecialFn emitSpecial;
    EmitFontSizeFn emitFontSize;
    EmitTabStopFn emitTabStop;
    EmitBreakFn emitBreak;
    EmitSectionStartFn emitSectionStart;
    EmitFontFn emitFont;
    EmitLineHeightFn emitLineHeight;
    EmitPropertyFn emitProperty;
} Ewp4Routines;

typedef void (*Ewp4SetSoRtnFn)(int16_t routineId, SoRoutine routine, ProcBlock* procBlock);

#ifdef __cplusplus
#define EWP4_AS_ROUTINE(fn) reinterpret_cast<SoRoutine>(fn)
#else
#define EWP4_AS_ROUTINE(fn) ((SoRoutine)(fn))
#endif

static inline void Ewp4SetRoutines(Ewp4SetSoRtnFn setSoRtn, const Ewp4Routines* routines,
                                   ProcBlock* procBlock) {
    setSoRtn(EWP4_RTN_CHAR, EWP4_AS_ROUTINE(routines->emitChar), procBlock);
    setSoRtn(EWP4_RTN_SPECIAL, EWP4_AS_ROUTINE(routines->emitSpecial), procBlock);
    setSoRtn(EWP4_RTN_FONT_SIZE, EWP4_AS_ROUTINE(routines->emitFontSize), procBlock);
    setSoRtn(EWP4_RTN_TAB_STOP, EWP4_AS_ROUTINE(routines->emitTabStop), procBlock);
    setSoRtn(EWP4_RTN_BREAK, EWP4_AS_ROUTINE(routines->emitBreak), procBlock);
    setSoRtn(EWP4_RTN_SECTION_START, EWP4_AS_ROUTINE(routines->emitSectionStart), procBlock);
    setSoRtn(EWP4_RTN_FONT, EWP4_AS_ROUTINE(routines->emitFont), procBlock);
    setSoRtn(EWP4_RTN_LINE_HEIGHT, EWP4_AS_ROUTINE(routines->emitLineHeight), procBlock);
    setSoRtn(EWP4_RTN_PROPERTY, EWP4_AS_ROUTINE(routines->emitProperty), procBlock);
}

/* Property kinds and codes reported through EmitProperty. */
#define EWP4_PROP_ATTRIBUTE 8   /* (8, code, 1 on / 0 off, 0) */
#define EWP4_PROP_ALIGNMENT 12  /* (12, alignment code, 0, 0) */
#define EWP4_PROP_INDENTS 13    /* (13, left, right, first line) in twips */
#define EWP4_PROP_TABS_BEGIN 21 /* (21, 0, 0, 0) */
#define EWP4_PROP_TABS_END 23   /* (23, 0, 0, 0) */

/* Attribute codes of EWP4_PROP_ATTRIBUTE, named by the bits of the text's
 * attribute byte they stand for. With both 0x40 and 0x80 set, code
 * EWP4_ATTRIBUTE_BITS_40_80 is reported on alone, and off followed by
 * EWP4_ATTRIBUTE_BIT_80 off. */
#define EWP4_ATTRIBUTE_BIT_04 2
#define EWP4_ATTRIBUTE_BIT_08 3
#define EWP4_ATTRIBUTE_BIT_40 4
#define EWP4_ATTRIBUTE_BITS_40_80 10
#define EWP4_ATTRIBUTE_BIT_80 11
#define EWP4_ATTRIBUTE_TOGGLED 12 /* switched by a toggle code in the text */

/* Alignment codes of EWP4_PROP_ALIGNMENT: a ruler's 'R' or 'J' (also the
 * alignment at open: ragged), or a line's own override (centre, right). */
#define EWP4_ALIGN_LEFT 1
#define EWP4_ALIGN_CENTER 2
#define EWP4_ALIGN_RIGHT 3
#define EWP4_ALIGN_JUSTIFY 4

/* Indents are twips from the left edge, and for the right indent from the
 * right edge of a line this wide. Ruler columns are 144 twips apart. */
#define EWP4_LINE_TWIPS 10800
#define EWP4_TWIPS_PER_COLUMN 144

/* Kinds of TabStopRecord. */
#define EWP4_TAB_LEFT 1
#define EWP4_TAB_RIGHT 2
#define EWP4_TAB_CENTER 3
#define EWP4_TAB_DECIMAL 4 /* aligned on TabStopRecord.alignChar */

/* Special codes of EmitSpecial, named by what in the document reports them. */
#define EWP4_SPECIAL_TAB 1         /* a tab in a text line */
#define EWP4_SPECIAL_FORMAT_FEED 4 /* a format record selecting two line feeds */
#define EWP4_SPECIAL_BELL 6        /* byte 0x07 in a text line */
#define EWP4_SPECIAL_LINE_DRAW 7   /* byte 0xC4 in a text line */
#define EWP4_SPECIAL_DATE 9        /* the embedded keyword "date" or "numdate" */
#define EWP4_SPECIAL_TIME 10       /* the embedded keyword "time" */

#define EWP4_BREAK_PARAGRAPH 1
#define EWP4_BREAK_END 2

/* ---- Entry table (VwGetRtns) --------------------------------------------- */

#define EWP4_ENTRY_TABLE_SIZE 36 /* entries the module may write */
#define EWP4_INTERFACE_VERSION 30

/* Entries of the table, numbered from 1 (the slot entryTable[N - 1]).
 * Entries 16, 17, 20 to 36 are written null. What each version writes:
 *   0        entries 35 and 36 (null) only
 *   1 to 18  also 1 to 15, 16 and 17 (null), 18
 *   19 to 22 also 19 (VwDoSpecial)
 *   23 to 29 also 20 to 23 (null)
 *   30 and up also 24 to 34 (null): the whole table */
#define EWP4_ENTRY_STREAM_OPEN 1
#define EWP4_ENTRY_STREAM_SECTION 2
#define EWP4_ENTRY_STREAM_READ 3
#define EWP4_ENTRY_STREAM_TELL 4
#define EWP4_ENTRY_STREAM_SEEK 5
#define EWP4_ENTRY_GET_INFO 6
#define EWP4_ENTRY_GET_DATA 7
#define EWP4_ENTRY_SET_DATA 8
#define EWP4_ENTRY_LOCAL_UP 9
#define EWP4_ENTRY_LOCAL_DOWN 10
#define EWP4_ENTRY_ALLOC_PROC 11
#define EWP4_ENTRY_FREE_PROC 12
#define EWP4_ENTRY_SET_USER 13
#define EWP4_ENTRY_SET_SO_RTN 14
#define EWP4_ENTRY_DUMMY 15
#define EWP4_ENTRY_DUMMY_AGAIN 18 /* SODummy as well */
#define EWP4_ENTRY_DO_SPECIAL 19  /* written for version 19 and later */

/* ---- Entry points ------------------------------------------------------ */

/* Fills entries of the host's table (an array of at least 36 pointer-sized
 * slots) by interface version (above); entries it does not write keep their
 * values. Ewp4TakeEntryPoints below turns the table into typed pointers. */
EWP4_API void VwGetRtns(void** entryTable, uint16_t version);

/* A zeroed instance block, or null when memory runs out. */
EWP4_API ProcBlock* VwAllocProc(void);
/* Releases a block made by VwAllocProc; a block the host made itself
 * (all zero) and null are left alone. */
EWP4_API void VwFreeProc(ProcBlock* procBlock);
EWP4_API void VwSetUser(void* userValue1, void* userValue2, ProcBlock* procBlock);

/* Answers query 1 to 13 at infoOut and returns 1; returns 0 and writes
 * nothing otherwise. Queries 8 and 9 write the build date ("Mmm dd yyyy")
 * and time ("hh:mm:ss") with their NUL; 12 and 13 write 4 bytes; every
 * other query writes 2. */
EWP4_API int32_t VwGetInfo(void* infoOut, uint16_t infoId);

EWP4_API int32_t VwDoSpecial(void);

/* The no-op routine, exported under five names. Safe with any arguments. */
EWP4_API void SODummy(void);
EWP4_API void VwStreamClose(void);
EWP4_API void VwStreamReadRecord(void);
EWP4_API void VwGetSectionDataFunc(void);
EWP4_API void VwSetSectionDataFunc(void);

/* Registers one output routine; a null routine restores SODummy. IDs
 * outside 1..148, 119 and 120 are ignored. Registering ID 121 fills the
 * EmitTabStop slot (ID 4) as well. */
EWP4_API void VwSetSoRtn(int16_t routineId, SoRoutine routine, ProcBlock* procBlock);

/* Makes the stream (null in *streamOut when memory runs out) and resets every
 * output routine to SODummy. It asks the host for option 112 (the buffer
 * size, below) once and makes no call to the HostIo. */
EWP4_API void VwLocalUp(HostIo* io, InputStream** streamOut, ProcBlock* procBlock);
/* Destroys the stream and hands its HostIo back in *ioOut; non-zero when
 * released. A null stream releases nothing (0, null in *ioOut); a null
 * ioOut hands nothing back. */
EWP4_API int32_t VwLocalDown(InputStream* stream, HostIo** ioOut);

/* 0 when the file is an Enable 4.x document (the stream then stands at the
 * text start), 11 otherwise. A read past the end of the input counts as a
 * byte that is not 0, so 11 is also the answer for a file shorter than 11
 * bytes and when the first read or seek fails: a host whose I/O object met
 * the end or failed during the open knows that the 11 is no verdict on the
 * format. The second and third arguments are not read. fileId is filled
 * either way. */
EWP4_API int32_t VwStreamOpen(InputStream* stream, uint16_t unused1, void* unused2,
                              FileIdRecord* fileId, ProcBlock* procBlock);
/* Always 0. Once, after the open and before the first read: reports
 * EmitSectionStart(0, 0, 0), reads the font table (the rows of the reading
 * point) and puts the stream back at the text start. */
EWP4_API int32_t VwStreamSection(InputStream* stream, ProcBlock* procBlock);
/* 0 when the break routine answered 1 at a paragraph break (the stream then
 * stands at the next record), -1 at the end of the text after EmitBreak(2, 0)
 * (see "A text that ended early" above). No other result. Each call first
 * reports the format in force: the paragraph format, the attributes that
 * are on, EmitLineHeight(2, 240, 0, 0); not the font, its size or the
 * toggled attribute. After -1 the stream stands behind the end marker: a
 * further call reads on from there (bytes after the marker, as records) and
 * at the end of the input reports EmitBreak(2, 0) again and returns -1. */
EWP4_API int32_t VwStreamRead(InputStream* stream, ProcBlock* procBlock);
/* Always 0. Stores the stream's file offset in the instance's reading point
 * (read it at EWP4_SAVE_POSITION_OFFSET after VwGetData). No host call. */
EWP4_API int32_t VwStreamTell(InputStream* stream, ProcBlock* procBlock);
/* Always 0. Positions the stream at the reading point's offset: inside the
 * buffered run without a host call, else with HostIo seek (32-bit). A failed
 * seek shows in the next read as the end of the input. */
EWP4_API int32_t VwStreamSeek(InputStream* stream, ProcBlock* procBlock);
/* Copy the 428-byte reading point out of / back into the instance, bytewise
 * and unchecked. A read after VwSetData + VwStreamSeek reports the paragraph
 * format and attributes in force but not the font, its size or the toggled
 * attribute: a host keeps those with the point (from EmitFont, EmitFontSize
 * and EmitProperty(8, EWP4_ATTRIBUTE_TOGGLED, ...)). The tab stops are not
 * part of the point: a read after a return reports the count the point
 * holds over the stops the instance's last ruler left. */
EWP4_API void VwGetData(void* saveOut, ProcBlock* procBlock);
EWP4_API void VwSetData(const void* saveIn, ProcBlock* procBlock);

/* ---- Entry point types -------------------------------------------------
 * One type per exported name, for a host that loads the module at run time
 * (dlsym, GetProcAddress) or takes the entry table of VwGetRtns. */
typedef void (*VwGetRtnsFn)(void** entryTable, uint16_t version);
typedef ProcBlock* (*VwAllocProcFn)(void);
typedef void (*VwFreeProcFn)(ProcBlock* procBlock);
typedef void (*VwSetUserFn)(void* userValue1, void* userValue2, ProcBlock* procBlock);
typedef int32_t (*VwGetInfoFn)(void* infoOut, uint16_t infoId);
typedef int32_t (*VwDoSpecialFn)(void);
typedef void (*SODummyFn)(void);
typedef void (*VwStreamCloseFn)(void);
typedef void (*VwStreamReadRecordFn)(void);
typedef void (*VwGetSectionDataFuncFn)(void);
typedef void (*VwSetSectionDataFuncFn)(void);
typedef Ewp4SetSoRtnFn VwSetSoRtnFn;
typedef void (*VwLocalUpFn)(HostIo* io, InputStream** streamOut, ProcBlock* procBlock);
typedef int32_t (*VwLocalDownFn)(InputStream* stream, HostIo** ioOut);
typedef int32_t (*VwStreamOpenFn)(InputStream* stream, uint16_t unused1, void* unused2,
                                  FileIdRecord* fileId, ProcBlock* procBlock);
typedef int32_t (*VwStreamSectionFn)(InputStream* stream, ProcBlock* procBlock);
typedef int32_t (*VwStreamReadFn)(InputStream* stream, ProcBlock* procBlock);
typedef int32_t (*VwStreamTellFn)(InputStream* stream, ProcBlock* procBlock);
typedef int32_t (*VwStreamSeekFn)(InputStream* stream, ProcBlock* procBlock);
typedef void (*VwGetDataFn)(void* saveOut, ProcBlock* procBlock);
typedef void (*VwSetDataFn)(const void* saveIn, ProcBlock* procBlock);

/* ISO C has no conversion between an object pointer (what dlsym answers and
 * the entry table holds) and a function pointer; copying the bytes is the
 * clean way, on every platform where the two have one size, as on all this
 * module runs on. EWP4_TAKE_FUNCTION(fn, address) sets the function pointer
 * variable fn to the function at address. (GetProcAddress answers a function
 * pointer: cast it through SoRoutine, (VwGetRtnsFn)(SoRoutine)address.) */
typedef char Ewp4FunctionPointerFitsObjectPointer[sizeof(SoRoutine) == sizeof(void*) ? 1 : -1];

#ifdef __cplusplus
#define EWP4_AS_BYTES(pointer) static_cast<unsigned char*>(pointer)
#else
#define EWP4_AS_BYTES(pointer) ((unsigned char*)(pointer))
#endif

static inline void Ewp4StoreAddress(void* functionPointer, void* address) {
    unsigned char* to = EWP4_AS_BYTES(functionPointer);
    void* source = &address;
    unsigned char* from = EWP4_AS_BYTES(source);
    unsigned i;
    for (i = 0; i < sizeof address; ++i) to[i] = from[i];
}

#define EWP4_TAKE_FUNCTION(fn, address) Ewp4StoreAddress(&(fn), (address))

/* The entry table's functions, typed (interface version 30). */
typedef struct Ewp4EntryPoints {
    VwStreamOpenFn streamOpen;
    VwStreamSectionFn streamSection;
    VwStreamReadFn streamRead;
    VwStreamTellFn streamTell;
    VwStreamSeekFn streamSeek;
    VwGetInfoFn getInfo;
    VwGetDataFn getData;
    VwSetDataFn setData;
    VwLocalUpFn localUp;
    VwLocalDownFn localDown;
    VwAllocProcFn allocProc;
    VwFreeProcFn freeProc;
    VwSetUserFn setUser;
    VwSetSoRtnFn setSoRtn;
    SODummyFn dummy;
    VwDoSpecialFn doSpecial;
} Ewp4EntryPoints;

/* Takes the typed entry points from a table VwGetRtns filled for version 19
 * or later. Returns 1 when every one is there, 0 otherwise. */
static inline int Ewp4TakeEntryPoints(void* const* entryTable, Ewp4EntryPoints* api) {
    EWP4_TAKE_FUNCTION(api->streamOpen, entryTable[EWP4_ENTRY_STREAM_OPEN - 1]);
    EWP4_TAKE_FUNCTION(api->streamSection, entryTable[EWP4_ENTRY_STREAM_SECTION - 1]);
    EWP4_TAKE_FUNCTION(api->streamRead, entryTable[EWP4_ENTRY_STREAM_READ - 1]);
    EWP4_TAKE_FUNCTION(api->streamTell, entryTable[EWP4_ENTRY_STREAM_TELL - 1]);
    EWP4_TAKE_FUNCTION(api->streamSeek, entryTable[EWP4_ENTRY_STREAM_SEEK - 1]);
    EWP4_TAKE_FUNCTION(api->getInfo, entryTable[EWP4_ENTRY_GET_INFO - 1]);
    EWP4_TAKE_FUNCTION(api->getData, entryTable[EWP4_ENTRY_GET_DATA - 1]);
    EWP4_TAKE_FUNCTION(api->setData, entryTable[EWP4_ENTRY_SET_DATA - 1]);
    EWP4_TAKE_FUNCTION(api->localUp, entryTable[EWP4_ENTRY_LOCAL_UP - 1]);
    EWP4_TAKE_FUNCTION(api->localDown, entryTable[EWP4_ENTRY_LOCAL_DOWN - 1]);
    EWP4_TAKE_FUNCTION(api->allocProc, entryTable[EWP4_ENTRY_ALLOC_PROC - 1]);
    EWP4_TAKE_FUNCTION(api->freeProc, entryTable[EWP4_ENTRY_FREE_PROC - 1]);
    EWP4_TAKE_FUNCTION(api->setUser, entryTable[EWP4_ENTRY_SET_USER - 1]);
    EWP4_TAKE_FUNCTION(api->setSoRtn, entryTable[EWP4_ENTRY_SET_SO_RTN - 1]);
    EWP4_TAKE_FUNCTION(api->dummy, entryTable[EWP4_ENTRY_DUMMY - 1]);
    EWP4_TAKE_FUNCTION(api->doSpecial, entryTable[EWP4_ENTRY_DO_SPECIAL - 1]);
    return api->streamOpen && api->streamSection && api->streamRead && api->streamTell &&
           api->streamSeek && api->getInfo && api->getData && api->setData && api->localUp &&
           api->localDown && api->allocProc && api->freeProc && api->setUser && api->setSoRtn &&
           api->dummy && api->doSpecial;
}

/* ---- Host library functions -------------------------------------------
 * The module looks these up at run time among the exported symbols of the
 * host process; a host defines them with C linkage and exports them.
 * Linux: found with dlsym(RTLD_DEFAULT), so they must be in the dynamic
 * symbol table: an executable links with -rdynamic (CMake: ENABLE_EXPORTS,
 * which the package's ewp4_host_exports(target) sets), or a shared library
 * loaded RTLD_GLOBAL defines them. Windows: the executable's exports first
 * (__declspec(dllexport)), then every module loaded in the process. A
 * function not found is silently done without: without UTGetGlobalOption
 * the stream buffer is 2 KB; without Win32VGetUseNewSBOHandler the answer
 * counts as 0.
 */

/* Option 112, the stream buffer in KB, asked once by each VwLocalUp as
 * UTGetGlobalOption(112, valueArea, &size) with a 16-byte valueArea and
 * size = 16. The host answers 0 with the KB as a u32 at the start of
 * valueArea (machine byte order), or non-zero for no answer (2 KB). 0 KB
 * also means 2 KB; more than EWP4_OPTION_BUFFER_KB_MAX means that much. */
#define EWP4_OPTION_BUFFER_KB 112
#define EWP4_OPTION_BUFFER_KB_MAX 65536 /* a 64 MB buffer */
typedef int32_t (*UTGetGlobalOptionFn)(uint32_t optionId, void* valueArea, uint32_t* size);
typedef int32_t (*Win32VGetUseNewSBOHandlerFn)(void);

#ifdef __cplusplus
}
#endif

#endif /* EWP4_H */
