// web_test_child - a program the launch tests start: writes its arguments,
// one a line, then "--", then the variables whose names begin with KV_,
// into the file named by KV_CHILD_REPORT.
#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

int main(int argc, char** argv) {
    const char* report = std::getenv("KV_CHILD_REPORT");
    if (!report) return 2;
    FILE* f = std::fopen(report, "w");
    if (!f) return 3;
    for (int i = 0; i < argc; i++) std::fprintf(f, "%s\n", argv[i]);
    std::fprintf(f, "--\n");
    for (char** e = environ; *e; e++)
        if (std::strncmp(*e, "KV_", 3) == 0) std::fprintf(f, "%s\n", *e);
    std::fclose(f);
    return 0;
}
