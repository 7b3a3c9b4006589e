// Fuzz target: the PostScript interpreter fed with token streams.  The
// input bytes choose tokens from a table of operators, numbers, strings,
// names and brackets (so most inputs are programs the scanner accepts and
// the operators really run), and the rest of the input is appended raw.
// Each program runs in its own sandboxed copy of the system dictionary
// under tight limits; whatever it does, the run must end and give back its
// memory.
#include <cstdint>
#include <cstdio>
#include <string>

#include "core/ll2.h"
#include "drawing/ob_object.h"
#include "drawing/vr_vrect.h"
#include "psinterp/ps_core.h"
#include "psinterp/psi_import.h"

namespace {
const char* const kTokens[] = {
    "add", "sub", "mul", "div", "idiv", "mod", "neg", "abs", "sqrt", "exp", "ln", "cvi", "cvr", "cvs", "cvn",
    "cvx", "cvlit", "cvrs", "type", "xcheck", "dup", "pop", "exch", "copy", "index", "roll", "clear", "count",
    "mark", "counttomark", "cleartomark", "[", "]", "{", "}", "array", "string", "dict", "begin", "end", "def",
    "load", "store", "undef", "known", "where", "get", "put", "length", "forall", "getinterval",
    "putinterval", "append", "aload", "astore", "eq", "ne", "lt", "gt", "and", "or", "not", "if", "ifelse",
    "repeat", "for", "loop", "exit", "stop", "stopped", "exec", "token", "currentdict", "systemdict",
    "dictstack", "moveto", "lineto", "rlineto", "curveto", "arc", "arcn", "arcto", "closepath", "newpath",
    "stroke", "fill", "eofill", "gsave", "grestore", "scale", "rotate", "translate", "concat", "setmatrix",
    "currentmatrix", "matrix", "transform", "itransform", "setlinewidth", "setdash", "setgray",
    "setrgbcolor", "currentpoint", "send", "self", "promote", "supersend", "decrypt", "file", "read",
    "readline", "currentfile", "quit", "shutdown", "currentprocess", "refcnt", "0", "1", "2", "-1", "3",
    "65535", "2147483647", "-2147483648", "0.5", "1e30", "(abc)", "<00ff>", "/x", "/y", "x", "y", "//add",
    "(%stdin)", "(r)", "null", "true", "false", "16#ff", "1.#", "<<", ">>", "setcmykcolor", "sethsbcolor",
    "rectfill", "show", "image", "readhexstring", "save", "restore", "bind",
};
constexpr size_t kTokenCount = sizeof kTokens / sizeof kTokens[0];

void start() {
    static bool done = false;
    if (done) return;
    done = true;
    dr_Init();
    // The interpreter with a short stand-in prologue; the real one needs
    // the compiled resource files.
    psi_Start("/import_file { (r) file cvx exec } def /bind { } def");
    ps_limits.operations = 20000;
    ps_limits.memory = 8u << 20;
    ps_limits.millis = 1000;
    ps_limits.operand_depth = 2000;
    ps_limits.exec_depth = 500;
    ps_limits.shapes = 200;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    start();
    std::string program;
    size_t i = 0;
    for (; i < size && data[i] != 0xFF; ++i) {
        program += kTokens[data[i] % kTokenCount];
        program += ' ';
    }
    if (i < size) program.append(reinterpret_cast<const char*>(data + i + 1), size - i - 1);
    if (program.size() > 60000) program.resize(60000);
    const float base[6] = {1, 0, 0, -1, 0, 100};
    ps_GraphicsReset();
    ps_BeginShapeCapture(base);
    psi_RunText(program.c_str());
    Ll2List* shapes = ps_CapturedShapes();
    ps_ForgetCapture();
    psi_DiscardObjects(shapes);
    return 0;
}
