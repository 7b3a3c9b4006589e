// Presentation files keep their bytes: presentations of 50, 500 and 5,000
// scenes built from a fixed seed write exactly the bytes (length and
// fingerprint) the writer has always written, and each file reads back
// with all its scenes; a write keeps them wherever the file stands when it
// begins, and a file that refuses bytes fails the write inside a scene.
// Every case runs on both roads of the writer's blocks: written by the
// stream's own thread, and handed to a writer thread.
#include <gtest/gtest.h>
#include <algorithm>
#include <cerrno>
#include <string>
#include <vector>
#include "doc_test_util.h"
#include "pres_corpus.h"
#include "document/riff_internal.h"

namespace {

struct Road {
    const char* name;
    int road;
};
const Road kRoads[] = {{"blocks written in line", RIFF_HANDOVER_INLINE},
                       {"blocks handed to a writer thread", RIFF_HANDOVER_THREAD}};

// Takes one road for a scope.
struct OnRoad {
    int before;
    explicit OnRoad(const Road& r) : before(riff_SetHandOverRoad(r.road)) {}
    ~OnRoad() { riff_SetHandOverRoad(before); }
};

std::vector<unsigned char> WriteBytes(Presentation* p) {
    FILE* f = std::tmpfile();
    EXPECT_EQ(pres_WriteFile(f, p, nullptr), 0) << pres_LastError();
    std::vector<unsigned char> v = FileBytes(f);
    std::fclose(f);
    return v;
}

struct Known {
    int scenes;
    size_t size;
    uint64_t fnv;
};

TEST(PresentationBytes, FixedSeedFilesKeepTheirBytes) {
    ASSERT_EQ(dr_Init(), 0);
    // The masters of the default style carry a slide time of 5 seconds
    // (they had 0): the same lengths, those four bytes differ.
    const Known known[] = {
        {50, 239437, 0xea9f6dd5c195555aull},
        {500, 2379893, 0x31adaaaee4c3036aull},
        {5000, 23803283, 0xff7d429eb2c11f78ull},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(k.scenes);
        Presentation* p = corpus::Build(k.scenes, 42);
        std::vector<unsigned char> bytes;
        for (const Road& r : kRoads) {
            SCOPED_TRACE(r.name);
            OnRoad on(r);
            bytes = WriteBytes(p);
            EXPECT_EQ(bytes.size(), k.size);
            EXPECT_EQ(corpus::Hash(bytes.data(), bytes.size()), k.fnv);
        }
        corpus::DestroyCorpus(p);
        FILE* f = TempWith(bytes);
        Presentation* q = pres_ReadFile(f, nullptr);
        std::fclose(f);
        ASSERT_NE(q, nullptr) << pres_LastError();
        EXPECT_EQ(pres_SceneCount(q), k.scenes);
        corpus::DestroyCorpus(q);
    }
}

}  // namespace

namespace {

// A file that takes at most `room` bytes, like a disk that fills up.
struct SmallDisk {
    std::vector<unsigned char> bytes;
    size_t room;
    long pos = 0;
};

FILE* OpenSmallDisk(SmallDisk* d) {
    cookie_io_functions_t io{};
    io.write = [](void* c, const char* buf, size_t n) -> ssize_t {
        auto* d = static_cast<SmallDisk*>(c);
        if (size_t(d->pos) + n > d->room) {
            errno = ENOSPC;
            return 0;
        }
        if (d->bytes.size() < size_t(d->pos) + n) d->bytes.resize(size_t(d->pos) + n);
        std::memcpy(d->bytes.data() + d->pos, buf, n);
        d->pos += long(n);
        return ssize_t(n);
    };
    io.seek = [](void* c, off64_t* off, int whence) {
        auto* d = static_cast<SmallDisk*>(c);
        off64_t to = whence == SEEK_SET ? *off : whence == SEEK_CUR ? d->pos + *off : off64_t(d->bytes.size()) + *off;
        if (to < 0) return -1;
        d->pos = long(to);
        *off = to;
        return 0;
    };
    return fopencookie(d, "w", io);
}

// The writer gathers its bytes in memory and hands them to the file in big
// blocks, patching the sizes of chunks that began in blocks already
// handed over on the file: the bytes are the same wherever the file stands
// when the write begins, and a file that refuses bytes fails the write
// while the writer names a scene.
TEST(PresentationBytes, BlockWritesKeepTheBytesAndMeetAFullDiskInAScene) {
    ASSERT_EQ(dr_Init(), 0);
    const int scenes = 300;                      // more than one block
    Presentation* p = corpus::Build(scenes, 7);
    std::vector<unsigned char> alone;
    {
        OnRoad on(kRoads[0]);
        alone = WriteBytes(p);
    }
    ASSERT_GT(alone.size(), size_t(1) << 20);
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.name);
        OnRoad on(r);
        const std::string prefix = "bytes before the presentation";
        FILE* f = std::tmpfile();
        ASSERT_EQ(std::fwrite(prefix.data(), 1, prefix.size(), f), prefix.size());
        uint32_t count = 0;
        ASSERT_EQ(pres_WriteFile(f, p, &count), 0) << pres_LastError();
        std::vector<unsigned char> after = FileBytes(f);
        std::fclose(f);
        EXPECT_EQ(count, alone.size());
        ASSERT_EQ(after.size(), prefix.size() + alone.size());
        EXPECT_EQ(std::string(after.begin(), after.begin() + long(prefix.size())), prefix);
        EXPECT_TRUE(std::equal(alone.begin(), alone.end(), after.begin() + long(prefix.size())));

        struct Case {
            const char* name;
            size_t room;
        };
        for (const Case& c : {Case{"no room at all", 0}, Case{"room for half", alone.size() / 2},
                              Case{"all but the last byte", alone.size() - 1}}) {
            SCOPED_TRACE(c.name);
            SmallDisk disk{{}, c.room};
            FILE* g = OpenSmallDisk(&disk);
            ASSERT_NE(g, nullptr);
            EXPECT_NE(pres_WriteFile(g, p, nullptr), 0);
            EXPECT_GT(pres_WritingSceneNumber(), 0);
            EXPECT_LE(pres_WritingSceneNumber(), scenes);
            pres_ClearWritingState();
            std::fclose(g);
            EXPECT_EQ(pres_SceneCount(p), scenes);
        }

        SmallDisk roomy{{}, alone.size()};
        FILE* g = OpenSmallDisk(&roomy);
        ASSERT_EQ(pres_WriteFile(g, p, nullptr), 0) << pres_LastError();
        std::fclose(g);
        EXPECT_EQ(roomy.bytes, alone);
    }
    corpus::DestroyCorpus(p);
}

// A device that refuses every byte (/dev/full) and a file that fails with
// an input/output error after its first block: on either road the write
// fails while it names a scene, with the errno the file gave, and nothing
// after the failure reaches the file.
TEST(PresentationBytes, RefusedBlocksFailTheWriteOnEitherRoad) {
    ASSERT_EQ(dr_Init(), 0);
    const int scenes = 800;                      // more than three blocks
    Presentation* p = corpus::Build(scenes, 11);
    struct Broken {
        size_t room;        // bytes taken before every write fails
        size_t taken = 0;
        int writes_after = 0;
    };
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.name);
        OnRoad on(r);
        FILE* full = std::fopen("/dev/full", "w");
        ASSERT_NE(full, nullptr);
        errno = 0;
        EXPECT_NE(pres_WriteFile(full, p, nullptr), 0);
        EXPECT_EQ(errno, ENOSPC);
        EXPECT_GT(pres_WritingSceneNumber(), 0);
        EXPECT_LE(pres_WritingSceneNumber(), scenes);
        pres_ClearWritingState();
        std::fclose(full);

        Broken b{size_t(3) << 19};                // a block and a half
        cookie_io_functions_t io{};
        io.write = [](void* c, const char* buf, size_t n) -> ssize_t {
            (void)buf;
            auto* k = static_cast<Broken*>(c);
            if (k->taken + n > k->room) {
                k->writes_after++;
                errno = EIO;
                return 0;
            }
            k->taken += n;
            return ssize_t(n);
        };
        io.seek = [](void* c, off64_t* off, int whence) {
            auto* k = static_cast<Broken*>(c);
            if (whence != SEEK_SET && !(whence == SEEK_CUR && *off == 0)) return -1;
            if (whence == SEEK_CUR) *off = off64_t(k->taken);
            return 0;
        };
        FILE* g = fopencookie(&b, "w", io);
        ASSERT_NE(g, nullptr);
        errno = 0;
        EXPECT_NE(pres_WriteFile(g, p, nullptr), 0);
        EXPECT_EQ(errno, EIO);
        EXPECT_GT(pres_WritingSceneNumber(), 0);
        EXPECT_LT(pres_WritingSceneNumber(), scenes);
        EXPECT_EQ(b.writes_after, 1);            // the blocks after the failure were dropped
        pres_ClearWritingState();
        std::fclose(g);
        EXPECT_EQ(pres_SceneCount(p), scenes);
    }
    corpus::DestroyCorpus(p);
}

}  // namespace

namespace {

corpus::SharedManager BuildShared(int scenes) {
    return corpus::BuildShared(scenes, [](Presentation*, Scene* s, int i, ObjectManager* obm) {
        corpus::Put(s->title, "Scene " + std::to_string(i + 1));
        corpus::Add(s->drawing, ob_circ_New(50, 60, 20, 1, 0.5f, 2.0f, 1, nullptr, obm));
        corpus::Add(s->drawing, ob_rf_New(10, 10, 80, float(40 + i % 9), 6, nullptr, obm));
        float origin[2] = {3, 4};
        TextRecord* t = txt_New();
        corpus::Put(t, "A text of the drawing, with a few words in it");
        corpus::Add(s->drawing, ob_doc_New(t, origin, corpus::Box(0, 0, 200, 50), nullptr, obm));
    });
}

// A record bigger than a block goes to the file in blocks while it is
// written (rather than gathering the whole file in memory): the bytes are
// those the writer gives straight to the file, on either road, and a disk
// that fills up inside that record fails the write before any scene.
TEST(PresentationBytes, ARecordOfManyBlocksKeepsTheBytesOnEitherRoad) {
    ASSERT_EQ(dr_Init(), 0);
    corpus::SharedManager b = BuildShared(3000);
    // Straight to the file: while another write buffer is open, a write
    // gets none and patches its sizes by seeking back on the file.
    std::vector<unsigned char> straight;
    {
        FILE* other = std::tmpfile();
        RiffWriteBuffer* held = riff_BufferOpen(other);
        ASSERT_NE(held, nullptr);
        straight = WriteBytes(b.p);
        riff_BufferClose(held);
        std::fclose(other);
    }
    ASSERT_GT(straight.size(), size_t(3) << 20);
    for (const Road& r : kRoads) {
        SCOPED_TRACE(r.name);
        OnRoad on(r);
        EXPECT_TRUE(WriteBytes(b.p) == straight);
        for (size_t room : {size_t(0), size_t(3) << 19}) {
            SCOPED_TRACE(room);
            SmallDisk disk{{}, room};
            FILE* g = OpenSmallDisk(&disk);
            ASSERT_NE(g, nullptr);
            errno = 0;
            EXPECT_NE(pres_WriteFile(g, b.p, nullptr), 0);
            EXPECT_EQ(errno, ENOSPC);
            EXPECT_EQ(pres_WritingSceneNumber(), 0);
            pres_ClearWritingState();
            std::fclose(g);
            EXPECT_LE(disk.bytes.size(), room);
        }
    }
    corpus::DestroyShared(b);
}

}  // namespace

namespace {

// A write bigger than the write buffer's block (a big picture's pixels go
// through stdio in one piece) grows the block and keeps the bytes held
// before it; the next buffer, which starts from the kept blocks, writes
// the same bytes.  Small pieces, one piece of several blocks and small
// pieces again, handed over between the parts on both roads.
TEST(PresentationBytes, AWriteBiggerThanABlockKeepsTheHeldBytes) {
    std::vector<unsigned char> want;
    for (size_t i = 0; i < (size_t(7) << 20); ++i) want.push_back((unsigned char)(i * 2654435761u >> 13));
    const size_t parts[][2] = {{0, 700u << 10}, {700u << 10, 5u << 20}, {(700u << 10) + (5u << 20), 0}};
    for (const Road& r : kRoads)
        for (int round = 0; round < 2; ++round) {
            SCOPED_TRACE(std::string(r.name) + (round ? ", kept blocks" : ""));
            OnRoad on(r);
            FILE* f = std::tmpfile();
            RiffWriteBuffer* b = riff_BufferOpen(f);
            ASSERT_NE(b, nullptr);
            FILE* s = riff_BufferStream(b);
            for (const auto& part : parts) {
                const size_t from = part[0], n = part[1] ? part[1] : want.size() - from;
                if (part[1] == (5u << 20)) {
                    ASSERT_EQ(std::fwrite(want.data() + from, 1, n, s), n);
                } else {
                    for (size_t at = from; at < from + n; at += 10000) {
                        const size_t k = std::min<size_t>(10000, from + n - at);
                        ASSERT_EQ(std::fwrite(want.data() + at, 1, k, s), k);
                    }
                }
                ASSERT_EQ(std::fflush(s), 0);
                ASSERT_EQ(riff_BufferHandOver(b), 0);
            }
            ASSERT_EQ(riff_BufferDrain(b), 0);
            riff_BufferClose(b);
            EXPECT_TRUE(FileBytes(f) == want);
            std::fclose(f);
        }
}

}  // namespace
