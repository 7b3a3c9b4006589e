// Status codes: the list is consistent, traces name codes and the real
// place of the check, and a damaged record reports through the one road.
#include <gtest/gtest.h>
#include <set>
#include <string>
#include <vector>

#include "core/dbg.h"
#include "core/qxdr.h"
#include "core/status.h"
#include "qxdr_fixture.h"

namespace {
struct Row {
    int value;
    const char* name;
};
#define ROW(name, value, message) {(value), #name},
const Row kAll[] = {KV_STATUS_LIST(ROW)};
#undef ROW
}  // namespace

TEST(Status, ListIsUniqueAndNamed) {
    std::set<int> values;
    std::set<std::string> names;
    for (const Row& r : kAll) {
        EXPECT_TRUE(values.insert(r.value).second) << r.name;
        EXPECT_TRUE(names.insert(r.name).second) << r.name;
        EXPECT_LE(r.value, 0) << r.name;
        EXPECT_STREQ(kv_status_name(r.value), r.name);
        EXPECT_STRNE(kv_status_text(r.value), "unknown status");
    }
    // The codes other layers rely on keep their values.
    EXPECT_EQ(QXDR_ERR_RECORD_ID, -31);
    EXPECT_EQ(QXDR_ERR_STOPPED, -40);
    EXPECT_EQ(QXDR_ERR_TYPE, -41);
    EXPECT_EQ(QXDR_ERR_NO_HOOK, -60);
    EXPECT_STREQ(kv_status_name(-999), "status -999");
    EXPECT_STREQ(kv_status_text(-999), "unknown status");
}

TEST(Status, DamageTraceNamesFileLineAndCode) {
    dbg_trace_on();   // the damage lines are traces, off by default
    struct Case {
        const char* file;
        int status;
        const char* want;
    };
    const Case cases[] = {
        {"/a/b/work/core/qxdr.cpp", QXDR_ERR_BOUND, "qxdr error (status = -3) in core/qxdr.cpp at line 7\n"},
        {"plain_name", QXDR_ERR_NO_HOOK, "qxdr error (status = -60) in plain_name at line 7\n"},
        {"riff", -77, "qxdr error (status = -77) in riff at line 7\n"},
    };
    for (const Case& c : cases) {
        testing::internal::CaptureStderr();
        EXPECT_EQ(kv_damage("qxdr", c.status, c.file, 7), c.status);
        std::string err = testing::internal::GetCapturedStderr();
        EXPECT_NE(err.find(c.want), std::string::npos) << err;
        EXPECT_EQ(err.find(": "), std::string::npos) << "the line ends with the line number: " << err;
    }
    // The drawing records' form.
    testing::internal::CaptureStderr();
    EXPECT_EQ(kv_af_damage(QXDR_ERR_IO, "rdr2_xdr", 12), QXDR_ERR_IO);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("af error in rdr2_xdr at line 12\n"), std::string::npos);
}

TEST(Status, ReaderFailureTracesItsOwnSourceFile) {
    dbg_trace_on();   // the damage lines are traces, off by default
    // A string longer than its bound fails in the serialiser's own file,
    // and the trace says so by name.
    QxDecoder d(B({0, 0, 0, 0, 9, 'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i'}));
    char buf[4];
    testing::internal::CaptureStderr();
    EXPECT_EQ(qxdr_plain_string(d.s, buf, sizeof buf), QXDR_ERR_BOUND);
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("in core/qxdr_strings.cpp at line "), std::string::npos) << err;
    EXPECT_NE(err.find("qxdr error (status = -3) in core/qxdr_strings.cpp at line "), std::string::npos) << err;
}
