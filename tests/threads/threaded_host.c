/* threaded_host MODULE DOCUMENT...: one thread a document, all at once, for
 * ThreadSanitizer. Each thread loads the module, reads its document through
 * the example host keeping a reading point before every paragraph, reads
 * every paragraph again from its point, last to first, unloads the module,
 * and does all of it twice. Every text must be the one read first, alone. */
#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "../../examples/c-host/host.h"

enum { kRounds = 2 };

typedef struct Job {
    const char* module;
    const char* path;
    Text alone;    /* read before the threads start */
    size_t reread; /* paragraphs read again from their points */
    /* Null while all is well, else a string literal, so it is never freed. The job's thread writes
       it and main reads it after the join. */
    const char* failure;
} Job;

/* Zeroing the struct leaves no dangling pointer behind. */
static void FreeText(Text* text) {
    free(text->bytes);
    memset(text, 0, sizeof *text);
}

/* The whole text, and with points and offsets the start of each paragraph. */
static int ReadWhole(Document* d, Text* text, ReadingPoint** points, size_t** offsets,
                     size_t* count) {
    size_t capacity = 0;
    int more = 1;
    *count = 0;
    d->out = text;
    while (more) {
        if (points != 0 && *count == capacity) {
            /* Capacity goes 0, 64, 192, 448. The offsets get one slot more than the points, for
               the end of the last paragraph. */
            capacity = 2 * capacity + 64;
            *points = realloc(*points, capacity * sizeof **points);
            *offsets = realloc(*offsets, (capacity + 1) * sizeof **offsets);
            if (*points == 0 || *offsets == 0) return 0;
        }
        if (points != 0) {
            /* Taken before the read, so that point and offset both mark where the coming paragraph
               starts. */
            DocumentTell(d, &(*points)[*count]);
            (*offsets)[*count] = text->size;
        }
        /* The read that returns 0 is counted too, so count is at least 1. */
        ++*count;
        more = DocumentReadParagraph(d);
    }
    /* The closing offset gives the last paragraph a length like the others: paragraphs of 5 and 3
       bytes leave 0, 5, 8. */
    if (points != 0) (*offsets)[*count] = text->size;
    return !text->failed;
}

/* One round: a forward read compared with job->alone, then each paragraph compared with its slice
   of that read. Returns null on success, else the first failure. */
static const char* ReadTwice(Job* job) {
    char error[256];
    Module module;
    Document document;
    Text whole = {0, 0, 0, 0}, paragraph = {0, 0, 0, 0};
    ReadingPoint* points = 0;
    size_t* offsets = 0;
    size_t count = 0, i;
    const char* failure = 0;
    if (ModuleLoad(&module, job->module, error, sizeof error) != 0)
        return "the module did not load";
    if (DocumentOpen(&document, &module, job->path) != DOCUMENT_OK) {
        ModuleUnload(&module);
        return "the document did not open";
    }
    if (!ReadWhole(&document, &whole, &points, &offsets, &count))
        failure = "out of memory";
    else if (whole.size != job->alone.size ||
             memcmp(whole.bytes, job->alone.bytes, whole.size) != 0)
        failure = "the text differs from the one read alone";
    /* The test comes before the decrement, so the unsigned i runs from count - 1 down to 0 and
       stops without wrapping. */
    for (i = count; failure == 0 && i-- > 0;) {
        /* Only the size is reset, so one buffer serves every paragraph. */
        paragraph.size = 0;
        DocumentSeek(&document, &points[i]);
        /* Output must leave whole here, since the comparison below still needs its bytes
           unchanged. */
        document.out = &paragraph;
        DocumentReadParagraph(&document);
        if (paragraph.size != offsets[i + 1] - offsets[i] ||
            memcmp(paragraph.bytes, whole.bytes + offsets[i], paragraph.size) != 0)
            failure = "a paragraph read from its reading point differs";
        ++job->reread;
    }
    /* The document was opened through the module, so it is closed before the module is unloaded. */
    DocumentClose(&document);
    ModuleUnload(&module);
    FreeText(&whole);
    FreeText(&paragraph);
    free(points);
    free(offsets);
    return failure;
}

static void* Run(void* argument) {
    Job* job = argument;
    int round;
    /* A failed round ends the job, so a later round cannot overwrite its message. */
    for (round = 0; round < kRounds && job->failure == 0; ++round) job->failure = ReadTwice(job);
    return 0;
}

int main(int argc, char** argv) {
    enum { kMaxJobs = 16 };
    Job jobs[kMaxJobs];
    pthread_t threads[kMaxJobs];
    int n = argc - 2, i, failed = 0;
    size_t reread = 0;
    if (n < 1 || n > kMaxJobs) {
        fprintf(stderr, "usage: threaded_host MODULE DOCUMENT... (at most %d)\n", kMaxJobs);
        return 2;
    }
    /* The zeros matter: Run starts only while failure is null, and reread is added to from 0. */
    memset(jobs, 0, sizeof jobs);
    /* The reference texts are read one after another and each module is unloaded again, all before
       the first thread exists. */
    for (i = 0; i < n; ++i) {
        Module module;
        Document document;
        char error[256];
        size_t count;
        jobs[i].module = argv[1];
        jobs[i].path = argv[i + 2];
        if (ModuleLoad(&module, argv[1], error, sizeof error) != 0) {
            fprintf(stderr, "threaded_host: %s\n", error);
            return 1;
        }
        if (DocumentOpen(&document, &module, jobs[i].path) != DOCUMENT_OK) {
            fprintf(stderr, "threaded_host: %s does not open\n", jobs[i].path);
            return 1;
        }
        /* Null points and offsets ask for the text alone. */
        ReadWhole(&document, &jobs[i].alone, 0, 0, &count);
        DocumentClose(&document);
        ModuleUnload(&module);
    }
    for (i = 0; i < n; ++i) pthread_create(&threads[i], 0, Run, &jobs[i]);
    for (i = 0; i < n; ++i) {
        /* The join makes the thread's writes to its job visible here; with one job a thread, no
           lock is needed. */
        pthread_join(threads[i], 0);
        if (jobs[i].failure != 0) {
            fprintf(stderr, "threaded_host: %s: %s\n", jobs[i].path, jobs[i].failure);
            failed = 1;
        }
        /* Summed over both rounds: a document with a count of 10 adds 20 when nothing fails. */
        reread += jobs[i].reread;
        FreeText(&jobs[i].alone);
    }
    printf("%d documents in %d threads, %d rounds: %lu paragraphs read again from their points\n",
           n, n, kRounds, (unsigned long)reread);
    return failed;
}
