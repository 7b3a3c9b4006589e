// Crash tests: whole-file writes (a new file over an old one, save as, the
// compiler's output) and in-place updates are killed at random moments in a
// child process.  After a whole-file write the file is the old one or the
// new one, complete; after an in-place update it is either complete or
// carries the "not properly closed" mark.  Writes that fail under a
// file-size limit name the real cause and keep the old file.
#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <chrono>
#include <functional>
#include <random>
#include "res_test_util.h"
#include "resource/res_text.h"

namespace {

const ResourceOps* ops_of(int backend) { return backend ? &res_chunk_ops : &res_btree_ops; }

std::u16string value_text(int gen, int i) {
    std::string s = "v" + std::to_string(gen) + "-" + std::to_string(i) + std::string(24 + (i * 7 + gen * 131) % 300, 'x');
    return std::u16string(s.begin(), s.end());
}

// Whether a string is value i of some generation.
bool some_generation(const std::u16string& got, int i) {
    size_t dash = got.find(u'-');
    if (got.size() < 2 || got[0] != u'v' || dash == std::u16string::npos) return false;
    int gen = 0;
    for (size_t k = 1; k < dash; k++) gen = gen * 10 + (got[k] - u'0');
    return got == value_text(gen, i);
}

// Generation `gen` of a file: "Gen", n strings and an array.
void fill(ResourceId root, int gen, int n) {
    const ResourceOps* o = res_ops(root);
    o->set_integer(root, T("Gen"), gen);
    for (int i = 0; i < n; i++) {
        std::u16string v = value_text(gen, i);
        o->set_wide_string(root, T(("S" + std::to_string(i)).c_str()), (const GlxChar*)v.data(), v.size());
    }
    ResourceId a = o->add_typed_array(root, T("Numbers"), RES_INTEGER, (uint32_t)n);
    for (int i = 0; i < n; i++) o->set_element_integer(a, (uint32_t)i, gen * 1000 + i);
}

void make_file(int backend, const std::string& path, int gen, int n) {
    GlxPath* p = glx_PathFromNative(path.c_str());
    ResourceId r = ops_of(backend)->create_file(p, RES_MODE_READWRITE);
    glx_PathDestroy(p);
    fill(r, gen, n);
    res_ops(r)->close_file(r);
}

// What a file holds: its generation when every value reads back as that
// generation wrote it, 0 for a complete empty file, -1 when damaged, -2
// when it is marked "not properly closed" (readable or not).  With `mixed`, string values of
// any generation pass (an in-place update flushed half way).
// With `marked`, a file marked "not properly closed" is read all the same
// and *marked says so; without it such a file answers -2.
int inspect(const std::string& path, bool mixed = false, bool* marked = nullptr) {
    int result = -1;
    ResourceId r = 0;
    GlxException caught(&glx_ExException, "");
    bool opened = glx_Guard([&] { r = res_open_native(path.c_str(), RES_MODE_READ); }, &caught);
    if (!opened) return glx_ExceptionIsA(caught, &glx_ExFileNotClosed) ? -2 : -1;
    glx_Guard([&] {
        if (res_file_was_unclean(r)) {
            if (!marked) { result = -2; return; }
            *marked = true;
        }
        const ResourceOps* o = res_ops(r);
        if (o->child_count(r) == 0) { result = 0; return; }
        int gen = o->get_integer(r, T("Gen"));
        uint32_t n = o->child_count(r) - 2;
        for (uint32_t i = 0; i < n; i++) {
            GlxChar* s = glx_ScribeToString(o->get_string(r, T(("S" + std::to_string(i)).c_str())));
            std::u16string got((const char16_t*)s, glx_StringLength(s));
            glx_StringFree(s);
            if (mixed ? !some_generation(got, (int)i) : got != value_text(gen, (int)i)) return;
        }
        ResourceId a = o->child_id(r, T("Numbers"));
        if (o->child_count(a) != n) return;
        for (uint32_t i = 0; i < n; i++)
            if (!mixed && o->get_element_integer(a, i) != gen * 1000 + (int)i) return;
        result = gen;
    });
    if (r) glx_Guard([&] { res_ops(r)->close_file(r); });
    return result;
}

// Runs `body` in a child process and kills it `delay_us` microseconds
// after the child has begun (never, when negative).  The delay counts from
// the child's word that it is running, not from the fork: on a loaded
// machine a child may wait long before it runs, and kills meant for the
// middle of its work would all land before it.  `took_us`, when given,
// receives the time from that word to the child's end.  Answers the
// child's exit status, or -1 when it was killed.
int run_child(const std::function<int()>& body, long delay_us, long* took_us = nullptr) {
    int ready[2];
    if (pipe(ready) != 0) return -2;
    fflush(nullptr);
    pid_t pid = fork();
    if (pid == 0) {
        close(ready[0]);
        char b = 1;
        if (write(ready[1], &b, 1) != 1) _exit(4);
        close(ready[1]);
        int rc = 3;
        glx_Guard([&] { rc = body(); });
        _exit(rc);
    }
    close(ready[1]);
    char b = 0;
    ssize_t got;
    while ((got = read(ready[0], &b, 1)) < 0 && errno == EINTR) {
    }
    close(ready[0]);
    auto t0 = std::chrono::steady_clock::now();
    if (delay_us >= 0) {
        usleep((useconds_t)delay_us);
        kill(pid, SIGKILL);
    }
    int st = 0;
    waitpid(pid, &st, 0);
    if (took_us)
        *took_us = (long)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - t0).count();
    return WIFEXITED(st) ? WEXITSTATUS(st) : -1;
}

// Runs a child to its end and answers how long its work took, in
// microseconds.
long timed_child(const std::function<int()>& body) {
    long took = 0;
    EXPECT_EQ(run_child(body, -1, &took), 0);
    return took;
}

constexpr int KILLS = 10;   // per case: enough to hit every phase, still fast

struct WholeCase {
    const char* name;
    int backend;
    int new_gen;                                         // what a finished child leaves
    std::function<int(const std::string& target, const std::string& source)> write;
};

TEST(ResCrash, WholeFileWritesKilledLeaveTheOldOrTheNewFile) {
    std::string build = getenv("KV_BUILD_DIR") ? getenv("KV_BUILD_DIR") : ".";
    const WholeCase cases[] = {
        {"create over (B-tree)", 0, 0, [](const std::string& t, const std::string&) {
             ResourceId r = res_btree_ops.create_file(glx_PathFromNative(t.c_str()), RES_MODE_READWRITE);
             res_btree_ops.close_file(r);
             return 0;
         }},
        {"create over (chunk)", 1, 0, [](const std::string& t, const std::string&) {
             ResourceId r = res_chunk_ops.create_file(glx_PathFromNative(t.c_str()), RES_MODE_READWRITE);
             res_chunk_ops.close_file(r);
             return 0;
         }},
        {"save as (B-tree)", 0, 2, [](const std::string& t, const std::string& s) {
             ResourceId src = res_open_native(s.c_str(), RES_MODE_READ);
             ResourceId r = res_ops(src)->save_as(src, glx_PathFromNative(t.c_str()), RES_MODE_READWRITE);
             res_ops(r)->close_file(r);
             res_ops(src)->close_file(src);
             return 0;
         }},
        {"save as (chunk)", 1, 2, [](const std::string& t, const std::string& s) {
             ResourceId src = res_open_native(s.c_str(), RES_MODE_READ);
             ResourceId r = res_ops(src)->save_as(src, glx_PathFromNative(t.c_str()), RES_MODE_READWRITE);
             res_ops(r)->close_file(r);
             res_ops(src)->close_file(src);
             return 0;
         }},
        {"compiler output", 0, 2, [build](const std::string& t, const std::string& s) {
             std::string vrc = build + "/vrc";
             setenv("ASAN_OPTIONS", "detect_leaks=0", 1);
             execl(vrc.c_str(), vrc.c_str(), (s + ".vrt").c_str(), "-o", t.c_str(), (char*)nullptr);
             return 4;
         }},
    };
    std::mt19937 rng(20261214);
    for (const WholeCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string target = res_scratch("target.vr"), source = res_scratch("source.vr");
        make_file(c.backend, source, 2, 300);
        {
            ResourceId s = res_open_native(source.c_str(), RES_MODE_READ);
            std::string text = res_text_list(s);
            res_ops(s)->close_file(s);
            write_bytes(source + ".vrt", std::vector<uint8_t>(text.begin(), text.end()));
        }
        make_file(c.backend, target, 1, 40);
        long dur = timed_child([&] { return c.write(target, source); });
        ASSERT_EQ(inspect(target), c.new_gen);
        for (int k = 0; k < KILLS; k++) {
            make_file(c.backend, target, 1, 40);
            long delay = std::uniform_int_distribution<long>(0, dur + dur / 4)(rng);
            run_child([&] { return c.write(target, source); }, delay);
            // Once the new file has taken the old one's place it is opened
            // for writing, which marks it "not properly closed" until it is
            // closed: a kill then leaves the complete new file, marked.
            bool marked = false;
            int got = inspect(target, false, &marked);
            EXPECT_TRUE(got == 1 || got == c.new_gen) << "kill after " << delay << " of " << dur << " us: " << got;
            EXPECT_TRUE(!marked || got == c.new_gen) << "the old file was marked";
        }
    }
}

// In-place updates flushed half way and closed, killed at random: the file
// is complete (values of either generation) or marked "not properly closed".
TEST(ResCrash, InPlaceUpdatesKilledAreCompleteOrMarked) {
    std::mt19937 rng(7);
    for (int backend = 0; backend < 2; backend++) {
        SCOPED_TRACE(backend ? "chunk" : "B-tree");
        std::string target = res_scratch("inplace.vr");
        make_file(backend, target, 1, 120);
        auto update = [&] {
            for (int gen = 2;; gen++) {
                ResourceId r = res_open_native(target.c_str(), RES_MODE_READWRITE);
                const ResourceOps* o = res_ops(r);
                o->set_integer(r, T("Gen"), gen);
                for (int i = 0; i < 120; i++) {
                    std::u16string v = value_text(gen, i);
                    o->set_wide_string(r, T(("S" + std::to_string(i)).c_str()), (const GlxChar*)v.data(), v.size());
                    if (i % 3 == 0) o->flush_file(r);
                }
                o->close_file(r);
                if (gen == 4) return 0;
            }
        };
        long dur = timed_child(update);
        EXPECT_GE(inspect(target, true), 1);
        int marked = 0;
        for (int k = 0; k < 2 * KILLS; k++) {
            make_file(backend, target, 1, 120);
            long delay = std::uniform_int_distribution<long>(0, dur)(rng);
            run_child(update, delay);
            int got = inspect(target, true);
            if (got == -2) marked++;
            EXPECT_TRUE(got >= 1 || got == -2) << "kill after " << delay << " of " << dur << " us: " << got;
        }
        EXPECT_GT(marked, 0) << "some kills land inside an update";
    }
}

// Under a file-size limit a save over an old file fails (the B-tree file
// with the real cause) and keeps the old file; an in-place update that cannot grow the
// file says why and leaves the file marked.
TEST(ResCrash, FileSizeLimitKeepsTheOldFileAndNamesTheCause) {
    for (int backend = 0; backend < 2; backend++) {
        SCOPED_TRACE(backend ? "chunk" : "B-tree");
        std::string target = res_scratch("limit.vr"), source = res_scratch("big.vr");
        make_file(backend, source, 2, 600);
        make_file(backend, target, 1, 40);
        off_t limit = (off_t)read_bytes(target).size() + 4096;
        auto limited = [limit] {
            signal(SIGXFSZ, SIG_IGN);
            struct rlimit rl = {(rlim_t)limit, (rlim_t)limit};
            setrlimit(RLIMIT_FSIZE, &rl);
        };
        int rc = run_child([&] {
            limited();
            ResourceId src = res_open_native(source.c_str(), RES_MODE_READ);
            GlxException caught(&glx_ExException, "");
            bool ok = glx_Guard([&] { res_ops(src)->save_as(src, glx_PathFromNative(target.c_str()), RES_MODE_READWRITE); }, &caught);
            if (ok) return 1;
            // The chunk file's copy into the new file raises "Arg" when the
            // file does not take the bytes.
            if (backend == 1) return caught.cls() == &glx_ExArg ? 0 : 2;
            return caught.message().find(strerror(EFBIG)) != std::string::npos ? 0 : 2;
        }, -1);
        EXPECT_EQ(rc, 0) << "the save fails (the B-tree file says the file is too large)";
        EXPECT_EQ(inspect(target), 1);
        rc = run_child([&] {
            limited();
            ResourceId r = res_open_native(target.c_str(), RES_MODE_READWRITE);
            GlxException caught(&glx_ExException, "");
            bool ok = glx_Guard([&] {
                fill(r, 3, 600);
                res_ops(r)->flush_file(r);
            }, &caught);
            if (ok) return 1;
            return caught.message().find(strerror(EFBIG)) != std::string::npos ? 0 : 2;
        }, -1);
        EXPECT_EQ(rc, 0) << "the update fails and says the file is too large";
        int got = inspect(target, true);
        EXPECT_TRUE(got == 1 || got == -2) << got;
    }
}

}  // namespace
