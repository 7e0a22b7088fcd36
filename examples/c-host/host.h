/* A small C99 host of the filter module, written from ewp4.h alone: it
 * loads the module, reads a document through its own file-backed I/O object
 * and turns what the module reports into UTF-8 text, one line a paragraph,
 * with reading points to start anywhere. main.c is its command line. */
#ifndef C_HOST_H
#define C_HOST_H

#include <stddef.h>
#include <stdio.h>

#include "ewp4.h"

typedef struct Module {
    void* library;
    Ewp4EntryPoints api;
} Module;

/* 0 on success; otherwise the reason is in error. */
int ModuleLoad(Module* module, const char* path, char* error, size_t errorSize);
void ModuleUnload(Module* module);

/* The text being made; grown as needed. */
typedef struct Text {
    char* bytes;
    size_t size, capacity;
    int failed; /* out of memory */
} Text;

/* What the text builder carries from one paragraph to the next. */
typedef struct Carried {
    int page;             /* the page number fields show */
    int pageBreakPending; /* the next paragraph starts a page */
} Carried;

/* The host's I/O object: the HostIo members first, then its own. */
typedef struct FileIo {
    HostIo io;
    FILE* file;
    int atEnd;  /* the last read gave no byte */
    int failed; /* a read or seek failed */
} FileIo;

typedef struct Document {
    const Module* module;
    FileIo file;
    ProcBlock* block;
    InputStream* stream;
    Text* out; /* null: read without output */
    Carried carried;
    int open;            /* a paragraph has begun */
    unsigned long lines; /* paragraphs ended so far */
} Document;

typedef struct ReadingPoint {
    unsigned char save[EWP4_SAVE_BLOCK_SIZE];
    Carried carried;
} ReadingPoint;

enum { DOCUMENT_OK, DOCUMENT_UNREADABLE, DOCUMENT_OTHER_FORMAT, DOCUMENT_NO_MEMORY };

int DocumentOpen(Document* document, const Module* module, const char* path);
/* One paragraph into document->out. 1 while more follow, 0 at the end. */
int DocumentReadParagraph(Document* document);
/* After the end: whether the text ended early (cut off or unreadable). */
int DocumentEndedEarly(const Document* document);
void DocumentTell(Document* document, ReadingPoint* point);
void DocumentSeek(Document* document, const ReadingPoint* point);
void DocumentClose(Document* document);

#endif
