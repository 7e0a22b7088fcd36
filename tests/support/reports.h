// Whole-document reports, and the part of them that some records make.
//
//   DocumentBuilder setup;
//   setup.Ruler(...);
//   auto calls = ReportsAfter(setup, [](DocumentBuilder& d) { d.Paragraph("x"); });
//   // calls: what the paragraph reported, then "break 2 0" for the end marker
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "test_session.h"

// Everything one document reports, from the section start to its end.
inline std::vector<std::string> ReportsOf(const DocumentBuilder& doc) {
    TestSession s(doc.Build());
    return s.ReadAll();
}

// What the records that `records` appends report after those of `setup`, up
// to and including the end marker's "break 2 0".
inline std::vector<std::string> ReportsAfter(const DocumentBuilder& setup,
                                             const std::function<void(DocumentBuilder&)>& records) {
    DocumentBuilder alone = setup;
    std::vector<std::string> before = ReportsOf(alone.End());
    EXPECT_FALSE(before.empty());
    if (!before.empty()) before.pop_back();  // the end marker's break

    DocumentBuilder doc = setup;
    records(doc);
    std::vector<std::string> all = ReportsOf(doc.End());
    const bool prefixMatches =
        all.size() >= before.size() && std::equal(before.begin(), before.end(), all.begin());
    EXPECT_TRUE(prefixMatches) << "the setup records reported differently";
    if (!prefixMatches) return all;
    return {all.begin() + static_cast<std::ptrdiff_t>(before.size()), all.end()};
}

// One text record that ends its paragraph, after the setup records.
inline std::vector<std::string> LineReports(const Bytes& body,
                                            const DocumentBuilder& setup = DocumentBuilder()) {
    return ReportsAfter(setup, [&](DocumentBuilder& d) { d.Text(body, kTextF1Paragraph); });
}

// How a paragraph line followed by the end marker finishes.
inline const std::vector<std::string> kParagraphThenEnd = {"break 1 0", "break 2 0"};
