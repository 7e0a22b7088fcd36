/*
 * Builds the generated documents that the benchmarks read. Each generator starts from the same
 * font table and ruler, appends records to a DocumentBuilder, and closes with End and Build. The
 * generators that take a target size check it before adding a paragraph, so the result runs past
 * the target by part of a paragraph and the end. Each of these has its own Random with the fixed
 * seed, so a document does not depend on which others were made before it.
 */
#include "documents.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace {

// Small, fast and reproducible.
class Random {
public:
    uint32_t Next() {
        // A 64-bit xorshift step. The state must not be zero, because zero shifted and xored stays
        // zero for ever. The upper half of the state is returned.
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<uint32_t>(state_ >> 32);
    }
    // Gives 0 to bound - 1. A bound of zero would divide by zero.
    uint32_t Below(uint32_t bound) { return Next() % bound; }

private:
    uint64_t state_ = 0x9E3779B97F4A7C15ull;
};

// The number and order of the words decide what each draw yields, so adding or moving one changes
// the generated prose. No word holds a '%', which AppendCode uses to start some of its sequences.
constexpr std::string_view kWords[] = {
    "the",     "reader",  "reports", "every", "character",  "of",       "a",       "line",
    "through", "its",     "own",     "call",  "well-known", "format",   "records", "and",
    "rulers",  "margins", "tab",     "stops", "paragraph",  "document", "host",    "buffer",
    "stream",  "(page",   "2),",     "text.", "Enable",     "4.x",      "words;",  "#1",
};

std::string_view Word(Random& random) { return kWords[random.Below(std::size(kWords))]; }

constexpr int kLineRoom = 70;  // body bytes of a full line

DocumentBuilder StartDocument() {
    DocumentBuilder doc;
    doc.FontTable({{1, 120}, {2, 100}, {3, 140}, {4, 240}});
    doc.Ruler("L----T----T----T----T----T----T----T----T----T----T----T----T----R");
    return doc;
}

// A line of words up to the room; the last byte is a letter.
Bytes ProseLine(Random& random, int room) {
    Bytes body{0x10};
    for (;;) {
        const std::string_view word = Word(random);
        // The 1 stands for the space and is charged to the first word too. With room 70 and 60
        // bytes in the body, a 9-letter word fits exactly and a 10-letter one ends the line. With
        // room 10, "character" is already too long as a first word (1 + 9 + 1 = 11), which leaves
        // just the leading byte.
        if (body.size() + word.size() + 1 > static_cast<size_t>(room)) break;
        // The body starts with one byte, so a size above 1 means that a word is already there.
        if (body.size() > 1) body.push_back(' ');
        body.insert(body.end(), word.begin(), word.end());
    }
    return body;
}

// A paragraph of `lines` lines, each running on into the next but the last;
// line(last) makes the body of each.
template <typename MakeLine>
void AddParagraph(DocumentBuilder& doc, int lines, MakeLine line) {
    for (int i = 0; i < lines; ++i) {
        const bool last = i + 1 == lines;
        doc.Text(line(last), last ? kTextF1Paragraph : 0, last ? 0 : kTextF2RunsOn);
    }
}

void AddProseParagraph(DocumentBuilder& doc, Random& random) {
    // Three to eight lines. The last has room for 20 to 59 bytes, the others for the full 70.
    AddParagraph(doc, 3 + static_cast<int>(random.Below(6)), [&](bool last) {
        const int room = last ? 20 + static_cast<int>(random.Below(40)) : kLineRoom;
        return ProseLine(random, room);
    });
}

void Append(Bytes& body, std::string_view text) {
    body.insert(body.end(), text.begin(), text.end());
}

// One code with its operands, chosen to spread over the code table.
void AppendCode(Bytes& body, Random& random) {
    // Thirteen equally likely cases, with 12 falling to default. The explicit length of 3 matters
    // where the sequence holds a zero byte: a view made from the bare literal would stop there and
    // drop the rest.
    switch (random.Below(13)) {
        case 0: body.push_back(0x09); break;                // tab
        case 1: Append(body, "\xF8\x04"); break;            // attribute byte
        case 2: Append(body, "\xF8\x10"); break;            // attribute byte back
        case 3: Append(body, {"\xF8\xE6\x01", 3}); break;   // font change
        case 4: Append(body, {"\xF8\xE6\x02", 3}); break;   // font change back
        case 5: Append(body, "\xF4\x04."); break;           // repeat
        case 6: Append(body, "\xF5\x02"); break;            // spaces
        case 7: Append(body, "\xF8\xFD\x04O"); break;       // toggle
        case 8: Append(body, {"\xF8\xE7\x00", 3}); break;   // alignment override
        case 9: Append(body, "%date"); break;               // embedded command
        case 10: Append(body, "%50"); break;                // a '%' that is text
        case 11: body.push_back(0xC4); break;               // line drawing
        default: Append(body, {"\xF8\x00\x04", 3}); break;  // looked-at byte
    }
}

// Short words and a code after each; the last byte is a letter.
Bytes CodeDenseLine(Random& random) {
    Bytes body{0x10};
    // A pass adds at most 4 bytes of word and 5 of code ("%date"). The loop can therefore start at
    // 61 bytes and reach 70, and the closing "end" makes 73, slightly over kLineRoom.
    while (body.size() < kLineRoom - 8) {
        const std::string_view word = Word(random);
        body.insert(body.end(), word.begin(), word.begin() + std::min<size_t>(word.size(), 4));
        AppendCode(body, random);
    }
    Append(body, "end");
    return body;
}

constexpr std::string_view kRulers[] = {
    "L----T----T----T----T----T----T----T----T----T----T----T----T----R",
    "L-------N-------N-------N-------N-------N-------N-------N-------J",
    "--L---I----T--------^-------X.-----T--------------------------R",
};

}  // namespace

Bytes PlainTextDocument(size_t targetBytes) {
    Random random;
    DocumentBuilder doc = StartDocument();
    while (doc.Size() < targetBytes) AddProseParagraph(doc, random);
    return doc.End().Build();
}

Bytes CodeDenseDocument(size_t targetBytes) {
    Random random;
    DocumentBuilder doc = StartDocument();
    while (doc.Size() < targetBytes)
        AddParagraph(doc, 2 + static_cast<int>(random.Below(4)),
                     [&](bool) { return CodeDenseLine(random); });
    return doc.End().Build();
}

Bytes ShortParagraphDocument(size_t targetBytes) {
    Random random;
    DocumentBuilder doc = StartDocument();
    // At n = 0 all four conditions hold, so the first paragraph follows a ruler, a spacing record,
    // a page break and a blank line. The periods are distinct primes, so all four next meet at n =
    // 20405.
    for (uint32_t n = 0; doc.Size() < targetBytes; ++n) {
        if (n % 5 == 0) doc.Ruler(kRulers[random.Below(std::size(kRulers))]);
        if (n % 7 == 0) doc.LineSpacing(random.Below(2) == 0 ? "1.5" : "2");
        if (n % 53 == 0) doc.PageBreak();
        if (n % 11 == 0) doc.Empty();
        doc.Text(ProseLine(random, 10 + static_cast<int>(random.Below(30))), kTextF1Paragraph);
    }
    return doc.End().Build();
}

Bytes NumberedLineDocument(uint32_t paragraphs) {
    DocumentBuilder doc = StartDocument();
    for (uint32_t n = 0; n < paragraphs; ++n) {
        // Breaks come before n = 59, 119 and so on: 59 paragraphs precede the first, and 60 lie
        // between later ones.
        if (n % 60 == 59) doc.PageBreak();
        const std::string number = std::to_string(n % 100);
        Bytes body{0x10};
        body.insert(body.end(), number.begin(), number.end());
        doc.Text(body, kTextF1Paragraph);
    }
    return doc.End().Build();
}

const Bytes* BenchmarkDocument(std::string_view name) {
    // 4 MiB. The static locals live until the program exits, so callers may keep the pointer. A
    // new name also belongs in kBenchmarkDocuments.
    constexpr size_t kBytes = size_t{4} << 20;
    if (name == "plain") {
        static const Bytes plain = PlainTextDocument(kBytes);
        return &plain;
    }
    if (name == "code_dense") {
        static const Bytes dense = CodeDenseDocument(kBytes);
        return &dense;
    }
    if (name == "paragraphs") {
        static const Bytes paragraphs = ShortParagraphDocument(kBytes);
        return &paragraphs;
    }
    return nullptr;
}
