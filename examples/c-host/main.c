/* c-host MODULE FILE [FIRST-LAST]: the text of an Enable Word Processor 4.x
 * document as UTF-8, one line a paragraph, or only paragraphs FIRST to LAST
 * (counted from 1). Exit status 2: the text ended early (a damaged file),
 * what there was of it is written. */
#include <stdlib.h>
#include <string.h>

#include "host.h"

#if defined(_WIN32)
#include <fcntl.h>
#include <io.h>
#endif

static int Fail(const char* message) {
    fprintf(stderr, "c-host: %s\n", message);
    return 1;
}

int main(int argc, char** argv) {
    static const char* const kReasons[] = {
        "", "cannot be read", "is not an Enable Word Processor 4.x document", "out of memory"};
    char error[512];
    Module module;
    Document document;
    ReadingPoint point;
    Text text = {0, 0, 0, 0};
    unsigned long first = 1, last = (unsigned long)-1, paragraph = 1;
    int status, more = 1;

    if (argc < 3 || argc > 4 || (argc == 4 && sscanf(argv[3], "%lu-%lu", &first, &last) != 2) ||
        first == 0 || last < first)
        return Fail("usage: c-host MODULE FILE [FIRST-LAST]");
    if (ModuleLoad(&module, argv[1], error, sizeof error) != 0) return Fail(error);
    status = DocumentOpen(&document, &module, argv[2]);
    if (status != DOCUMENT_OK) {
        snprintf(error, sizeof error, "%s: %s", argv[2], kReasons[status]);
        ModuleUnload(&module);
        return Fail(error);
    }

    /* The first pass counts the paragraphs and keeps the point of FIRST;
     * the second starts there. */
    for (; more; ++paragraph) {
        if (paragraph == first) DocumentTell(&document, &point);
        more = DocumentReadParagraph(&document);
    }
    status = DocumentEndedEarly(&document) ? 2 : 0;
    if (argc == 4 && document.lines < first) {
        snprintf(error, sizeof error, "%s: the document has %lu paragraphs", argv[2],
                 document.lines);
        DocumentClose(&document);
        ModuleUnload(&module);
        return Fail(error);
    }
    DocumentSeek(&document, &point);
    document.out = &text;
    for (paragraph = first, more = 1; more && paragraph <= last; ++paragraph)
        more = DocumentReadParagraph(&document);
    DocumentClose(&document);
    ModuleUnload(&module);

#if defined(_WIN32)
    _setmode(_fileno(stdout), _O_BINARY); /* the lines end in \n, as on Linux */
#endif
    if (text.failed) return Fail("out of memory");
    if (text.size != 0 && fwrite(text.bytes, 1, text.size, stdout) != text.size) status = 1;
    free(text.bytes);
    if (status == 2) fprintf(stderr, "c-host: %s: the text ended early (damaged file)\n", argv[2]);
    return status;
}
