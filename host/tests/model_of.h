// The document model of a document's bytes, read through the built module.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "document_builder.h"
#include "host/memory_io.h"
#include "host/model_builder.h"
#include "host/reading_index.h"
#include "host/tests/built_module.h"

namespace ewp4host {

inline Document DocumentOf(const Bytes& bytes) {
    MemoryHostIo io;
    OpenMemoryHostIo(bytes.data(), bytes.size(), &io);
    Session session(TheModule(), nullptr);
    std::string error;
    EXPECT_EQ(session.Open(&io.io, io.end, &error), OpenStatus::Ok) << error;
    Document document;
    ModelBuilder builder(session, &document);
    ReadingIndex index;
    EXPECT_TRUE(ReadParagraphs(session, index, {}, &builder));
    return document;
}

}  // namespace ewp4host
