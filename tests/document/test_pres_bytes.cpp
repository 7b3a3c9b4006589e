// Presentation files keep their bytes: presentations of 50, 500 and 5,000
// scenes built from a fixed seed write exactly the bytes (length and
// fingerprint) the writer has always written, and each file reads back
// with all its scenes.
#include <gtest/gtest.h>
#include <vector>
#include "doc_test_util.h"
#include "pres_corpus.h"

namespace {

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
    const Known known[] = {
        {50, 239437, 0x7e4f3488171d636eull},
        {500, 2379893, 0x039686ec79e68f1eull},
        {5000, 23803283, 0x5c69407f95388584ull},
    };
    for (const Known& k : known) {
        SCOPED_TRACE(k.scenes);
        Presentation* p = corpus::Build(k.scenes, 42);
        std::vector<unsigned char> bytes = WriteBytes(p);
        corpus::DestroyCorpus(p);
        EXPECT_EQ(bytes.size(), k.size);
        EXPECT_EQ(corpus::Hash(bytes.data(), bytes.size()), k.fnv);
        FILE* f = TempWith(bytes);
        Presentation* q = pres_ReadFile(f, nullptr);
        std::fclose(f);
        ASSERT_NE(q, nullptr) << pres_LastError();
        EXPECT_EQ(pres_SceneCount(q), k.scenes);
        corpus::DestroyCorpus(q);
    }
}

}  // namespace
