// Recording output routines: every call the module makes becomes one line,
// so a test compares whole call sequences.
//   "char 72"  "special 1"  "size 12"  "tab 1 0 0 864"  "break 1 0"
//   "section 0 0 0"  "font 5"  "height 2 240 0 0"  "prop 13 0 10800 0"
#pragma once

#include <cstdint>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "ewp4.h"
#include "module_api.h"

struct Recorder {
    std::vector<std::string> calls;
    // Answers for successive "break 1" calls; 0 (go on) once exhausted,
    // or stopAtEveryBreak.
    std::deque<int32_t> breakAnswers;
    bool stopAtEveryBreak = false;
    // Set when any routine saw the wrong second user value.
    bool userValueMismatch = false;

    // Registers all nine routines on the block, with this recorder as user
    // value 1 and the recorder's tag as user value 2.
    void Attach(const ModuleApi& api, ProcBlock* block);
    void* Tag() { return &calls; }
    void Clear() { calls.clear(); }
};

// "char N" lines for each byte of text.
std::vector<std::string> Chars(std::string_view text);

// Concatenates call sequences: Seq({"a"}, Chars("hi"), {"b"}).
std::vector<std::string> Seq(std::initializer_list<std::vector<std::string>> parts);

// The reports of a paragraph format without tab stops.
std::vector<std::string> ParagraphFormat(int left, int right, int firstLine, int alignment);
// What every VwStreamRead call reports first for a freshly opened document.
std::vector<std::string> ReadPrologue();
