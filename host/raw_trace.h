// One line per output call, in call order, every argument in decimal:
//   char 72 | special 1 | size 12 | tab 1 0 0 864 | break 1 0 | section 0 0 0
//   font 5 | height 2 240 0 0 | prop 13 0 10800 0
// The break line does not show the answer: the session answers 1 to every
// paragraph break (one paragraph per read) and 0 to the end of the text.
#pragma once

#include <string>

#include "host/session.h"

namespace ewp4host {

class RawTrace : public OutputSink {
public:
    explicit RawTrace(std::string* out) : out_(out) {}

    void Char(int32_t c) override { Line("char", {c}); }
    void Special(int32_t code) override { Line("special", {code}); }
    void FontSize(int32_t size) override { Line("size", {size}); }
    void TabStop(const TabStopRecord& t) override {
        Line("tab", {static_cast<int64_t>(t.kind), static_cast<int64_t>(t.alignChar),
                     static_cast<int64_t>(t.reserved), t.tabPosition});
    }
    void Break(int32_t code, int32_t zero) override { Line("break", {code, zero}); }
    void SectionStart(int32_t a, int32_t b, int32_t c) override { Line("section", {a, b, c}); }
    void Font(int32_t id) override { Line("font", {id}); }
    void LineHeight(int32_t k, int32_t t, int32_t z1, int32_t z2) override {
        Line("height", {k, t, z1, z2});
    }
    void Property(int32_t k, int32_t a, int32_t b, int32_t c) override {
        Line("prop", {k, a, b, c});
    }

private:
    void Line(const char* name, std::initializer_list<int64_t> values) {
        *out_ += name;
        for (int64_t v : values) {
            *out_ += ' ';
            *out_ += std::to_string(v);
        }
        *out_ += '\n';
    }
    std::string* out_;
};

}  // namespace ewp4host
