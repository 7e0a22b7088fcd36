// Writes a document that is one paragraph of about the given size, for
// measuring the converter's memory inside a paragraph (bench.sh --converter):
//   ewp4_bench_write_one_paragraph plain|tabs|attributes MEBIBYTES PATH
// plain: words; tabs: tab characters; attributes: a bold and a plain word
// in turn. Lines of about 1000 bytes run on into each other, written to the
// file as they are made.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>

#include "document_builder.h"

namespace {

std::string LineOf(std::string_view shape) {
    std::string line;
    while (line.size() < 1000) {
        if (shape == "plain")
            line += "words of one long paragraph ";
        else if (shape == "tabs")
            line += "\t\t\t\t\t\t\t\t";
        else
            line +=
                "\xF8\x04"
                "bold\xF8\x10 plain ";
    }
    return line + "end";  // a last byte after a plain one is reported
}

bool Put(std::FILE* file, const Bytes& bytes) {
    return std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

int main(int argc, char** argv) {
    const std::string_view shape = argc == 4 ? argv[1] : "";
    if (shape != "plain" && shape != "tabs" && shape != "attributes") {
        std::fprintf(stderr, "usage: %s plain|tabs|attributes MEBIBYTES PATH\n", argv[0]);
        return 2;
    }
    const size_t target = std::strtoull(argv[2], nullptr, 10) << 20;
    std::FILE* file = std::fopen(argv[3], "wb");
    if (file == nullptr) {
        std::perror(argv[3]);
        return 1;
    }
    const Bytes header = DocumentBuilder().Build();
    const std::string line = LineOf(shape);
    // A record: its length, flags that run the line on, the body.
    Bytes record;
    DocumentBuilder::AppendWord(record, static_cast<uint16_t>(line.size() + 1));
    record.push_back(0);
    record.push_back(kTextF2RunsOn);
    record.push_back(0x10);
    record.insert(record.end(), line.begin(), line.end());
    bool written = Put(file, header);
    for (size_t at = header.size(); written && at < target; at += record.size())
        written = Put(file, record);
    // The paragraph's last line, and the end marker.
    const Bytes tail = DocumentBuilder().Paragraph("the end.").End().Build();
    written = written && Put(file, Bytes(tail.begin() + DocumentBuilder::kHeaderSize, tail.end()));
    if (std::fclose(file) != 0 || !written) {
        std::perror(argv[3]);
        return 1;
    }
    return 0;
}
