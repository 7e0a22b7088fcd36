// Writes a benchmark document of about the given size, for measuring the
// converter on documents larger than the samples.
//   ewp4_bench_write_document plain|code_dense|paragraphs MEBIBYTES PATH
//   ewp4_bench_write_document lines PARAGRAPHS PATH
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "documents.h"

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr,
                     "usage: %s plain|code_dense|paragraphs MEBIBYTES PATH\n"
                     "       %s lines PARAGRAPHS PATH\n",
                     argv[0], argv[0]);
        return 2;
    }
    const std::string_view shape = argv[1];
    // Mebibytes to bytes: 3 gives 3145728. Text that is no number gives 0, and the document then
    // has no paragraphs. For "lines" the same argument is parsed again as a plain count, without
    // the shift.
    const size_t bytes = std::strtoull(argv[2], nullptr, 10) << 20;
    Bytes document;
    if (shape == "plain")
        document = PlainTextDocument(bytes);
    else if (shape == "code_dense")
        document = CodeDenseDocument(bytes);
    else if (shape == "paragraphs")
        document = ShortParagraphDocument(bytes);
    else if (shape == "lines")
        document = NumberedLineDocument(static_cast<uint32_t>(std::strtoul(argv[2], nullptr, 10)));
    else {
        std::fprintf(stderr, "%s: no document shape '%s'\n", argv[0], argv[1]);
        return 2;
    }
    FILE* file = std::fopen(argv[3], "wb");
    const bool written = file != nullptr &&
                         std::fwrite(document.data(), 1, document.size(), file) == document.size();
    // fclose comes before the test of written, so the file is closed after a short write too. Its
    // result counts because buffered bytes may fail only when they are flushed here.
    if (file == nullptr || std::fclose(file) != 0 || !written) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
