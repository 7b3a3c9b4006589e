// The tool strip against a plain model: a long random run of adds,
// replacements, removals, moves, saves and loads (both resource back
// ends) with a fixed seed, and every damaged copy of a saved file loaded
// without harm.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <unistd.h>

#include "kit/glx.h"
#include "kit/glx_ui.h"
#include "resource/res.h"
#include "shell/app_msg.h"
#include "shell/app_res.h"
#include "shell/app_toolrail.h"

namespace {

// Set as the message observer for both tests, it returns 1 for whatever the program reports, so
// the random run needs no one to answer.
int AnswerYes(const char*, const GlxChar*, int, int) { return 1; }

// One row the strip should hold. The URL is the key: the tests keep at most one entry for each,
// and the vector's order is the strip's order.
struct ModelEntry {
    std::string url, description;
    uint32_t colour;          // the image's single colour
};

// The strip's functions take no handle, so its rows are shared by the whole process; they are
// cleared before and after each test.
class ToolStripModel : public ::testing::Test {
protected:
    std::string dir_;
    void SetUp() override {
        // mkdtemp writes the final name over the X's, so this must be a writable array.
        char t[] = "/tmp/kvtoolrailXXXXXX";
        ASSERT_TRUE(::mkdtemp(t));
        dir_ = t;
        app_ResourcesInit();
        msg_Init();
        msg_SetObserver(AnswerYes);
        app_ToolrailClear(0);
    }
    void TearDown() override {
        msg_SetObserver(nullptr);
        app_ToolrailClear(0);
        msg_Shutdown();
        std::system(("rm -rf " + dir_).c_str());
    }
    // A failed ASSERT leaves only this function, not the caller's loop, so the lowest step number
    // in the output shows where strip and model parted.
    static void Expect(const std::vector<ModelEntry>& model, int step) {
        // The count comes first because the loop below indexes the strip by the model's size.
        ASSERT_EQ(app_ToolrailCount(), int(model.size())) << "step " << step;
        for (size_t i = 0; i < model.size(); i++) {
            ToolrailEntry* e = app_ToolrailAt(int(i));
            ASSERT_EQ(glx_StringToStd(e->url), model[i].url) << "step " << step << " row " << i;
            ASSERT_EQ(glx_StringToStd(e->description), model[i].description) << "step " << step;
            ASSERT_NE(e->image, nullptr);
            // Pixel (1, 1) exists because the random run makes no image smaller than 2 by 2.
            ASSERT_EQ(glx_ImagePixelRGB(e->image, 1, 1), model[i].colour) << "step " << step;
            // Looking up by URL must give the very entry found by position.
            ASSERT_EQ(app_ToolrailLookup(e->url), e);
        }
    }
};

TEST_F(ToolStripModel, RandomEditsSavesAndLoadsAgreeWithAPlainList) {
    // One generator, model and strip serve both back ends, so the second run starts from the rows
    // the first left.
    std::mt19937 rng(1214);
    std::vector<ModelEntry> model;
    for (int backend : {0, 1}) {
        uint32_t old = res_set_default_backend(uint32_t(backend));
        std::string file = dir_ + "/run" + std::to_string(backend) + ".pwr";
        GlxChar* path = glx_StringFromNative(file.c_str());
        for (int step = 0; step < 400; step++) {
            // 0-3 add or replace, 4-5 remove, 6-7 move, 8 saves and reloads; 9, or a move on an
            // empty list, changes nothing.
            int op = int(rng() % 10);
            // Only 12 * 3 = 36 addresses exist, so 400 steps often hit one already present;
            // removals may also name an absent one.
            std::string url = "http://h" + std::to_string(rng() % 12) + ".example/p?q=" + std::to_string(rng() % 3);
            if (op < 4) {
                std::string d = "d" + std::to_string(step) + (rng() % 2 ? " \u00e9t\u00e9" : "");
                uint32_t colour = uint32_t(rng() & 0xFFFFFF);
                GlxImage* im = glx_ImageCreate(int(2 + rng() % 5), int(2 + rng() % 5), 24);
                glx_ImageFill(im, colour);
                GlxChar* u = glx_StringFromNative(url.c_str());
                GlxChar* k = glx_StringFromNative(d.c_str());
                app_ToolrailAdd(u, im, k);
                // Strings and image are released at once, yet later steps still compare them: the
                // strip must not depend on the caller's copies.
                glx_StringFree(u);
                glx_StringFree(k);
                glx_ImageDestroy(im);
                bool found = false;
                // A known URL keeps its row and takes the new description and colour; only a new
                // one goes to the end.
                for (auto& m : model)
                    if (m.url == url) {
                        m.description = d;
                        m.colour = colour;
                        found = true;
                    }
                if (!found) model.push_back({url, d, colour});
            } else if (op < 6) {
                GlxChar* u = glx_StringFromNative(url.c_str());
                app_ToolrailRemove(u);
                glx_StringFree(u);
                for (size_t i = 0; i < model.size(); i++)
                    if (model[i].url == url) model.erase(model.begin() + long(i));
            } else if (op < 8 && !model.empty()) {
                int from = int(rng() % model.size()), to = int(rng() % model.size());
                app_ToolrailMove(from, to);
                if (from != to) {
                    // The target counts after the removal: moving 0 to 2 in A B C D gives B C D,
                    // then B C A D.
                    ModelEntry e = model[size_t(from)];
                    model.erase(model.begin() + from);
                    model.insert(model.begin() + to, e);
                }
            } else if (op == 8) {
                ASSERT_EQ(app_ToolrailSave(path), 1) << "step " << step;
                // Emptied first, so that the rows compared below can only come from the file.
                app_ToolrailClear(0);
                ASSERT_EQ(app_ToolrailLoad(path), 1) << "step " << step;
                EXPECT_EQ(app_ToolrailModified(), 0);
            }
            Expect(model, step);
        }
        glx_StringFree(path);
        res_set_default_backend(old);
    }
}

// A damaged file may be refused or loaded; what matters is that the rows left are bounded and
// complete.
TEST_F(ToolStripModel, DamagedFilesLoadWithoutHarm) {
    for (int i = 0; i < 6; i++) {
        GlxImage* im = glx_ImageCreate(4, 4, 24);
        glx_ImageFill(im, 0x102030u * uint32_t(i + 1));
        std::string u = "http://site" + std::to_string(i) + ".example/";
        GlxChar* k = glx_StringFromNative(u.c_str());
        app_ToolrailAdd(k, im, u"entry");
        glx_StringFree(k);
        glx_ImageDestroy(im);
    }
    for (int backend : {0, 1}) {
        uint32_t old = res_set_default_backend(uint32_t(backend));
        std::string good = dir_ + "/good" + std::to_string(backend) + ".pwr";
        GlxChar* gp = glx_StringFromNative(good.c_str());
        ASSERT_EQ(app_ToolrailSave(gp), 1);
        glx_StringFree(gp);
        // Set back before the damaged copies are read, so files from both back ends load under the
        // same default.
        res_set_default_backend(old);
        FILE* f = std::fopen(good.c_str(), "rb");
        ASSERT_TRUE(f);
        std::string bytes;
        char buf[4096];
        size_t n;
        while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) bytes.append(buf, n);
        std::fclose(f);
        std::string bad = dir_ + "/bad.pwr";
        GlxChar* bp = glx_StringFromNative(bad.c_str());
        std::mt19937 rng(77 + uint32_t(backend));
        for (int round = 0; round < 120; round++) {
            std::string m = bytes;
            switch (round % 4) {
            // The new length is 0 to size - 1, so the copy is always shorter and may be empty.
            case 0: m.resize(rng() % m.size()); break;                                     // truncated
            case 1: m[rng() % m.size()] ^= char(1 << (rng() % 8)); break;                 // a flipped bit
            case 2: for (int k = 0; k < 8; k++) m[rng() % m.size()] = char(rng()); break; // scattered bytes
            case 3: {                                                                     // a block repeated
                // Near the end the block shrinks: 10 bytes before the end, it is 10 long.
                // Everything after it shifts by that length.
                size_t at = rng() % m.size(), len = std::min<size_t>(64, m.size() - at);
                m.insert(at, m.substr(at, len));
                break;
            }
            }
            FILE* o = std::fopen(bad.c_str(), "wb");
            ASSERT_TRUE(o);
            std::fwrite(m.data(), 1, m.size(), o);
            // Closing writes out the buffered bytes before the load opens the file.
            std::fclose(o);
            int r = app_ToolrailLoad(bp);
            ASSERT_TRUE(r == 0 || r == 1);
            // Rows must not pile up from one round's load to the next.
            ASSERT_LE(app_ToolrailCount(), 6) << "round " << round;
            for (int i = 0; i < app_ToolrailCount(); i++) ASSERT_NE(app_ToolrailAt(i)->image, nullptr);
        }
        glx_StringFree(bp);
    }
}

}  // namespace
