// Large generated documents for the benchmarks, one for each shape of text
// the reader meets. Deterministic: the same bytes on every run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "document_builder.h"

// Lines of ordinary prose: printable characters, a hyphen now and then,
// lines that run on into paragraphs of a few lines.
Bytes PlainTextDocument(size_t targetBytes);

// Lines dense in codes: attribute and font changes, tabs, repeats, spaces,
// toggles, alignment overrides and embedded commands between short words.
Bytes CodeDenseDocument(size_t targetBytes);

// One-line paragraphs with a ruler every few paragraphs, line-spacing
// records, page breaks and blank lines.
Bytes ShortParagraphDocument(size_t targetBytes);

// Paragraphs of one or two digits, a page break every 60: many
// paragraphs for their bytes, as a list or a table kept as lines is.
Bytes NumberedLineDocument(uint32_t paragraphs);

// The benchmark documents, 4 MiB and a few bytes each, by name: "plain",
// "code_dense", "paragraphs". Each is made on first use; null for a name
// that is none of these.
const Bytes* BenchmarkDocument(std::string_view name);
inline constexpr std::string_view kBenchmarkDocuments[] = {"plain", "code_dense", "paragraphs"};
