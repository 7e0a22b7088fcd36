// Writes Enable 4.x documents byte by byte: a header, records, the end marker.
//
//   DocumentBuilder doc;
//   doc.Paragraph("Hello").Ruler("L----T----R").End();
//   std::vector<uint8_t> bytes = doc.Bytes();
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

using Bytes = std::vector<uint8_t>;

// Bytes of a string literal, NULs included: B("\x10" "a\0b") is 4 bytes.
template <size_t N>
Bytes B(const char (&text)[N]) {
    return Bytes(text, text + N - 1);
}
inline Bytes B(std::string_view text) { return Bytes(text.begin(), text.end()); }

// Byte runs joined in order: Cat({B("\x10"), {0xF8, 0xE6, 3}}).
inline Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// A text line's body: its attribute byte, then text and codes.
inline Bytes TextLine(uint8_t attributes, std::string_view text) {
    Bytes body(text.size() + 1);
    body[0] = attributes;
    std::copy(text.begin(), text.end(), body.begin() + 1);
    return body;
}

struct FontRow {
    uint16_t fontId;
    int16_t sizeValue;  // the table's value; the reader divides it by 10
};

// Record flag bytes of the common kinds.
inline constexpr uint8_t kTextF1Paragraph = 0x04;  // the line ends its paragraph
inline constexpr uint8_t kTextF2RunsOn = 0x10;     // the line runs on with a space
inline constexpr uint8_t kRulerF1 = 0x08;
inline constexpr uint8_t kFormatF1 = 0xC0, kFormatF2 = 0x48;
inline constexpr uint8_t kFontTableF1 = 0x80;

class DocumentBuilder {
public:
    static constexpr uint16_t kHeaderSize = 16;

    // A header whose text start is the end of the header.
    DocumentBuilder() { Header(kHeaderSize); }

    // Replaces the header: 16 bytes, text start at offset 3, bytes 6..10 zero.
    DocumentBuilder& Header(uint16_t textStart) {
        if (bytes_.size() < kHeaderSize) bytes_.resize(kHeaderSize, 0);
        bytes_[0] = 'E';
        bytes_[1] = 'W';
        bytes_[2] = 'P';
        bytes_[3] = static_cast<uint8_t>(textStart);
        bytes_[4] = static_cast<uint8_t>(textStart >> 8);
        for (int i = 6; i <= 10; ++i) bytes_[i] = 0;
        return *this;
    }

    DocumentBuilder& Record(const Bytes& body, uint8_t f1, uint8_t f2) {
        return RecordWithLength(static_cast<uint16_t>(body.size()), body, f1, f2);
    }
    // A header that claims a length other than the body written after it.
    DocumentBuilder& RecordWithLength(uint16_t length, const Bytes& body, uint8_t f1, uint8_t f2) {
        Word(length);
        bytes_.push_back(f1);
        bytes_.push_back(f2);
        return Raw(body);
    }

    // A text line: attribute byte 0x10 then the text.
    DocumentBuilder& Line(std::string_view text, uint8_t f1 = 0, uint8_t f2 = 0) {
        Bytes body{0x10};
        body.insert(body.end(), text.begin(), text.end());
        return Record(body, f1, f2);
    }
    // A line that ends its paragraph.
    DocumentBuilder& Paragraph(std::string_view text) { return Line(text, kTextF1Paragraph); }
    DocumentBuilder& Text(const Bytes& body, uint8_t f1 = 0, uint8_t f2 = 0) {
        return Record(body, f1, f2);
    }
    DocumentBuilder& Empty() { return Record({}, 0, 0); }

    // A ruler record: the string, two unread bytes, then the skip byte.
    DocumentBuilder& Ruler(const Bytes& rulerString, uint8_t skipByte = 0) {
        Bytes body;
        AppendWord(body, static_cast<uint16_t>(rulerString.size()));
        body.insert(body.end(), rulerString.begin(), rulerString.end());
        body.push_back(0);
        body.push_back(0);
        body.push_back(skipByte);
        return Record(body, kRulerF1, 0);
    }
    DocumentBuilder& Ruler(std::string_view rulerString) { return Ruler(B(rulerString)); }

    // A format record: L, L + 1 bytes of text, the two selector bytes.
    DocumentBuilder& Format(std::string_view text, uint8_t selector1, uint8_t selector2) {
        Bytes body;
        AppendWord(body, static_cast<uint16_t>(text.size() - 1));
        body.insert(body.end(), text.begin(), text.end());
        body.push_back(selector1);
        body.push_back(selector2);
        return Record(body, kFormatF1, kFormatF2);
    }
    // The page-break record: it ends the paragraph at the next text line
    // that does not run on, and starts no page by itself.
    DocumentBuilder& PageBreak() { return Format("pg", 8, 12); }
    // The record whose special character starts a new page.
    DocumentBuilder& NewPage() { return Format("pg", 10, 10); }
    // "spacing 1.5" and the like, as the line-spacing scan expects it.
    DocumentBuilder& LineSpacing(std::string_view value) {
        return Format("sp lg  " + std::string(value) + " ", 6, 13);
    }

    // Flag bytes other than the usual ones give a record that the text loop
    // reads as another kind as well.
    DocumentBuilder& FontTable(const std::vector<FontRow>& rows, uint8_t f1 = kFontTableF1,
                               uint8_t f2 = 0) {
        return FontTableWithCount(static_cast<int16_t>(rows.size()), rows, f1, f2);
    }
    DocumentBuilder& FontTableWithCount(int16_t count, const std::vector<FontRow>& rows,
                                        uint8_t f1 = kFontTableF1, uint8_t f2 = 0) {
        Bytes body{0, 0, 0x09, 0, 0};
        AppendWord(body, static_cast<uint16_t>(count));
        for (const FontRow& row : rows) {
            AppendWord(body, row.fontId);
            AppendWord(body, 0);
            AppendWord(body, static_cast<uint16_t>(row.sizeValue));
            body.insert(body.end(), 7, 0);
        }
        while (body.size() <= 15) body.push_back(0);
        return Record(body, f1, f2);
    }

    DocumentBuilder& End() {
        Word(0xFFFF);
        bytes_.push_back(0);
        bytes_.push_back(0);
        return *this;
    }

    DocumentBuilder& Raw(const Bytes& raw) {
        bytes_.insert(bytes_.end(), raw.begin(), raw.end());
        return *this;
    }
    DocumentBuilder& Word(uint16_t value) {
        AppendWord(bytes_, value);
        return *this;
    }

    size_t Size() const { return bytes_.size(); }
    Bytes Build() const { return bytes_; }

    static void AppendWord(Bytes& out, uint16_t value) {
        out.push_back(static_cast<uint8_t>(value));
        out.push_back(static_cast<uint8_t>(value >> 8));
    }

private:
    // Sized up front: growing it from empty in Header() trips a false
    // array-bounds warning of GCC 12 at -O3.
    Bytes bytes_ = Bytes(kHeaderSize, 0);
};
