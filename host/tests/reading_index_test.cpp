// The index kept in a file: its size, its reuse, and what it does with a
// file that is stale, damaged or not its document's.
#include "host/reading_index.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "host/model_builder.h"
#include "host/render.h"
#include "host/session.h"
#include "host/tests/built_module.h"

namespace ewp4host {
namespace {

namespace fs = std::filesystem;

std::string TextOf(const fs::path& path, ReadingIndex& index, ParagraphRange range,
                   uint64_t* bytesRead = nullptr) {
    Session session(TheModule(), nullptr);
    std::string error;
    EXPECT_EQ(session.Open(path.string(), &error), OpenStatus::Ok) << error;
    Document document;
    ModelBuilder builder(session, &document);
    EXPECT_TRUE(ReadParagraphs(session, index, range, &builder));
    if (bytesRead) *bytesRead = session.io().bytesRead;
    return RenderText(document, {});
}

std::string Contents(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

void Write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

bool SamePoint(const ReadingPoint& a, const ReadingPoint& b) {
    return a.paragraph == b.paragraph && a.offset == b.offset && a.save == b.save &&
           a.carried == b.carried;
}

class SavedIndex : public ::testing::Test {
protected:
    void SetUp() override {
        // Builds of other worktrees run the same tests at the same time.
        dir_ = fs::temp_directory_path() /
               ("ewp4_reading_index_" + std::to_string(std::random_device()()) + "_" +
                ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::create_directories(dir_);
        doc_ = dir_ / "long.ewp";
        index_ = dir_ / "long.idx";
        fs::copy_file(EWP4_LONG_SAMPLE, doc_, fs::copy_options::overwrite_existing);
    }
    void TearDown() override { fs::remove_all(dir_); }

    // The whole document read with points every `stride` paragraphs, saved.
    void BuildAndSave(ReadingIndex& built) {
        TextOf(doc_, built, {});
        std::string error;
        ASSERT_TRUE(built.Save(index_.string(), doc_.string(), TheModule(), &error)) << error;
    }
    bool Load(ReadingIndex& index) {
        return index.Load(index_.string(), doc_.string(), TheModule());
    }

    fs::path dir_, doc_, index_;
};

TEST_F(SavedIndex, IsASmallShareOfTheDocumentAndReadsOnlyNearTheRange) {
    // Points so dense that all of them would be more than the share.
    ReadingIndex built(4);
    BuildAndSave(built);
    EXPECT_TRUE(ReadingIndex::IsIndexFile(index_.string()));
    EXPECT_FALSE(ReadingIndex::IsIndexFile(doc_.string()));
    const uint64_t documentSize = fs::file_size(doc_);
    EXPECT_LE(fs::file_size(index_), documentSize / 32 + 1024) << "document " << documentSize;

    ReadingIndex loaded;
    ASSERT_TRUE(Load(loaded));
    EXPECT_TRUE(loaded.complete());
    EXPECT_EQ(loaded.paragraphCount(), built.paragraphCount());
    // Sparser than in memory, by a power of two.
    EXPECT_GT(loaded.stride(), 4u);
    EXPECT_EQ(loaded.stride() & (loaded.stride() - 1), 0u);
    const size_t every = loaded.stride() / 4;
    EXPECT_EQ(loaded.size(), (built.size() + every - 1) / every);

    ReadingIndex fresh;
    for (ParagraphRange range : {ParagraphRange{30628, 30630}, ParagraphRange{41590, 0},
                                 ParagraphRange{2, 3}, ParagraphRange{1, 1}}) {
        uint64_t bytesRead = 0;
        EXPECT_EQ(TextOf(doc_, loaded, range, &bytesRead), TextOf(doc_, fresh, range))
            << range.first << "-" << range.last;
        EXPECT_LT(bytesRead, 128u * 1024) << range.first << "-" << range.last;
    }
    EXPECT_FALSE(loaded.changed()) << "nothing to save again";
    // Every point it gives is the one a reading from the start noted there.
    for (uint32_t paragraph = 2; paragraph <= loaded.paragraphCount(); paragraph += 997) {
        const ReadingPoint* point = loaded.Nearest(paragraph);
        ASSERT_NE(point, nullptr);
        EXPECT_LE(point->paragraph, paragraph);
        EXPECT_GT(point->paragraph + loaded.stride(), paragraph);
        const ReadingPoint expected = *built.Nearest(point->paragraph);
        EXPECT_TRUE(SamePoint(*point, expected)) << "paragraph " << paragraph;
    }
}

TEST_F(SavedIndex, APartialIndexGrowsAndIsSavedOverItself) {
    ReadingIndex partial;
    ReadingIndex fresh;
    const std::string early = TextOf(doc_, partial, {2000, 2002});
    EXPECT_FALSE(partial.complete());
    std::string error;
    ASSERT_TRUE(partial.Save(index_.string(), doc_.string(), TheModule(), &error)) << error;

    ReadingIndex grown;
    ASSERT_TRUE(Load(grown));
    EXPECT_FALSE(grown.complete());
    const size_t before = grown.size();
    EXPECT_EQ(TextOf(doc_, grown, {2000, 2002}), early);
    EXPECT_EQ(TextOf(doc_, grown, {30628, 30630}), TextOf(doc_, fresh, {30628, 30630}));
    EXPECT_GT(grown.size(), before);
    EXPECT_TRUE(grown.changed());
    ASSERT_TRUE(grown.Save(index_.string(), doc_.string(), TheModule(), &error)) << error;

    // A loaded index saved again, its points still in the file it replaces.
    ReadingIndex reloaded;
    ASSERT_TRUE(Load(reloaded));
    TextOf(doc_, reloaded, {});
    ASSERT_TRUE(reloaded.complete());
    ASSERT_TRUE(reloaded.Save(index_.string(), doc_.string(), TheModule(), &error)) << error;
    ASSERT_TRUE(Load(reloaded));
    ASSERT_TRUE(reloaded.Save(index_.string(), doc_.string(), TheModule(), &error)) << error;
    ReadingIndex last;
    ASSERT_TRUE(Load(last));
    EXPECT_TRUE(last.complete());
    EXPECT_EQ(TextOf(doc_, last, {41590, 0}), TextOf(doc_, fresh, {41590, 0}));
}

// Bytes of the file changed in turn (every one of the header and of the
// first and last points, every fifth elsewhere): the file is refused, or
// its damaged point is found when the points are read, and none is kept.
TEST_F(SavedIndex, NoChangedByteIsBelieved) {
    ReadingIndex built(256);
    BuildAndSave(built);
    const std::string saved = Contents(index_);
    const fs::path copy = dir_ / "copy.idx";
    for (size_t at = 0; at < saved.size(); ++at) {
        if (at > 600 && at + 100 < saved.size() && at % 5 != 0) continue;
        std::string changed = saved;
        changed[at] = static_cast<char>(changed[at] ^ (at % 2 == 0 ? 0x01 : 0x80));
        Write(index_, changed);
        ReadingIndex damaged;
        if (!Load(damaged)) continue;
        std::string error;
        ASSERT_TRUE(damaged.Save(copy.string(), doc_.string(), TheModule(), &error)) << error;
        ReadingIndex kept;
        ASSERT_TRUE(kept.Load(copy.string(), doc_.string(), TheModule()));
        EXPECT_EQ(kept.size(), 0u) << "byte " << at << " changed unnoticed";
        EXPECT_FALSE(kept.complete()) << "byte " << at;
    }

    // A damaged point met on the way to a range: the range is read from the
    // start, as without an index.
    std::string changed = saved;
    changed[changed.size() - 20] ^= 0x10;
    Write(index_, changed);
    ReadingIndex damaged, fresh;
    ASSERT_TRUE(Load(damaged));
    EXPECT_EQ(TextOf(doc_, damaged, {41590, 0}), TextOf(doc_, fresh, {41590, 0}));
    EXPECT_TRUE(damaged.complete());
    EXPECT_EQ(damaged.paragraphCount(), built.paragraphCount());
    // Saved again, though it has as many points as before.
    EXPECT_EQ(damaged.size(), built.size());
    EXPECT_TRUE(damaged.changed());
}

TEST_F(SavedIndex, AFileOfAnotherLengthOrNoIndexIsRefused) {
    ReadingIndex built(32);
    BuildAndSave(built);
    const std::string saved = Contents(index_);
    ReadingIndex index;
    for (const std::string& other :
         {saved.substr(0, saved.size() - 1), saved + "x", saved.substr(0, 100), std::string(),
          saved.substr(0, 8) + std::string(saved.size() - 8, '\xff'),
          std::string(saved.size(), '\0')}) {
        Write(index_, other);
        EXPECT_FALSE(Load(index)) << other.size() << " bytes";
    }
    fs::remove(index_);
    EXPECT_FALSE(Load(index));
    fs::create_directory(index_);
    EXPECT_FALSE(Load(index));
}

// Bound to the document: its size, its times and its head, and each point
// to the bytes around it.
TEST_F(SavedIndex, AnIndexOfAnotherStateOfItsDocumentIsRefused) {
    ReadingIndex built(32);
    BuildAndSave(built);
    const std::string original = Contents(doc_);
    const fs::file_time_type modified = fs::last_write_time(doc_);
    auto expectRefusedWith = [&](const std::string& document, const char* what) {
        Write(doc_, document);
        fs::last_write_time(doc_, modified);
        ReadingIndex index;
        EXPECT_FALSE(Load(index)) << what;
    };
    expectRefusedWith(original + "x", "longer");
    std::string changed = original;
    changed[original.size() / 2] ^= 0x20;
#if !defined(_WIN32)  // no status change time kept there
    // Same size and modification time: the status change time tells.
    expectRefusedWith(changed, "a byte changed, the time put back");
    // Written back as it was, the times are still another document's.
    expectRefusedWith(original, "rewritten as it was");
#endif

    ReadingIndex fresh;
    TextOf(doc_, fresh, {});
    std::string error;
    ASSERT_TRUE(fresh.Save(index_.string(), doc_.string(), TheModule(), &error)) << error;
    ReadingIndex reloaded;
    EXPECT_TRUE(Load(reloaded));
    // Another document's index, though the same document's bytes.
    const fs::path twin = dir_ / "twin.ewp";
    fs::copy_file(doc_, twin);
    EXPECT_FALSE(reloaded.Load(index_.string(), twin.string(), TheModule()));
}

}  // namespace
}  // namespace ewp4host
