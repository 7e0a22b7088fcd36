/*
 * Loads the module at run time, feeds it a file through stdio and turns its output calls into
 * UTF-8 text, one line a paragraph. ModuleLoad comes first and the module stays loaded while a
 * document is open. DocumentOpen registers the routines with the Document as their user value.
 * Each DocumentReadParagraph then makes the module call them, and they append to d->out and update
 * the carried page state. DocumentTell and DocumentSeek save and restore a position between reads.
 */
#include "host.h"

#include <stdlib.h>
#include <string.h>

#if defined(_WIN32)
#include <windows.h>
#define HOST_EXPORT __declspec(dllexport)
#else
#include <dlfcn.h>
/* Keeps the function exported even in a build with hidden visibility, so that a lookup by name can
   find it. */
#define HOST_EXPORT __attribute__((visibility("default")))
#endif

/* ---- Host functions the module looks up in the process ----------------- */

/* Option 112: a 64 KB stream buffer, fewer host reads than the default 2. */
HOST_EXPORT int32_t UTGetGlobalOption(uint32_t optionId, void* valueArea, uint32_t* size) {
    const uint32_t kilobytes = 64;
    /* Any other option, or an area under four bytes, is answered with 1 and left untouched. */
    if (optionId != EWP4_OPTION_BUFFER_KB || *size < sizeof kilobytes) return 1;
    memcpy(valueArea, &kilobytes, sizeof kilobytes);
    return 0;
}

/* ---- Loading the module --------------------------------------------------- */

int ModuleLoad(Module* module, const char* path, char* error, size_t errorSize) {
    void* table[EWP4_ENTRY_TABLE_SIZE] = {0};
    VwGetRtnsFn getRtns = 0;
    uint32_t marker = 0;
    /* Clears library first, so the failure paths below can call ModuleUnload whatever was reached. */
    memset(module, 0, sizeof *module);
#if defined(_WIN32)
    {
        HMODULE library = LoadLibraryA(path);
        module->library = library;
        /* Through the generic function type, which any function type casts to. */
        if (library != 0) getRtns = (VwGetRtnsFn)(SoRoutine)GetProcAddress(library, "VwGetRtns");
    }
#else
    /* RTLD_NOW makes an unresolved symbol fail here and not at some later call. */
    module->library = dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (module->library != 0) EWP4_TAKE_FUNCTION(getRtns, dlsym(module->library, "VwGetRtns"));
#endif
    if (module->library == 0 || getRtns == 0) {
        /* The message is made before ModuleUnload, which clears the library pointer that the
           choice of text depends on. */
        snprintf(error, errorSize, "%s: %s", path,
                 module->library == 0 ? "cannot be loaded" : "has no VwGetRtns");
        ModuleUnload(module);
        return 1;
    }
    getRtns(table, EWP4_INTERFACE_VERSION);
    /* The order matters: getInfo is called through the api only once the entry points have been
       taken. */
    if (!Ewp4TakeEntryPoints(table, &module->api) ||
        module->api.getInfo(&marker, EWP4_QUERY_MARKER) != 1 || marker != EWP4_INFO_MARKER) {
        snprintf(error, errorSize, "%s: not the Enable Word Processor 4.x module", path);
        ModuleUnload(module);
        return 1;
    }
    return 0;
}

/* Close every document first, since DocumentClose calls through module->api, whose pointers are
   dead after this. A second call does nothing. */
void ModuleUnload(Module* module) {
#if defined(_WIN32)
    if (module->library != 0) FreeLibrary((HMODULE)module->library);
#else
    if (module->library != 0) dlclose(module->library);
#endif
    module->library = 0;
}

/* ---- The I/O object: a file, 32-bit offsets --------------------------------- */

static int32_t FileRead(HostIo* io, void* destination, uint32_t count, uint32_t* bytesRead) {
    /* This cast holds only while io is the first member of FileIo. */
    FileIo* self = (FileIo*)io;
    const size_t got = fread(destination, 1, count, self->file);
    *bytesRead = (uint32_t)got;
    /* Only a read that yields nothing counts as the end. A 5000-byte file read 2000 at a time
       gives 2000, 2000 and 1000 bytes, and the fourth read sets atEnd. */
    self->atEnd = got == 0;
    /* A short read without a stream error is a success with a smaller count. The failed flag stays
       set until the next DocumentOpen. */
    if (got < count && ferror(self->file)) {
        self->failed = 1;
        return 1;
    }
    return 0;
}

static int32_t FileSeek(HostIo* io, int32_t mode, uint32_t offset) {
    FileIo* self = (FileIo*)io;
    /* Offsets beyond what a long holds are beyond any file this host reads. */
    if (mode != 0 || offset > 0x7FFFFFFFu || fseek(self->file, (long)offset, SEEK_SET) != 0) {
        self->failed = 1;
        return 1;
    }
    return 0;
}

static int32_t FileTell(HostIo* io, uint32_t* offset) {
    const long at = ftell(((FileIo*)io)->file);
    *offset = at < 0 ? 0 : (uint32_t)at;
    return at < 0 ? 1 : 0;
}

/* No 64-bit operations: the module then uses seek and tell only. */
static int32_t FileGetInfo(HostIo* io, uint32_t infoId, void* argument) {
    (void)io;
    (void)infoId;
    (void)argument;
    return 1;
}

/* ---- Text: code page 437 to UTF-8 ---------------------------------------- */

static const unsigned short kLow[32] = {
    0x0020, 0x263A, 0x263B, 0x2665, 0x2666, 0x2663, 0x2660, 0x2022, 0x25D8, 0x25CB, 0x25D9,
    0x2642, 0x2640, 0x266A, 0x266B, 0x263C, 0x25BA, 0x25C4, 0x2195, 0x203C, 0x00B6, 0x00A7,
    0x25AC, 0x21A8, 0x2191, 0x2193, 0x2192, 0x2190, 0x221F, 0x2194, 0x25B2, 0x25BC,
};
static const unsigned short kHigh[128] = {
    0x00C7, 0x00FC, 0x00E9, 0x00E2, 0x00E4, 0x00E0, 0x00E5, 0x00E7, 0x00EA, 0x00EB, 0x00E8, 0x00EF,
    0x00EE, 0x00EC, 0x00C4, 0x00C5, 0x00C9, 0x00E6, 0x00C6, 0x00F4, 0x00F6, 0x00F2, 0x00FB, 0x00F9,
    0x00FF, 0x00D6, 0x00DC, 0x00A2, 0x00A3, 0x00A5, 0x20A7, 0x0192, 0x00E1, 0x00ED, 0x00F3, 0x00FA,
    0x00F1, 0x00D1, 0x00AA, 0x00BA, 0x00BF, 0x2310, 0x00AC, 0x00BD, 0x00BC, 0x00A1, 0x00AB, 0x00BB,
    0x2591, 0x2592, 0x2593, 0x2502, 0x2524, 0x2561, 0x2562, 0x2556, 0x2555, 0x2563, 0x2551, 0x2557,
    0x255D, 0x255C, 0x255B, 0x2510, 0x2514, 0x2534, 0x252C, 0x251C, 0x2500, 0x253C, 0x255E, 0x255F,
    0x255A, 0x2554, 0x2569, 0x2566, 0x2560, 0x2550, 0x256C, 0x2567, 0x2568, 0x2564, 0x2565, 0x2559,
    0x2558, 0x2552, 0x2553, 0x256B, 0x256A, 0x2518, 0x250C, 0x2588, 0x2584, 0x258C, 0x2590, 0x2580,
    0x03B1, 0x00DF, 0x0393, 0x03C0, 0x03A3, 0x03C3, 0x00B5, 0x03C4, 0x03A6, 0x0398, 0x03A9, 0x03B4,
    0x221E, 0x03C6, 0x03B5, 0x2229, 0x2261, 0x00B1, 0x2265, 0x2264, 0x2320, 0x2321, 0x00F7, 0x2248,
    0x00B0, 0x2219, 0x00B7, 0x221A, 0x207F, 0x00B2, 0x25A0, 0x00A0,
};

/* The byte must be at most 0xFF, or the last lookup leaves its table. Example: 0xE1 reads
   kHigh[0x61], which is U+00DF. Values below 0x20 become the code page's pictures, not control
   characters. */
static unsigned Cp437ToUnicode(unsigned byte) {
    if (byte < 0x20) return kLow[byte];
    if (byte < 0x7F) return byte;
    if (byte == 0x7F) return 0x2302;
    return kHigh[byte - 0x80];
}

static void Append(Text* text, const char* bytes, size_t count) {
    /* After one failed allocation everything further is dropped, so the text has no gaps, just a
       missing end. Whoever uses it must check failed. */
    if (text->failed) return;
    if (text->size + count > text->capacity) {
        /* Doubling keeps the number of reallocations low. With size 260, capacity 262 and 3 bytes
           to add, the new capacity is 2 * 263 + 256 = 782. No terminating zero is kept, so size
           alone gives the length. */
        const size_t capacity = 2 * (text->size + count) + 256;
        /* The result goes to a separate pointer, so on failure text->bytes still owns the old
           block. */
        char* grown = realloc(text->bytes, capacity);
        if (grown == 0) {
            text->failed = 1;
            return;
        }
        text->bytes = grown;
        text->capacity = capacity;
    }
    memcpy(text->bytes + text->size, bytes, count);
    text->size += count;
}

static void AppendCp437(Text* text, unsigned byte) {
    const unsigned c = Cp437ToUnicode(byte);
    char utf8[3];
    size_t n = 0;
    if (c < 0x80) {
        utf8[n++] = (char)c;
    } else if (c < 0x800) {
        /* Two bytes: U+00DF becomes C3 9F. */
        utf8[n++] = (char)(0xC0 | (c >> 6));
        utf8[n++] = (char)(0x80 | (c & 0x3F));
    } else { /* every character of the code page is below U+10000 */
        /* Three bytes: U+2500 becomes E2 94 80. */
        utf8[n++] = (char)(0xE0 | (c >> 12));
        utf8[n++] = (char)(0x80 | ((c >> 6) & 0x3F));
        utf8[n++] = (char)(0x80 | (c & 0x3F));
    }
    Append(text, utf8, n);
}

/* ---- Output routines: one line a paragraph --------------------------------- */

static void Write(Document* d, const char* bytes) {
    /* With no output text the routines still keep page, open and lines up to date, so paragraphs
       can be skipped without losing count. */
    if (d->out != 0) Append(d->out, bytes, strlen(bytes));
}

/* Something of the paragraph's own: it begins, on a new page if one is due. */
static void Begin(Document* d) {
    /* Called before each piece of content; only the first call in a paragraph has an effect. */
    if (d->open) return;
    d->open = 1;
    if (d->carried.pageBreakPending) Write(d, "\f");
    d->carried.pageBreakPending = 0;
}

static void OnChar(int32_t character, void* document, void* unused) {
    Document* d = document;
    (void)unused;
    Begin(d);
    /* The mask keeps the value inside the range that Cp437ToUnicode accepts. */
    if (d->out != 0) AppendCp437(d->out, (unsigned)character & 0xFF);
}

static void OnSpecial(int32_t code, void* document, void* unused) {
    Document* d = document;
    char number[16];
    (void)unused;
    switch (code) {
        case EWP4_SPECIAL_FORMAT_FEED:
            /* The page number advances at once, but the form feed waits for the next paragraph to
               begin. Two breaks in a row thus add two pages and write one "\f", and a break with
               nothing after it writes none. */
            ++d->carried.page;
            d->carried.pageBreakPending = 1;
            return;
        case EWP4_SPECIAL_TAB:
            Begin(d);
            Write(d, "\t");
            return;
        case EWP4_SPECIAL_BELL: /* the page number */
            Begin(d);
            snprintf(number, sizeof number, "%d", d->carried.page);
            Write(d, number);
            return;
        case EWP4_SPECIAL_LINE_DRAW:
            Begin(d);
            Write(d, "-");
            return; /* a hard hyphen */
        case EWP4_SPECIAL_DATE:
            Begin(d);
            Write(d, "[date]");
            return;
        case EWP4_SPECIAL_TIME:
            Begin(d);
            Write(d, "[time]");
            return;
        /* Other codes are ignored and do not begin a paragraph. */
        default: return;
    }
}

/* A paragraph break ends the line, empty or not; the end of the text ends
 * only a line that has begun. Answering 1 makes each read one paragraph. */
static int32_t OnBreak(int32_t code, int32_t zero, void* document, void* unused) {
    Document* d = document;
    (void)zero;
    (void)unused;
    /* Begin comes first so that an empty paragraph also gets its newline, and a page break that is
       due: "\f\n". */
    if (code == EWP4_BREAK_PARAGRAPH) Begin(d);
    if (d->open) {
        Write(d, "\n");
        ++d->lines;
    }
    d->open = 0;
    return code == EWP4_BREAK_PARAGRAPH ? 1 : 0;
}

/* ---- A document ---------------------------------------------------------------- */

int DocumentOpen(Document* d, const Module* module, const char* path) {
    /* The initialiser is positional, so it must follow the field order of Ewp4Routines. */
    const Ewp4Routines routines = {OnChar, OnSpecial, 0, 0, OnBreak, 0, 0, 0, 0};
    FileIdRecord fileId;
    /* This also clears d->out, so the caller sets the output text after opening. */
    memset(d, 0, sizeof *d);
    d->module = module;
    d->carried.page = 1;
    d->file.io.read = FileRead;
    d->file.io.seek = FileSeek;
    d->file.io.tell = FileTell;
    d->file.io.getInfo = FileGetInfo;
    d->file.file = fopen(path, "rb");
    if (d->file.file == 0) return DOCUMENT_UNREADABLE;
    d->block = module->api.allocProc();
    /* The stream pointer starts null and stays so without a block, so the one test below covers
       both failures. */
    if (d->block != 0) module->api.localUp(&d->file.io, &d->stream, d->block);
    if (d->stream == 0) {
        DocumentClose(d);
        return DOCUMENT_NO_MEMORY;
    }
    /* The module now holds addresses inside d, as I/O object and as user value, so the struct must
       not be moved or copied until it is closed. */
    module->api.setUser(d, 0, d->block);
    Ewp4SetRoutines(module->api.setSoRtn, &routines, d->block);
    if (module->api.streamOpen(d->stream, 0, 0, &fileId, d->block) != EWP4_OPEN_OK) {
        /* 11 is no verdict on the format when the file could not be read. */
        const int unreadable = d->file.failed;
        DocumentClose(d);
        return unreadable ? DOCUMENT_UNREADABLE : DOCUMENT_OTHER_FORMAT;
    }
    module->api.streamSection(d->stream, d->block);
    return DOCUMENT_OK;
}

int DocumentReadParagraph(Document* d) {
    /* OnBreak stops the read at each paragraph break, so 1 means call again and 0 means the text
       has ended. */
    return d->module->api.streamRead(d->stream, d->block) != EWP4_READ_END;
}

/* True when the last file read got no bytes, or when a read or seek has failed since opening. */
int DocumentEndedEarly(const Document* d) { return d->file.atEnd || d->file.failed; }

/* Between reads no paragraph is open, so the carried state is all there is. */
void DocumentTell(Document* d, ReadingPoint* point) {
    /* The position is noted first and the block's data copied out after it; DocumentSeek goes the
       other way, data first and then the seek. */
    d->module->api.streamTell(d->stream, d->block);
    d->module->api.getData(point->save, d->block);
    point->carried = d->carried;
}

void DocumentSeek(Document* d, const ReadingPoint* point) {
    d->module->api.setData(point->save, d->block);
    d->module->api.streamSeek(d->stream, d->block);
    /* Brings back the page number and a page break still due. Text already in d->out and the count
       in d->lines are not rolled back. */
    d->carried = point->carried;
}

void DocumentClose(Document* d) {
    /* The stream goes first, while its block and the file behind its I/O object still exist. */
    d->module->api.localDown(d->stream, 0);
    d->module->api.freeProc(d->block);
    if (d->file.file != 0) fclose(d->file.file);
    d->stream = 0;
    d->block = 0;
    d->file.file = 0;
}
